#include "standins/progress/progress_env_win.h"

#include <optional>

#include "common/win/handles_win.h"
#include "standins/kxapi/win_environment.h"

namespace vrx::progsim::win {
namespace {

std::optional<std::wstring> Setting(const wchar_t* variable, const wchar_t* value_name) {
  wchar_t buffer[1024];
  const DWORD length = GetEnvironmentVariableW(variable, buffer, 1024);
  // When the buffer is too small the call returns the size it needs, so 1024 or more means the
  // text did not fit. That case, like an empty or unset variable, falls back to the registry.
  if (length > 0 && length < 1024) return std::wstring(buffer, length);
  auto value = kxsim::win::ReadString(kProgressKey, value_name);
  if (value && !value->empty()) return value;
  return std::nullopt;
}

std::optional<std::string> ReadWholeFile(const std::wstring& path) {
  vrx::win::UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  LARGE_INTEGER size{};
  // The 1 MiB limit (1 << 20) also keeps the size within a DWORD for ReadFile.
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > (1 << 20)) return std::nullopt;
  std::string text(static_cast<std::size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  if (!text.empty() && (!ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &read, nullptr) ||
                        read != text.size())) {
    return std::nullopt;
  }
  return text;
}

}  // namespace

void AppendToLog(const std::string& line) {
  const auto path = Setting(kLogVariable, L"Log");
  if (!path) return;
  const kxsim::win::SharedLock lock;
  kxsim::win::AppendLogLine(*path, line);
}

Script CurrentScript() {
  Script script;
  const auto path = Setting(kScriptVariable, L"Script");
  if (!path) return script;
  const auto text = ReadWholeFile(*path);
  std::string error;
  if (!text) {
    AppendToLog("Script unreadable");
  } else if (!ParseScript(*text, script, error)) {
    AppendToLog("Script error " + error);
    // A failed parse leaves the jobs read before the bad line in |script|; they must not run.
    script = {};
  }
  return script;
}

std::uint32_t ScriptedSim::Open(const wchar_t* printer, const wchar_t* port, DWORD level, DWORD job) {
  sim_.Reset(CurrentScript());
  return sim_.Open(U16(printer), U16(port), level, job);
}

}  // namespace vrx::progsim::win
