// Test helpers for the progress interface stand-in: a script and a log in a
// scratch directory (named to module and service through the environment,
// which a started service inherits), and the progress service started and
// ended by its process id.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "common/win/handles_win.h"
#include "common/win/registry_override_win.h"
#include "standins/progress/progress_env_win.h"

namespace vrx::progsim::test {

class ScriptedRun {
 public:
  explicit ScriptedRun(const std::string& script) {
    const std::wstring path = dir_.File(L"script.txt");
    vrx::win::UniqueFile file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    WriteFile(file.get(), script.data(), static_cast<DWORD>(script.size()), &written, nullptr);
    SetEnvironmentVariableW(win::kScriptVariable, path.c_str());
    SetEnvironmentVariableW(win::kLogVariable, log_path().c_str());
  }
  ~ScriptedRun() {
    SetEnvironmentVariableW(win::kScriptVariable, nullptr);
    SetEnvironmentVariableW(win::kLogVariable, nullptr);
  }
  ScriptedRun(const ScriptedRun&) = delete;
  ScriptedRun& operator=(const ScriptedRun&) = delete;

  [[nodiscard]] std::wstring log_path() const { return dir_.File(L"progress.log"); }
  // The log's lines, and the log emptied for the next run.
  [[nodiscard]] std::vector<std::string> TakeLog() const {
    const std::string text = vrx::test::ReadFileBytes(log_path());
    DeleteFileW(log_path().c_str());
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find("\r\n", start);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    return lines;
  }

 private:
  vrx::test::ScopedTempDir dir_;
};

// The progress service stand-in (vrxprgsv.exe beside the test), listening on
// the pipe named after |service| and on ncalrpc.
class ServiceProcess {
 public:
  explicit ServiceProcess(const std::wstring& service) {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring program = self;
    program.resize(program.rfind(L'\\') + 1);
    program += L"vrxprgsv.exe";
    const std::wstring event_name = L"VrxProgressServiceReady_" + std::to_wstring(GetCurrentProcessId());
    vrx::win::UniqueHandle ready(CreateEventW(nullptr, TRUE, FALSE, event_name.c_str()));
    std::wstring command = L"\"" + program + L"\" " + service + L" " + event_name;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info)) {
      return;
    }
    process_.reset(info.hProcess);
    CloseHandle(info.hThread);
    process_id_ = info.dwProcessId;
    // Ready, or the service ended (a failed start): whichever comes first.
    const HANDLE waits[] = {ready.get(), process_.get()};
    listening_ = WaitForMultipleObjects(2, waits, FALSE, 30000) == WAIT_OBJECT_0;
    if (!listening_) GetExitCodeProcess(process_.get(), &exit_code_);
  }
  ~ServiceProcess() { Stop(); }
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  [[nodiscard]] bool listening() const { return listening_; }
  [[nodiscard]] DWORD process_id() const { return process_id_; }
  // The service's exit code when it ended instead of listening.
  [[nodiscard]] DWORD exit_code() const { return exit_code_; }
  void Stop() {
    if (process_id_ == 0) return;
    vrx::win::UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, process_id_));
    if (process) {
      TerminateProcess(process.get(), 0);
      WaitForSingleObject(process.get(), INFINITE);
    }
    process_.reset();
    process_id_ = 0;
    listening_ = false;
  }

 private:
  vrx::win::UniqueHandle process_;
  DWORD process_id_ = 0;
  bool listening_ = false;
  DWORD exit_code_ = 0;
};

}  // namespace vrx::progsim::test
