// Test helpers for the simulator under Wine: the library loaded from beside
// the test program with its twelve entry points, and settings scoped to one
// test.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "common/win/handles_win.h"
#include "monitor/contract/kxapi_contract.h"
#include "standins/kxapi/win_environment.h"

namespace vrx::kxsim::test {

// A full path makes LoadLibraryW take the copy beside the test program instead of searching for
// one. The +1 keeps the separator; without any separator, npos + 1 is 0 and the bare file name
// remains.
[[nodiscard]] inline std::wstring BesideProgram(const wchar_t* file) {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring directory(path, length);
  directory.resize(directory.find_last_of(L"\\/") + 1);
  return directory + file;
}

// |Fn| must match the export's real signature and calling convention, since nothing checks it. A
// missing export gives nullptr.
template <typename Fn>
[[nodiscard]] Fn Resolve(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

struct Kxapi {
  explicit Kxapi(const wchar_t* file = L"KXAPI.DLL") : module(LoadLibraryW(BesideProgram(file).c_str())) {
    const HMODULE m = module.get();
    // When the library does not load, every pointer stays null, so a test should check |module|
    // before it calls through one.
    if (!m) return;
    initialize = Resolve<kxapi::InitializeFn>(m, "KXInitialize");
    release = Resolve<kxapi::ReleaseFn>(m, "KXRelease");
    get_device_id = Resolve<kxapi::GetDeviceIdFn>(m, "KXGetDeviceID");
    get_available_channel = Resolve<kxapi::GetAvailableChannelFn>(m, "KXGetAvailableChannel");
    open_channel = Resolve<kxapi::OpenChannelFn>(m, "KXOpenChannel");
    close_channel = Resolve<kxapi::CloseChannelFn>(m, "KXCloseChannel");
    get_status = Resolve<kxapi::GetStatusFn>(m, "KXGetStatus");
    receive = Resolve<kxapi::ReceiveFn>(m, "KXReceive");
    send = Resolve<kxapi::SendFn>(m, "KXSend");
  }

  ::vrx::win::UniqueModule module;
  // These point into the loaded library and must not be used after |module| is gone.
  kxapi::InitializeFn initialize = nullptr;
  kxapi::ReleaseFn release = nullptr;
  kxapi::GetDeviceIdFn get_device_id = nullptr;
  kxapi::GetAvailableChannelFn get_available_channel = nullptr;
  kxapi::OpenChannelFn open_channel = nullptr;
  kxapi::CloseChannelFn close_channel = nullptr;
  kxapi::GetStatusFn get_status = nullptr;
  kxapi::ReceiveFn receive = nullptr;
  kxapi::SendFn send = nullptr;
};

// A REG_SZ under the simulator's key for one test; the previous state
// (value or none) comes back afterwards. nullopt removes the value.
class ScopedSimValue {
 public:
  // The old value is read before Set changes it. The initialiser uses name_, since the parameter
  // has been moved from by then.
  ScopedSimValue(std::wstring name, const std::optional<std::wstring>& value)
      : name_(std::move(name)), previous_(win::ReadString(win::kSimKey, name_)) {
    Set(value);
  }
  // Nested scopes for one name must end in reverse order, or an inner value is restored last.
  ~ScopedSimValue() { Set(previous_); }
  ScopedSimValue(const ScopedSimValue&) = delete;
  ScopedSimValue& operator=(const ScopedSimValue&) = delete;
  // May be called repeatedly within a test; |previous_| stays as first read.
  void Set(const std::optional<std::wstring>& value) {
    if (value) {
      win::WriteString(win::kSimKey, name_, *value);
    } else {
      win::DeleteValue(win::kSimKey, name_);
    }
  }

 private:
  // Must stay declared before |previous_|: members are initialised in this order, and reading the
  // old value needs the name.
  std::wstring name_;
  std::optional<std::wstring> previous_;
};

// An environment variable of this process for one test; nullopt clears it.
class ScopedVariable {
 public:
  ScopedVariable(std::wstring name, const std::optional<std::wstring>& value) : name_(std::move(name)) {
    wchar_t buffer[32768];
    const DWORD length = GetEnvironmentVariableW(name_.c_str(), buffer, 32768);
    // The buffer holds the longest value Windows allows, 32767 characters and a terminator. An
    // empty variable returns 0 like a missing one and is cleared afterwards; EnvironmentValue
    // treats both alike.
    if (length > 0 && length < 32768) previous_ = std::wstring(buffer, length);
    Set(value);
  }
  ~ScopedVariable() { Set(previous_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  void Set(const std::optional<std::wstring>& value) {
    // Null deletes the variable. This changes the Win32 environment that EnvironmentValue reads,
    // not the C runtime's copy behind getenv.
    SetEnvironmentVariableW(name_.c_str(), value ? value->c_str() : nullptr);
  }

 private:
  std::wstring name_;
  std::optional<std::wstring> previous_;
};

// Replaces any existing file and writes the bytes as given, without newline translation. The
// handle closes on return, so the file can be loaded straight away.
inline bool WriteTextFile(const std::wstring& path, std::string_view text) {
  ::vrx::win::UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  return file && WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

}  // namespace vrx::kxsim::test
