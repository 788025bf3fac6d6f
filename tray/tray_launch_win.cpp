// What the tray menu starts: the launcher for the status window and the
// preferences, the driver's declared programs (with an options file), the
// driver updater through the shell, and utility calls on a worker thread.
#include "tray/tray_frame_win.h"

#include <vector>

#include "common/launch/program_launch_win.h"
#include "common/layout/registry_layout.h"
#include "common/logfile/line_log_win.h"
#include "common/options/temp_file_win.h"
#include "common/registry/printer_info_win.h"
#include "common/registry/profile_win.h"
#include "common/text/text.h"
#include "common/win/fault_guard_win.h"
#include "common/win/file_system_win.h"
#include "common/win/module_loader_win.h"
#include "tray/tray_frame_internal_win.h"

namespace vrx::tray {

namespace {

// Fixed English texts of the launches' message boxes.
constexpr wchar_t kTextNoStatusWindow[] = L"\nUnable to open Printer Status window for this printer.";
constexpr wchar_t kTextNoPreferences[] = L"\nUnable to open Monitoring Preferences window for this printer.";

// Driver value that names the launcher. One launcher serves both windows, and its options file
// tells it which to open.
constexpr wchar_t kLauncherValue[] = L"VXT_RUN";

// Writes |text| with its terminator to a new options file; the path or empty.
std::wstring WriteOptionFile(const std::u16string& text) {
  TempFile file;
  // Counts bytes with the terminator: a text of 3 characters writes 8 bytes, an empty one writes
  // 2.
  if (!file.Write(text.c_str(), (text.size() + 1) * sizeof(char16_t))) return {};
  // The file outlives the TempFile object. From here the caller owns it, and deletes it if no
  // process was started to read it.
  return file.path();
}

}  // namespace

// ---- Utility calls ----

UtyCall::~UtyCall() { Wait(); }

// The destructor comes through here too, so the worker has ended before the semaphore handle it
// uses is closed.
void UtyCall::Wait() { worker_.Stop(true); }

// Returns 1 when the worker runs, 0 when a call is still under way, and -1 when there is no
// semaphore, module path or worker. The semaphore is taken here and released on the worker's
// thread; a mutex would not allow that, as only its owning thread may release it.
int UtyCall::Start(const std::wstring& printer, const std::wstring& module_path, int function) {
  if (!semaphore_) {
    const std::wstring name = KernelObjectName(printer);
    // Count 1 of 1 allows one call at a time. If the name exists already, Windows opens that
    // semaphore and ignores the counts, so a call in another process using the same name blocks
    // this one too.
    semaphore_.reset(CreateSemaphoreW(nullptr, 1, 1, name.c_str()));
    if (!semaphore_) return -1;
  }
  // A timeout of 0 only asks, so a click in the menu does not hang the window while a utility
  // runs.
  if (WaitForSingleObject(semaphore_.get(), 0) != WAIT_OBJECT_0) {
    Log(L"UtyCall: a utility call runs already");
    return 0;
  }
  // The previous worker has released the semaphore: it ends at once.
  Wait();
  const HANDLE semaphore = semaphore_.get();
  if (module_path.empty()) {
    ReleaseSemaphore(semaphore, 1, nullptr);
    return -1;
  }
  // Everything is captured by value, because Start returns while the worker is still using it.
  const bool started = worker_.Start(L"UtyCall", [printer, module_path, function, semaphore](Worker&) {
    // The semaphore is free again however the call ends.
    struct Release {
      HANDLE semaphore;
      // Declared before the module and so destroyed after it: the module is unloaded before the
      // next call can get in.
      ~Release() { ReleaseSemaphore(semaphore, 1, nullptr); }
    } const release{semaphore};
    const win::UniqueModule module = win::LoadModule(module_path);
    if (!module) return;
    // No export name for the function leaves entry null, and the worker ends without a call. The
    // same happens when the module lacks the export.
    const char* name = UtilityExportName(function);
    using UtilityFn = int(WINAPI*)(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*);
    const auto entry = name ? reinterpret_cast<UtilityFn>(reinterpret_cast<void*>(GetProcAddress(module.get(), name)))
                            : nullptr;
    if (entry && IsCalledUtility(function)) {
      const wchar_t* printer_name = printer.c_str();
      (void)win::GuardedNamedCall(name, [entry, printer_name]() { return entry(printer_name, L"", L"", L""); });
    }
  });
  if (!started) {
    // The lambda never ran, so its Release object cannot give the semaphore back.
    ReleaseSemaphore(semaphore, 1, nullptr);
    return -1;
  }
  return 1;
}

// ---- Launches ----

std::wstring TrayFrame::Resolve(const std::wstring& name) const { return FindProgram(name, InstallPath()); }

bool TrayFrame::StartRUZExe(bool preferences) {
  const PrinterIdentity id{start_.printer, start_.driver, start_.port, start_.model};
  const auto launcher = GetDriverValuePath(kLauncherValue, reg::kDefaultEnvironmentProgram, id);
  bool started = false;
  if (launcher) {
    // The port is read anew at each launch, since it can change while the tray runs. The driver is
    // only filled in if it was empty. A target without a printer name keeps the port it was
    // started with.
    if (!start_.printer.empty()) {
      if (const auto names = GetDriverAndPort(start_.printer)) {
        if (start_.driver.empty()) start_.driver = names->driver;
        start_.port = names->port;
      }
    }
    const std::u16string text = BuildLauncherOptions(U(start_.printer), U(start_.port), U(start_.model), preferences);
    const std::wstring file = WriteOptionFile(text);
    if (!file.empty()) {
      started = env_.start_process(W(BuildOptionFileCommand(U(*launcher), U(file))));
      // A started launcher still has to read the file, so it is deleted only after a failed start.
      if (!started) DeleteFileW(file.c_str());
    }
  }
  // One message covers each way to fail: no launcher value, no options file, or no process.
  if (!started) ShowError(preferences ? kTextNoPreferences : kTextNoStatusWindow);
  return started;
}

// Tries three kinds of command in order: a utility call, the driver updater, then an ordinary
// program. The first two return once recognised, even if they then fail, so their commands are
// never started as ordinary programs.
void TrayFrame::OnUniAux(int id) {
  const std::wstring command = MenuCommand(id);
  if (command.empty()) return;
  const PrinterIdentity identity{start_.printer, start_.driver, start_.port, start_.model};
  const auto profile = GetProfilePath(identity);
  const std::wstring utility = profile ? ReadProfileString(*profile, start_.model, reg::kUtility) : L"";
  if (IsUtilityCommand(U(start_.printer), U(command), U(utility))) {
    const auto call = ParseUtilityCommand(U(command));
    if (!call) return;
    // A module that cannot be found resolves to an empty path, which Start answers with -1. A busy
    // utility gives 0. Both are only logged, and the user sees no message.
    const int started = uty_.Start(start_.printer, Resolve(W(call->module)), call->function);
    LogNumber(L"StartUtyCall", started);
    return;
  }
  const std::u16string updater = UpperFileName(U(DriverValueString(identity, kDriverUpdateName)));
  if (IsDriverUpdateCommand(U(command), updater)) {
    const std::wstring updater_path = Resolve(DriverValueString(identity, kDriverUpdateName));
    // Keeps the trailing backslash. For C:\vrx\VRXUPD.EXE it yields C:\vrx\, which turns
    // "%sVRXUPD.EXE /auto" into a full path followed by /auto. Without a backslash, npos + 1 is 0
    // and the directory is empty.
    std::wstring directory = updater_path.substr(0, updater_path.find_last_of(L'\\') + 1);
    const ShellCommand shell = SplitAtSlash(SubstituteDirectory(U(command), U(directory)));
    const std::wstring program = Resolve(W(shell.program));
    if (program.empty()) return;
    const std::wstring parameters = W(shell.parameters);
    // Unlike a plain process start, the shell can show the elevation prompt if the updater's
    // manifest asks for administrator rights.
    ShellExecuteW(window_, L"open", program.c_str(), parameters.empty() ? nullptr : parameters.c_str(), nullptr,
                  SW_SHOWNORMAL);
    return;
  }
  if (!start_.printer.empty()) {
    if (const auto names = GetDriverAndPort(start_.printer)) start_.port = names->port;
  }
  // The split needs to know which part of the command is an existing program, so it gets a test
  // that tries to resolve a candidate.
  const auto split = SplitProgramCommand(U(command), [this](std::u16string_view p) {
    return !Resolve(W(std::u16string(p))).empty();
  });
  if (!split) return;
  const std::wstring program = Resolve(W(split->program));
  if (program.empty()) {
    LogText(L"OnUniAux: program not found", W(split->program).c_str());
    return;
  }
  // Without arguments no options file is written. The quotes keep a path with spaces together as
  // one program name.
  if (!split->has_arguments) {
    (void)env_.start_process(W(Quote(U(program))));
    return;
  }
  const std::u16string options =
      BuildProgramOptions(split->arguments, U(start_.printer), U(start_.model), U(start_.driver), U(start_.port));
  const std::wstring file = WriteOptionFile(options);
  if (file.empty()) return;
  if (!env_.start_process(W(BuildOptionFileCommand(U(program), U(file))))) DeleteFileW(file.c_str());
}

}  // namespace vrx::tray
