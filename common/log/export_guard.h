// Exports and thread procedures are the outermost frames of our code on a
// thread we do not own: an exception leaving one ends the caller's process.
// Every export body and thread procedure runs inside GuardExport, which turns
// any exception into the export's failure result and writes the export's
// name and what was caught to the scope log.
#pragma once

#include <exception>
#include <new>
#include <type_traits>
#include <utility>

namespace vrx {

// "Exception : <name> : <what>" in the scope log; |what| null for an
// exception that is not a std::exception. Never throws.
void LogCaughtException(const wchar_t* name, const char* what) noexcept;

template <typename Result, typename Body>
[[nodiscard]] Result GuardExport(const wchar_t* name, Result failure, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (const std::bad_alloc&) {
    LogCaughtException(name, "out of memory");
  } catch (const std::exception& e) {
    LogCaughtException(name, e.what());
  } catch (...) {
    LogCaughtException(name, nullptr);
  }
  return failure;
}

// For exports without a result.
template <typename Body>
void GuardExportVoid(const wchar_t* name, Body&& body) noexcept {
  (void)GuardExport(name, 0, [&] {
    std::forward<Body>(body)();
    return 1;
  });
}

}  // namespace vrx
