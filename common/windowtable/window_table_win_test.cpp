// Runs on real named mappings. Tests that look inside the table use a mapping
// name of their own; the rest go through the printer-name calls, which end at
// the default table for printers that are not installed.
#include "common/windowtable/window_table_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <optional>
#include <sstream>
#include <string>

#include "common/text/text.h"

namespace vrx {
namespace {

namespace wt = window_table;

// Appends the process id, so that two test runs at the same time get kernel object names and
// printer keys of their own, while repeated calls within one run give the same name.
std::wstring WithPid(const wchar_t* base) { return base + std::to_wstring(GetCurrentProcessId()); }

// Gives a key in another spelling. The digits of a process id pass through unchanged, so the
// result still belongs to this run.
std::wstring Upper(std::wstring text) {
  std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towupper(c); });
  return text;
}

// Message-only, so that no display is needed.
class HiddenWindow {
 public:
  // STATIC is a system class, so no window class has to be registered first. When the creation
  // fails, get() returns null, which a test can assert on.
  HiddenWindow()
      : window_(CreateWindowExW(0, L"STATIC", L"window table test", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr)) {}
  ~HiddenWindow() { Destroy(); }
  // A copy would destroy the same window a second time.
  HiddenWindow(const HiddenWindow&) = delete;
  HiddenWindow& operator=(const HiddenWindow&) = delete;
  [[nodiscard]] HWND get() const { return window_; }
  // Clearing the handle lets a test destroy the window early without the destructor passing the
  // same handle to DestroyWindow again. It has to run on the thread that created the window.
  void Destroy() {
    if (window_) DestroyWindow(window_);
    window_ = nullptr;
  }

 private:
  HWND window_;
};

// A read-only look into a table.
class TableLook {
 public:
  // The view shows the live table, not a snapshot, so a look made once also sees what later calls
  // write. It keeps the shared memory alive by itself, even after the mapping handle is closed.
  // When the view cannot be had, valid() is false and Unit and Field must not be called.
  explicit TableLook(HANDLE mapping) : view_(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, wt::kTableBytes)) {}
  [[nodiscard]] bool valid() const { return static_cast<bool>(view_); }
  // Counts in 16-bit units from the start of the record: Unit(0, 3) reads at byte 6, Unit(1, 0) at
  // byte kRecordBytes. Neither index is checked against the size of the table.
  [[nodiscard]] char16_t Unit(size_t record, size_t unit) const {
    char16_t value = 0;
    std::memcpy(&value, Bytes() + record * wt::kRecordBytes + unit * 2, 2);
    return value;
  }
  // |offset| counts bytes from the start of the record. A window takes 8 bytes in the table
  // whatever the pointer size of the process, so the value is read as 64 bits and then narrowed to
  // a handle.
  [[nodiscard]] HWND Field(size_t record, size_t offset) const {
    uint64_t value = 0;
    std::memcpy(&value, Bytes() + record * wt::kRecordBytes + offset, 8);
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(value));
  }

 private:
  [[nodiscard]] const uint8_t* Bytes() const { return static_cast<const uint8_t*>(view_.get()); }
  win::UniqueMappedView view_;
};

TEST(WindowTableNames, KeyAndLockNames) {
  EXPECT_EQ(TableKey(L"ORVEK VRX-7", L"USB001"), L"ORVEK VRX-7");
  EXPECT_EQ(TableKey(L"", L"IP_10.0.0.7"), L"IP_10.0.0.7");
  EXPECT_EQ(TableKey(nullptr, nullptr), L"");

  EXPECT_EQ(TableLockName(L"VrxV5MapFile_Ink"), L"VrxV5MapFile_Ink_Lock");
  EXPECT_EQ(TableLockName(L"\\\\server\\Map"), L"//server/Map_Lock");
  EXPECT_EQ(TableLockName(L"local\\Map\\Ink"), L"local\\Map/Ink_Lock");
  // With nothing after it, "Global\" does not count as a prefix, so its backslash is replaced as
  // well.
  EXPECT_EQ(TableLockName(L"Global\\"), L"Global/_Lock");
  for (const std::wstring& map_name : {WithPid(L"\\\\server\\VrxLockTest"), WithPid(L"Local\\VrxLockTest\\")}) {
    // Taking real mutexes shows that the system accepts the derived names. With process id 42 the
    // second name, "Local\VrxLockTest\42", is locked as "Local\VrxLockTest/42_Lock".
    const TableLock lock(map_name);
    EXPECT_TRUE(lock.owned()) << TableLockName(map_name).c_str();
  }
}

