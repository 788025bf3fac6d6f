/*
 * Loads the agent control module, resolves its four entries and calls them through a fault guard
 * for one printer at a time. Nothing reaches the module until initialisation has found all the
 * entries. Two locks are taken in a fixed order: the request lock first, which also covers waiting
 * for the previous worker, then the call lock around the module. The worker takes only the call
 * lock, so it can be joined while the request lock is held.
 */
#include "monitor/session/agent_control_win.h"

#include "common/log/scope_log.h"
#include "common/registry/printer_info_win.h"
#include "common/text/text.h"
#include "common/text/text_win.h"
#include "common/win/fault_guard_win.h"
#include "common/win/module_loader_win.h"

namespace vrx {
namespace {

constexpr size_t kMaxPrinterChars = 260;

template <typename Fn>
Fn Resolve(HMODULE module, const char* name) {
  // The step through void* avoids the compiler's warning about casting between unlike function
  // types; a missing entry stays null.
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

SAgentControl::~SAgentControl() { worker_.Stop(true); }

bool SAgentControl::Initialize(const std::wstring& driver, const std::wstring& printer) {
  const PrinterIdentity id{printer, driver, L"", L""};
  if (!DriverValueDword(id, L"SAgentType")) return false;
  const std::wstring library = DriverValueString(id, L"SAgentControlDll");
  if (library.empty() || library.size() > kMaxPrinterChars) return false;
  return InitializeModule(library, printer);
}

bool SAgentControl::InitializeModule(const std::wstring& path, const std::wstring& printer) {
  LogScope log(L"SAgentControl::Initialize");
  const std::lock_guard request(requests_);
  // The worker must end before calls_ is taken here: it needs that lock in Run, and joining it
  // with the lock held would deadlock.
  worker_.Stop(true);
  const std::lock_guard lock(calls_);
  if (printer.empty() || printer.size() > kMaxPrinterChars) return false;
  const auto ansi = ToAnsiCodePage(ToU16(printer));
  if (!ansi) return false;
  // The module is loaded once. A later call ignores its path and changes only the printer.
  if (!module_) {
    module_ = win::LoadModule(path);
    if (!module_) return false;
    install_ = Resolve<InstallFn>(module_.get(), "InstallSAgent");
    start_ = Resolve<StartFn>(module_.get(), "StartSAgent");
    check_ = Resolve<CheckFn>(module_.get(), "CheckSAgent");
    uninstall_ = Resolve<UninstallFn>(module_.get(), "UninstallSAgent");
  }
  const bool complete = install_ && start_ && check_ && uninstall_;
  if (!complete) log.Print(L"SAgentControl : entry point missing\n");
  printer_ = *ansi;
  initialized_.store(complete);
  return complete;
}

// Takes calls_ but not requests_, so it may block while a running request is inside the module,
// but does not wait for queued ones.
std::optional<int32_t> SAgentControl::Check() {
  if (!initialized_.load()) return std::nullopt;
  const std::lock_guard lock(calls_);
  int state = 0;  // not allowed until the agent says otherwise
  const char* name = printer_.c_str();
  const CheckFn check = check_;
  int* out = &state;
  const win::GuardedResult result =
      win::GuardedNamedCall("CheckSAgent", [check, name, out] { return check(name, out); });
  if (result.faulted() || result.value != 0) return std::nullopt;
  return state;
}

int SAgentControl::Run(int type) {
  const std::lock_guard lock(calls_);
  const char* name = printer_.c_str();
  auto call = [](const char* what, auto&& fn) {
    const win::GuardedResult result = win::GuardedNamedCall(what, fn);
    return result.value;
  };
  const InstallFn install = install_;
  const StartFn start = start_;
  const CheckFn check = check_;
  const UninstallFn uninstall = uninstall_;
  switch (type) {
    case kAgentInstall:
      return call("InstallSAgent", [install, name] { return install(name); });
    case kAgentInstallAndStart: {
      int result = call("InstallSAgent", [install, name] { return install(name); });
      // Starting at -1 keeps a check that succeeds without writing a state from counting as state
      // 0. The agent is started only on state 0, and then the start's result replaces the
      // install's: with install result 5 and state 1, 5 is returned.
      int state = -1;
      int* out = &state;
      if (call("CheckSAgent", [check, name, out] { return check(name, out); }) == 0 && state == 0) {
        result = call("StartSAgent", [start, name] { return start(name, 1); });
      }
      return result;
    }
    case kAgentUninstall:
      return call("UninstallSAgent", [uninstall, name] { return uninstall(name); });
    default:
      return -1;
  }
}

int SAgentControl::Request(int type, std::shared_ptr<MessageSink> sink, uint32_t message) {
  if (!initialized_.load()) return -1;
  const std::lock_guard request(requests_);
  worker_.Stop(true);  // a new request waits for the previous one
  if (!sink) {
    last_result_.store(Run(type));
    return 1;
  }
  // The closure owns the sink, keeping it alive until the result is posted. The result is stored
  // before the post, so a receiver can already read it from last_result().
  const bool started = worker_.Start(L"SAgentControl::Request", [this, type, sink = std::move(sink), message](Worker&) {
    const int result = Run(type);
    last_result_.store(result);
    (void)sink->Post(message, type, result);
  });
  return started ? 0 : -1;
}

}  // namespace vrx
