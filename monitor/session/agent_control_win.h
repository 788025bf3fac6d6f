// SAgentControl: the driver's status agent control module, which installs,
// starts, checks and removes the agent that monitors network printers. Every
// call into the module is serialised; a request with a window runs on a
// worker thread and posts its result to the window.
#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "common/win/handles_win.h"

namespace vrx {

enum AgentRequest : int { kAgentInstall = 1, kAgentInstallAndStart = 2, kAgentUninstall = 3 };

class SAgentControl {
 public:
  SAgentControl() = default;
  ~SAgentControl();  // the worker ends before the module is freed
  SAgentControl(const SAgentControl&) = delete;
  SAgentControl& operator=(const SAgentControl&) = delete;

  // The module named by the driver values "SAgentType" (must exist) and
  // "SAgentControlDll", for |printer|.
  [[nodiscard]] bool Initialize(const std::wstring& driver, const std::wstring& printer);
  // The module at |path|; false when it cannot be loaded or lacks one of its
  // four entries.
  [[nodiscard]] bool InitializeModule(const std::wstring& path, const std::wstring& printer);

  // -1 not initialised, 1 done at once (no window), 0 running on the worker,
  // which posts (message, type, result) to |window| when it is done.
  [[nodiscard]] int Request(int type, HWND window, UINT message);
  // The agent's state for the printer; nullopt when the check fails.
  [[nodiscard]] std::optional<int32_t> Check();
  [[nodiscard]] bool initialized() const { return initialized_; }
  [[nodiscard]] int last_result() const { return last_result_; }

 private:
  using InstallFn = int(WINAPI*)(const char*);
  using StartFn = int(WINAPI*)(const char*, int);
  using CheckFn = int(WINAPI*)(const char*, int*);
  using UninstallFn = int(WINAPI*)(const char*);

  int Run(int type);
  void JoinWorker();

  std::mutex calls_;  // every call into the module
  win::UniqueModule module_;
  std::string printer_;  // ANSI
  bool initialized_ = false;
  std::thread worker_;
  int last_result_ = 0;
  InstallFn install_ = nullptr;
  StartFn start_ = nullptr;
  CheckFn check_ = nullptr;
  UninstallFn uninstall_ = nullptr;
};

}  // namespace vrx
