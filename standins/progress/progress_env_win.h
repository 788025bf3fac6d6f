// Where the progress stand-in (module and service) finds its script and its
// log: the environment variables VRX_PROGRESS_SCRIPT and VRX_PROGRESS_LOG,
// else the values "Script" and "Log" under HKCU
// Software\ORVEK\VRX3\StandIn\Progress. The script is a file path; it is read
// again on every open, so a test can switch it between runs.
#pragma once

#include <windows.h>

#include <string>

#include "standins/progress/progress_sim.h"

namespace vrx::progsim::win {

inline constexpr wchar_t kProgressKey[] = L"Software\\ORVEK\\VRX3\\StandIn\\Progress";
inline constexpr wchar_t kScriptVariable[] = L"VRX_PROGRESS_SCRIPT";
inline constexpr wchar_t kLogVariable[] = L"VRX_PROGRESS_LOG";

// The current script; an empty one (and a log line) when none is set or it
// does not read or parse.
[[nodiscard]] Script CurrentScript();

// Appends |line| to the current log, if any.
void AppendToLog(const std::string& line);

// The simulator with the environment's log, scripted from the current script
// at every open: what the module and each service session run.
class ScriptedSim {
 public:
  ScriptedSim() : sim_(&AppendToLog) {}
  [[nodiscard]] ProgressSim& sim() { return sim_; }
  [[nodiscard]] std::uint32_t Open(const wchar_t* printer, const wchar_t* port, DWORD level, DWORD job);

 private:
  ProgressSim sim_;
};

[[nodiscard]] inline std::u16string U16(const wchar_t* text) {
  return text ? std::u16string(text, text + wcslen(text)) : std::u16string();
}

}  // namespace vrx::progsim::win