TEST(WindowTableNames, MappingNameComesFromTheDriver) {
  EXPECT_EQ(MapFileNameFor(L"ORVEK VRX-7"), L"VrxV5MapFile_Ink");  // the fixture driver's MapFileName
  EXPECT_EQ(MapFileNameFor(L"No Such Printer"), kDefaultMapFileName);
  EXPECT_EQ(MapFileNameFor(L""), kDefaultMapFileName);
}

TEST(WindowTableWin, RegistersFindsStoresAndReleasesInAPrivateTable) {
  const std::wstring name = WithPid(L"VrxTableTest_A_");
  HiddenWindow status, tray;
  ASSERT_TRUE(status.get() && tray.get());
  HWND existing = nullptr;
  win::UniqueHandle mapping;
  // The table is new, so this registration takes record 0, and the record after it is expected to
  // carry the end marker.
  ASSERT_EQ(MultiExecuteCheckNamed(name, L"Printer A", wt::kKindStatusWindow, status.get(), &existing, mapping),
            wt::kRegistered);
  ASSERT_TRUE(mapping);
  EXPECT_EQ(existing, nullptr);
  const TableLook look(mapping.get());
  ASSERT_TRUE(look.valid());
  EXPECT_EQ(look.Unit(0, 0), u'P');
  EXPECT_EQ(look.Unit(1, 0), wt::kEndMarker);
  EXPECT_EQ(look.Field(0, wt::kStatusWindowField), status.get());

  // Another call for the same printer in another spelling finds the window.
  for (const int kind : {1, 2}) {
    // A live status window blocks a call of its own kind and one of kind 2 alike. The mapping is
    // handed back with that answer too, and |second| closes the extra handle at the end of the
    // turn.
    win::UniqueHandle second;
    EXPECT_EQ(MultiExecuteCheckNamed(name, L"PRINTER a", kind, tray.get(), &existing, second), wt::kInstanceExists);
    EXPECT_EQ(existing, status.get());
    EXPECT_TRUE(second);
  }

  // The tray window goes into the record that the status window made, so record 0 now holds two
  // windows. An unknown key or an unknown mapping name is reported, not created.
  EXPECT_EQ(SethWindowNamed(name, L"printer A", tray.get(), wt::kKindTray), wt::kDone);
  EXPECT_EQ(look.Field(0, wt::kTrayField), tray.get());
  EXPECT_EQ(SethWindowNamed(name, L"Printer B", tray.get(), wt::kKindTray), wt::kNoRecord);
  EXPECT_EQ(SethWindowNamed(WithPid(L"VrxTableTest_Nobody_"), L"Printer A", tray.get(), wt::kKindTray),
            wt::kNoMapping);

  // With two windows in the record, the first release clears one field and leaves the key in
  // place. The second takes away the last holder and frees the record, so the third finds nothing.
  EXPECT_EQ(ReleaseMapEntryNamed(name, mapping.get(), L"Printer A", wt::kKindStatusWindow), wt::kDone);
  EXPECT_EQ(look.Unit(0, 0), u'P');  // the tray still holds the record
  EXPECT_EQ(ReleaseMapEntryNamed(name, mapping.get(), L"Printer A", wt::kKindTray), wt::kDone);
  EXPECT_EQ(look.Unit(0, 0), wt::kFreeRecord);
  EXPECT_EQ(ReleaseMapEntryNamed(name, mapping.get(), L"Printer A", wt::kKindTray), wt::kNoRecord);
  EXPECT_EQ(ReleaseMapEntryNamed(name, nullptr, L"Printer A", wt::kKindTray), wt::kNoMapping);
}

