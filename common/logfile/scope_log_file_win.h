// Where the monitor's scope log goes on Windows: a UTF-16LE file that starts
// with a byte order mark, opened, appended to and closed for every message.
#pragma once

#include <string>

#include "common/log/scope_log.h"

namespace vrx {

class ScopeLogFile final : public ScopeLogSink {
 public:
  explicit ScopeLogFile(std::wstring path) : path_(std::move(path)) {}
  uint32_t ProcessId() override;
  uint32_t ThreadId() override;
  uint32_t TickCount() override;
  void Append(std::u16string_view message) override;
  [[nodiscard]] const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

// The common application data folder + "\ORVEK\VRX3\VRX4.LOG", or "C:\VRX4.LOG".
[[nodiscard]] std::wstring DefaultScopeLogPath();

// Reads HKCU Software\ORVEK\VRX3 "log" and installs the file sink when it is
// non-zero. Returns whether the log is on.
bool InitScopeLogFromRegistry();

// InitScopeLogFromRegistry once per process, on the first export call. Not
// from DllMain: the registry and the shell's folder lookup can take locks
// that the loader lock must not wait for.
void StartScopeLogOnce() noexcept;

}  // namespace vrx
