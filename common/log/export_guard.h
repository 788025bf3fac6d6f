// Exports, thread procedures and window, dialog and hook procedures are the
// outermost frames of our code on a thread or under a caller we do not own:
// an exception leaving one ends the caller's process, or is lost somewhere
// in the system's frames. Every export body and thread procedure runs inside
// GuardExport, which turns any exception into the export's failure result
// and writes the export's name and what was caught to the scope log. Every
// window, dialog and hook procedure runs inside GuardProcedure (through the
// Win32 wrappers in procedure_guard_win.h), which also logs the message.
#pragma once

#include <cstdint>
#include <exception>
#include <new>
#include <type_traits>
#include <utility>

namespace vrx {

// "Exception : <name> : <what>" in the scope log; |what| null for an
// exception that is not a std::exception. Never throws.
void LogCaughtException(const wchar_t* name, const char* what) noexcept;
// "Exception : <name> : message 0x<message> : <what>", for procedures.
void LogCaughtException(const wchar_t* name, uint32_t message, const char* what) noexcept;

namespace guard_detail {

// Runs |body|; after any exception hands what was caught to |caught| and
// answers |failure()|.
template <typename Result, typename Body, typename Caught, typename Failure>
Result RunCatching(Body&& body, Caught&& caught, Failure&& failure) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (const std::bad_alloc&) {
    caught("out of memory");
  } catch (const std::exception& e) {
    caught(e.what());
  } catch (...) {
    caught(nullptr);
  }
  return failure();
}

}  // namespace guard_detail

template <typename Result, typename Body>
[[nodiscard]] Result GuardExport(const wchar_t* name, Result failure, Body&& body) noexcept {
  return guard_detail::RunCatching<Result>(
      std::forward<Body>(body), [name](const char* what) { LogCaughtException(name, what); },
      [&failure] { return failure; });
}

// For exports without a result.
template <typename Body>
void GuardExportVoid(const wchar_t* name, Body&& body) noexcept {
  (void)GuardExport(name, 0, [&] {
    std::forward<Body>(body)();
    return 1;
  });
}

// A procedure the system calls with |message|: after an exception the
// answer comes from |fallback| (the default window procedure, FALSE for a
// dialog, the next hook), which must not throw.
template <typename Result, typename Fallback, typename Body>
[[nodiscard]] Result GuardProcedure(const wchar_t* name, uint32_t message, Fallback&& fallback, Body&& body) noexcept {
  return guard_detail::RunCatching<Result>(
      std::forward<Body>(body), [name, message](const char* what) { LogCaughtException(name, message, what); },
      std::forward<Fallback>(fallback));
}

}  // namespace vrx
