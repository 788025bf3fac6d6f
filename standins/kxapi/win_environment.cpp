/*
 * Finds the simulator's settings in environment variables and the current user's registry, turns
 * the selected preset or file into a scenario, and writes the call log and counters.
 * ProcessEnvironment drives the rest: CurrentScenario resolves the selection, asks ScenarioCache
 * for the parsed result and logs a line only when the cache hands back a note, while Record counts
 * and logs one call. Log and counters are shared between processes, so SharedLock is taken around
 * AppendLogLine and BumpCounter; reading settings takes no lock.
 */
#include "standins/kxapi/win_environment.h"

#include "common/text/text_win.h"
#include "common/win/handles_win.h"
#include "standins/kxapi/call_log.h"
#include "standins/kxapi/presets.h"

namespace vrx::kxsim::win {
namespace {

constexpr DWORD kMaxValueChars = 32767;

// Tries a stack buffer first and allocates only for longer values. On success Windows returns the
// length without the terminator; when the buffer is too small it returns the size needed with it.
// A 600-character value thus gives 601, then 600 on the second call. An empty variable also
// returns 0 and so counts as unset.
std::optional<std::wstring> EnvironmentValue(const wchar_t* name) {
  wchar_t small[512];
  DWORD length = GetEnvironmentVariableW(name, small, 512);
  if (length == 0) return std::nullopt;
  if (length < 512) return std::wstring(small, length);
  if (length > kMaxValueChars) return std::nullopt;
  std::wstring value(length, L'\0');
  length = GetEnvironmentVariableW(name, value.data(), length);
  // A result as large as the buffer means the variable grew between the two calls, so the buffer
  // holds no usable value.
  if (length == 0 || length >= value.size()) return std::nullopt;
  value.resize(length);
  return value;
}

// One shared, immutable instance stands in for a scenario that failed to load, so
// ScenarioCache::Get never returns null.
std::shared_ptr<const Scenario> EmptyScenario() {
  static const auto empty = std::make_shared<const Scenario>();
  return empty;
}

// Created on first use and kept for the life of the process. The Local prefix makes the name
// common to processes of one logon session. If creation fails it is not tried again, and
// SharedLock then locks nothing.
HANDLE SharedMutex() {
  static const vrx::win::UniqueHandle mutex(CreateMutexW(nullptr, FALSE, L"Local\\VrxKxSimLog"));
  return mutex.get();
}

}  // namespace

const char* SourceName(Source source) {
  switch (source) {
    case Source::kEnvironment: return "environment";
    case Source::kRegistry: return "registry";
    case Source::kDefault: return "default";
    case Source::kNone: break;
  }
  return "none";
}

// An empty value counts as unset and falls through to the next source. A set variable hides the
// registry, so a registry switch does not reach a process started with the variable.
Setting CurrentSelection() {
  if (auto value = EnvironmentValue(kScenarioVariable); value && !value->empty()) {
    return {std::move(*value), Source::kEnvironment};
  }
  if (auto value = ReadString(kSimKey, kScenarioValue); value && !value->empty()) {
    return {std::move(*value), Source::kRegistry};
  }
  return {Widen(kDefaultPreset), Source::kDefault};
}

Setting CurrentLogPath() {
  if (auto value = EnvironmentValue(kLogVariable); value && !value->empty()) {
    return {std::move(*value), Source::kEnvironment};
  }
  if (auto value = ReadString(kSimKey, kLogValue); value && !value->empty()) {
    return {std::move(*value), Source::kRegistry};
  }
  // No default here: an empty path means no log, which callers test with value.empty().
  return {};
}

// Asks for the size, then reads, with up to three attempts in case another process enlarges the
// value in between. A value of another type than REG_SZ gives nullopt.
std::optional<std::wstring> ReadString(const wchar_t* subkey, const std::wstring& name) {
  DWORD bytes = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, subkey, name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (bytes > (kMaxValueChars + 1) * sizeof(wchar_t)) return std::nullopt;
    // One character more than reported. "ready" is 12 bytes with its terminator, so the buffer
    // gets 7 characters and wcsnlen below cuts the result to 5.
    std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, subkey, name.c_str(), RRF_RT_REG_SZ, nullptr, value.data(), &size);
    if (status == ERROR_SUCCESS) {
      value.resize(wcsnlen(value.c_str(), value.size()));
      return value;
    }
    if (status != ERROR_MORE_DATA) return std::nullopt;
    bytes = size;  // it grew between the calls
  }
  return std::nullopt;
}

