// kxsimctl: steers the printer simulator (our KXAPI.DLL) for every process of
// the user at once. Loaded libraries pick a change up on their next call.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/win/handles_win.h"
#include "common/win/module_loader_win.h"
#include "standins/kxapi/presets.h"
#include "standins/kxapi/win_environment.h"

namespace {

namespace ks = vrx::kxsim;
namespace kw = vrx::kxsim::win;

// Scripts can rely on these: 0 means done, 1 that the command was understood but failed, 2 that
// the command line itself was wrong.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int Usage() {
  std::fputs(
      "usage: kxsimctl use PRESET|FILE       select the scenario for every process\n"
      "       kxsimctl state PRINTER STATE   switch a printer to a state of the scenario\n"
      "       kxsimctl show                  selection, printers, states, log and counters\n"
      "       kxsimctl log                   print the call log\n"
      "       kxsimctl logto FILE|off        where KXAPI.DLL writes its call log\n"
      "       kxsimctl presets               list the built-in presets\n"
      "       kxsimctl reset                 clear the log, the counters, the selection and the states\n",
      stderr);
  return kExitUsage;
}

// Only warns; the setting has been written by then. Four characters are enough because just the
// presence matters: for a longer value the call returns the size it needs, so "ready" gives 6,
// while an unset or empty variable gives 0.
void NoteEnvironmentOverride(const wchar_t* variable) {
  wchar_t value[4];
  if (GetEnvironmentVariableW(variable, value, 4) > 0) {
    std::fprintf(stderr, "note: %s is set here; processes that have it ignore this setting\n",
                 kw::Narrow(variable).c_str());
  }
}

// A preset name wins over a file of the same name. A file is stored by its full path, because the
// processes that read the setting may have other current directories. It is loaded once as a trial
// and the result discarded, so a file that does not parse never becomes the selection.
int Use(const std::wstring& selection) {
  std::wstring value = selection;
  if (!ks::FindPreset(kw::Narrow(selection))) {
    value = vrx::win::FullPath(selection);
    ks::Scenario scenario;
    std::string error;
    if (!kw::LoadScenarioFile(value, scenario, error)) {
      std::fprintf(stderr, "kxsimctl: %s\n", error.c_str());
      return kExitFailed;
    }
  }
  if (!kw::WriteString(kw::kSimKey, kw::kScenarioValue, value)) {
    std::fputs("kxsimctl: cannot write the selection\n", stderr);
    return kExitFailed;
  }
  NoteEnvironmentOverride(kw::kScenarioVariable);
  std::printf("scenario: %s\n", kw::Narrow(value).c_str());
  return kExitOk;
}

// Prints the load error itself, so the caller only returns a failure. The selection is handed back
// as well because State names it in its own message.
bool LoadCurrent(ks::Scenario& scenario, kw::Setting& selection) {
  selection = kw::CurrentSelection();
  std::string error;
  if (kw::LoadSelection(selection.value, scenario, error)) return true;
  std::fprintf(stderr, "kxsimctl: %s\n", error.c_str());
  return false;
}