// A program can end without a release and leave a dead window in its field. The second
// registration must then succeed and overwrite that field in record 0 instead of taking another
// record. |mapping| stays open throughout, so both calls work on the same table.
TEST(WindowTableWin, DestroyedWindowIsTakenOver) {
  const std::wstring name = WithPid(L"VrxTableTest_B_");
  HiddenWindow first, second;
  ASSERT_TRUE(first.get() && second.get());
  HWND existing = nullptr;
  win::UniqueHandle mapping, again;
  ASSERT_EQ(MultiExecuteCheckNamed(name, L"P", wt::kKindPreferences, first.get(), &existing, mapping),
            wt::kRegistered);
  first.Destroy();  // gone without a release
  EXPECT_EQ(MultiExecuteCheckNamed(name, L"P", wt::kKindPreferences, second.get(), &existing, again),
            wt::kRegistered);
  EXPECT_EQ(existing, nullptr);
  EXPECT_EQ(TableLook(mapping.get()).Field(0, wt::kPreferencesField), second.get());
}

// Key 0 goes in through the named call and keys 1 to 498 directly, 499 records together. "Key 499"
// would be the 500th and gets kTableFull.
TEST(WindowTableWin, FullTableAnswersTwoAndClosesTheMapping) {
  const std::wstring name = WithPid(L"VrxTableTest_C_");
  win::UniqueHandle mapping;
  HWND existing = nullptr;
  ASSERT_EQ(MultiExecuteCheckNamed(name, L"Key 0", wt::kKindTray, TrayPlaceholderWindow(), &existing, mapping),
            wt::kRegistered);
  {
    // Filling the table through one view saves opening the mapping and taking the mutex for each
    // key. The lock can be left out because the mapping's name belongs to this process.
    const win::UniqueMappedView view(MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, wt::kTableBytes));
    ASSERT_TRUE(view);
    const std::span<uint8_t> table(static_cast<uint8_t*>(view.get()), wt::kTableBytes);
    uint64_t found = 0;
    for (int i = 1; i < 499; ++i) {
      const std::wstring key = L"Key " + std::to_wstring(i);
      // The window value 1 is a filler, and the liveness callback answers false for whatever it is
      // asked.
      ASSERT_EQ(wt::CheckMapPrinter(table, ToU16(key), wt::kKindTray, 1,
                                    [](uint64_t) { return false; }, found),
                wt::kRegistered);
    }
  }
  win::UniqueHandle more;
  EXPECT_EQ(MultiExecuteCheckNamed(name, L"Key 499", wt::kKindTray, TrayPlaceholderWindow(), &existing, more),
            wt::kTableFull);
  EXPECT_FALSE(more);
  // A key that has a record needs no free one, so even a full table accepts it, here in another
  // spelling and for another kind.
  EXPECT_EQ(MultiExecuteCheckNamed(name, L"key 498", wt::kKindStatusWindow, nullptr, &existing, more),
            wt::kRegistered);
  EXPECT_TRUE(more);
}

TEST(WindowTableWin, MappingThatCannotBeCreatedLeavesTheCallerUnguarded) {
  // A mutex already holds the name, so no mapping can take it.
  const std::wstring name = WithPid(L"VrxTableTest_D_");
  // Mutexes and file mappings share one namespace, so a mapping cannot be created under the name
  // of an existing mutex. The handle must stay open until the calls below are done.
  const win::UniqueHandle squatter(CreateMutexW(nullptr, FALSE, name.c_str()));
  ASSERT_TRUE(squatter);
  HiddenWindow window;
  HWND existing = nullptr;
  win::UniqueHandle mapping;
  EXPECT_EQ(MultiExecuteCheckNamed(name, L"P", wt::kKindStatusWindow, window.get(), &existing, mapping),
            wt::kRegistered);
  // The result is the same as for a real registration; the empty mapping is what tells the two
  // apart.
  EXPECT_FALSE(mapping);
  EXPECT_EQ(ReleaseMapEntry(mapping.get(), L"P", L"", wt::kKindStatusWindow), wt::kNoMapping);
}

