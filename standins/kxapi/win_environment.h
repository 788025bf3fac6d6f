// Where the simulator's settings live on Windows and how a process finds
// them: the scenario selection, the printers' states, the call log and the
// counters. Shared by KXAPI.DLL and kxsimctl.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "standins/kxapi/scenario.h"
#include "standins/kxapi/simulator.h"

namespace vrx::kxsim::win {

inline constexpr wchar_t kSimKey[] = L"Software\\ORVEK\\VRX3\\StandIn\\KxSim";  // under HKCU
inline constexpr wchar_t kCountersKey[] = L"Software\\ORVEK\\VRX3\\StandIn\\KxSim\\Counters";
inline constexpr wchar_t kScenarioVariable[] = L"VRX_KXSIM_SCENARIO";
inline constexpr wchar_t kLogVariable[] = L"VRX_KXSIM_LOG";
inline constexpr wchar_t kScenarioValue[] = L"Scenario";
inline constexpr wchar_t kLogValue[] = L"Log";
inline constexpr wchar_t kStatePrefix[] = L"State:";  // + printer name
inline constexpr wchar_t kCountPrefix[] = L"Count:";  // + entry point, under kCountersKey

enum class Source { kNone, kEnvironment, kRegistry, kDefault };

struct Setting {
  std::wstring value;  // empty when none
  Source source = Source::kNone;
};

[[nodiscard]] const char* SourceName(Source source);

// VRX_KXSIM_SCENARIO, else the value "Scenario", else preset "ready".
[[nodiscard]] Setting CurrentSelection();
// VRX_KXSIM_LOG, else the value "Log", else none.
[[nodiscard]] Setting CurrentLogPath();

// Values under HKCU\|subkey|.
[[nodiscard]] std::optional<std::wstring> ReadString(const wchar_t* subkey, const std::wstring& name);
bool WriteString(const wchar_t* subkey, const std::wstring& name, const std::wstring& value);
bool DeleteValue(const wchar_t* subkey, const std::wstring& name);
[[nodiscard]] std::vector<std::wstring> ValueNames(const wchar_t* subkey);
// Calls per entry point, from kCountersKey.
[[nodiscard]] std::map<std::wstring, DWORD> ReadCounters();

[[nodiscard]] std::wstring Widen(std::string_view utf8);
[[nodiscard]] std::string Narrow(std::wstring_view text);  // to UTF-8
// A name in the ANSI code page, as callers pass printer names, to UTF-8;
// nullopt when it is longer than |max_bytes| or does not convert.
[[nodiscard]] std::optional<std::string> Utf8FromAnsi(const char* ansi, size_t max_bytes);

// Reads and parses a scenario file; false with |error| saying where and why.
bool LoadScenarioFile(const std::wstring& path, Scenario& scenario, std::string& error);
// A preset name or a file path.
bool LoadSelection(const std::wstring& selection, Scenario& scenario, std::string& error);

// Selections to scenarios: presets parsed once, a file again only when its
// last-write time or size changed.
class ScenarioCache {
 public:
  // |note| is set when this call loaded something: "printers=N" or an error.
  std::shared_ptr<const Scenario> Get(const std::wstring& selection, std::string& note, bool& failed);

 private:
  std::wstring selection_;
  bool file_ = false;
  bool present_ = false;
  FILETIME time_{};
  uint64_t size_ = 0;
  std::shared_ptr<const Scenario> current_;
  std::map<std::wstring, std::shared_ptr<const Scenario>> presets_;
};

// Serialises the log file and the counters across processes.
class SharedLock {
 public:
  SharedLock();
  ~SharedLock();
  SharedLock(const SharedLock&) = delete;
  SharedLock& operator=(const SharedLock&) = delete;

 private:
  HANDLE mutex_ = nullptr;  // process-wide, not owned
  bool held_ = false;
};

void AppendLogLine(const std::wstring& path, const std::string& line);
void BumpCounter(std::string_view entry);

// The environment of KXAPI.DLL: everything re-read on every call, so that
// switches made by other processes take effect at once.
class ProcessEnvironment final : public Environment {
 public:
  std::shared_ptr<const Scenario> CurrentScenario() override;
  std::string SelectedState(const std::string& printer) override;
  void Record(std::string_view entry, const std::string& line) override;
  uint32_t ProcessId() override;
  uint64_t NowMs() override;

 private:
  ScenarioCache cache_;
};

}  // namespace vrx::kxsim::win