// Printer and state are both looked up in the current scenario before anything is written. A
// misspelt name therefore leaves the registry as it was, and the message lists the names that
// would have been accepted.
int State(const std::wstring& printer_name, const std::wstring& state_name) {
  ks::Scenario scenario;
  kw::Setting selection;
  if (!LoadCurrent(scenario, selection)) return kExitFailed;
  const ks::Printer* printer = scenario.FindPrinterByName(kw::Narrow(printer_name));
  if (!printer) {
    std::fprintf(stderr, "kxsimctl: scenario %s has no printer \"%s\"; it has:",
                 kw::Narrow(selection.value).c_str(), kw::Narrow(printer_name).c_str());
    for (const auto& p : scenario.printers) std::fprintf(stderr, " \"%s\"", p.name.c_str());
    std::fputs("\n", stderr);
    return kExitFailed;
  }
  const std::string state = kw::Narrow(state_name);
  if (!printer->FindState(state)) {
    std::fprintf(stderr, "kxsimctl: printer \"%s\" has no state %s; it has:", printer->name.c_str(), state.c_str());
    for (const auto& s : printer->states) std::fprintf(stderr, " %s", s.name.c_str());
    std::fputs("\n", stderr);
    return kExitFailed;
  }
  // Keyed by the name as the scenario declares it, which is what the library looks up.
  const std::wstring value_name = kw::kStatePrefix + kw::Widen(printer->name);
  // The default state is stored as the absence of a value: switching to "fault" writes a value for
  // the printer, and switching back to the default deletes it.
  const bool done = state == ks::kDefaultState ? kw::DeleteValue(kw::kSimKey, value_name)
                                               : kw::WriteString(kw::kSimKey, value_name, state_name);
  if (!done) {
    std::fputs("kxsimctl: cannot write the state\n", stderr);
    return kExitFailed;
  }
  std::printf("printer \"%s\": state %s\n", printer->name.c_str(), state.c_str());
  return kExitOk;
}

// A scenario that does not load is reported as part of the listing and does not stop it: log and
// counters still follow, and the exit status stays 0. That is why LoadCurrent is not used here.
int Show() {
  const kw::Setting selection = kw::CurrentSelection();
  // Whether the selection is a preset or a file is not stored; it is worked out by the same name
  // lookup that Use makes.
  const bool preset = ks::FindPreset(kw::Narrow(selection.value)) != nullptr;
  std::printf("scenario: %s (%s, %s)\n", kw::Narrow(selection.value).c_str(), preset ? "preset" : "file",
              kw::SourceName(selection.source));
  ks::Scenario scenario;
  std::string error;
  if (!kw::LoadSelection(selection.value, scenario, error)) {
    std::printf("  error: %s\n", error.c_str());
  }
  for (const auto& printer : scenario.printers) {
    // Reads the value that State writes. When there is none, an empty name goes to StateOrDefault.
    const auto chosen = kw::ReadString(kw::kSimKey, kw::kStatePrefix + kw::Widen(printer.name));
    const auto& state = printer.StateOrDefault(chosen ? kw::Narrow(*chosen) : std::string());
    std::printf("  printer \"%s\"", printer.name.c_str());
    if (!printer.port.empty()) std::printf(" port \"%s\"", printer.port.c_str());
    std::printf(": state %s (states:", state.name.c_str());
    for (const auto& s : printer.states) std::printf(" %s", s.name.c_str());
    std::printf(")\n");
  }
  const kw::Setting log = kw::CurrentLogPath();
  if (log.value.empty()) {
    std::printf("log: none\n");
  } else {
    std::printf("log: %s (%s)\n", kw::Narrow(log.value).c_str(), kw::SourceName(log.source));
  }
  const auto counters = kw::ReadCounters();
  std::printf("counters:%s\n", counters.empty() ? " none" : "");
  for (const auto& [entry, count] : counters) {
    std::printf("  %s %lu\n", kw::Narrow(entry).c_str(), static_cast<unsigned long>(count));
  }
  return kExitOk;
}