// Other programs may have the default table open, and it then outlives this process. The test
// therefore uses keys with its process id and releases the entries it makes.
TEST(WindowTableWin, PrinterNameCallsUseTheDefaultTable) {
  const std::wstring printer = WithPid(L"VRX Table Test Printer ");
  HiddenWindow tray;
  ASSERT_TRUE(tray.get());
  HWND existing = nullptr;
  win::UniqueHandle mapping;
  // This is the tray's start in two steps: it registers with the placeholder, then SethWindow puts
  // the real window in its place, and that one is what a later caller finds.
  ASSERT_EQ(MultiExecuteCheck(printer.c_str(), L"USB001", wt::kKindTray, TrayPlaceholderWindow(), &existing, mapping),
            wt::kRegistered);
  ASSERT_TRUE(mapping);
  EXPECT_EQ(SethWindow(printer.c_str(), L"", tray.get(), wt::kKindTray), wt::kDone);
  {
    win::UniqueHandle second;
    EXPECT_EQ(MultiExecuteCheck(Upper(printer).c_str(), L"", wt::kKindTray, TrayPlaceholderWindow(), &existing, second),
              wt::kInstanceExists);
    EXPECT_EQ(existing, tray.get());
  }
  EXPECT_EQ(ReleaseMapEntry(mapping.get(), printer.c_str(), L"", wt::kKindTray), wt::kDone);
  // |mapping| still keeps the table in existence, so the answer is a missing record, not a missing
  // mapping.
  EXPECT_EQ(SethWindow(printer.c_str(), L"", tray.get(), wt::kKindTray), wt::kNoRecord);

  // Without a printer name the port is the key.
  const std::wstring port = WithPid(L"IP_VrxTableTest_");
  win::UniqueHandle by_port;
  ASSERT_EQ(MultiExecuteCheck(L"", port.c_str(), wt::kKindStatusWindow, tray.get(), &existing, by_port),
            wt::kRegistered);
  EXPECT_EQ(MultiExecuteCheck(nullptr, port.c_str(), wt::kKindStatusWindow, nullptr, &existing, mapping),
            wt::kInstanceExists);
  EXPECT_EQ(existing, tray.get());
  EXPECT_EQ(ReleaseMapEntry(by_port.get(), nullptr, port.c_str(), wt::kKindStatusWindow), wt::kDone);
}

// Two programs starting for one printer at the same moment.
class Probe {
 public:
  // Expects the probe in the directory of the test program. A path that does not fit the buffer is
  // dropped as a whole: rfind then gives npos, npos + 1 is 0, and the bare file name remains.
  static std::wstring Path() {
    wchar_t self[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, n < MAX_PATH ? n : 0);
    return path.substr(0, path.rfind(L'\\') + 1) + L"windowtable_probe.exe";
  }

  // Starts the probe with its output on a pipe. The write end is closed here on return, so the
  // probe holds the last one and ReadResult sees the pipe break when the probe ends.
  [[nodiscard]] bool Start(const std::wstring& printer, const std::wstring& go, const std::wstring& quit) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    win::UniqueHandle write;
    if (!CreatePipe(output_.put(), write.put(), &inheritable, 0)) return false;
    // Both ends were created inheritable, but the probes should inherit just the write end.
    SetHandleInformation(output_.get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write.get();
    startup.hStdError = write.get();
    // The printer name contains spaces and needs the quotes. CreateProcessW may write into the
    // command line, so it gets the string's own buffer.
    std::wstring command = L"\"" + Path() + L"\" \"" + printer + L"\" " + go + L" " + quit;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &info)) {
      return false;
    }
    process_.reset(info.hProcess);
    const win::UniqueHandle thread(info.hThread);
    return true;
  }

  // "RESULT OWN EXISTING"; false when the probe ended without it.
  [[nodiscard]] bool ReadResult() {
    // Reads byte by byte up to the newline, because the probe keeps the pipe open until the quit
    // event and a read to the end would wait for that. A carriage return before the newline is
    // skipped as white space when the numbers are parsed.
    std::string line;
    char c = 0;
    DWORD read = 0;
    while (ReadFile(output_.get(), &c, 1, &read, nullptr) && read == 1 && c != '\n') line.push_back(c);
    std::istringstream in(line);
    unsigned long long own_value = 0, existing_value = 0;
    if (!(in >> result >> own_value >> existing_value)) return false;
    own = reinterpret_cast<HWND>(static_cast<uintptr_t>(own_value));
    existing = reinterpret_cast<HWND>(static_cast<uintptr_t>(existing_value));
    return true;
  }

  // Set the quit event first, or the probe is still waiting when the 20 seconds run out. A timeout
  // gives nullopt, which stays distinct from exit code 0.
  [[nodiscard]] std::optional<DWORD> ExitCode() const {
    DWORD code = 0;
    if (WaitForSingleObject(process_.get(), 20000) != WAIT_OBJECT_0 || !GetExitCodeProcess(process_.get(), &code)) {
      return std::nullopt;
    }
    return code;
  }

  int result = -1;
  HWND own = nullptr;
  HWND existing = nullptr;

 private:
  win::UniqueHandle process_;
  win::UniqueHandle output_;
};

