// SAgentControl: the driver's status agent control module, which installs,
// starts, checks and removes the agent that monitors network printers. Every
// call into the module is serialised; a request with a sink runs on the
// worker and posts its result to the sink. Requests may come from several
// threads at once: each waits for the one before it.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/thread/message_sink.h"
#include "common/thread/worker.h"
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

  // -1 not initialised or the worker could not start, 1 done at once (no
  // sink), 0 running on the worker, which posts (message, type, result) to
  // |sink| when it is done.
  [[nodiscard]] int Request(int type, std::shared_ptr<MessageSink> sink, uint32_t message);
  // The agent's state for the printer; nullopt when the check fails.
  [[nodiscard]] std::optional<int32_t> Check();
  [[nodiscard]] bool initialized() const { return initialized_.load(); }
  [[nodiscard]] int last_result() const { return last_result_.load(); }

 private:
  using InstallFn = int(WINAPI*)(const char*);
  using StartFn = int(WINAPI*)(const char*, int);
  using CheckFn = int(WINAPI*)(const char*, int*);
  using UninstallFn = int(WINAPI*)(const char*);

  int Run(int type);

  std::mutex requests_;  // one request at a time: its worker's start and the wait for the one before
  std::mutex calls_;     // every call into the module, and the module's entries
  win::UniqueModule module_;
  std::string printer_;  // ANSI
  std::atomic<bool> initialized_{false};
  std::atomic<int> last_result_{0};
  Worker worker_;  // declared after the module: it ends first
  InstallFn install_ = nullptr;
  StartFn start_ = nullptr;
  CheckFn check_ = nullptr;
  UninstallFn uninstall_ = nullptr;
};

}  // namespace vrx