// Having no log configured is a failure, while a configured log whose file does not exist yet is a
// success with no output.
int Log() {
  const kw::Setting log = kw::CurrentLogPath();
  if (log.value.empty()) {
    std::fputs("kxsimctl: no call log; set VRX_KXSIM_LOG or run kxsimctl logto FILE\n", stderr);
    return kExitFailed;
  }
  // All sharing modes are allowed because loaded libraries may be writing to the log meanwhile;
  // without write sharing, the open would fail whenever a writer has the file open.
  vrx::win::UniqueFile file(CreateFileW(log.value.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return kExitOk;  // nothing logged yet
  char buffer[8192];
  DWORD read = 0;
  while (ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr) && read > 0) {
    std::fwrite(buffer, 1, read, stdout);
  }
  return kExitOk;
}

// The word off is reserved, so a file of that name has to be given with a path, such as .\off.
// Other targets are stored as full paths, so that every process writes to the same file.
int LogTo(const std::wstring& target) {
  const bool off = target == L"off";
  const bool done = off ? kw::DeleteValue(kw::kSimKey, kw::kLogValue)
                        : kw::WriteString(kw::kSimKey, kw::kLogValue, vrx::win::FullPath(target));
  if (!done) {
    std::fputs("kxsimctl: cannot write the log setting\n", stderr);
    return kExitFailed;
  }
  NoteEnvironmentOverride(kw::kLogVariable);
  std::printf("log: %s\n", off ? "none" : kw::Narrow(vrx::win::FullPath(target)).c_str());
  return kExitOk;
}

int Presets() {
  for (const auto& preset : ks::Presets()) {
    const std::string_view text = preset.text;
    // The first comment line says what the preset is.
    const std::string_view first = text.substr(0, text.find('\n'));
    // The views need not end in a null character, so their lengths are passed as precisions. Names
    // are padded to 14 columns, and longer ones are printed in full.
    std::printf("%-14.*s %.*s\n", static_cast<int>(preset.name.size()), preset.name.data(),
                static_cast<int>(first.size()), first.data());
  }
  return kExitOk;
}

// Every step is tried even after an earlier one failed, and done collects the outcome, so one
// failure leaves as little behind as possible. The lock is held until the function returns.
int Reset() {
  kw::SharedLock lock;
  bool done = kw::DeleteValue(kw::kSimKey, kw::kScenarioValue);
  const std::wstring prefix = kw::kStatePrefix;
  for (const auto& name : kw::ValueNames(kw::kSimKey)) {
    // The deletion stands to the left of the && so that it still runs once done is false. Only
    // names that begin with the state prefix are removed.
    if (name.compare(0, prefix.size(), prefix) == 0) done = kw::DeleteValue(kw::kSimKey, name) && done;
  }
  // A missing key means that nothing was counted, which is as good as a deleted one.
  const LSTATUS counters = RegDeleteKeyW(HKEY_CURRENT_USER, kw::kCountersKey);
  done = done && (counters == ERROR_SUCCESS || counters == ERROR_FILE_NOT_FOUND);
  // Only the contents of the log are cleared; the setting made by logto stays, so logging goes on
  // in the same file.
  const kw::Setting log = kw::CurrentLogPath();
  if (!log.value.empty()) {
    // TRUNCATE_EXISTING needs write access and fails on a missing file instead of creating an
    // empty one. That failure is accepted below, and the error code is read before another call
    // can replace it.
    vrx::win::UniqueFile file(CreateFileW(log.value.c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    done = done && (file || GetLastError() == ERROR_FILE_NOT_FOUND);
  }
  if (!done) {
    std::fputs("kxsimctl: reset incomplete\n", stderr);
    return kExitFailed;
  }
  std::printf("reset: scenario %s, no states, no counters, log empty\n", ks::kDefaultPreset);
  return kExitOk;
}

}  // namespace

// A command is taken only with its exact number of arguments, so a surplus word leads to the usage
// text instead of being ignored.
int wmain(int argc, wchar_t** argv) {
  const std::vector<std::wstring> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  const std::wstring& command = args[0];
  if (command == L"use" && args.size() == 2) return Use(args[1]);
  if (command == L"state" && args.size() == 3) return State(args[1], args[2]);
  if (command == L"show" && args.size() == 1) return Show();
  if (command == L"log" && args.size() == 1) return Log();
  if (command == L"logto" && args.size() == 2) return LogTo(args[1]);
  if (command == L"presets" && args.size() == 1) return Presets();
  if (command == L"reset" && args.size() == 1) return Reset();
  return Usage();
}