TEST(WindowTableProcesses, SecondProgramForAPrinterFindsTheFirst) {
  const std::wstring printer = WithPid(L"VRX Probe Printer ");
  const std::wstring go = WithPid(L"VrxProbeGo_"), quit = WithPid(L"VrxProbeQuit_");
  // The events exist before the probes start, because a probe that cannot open its event goes on
  // without waiting. They are manual-reset, so one SetEvent releases both probes, including one
  // that begins to wait later.
  const win::UniqueHandle go_event(CreateEventW(nullptr, TRUE, FALSE, go.c_str()));
  const win::UniqueHandle quit_event(CreateEventW(nullptr, TRUE, FALSE, quit.c_str()));
  ASSERT_TRUE(go_event && quit_event);

  Probe probes[2];
  ASSERT_TRUE(probes[0].Start(printer, go, quit)) << GetLastError();
  ASSERT_TRUE(probes[1].Start(Upper(printer), go, quit)) << GetLastError();
  SetEvent(go_event.get());
  // Both results are read before the quit event is set, so the winner's window is still alive when
  // the loser looks for it.
  for (Probe& probe : probes) ASSERT_TRUE(probe.ReadResult());

  // Whichever came first registered; the other found its window.
  const bool first_won = probes[0].result == wt::kRegistered;
  const Probe& winner = probes[first_won ? 0 : 1];
  const Probe& loser = probes[first_won ? 1 : 0];
  EXPECT_EQ(winner.result, wt::kRegistered);
  EXPECT_EQ(winner.existing, nullptr);
  EXPECT_EQ(loser.result, wt::kInstanceExists);
  EXPECT_EQ(loser.existing, winner.own);

  // This process sees the same.
  HWND existing = nullptr;
  win::UniqueHandle mapping;
  // A third caller, without a window of its own, must also be sent to the winner while that one is
  // running.
  EXPECT_EQ(MultiExecuteCheck(printer.c_str(), L"", wt::kKindStatusWindow, nullptr, &existing, mapping),
            wt::kInstanceExists);
  EXPECT_EQ(existing, winner.own);

  SetEvent(quit_event.get());
  // Waiting for both exits also makes sure that the winner's release is done before the
  // registration below.
  EXPECT_EQ(winner.ExitCode(), std::optional<DWORD>(wt::kRegistered));
  EXPECT_EQ(loser.ExitCode(), std::optional<DWORD>(wt::kInstanceExists));

  // The winner released its entry on the way out.
  HiddenWindow window;
  win::UniqueHandle after;
  EXPECT_EQ(MultiExecuteCheck(printer.c_str(), L"", wt::kKindStatusWindow, window.get(), &existing, after),
            wt::kRegistered);
  EXPECT_EQ(ReleaseMapEntry(after.get(), printer.c_str(), L"", wt::kKindStatusWindow), wt::kDone);
}

}  // namespace
}  // namespace vrx