bool WriteString(const wchar_t* subkey, const std::wstring& name, const std::wstring& value) {
  vrx::win::UniqueHKey key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, subkey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(), nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  // REG_SZ sizes are in bytes and include the terminator: "ready" is stored as 12 bytes.
  return RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool DeleteValue(const wchar_t* subkey, const std::wstring& name) {
  vrx::win::UniqueHKey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, subkey, 0, KEY_SET_VALUE, key.put()) != ERROR_SUCCESS) return true;
  const LSTATUS status = RegDeleteValueW(key.get(), name.c_str());
  // A value that is already gone counts as deleted, so callers need not check for it first.
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

std::vector<std::wstring> ValueNames(const wchar_t* subkey) {
  std::vector<std::wstring> names;
  vrx::win::UniqueHKey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, subkey, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) return names;
  for (DWORD index = 0; index < 4096; ++index) {
    wchar_t name[16384];
    // Registry value names have at most 16383 characters, so name and terminator fit.
    // RegEnumValueW overwrites |length| with the name's length, so it must be reset for each call.
    DWORD length = 16384;
    if (RegEnumValueW(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  return names;
}

std::map<std::wstring, DWORD> ReadCounters() {
  std::map<std::wstring, DWORD> counters;
  const std::wstring prefix = kCountPrefix;
  for (const auto& name : ValueNames(kCountersKey)) {
    // Only names with the prefix are counters, and the prefix is cut off: "Count:KXSend" is
    // returned as "KXSend".
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    DWORD value = 0, size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, kCountersKey, name.c_str(), RRF_RT_REG_DWORD, nullptr, &value, &size) ==
        ERROR_SUCCESS) {
      counters[name.substr(prefix.size())] = value;
    }
  }
  return counters;
}

// Text that does not convert becomes an empty string. Code that must tell the two apart calls the
// vrx functions directly, as Utf8FromAnsi does.
std::wstring Widen(std::string_view utf8) { return vrx::FromUtf8(utf8).value_or(std::wstring()); }

std::string Narrow(std::wstring_view text) { return vrx::ToUtf8(text).value_or(std::string()); }

std::optional<std::string> Utf8FromAnsi(const char* ansi, size_t max_bytes) {
  // Looks at no more than one byte past the limit, enough to tell a name that fits from one that
  // is too long. With a limit of 4, "abcde" gives 5 and is refused. The limit counts ANSI bytes,
  // not the UTF-8 result.
  const size_t length = strnlen(ansi, max_bytes + 1);
  if (length > max_bytes) return std::nullopt;
  const auto wide = vrx::FromAnsiCodePage(std::string_view(ansi, length));
  return wide ? vrx::ToUtf8(*wide) : std::nullopt;
}

bool LoadScenarioFile(const std::wstring& path, Scenario& scenario, std::string& error) {
  // The share flags let other programs write, rename or delete the file while it is open here.
  vrx::win::UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    error = Narrow(path) + ": cannot open (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > static_cast<LONGLONG>(kMaxScenarioBytes)) {
    error = Narrow(path) + ": larger than " + std::to_string(kMaxScenarioBytes) + " bytes";
    return false;
  }
  std::string text(static_cast<size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  // An empty file skips the read and goes to the parser as empty text. A short read is an error,
  // so a partial file is never parsed.
  if (!text.empty() && (!ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &read, nullptr) ||
                        read != text.size())) {
    error = Narrow(path) + ": cannot read";
    return false;
  }
  ParseError parse_error;
  if (!ParseScenario(text, scenario, parse_error)) {
    error = Narrow(path) + ": " + parse_error.ToString();
    return false;
  }
  return true;
}

bool LoadSelection(const std::wstring& selection, Scenario& scenario, std::string& error) {
  // Preset names win over files of the same name, and a preset that fails to parse does not fall
  // back to a file.
  if (const Preset* preset = FindPreset(Narrow(selection))) {
    ParseError parse_error;
    if (ParseScenario(preset->text, scenario, parse_error)) return true;
    error = "preset " + std::string(preset->name) + ": " + parse_error.ToString();
    return false;
  }
  return LoadScenarioFile(selection, scenario, error);
}

// |note| is left untouched when the current scenario still applies, so the caller must pass it in
// empty to tell. Get takes no lock, so calls on one cache must not overlap.
std::shared_ptr<const Scenario> ScenarioCache::Get(const std::wstring& selection, std::string& note, bool& failed) {
  failed = false;
  const std::string name = Narrow(selection);
  if (FindPreset(name)) {
    if (current_ && !file_ && selection == selection_) return current_;
    auto& cached = presets_[selection];
    if (!cached) {
      auto scenario = std::make_shared<Scenario>();
      std::string error;
      if (LoadSelection(selection, *scenario, error)) {
        cached = std::move(scenario);
      } else {
        failed = true;
        note = error;
        cached = EmptyScenario();
      }
    }
    selection_ = selection;
    file_ = false;
    current_ = cached;
    if (!failed) note = "printers=" + std::to_string(current_->printers.size());
    return current_;
  }

  WIN32_FILE_ATTRIBUTE_DATA attributes{};
  const bool present = GetFileAttributesExW(selection.c_str(), GetFileExInfoStandard, &attributes) != 0;
  // Joins the two halves of the size: high 1 and low 0 make 4294967296.
  const uint64_t size = (static_cast<uint64_t>(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow;
  // A missing file is remembered too, so its error is reported once and not again until the file
  // appears. Its time and size are not compared.
  if (current_ && file_ && selection == selection_ && present == present_ &&
      (!present || (CompareFileTime(&attributes.ftLastWriteTime, &time_) == 0 && size == size_))) {
    return current_;
  }
  // The state is stored before the load and whether or not it succeeds, so a broken file is not
  // parsed again on every call. A write during the load shows up as a new time or size on the next
  // call.
  selection_ = selection;
  file_ = true;
  present_ = present;
  time_ = attributes.ftLastWriteTime;
  size_ = size;
  // Each load fills a new object, so callers still holding the previous scenario keep it
  // unchanged.
  auto scenario = std::make_shared<Scenario>();
  std::string error;
  if (present && LoadScenarioFile(selection, *scenario, error)) {
    current_ = std::move(scenario);
    note = "printers=" + std::to_string(current_->printers.size());
  } else {
    failed = true;
    note = present ? error : name + ": no such preset or file";
    current_ = EmptyScenario();
  }
  return current_;
}

SharedLock::SharedLock() : mutex_(SharedMutex()) {
  if (!mutex_) return;
  // After five seconds the work goes on without the lock, so a stuck holder delays a call but does
  // not block it forever.
  const DWORD wait = WaitForSingleObject(mutex_, 5000);
  held_ = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;  // a holder that died leaves it abandoned
}

SharedLock::~SharedLock() {
  // Windows lets only the owning thread release a mutex, so the lock must be destroyed on the
  // thread that made it.
  if (held_) ReleaseMutex(mutex_);
}

void AppendLogLine(const std::wstring& path, const std::string& line) {
  // FILE_APPEND_DATA without general write access puts each write at the current end of the file,
  // whichever process wrote last.
  vrx::win::UniqueFile file(CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  // Line and line end go out in one write, which keeps a record together.
  const std::string text = line + "\r\n";
  DWORD written = 0;
  WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Reads, adds one and writes back, so the caller must hold SharedLock or two processes could store
// the same count.
void BumpCounter(std::string_view entry) {
  vrx::win::UniqueHKey key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kCountersKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                      key.put(), nullptr) != ERROR_SUCCESS) {
    return;
  }
  const std::wstring name = kCountPrefix + Widen(entry);
  DWORD count = 0, size = sizeof count, type = 0;
  // This call does not filter by type: a four-byte value of another type would succeed and fill
  // |count|, hence the check and the restart from 0.
  if (RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&count), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD) {
    count = 0;
  }
  ++count;
  RegSetValueExW(key.get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof count);
}

std::shared_ptr<const Scenario> ProcessEnvironment::CurrentScenario() {
  const Setting selection = CurrentSelection();
  std::string note;
  bool failed = false;
  auto scenario = cache_.Get(selection.value, note, failed);
  if (!note.empty()) {
    // Not an entry point: noted in the log only, not counted.
    LogLine line("Scenario");
    line.Add("pid", static_cast<int64_t>(ProcessId()))
        .Add("source", SourceName(selection.source))
        .Add("selection", Narrow(selection.value))
        .Add(failed ? "error" : "loaded", note);
    const Setting log = CurrentLogPath();
    if (!log.value.empty()) {
      SharedLock lock;
      AppendLogLine(log.value, line.text());
    }
  }
  return scenario;
}

std::string ProcessEnvironment::SelectedState(const std::string& printer) {
  const auto state = ReadString(kSimKey, kStatePrefix + Widen(printer));
  // A missing value and an empty one look the same to the caller: an empty string.
  return state ? Narrow(*state) : std::string();
}

void ProcessEnvironment::Record(std::string_view entry, const std::string& line) {
  // The path is looked up before locking, to keep the lock short. The counter goes up even when
  // there is no log.
  const Setting log = CurrentLogPath();
  SharedLock lock;
  BumpCounter(entry);
  if (!log.value.empty()) AppendLogLine(log.value, line);
}

uint32_t ProcessEnvironment::ProcessId() { return GetCurrentProcessId(); }

// Milliseconds since the system started, not a time of day; only differences are meaningful.
uint64_t ProcessEnvironment::NowMs() { return GetTickCount64(); }

}  // namespace vrx::kxsim::win
