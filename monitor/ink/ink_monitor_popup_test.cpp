// The per-ink popup records against a registry in memory: each case sets up
// the stored records and one status, runs one check and compares the calls
// and the records left behind.
#include "monitor/ink/ink_monitor_popup.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "common/layout/registry_layout.h"
#include "common/log/scope_log_capture.h"
#include "monitor/ink/fake_ink_popup_keys.h"

namespace vrx {
namespace {

using test::FakeInkPopupKeys;
using Call = test::RecordingInkMonitor::Call;

constexpr wchar_t kDriver[] = L"VRX-7 Series";
constexpr wchar_t kLayer[] = L"Software\\ORVEK\\VRX3\\VRXData\\OVLTarget\\P0000000000000001";

// The default of 4 matches the four levels of a full record. Cases pass another count to set it
// against the number of slots the record itself reports, such as 6 against two slots.
InkMonitorTarget Target(int ink_colour_count = 4) {
  return {L"VRX-7", kDriver, L"USB001", L"VRX-7 Model", kLayer, ink_colour_count};
}

std::wstring MachinePath() { return FakeInkPopupKeys::Machine(InkPopupMachineKey(kDriver)); }
std::wstring UserPath() { return FakeInkPopupKeys::User(InkPopupUserKey(kLayer)); }
std::wstring RecordPath(int slot) { return UserPath() + L"\\" + InkPopupRecordName(slot); }

// C, M, Y, BK at the given levels.
StatusRecord Record(std::initializer_list<uint8_t> levels, std::initializer_list<uint8_t> warnings = {},
                    uint8_t error = kErrorNone) {
  StatusRecord record = InitialStatusRecord();
  // The codes for C, M, Y and BK in that order, as the Names test spells them. Past four levels
  // the index wraps, so a fifth slot would be C again.
  static constexpr uint16_t kCodes[] = {3, 4, 5, 1};
  int i = 0;
  for (const uint8_t level : levels) {
    record.Ink[i] = level;
    record.InkCode[i] = kCodes[i % 4];
    ++i;
  }
  record.InkCount = static_cast<uint8_t>(i);
  record.InkCodeCount = static_cast<uint8_t>(i);
  int w = 0;
  // The order given is kept, because the table expects the L calls in the order of the warnings.
  for (const uint8_t code : warnings) record.Warning[w++] = code;
  record.WarningCount = static_cast<uint8_t>(w);
  record.Error = error;
  return record;
}

CPrinterStatus Status(const StatusRecord& record) { return CPrinterStatus(&record, StatusInfo{}, DisplayEntry{}, {}, 0); }

// The colour is a borrowed pointer. The tables point it at literals, but a record from Read points
// into that function's buffer and holds only until the next Read.
struct StoredRecord {
  const wchar_t* colour;
  uint32_t popup;
  uint32_t remain;
  uint32_t is_popup;
};

void Store(FakeInkPopupKeys& keys, int slot, const StoredRecord& stored) {
  auto& values = keys.keys[RecordPath(slot)];
  values[reg::kPopupInkColor] = std::wstring(stored.colour);
  values[reg::kPopupInkPopup] = stored.popup;
  values[reg::kPopupInkRemain] = stored.remain;
  values[reg::kPopupInkIsPopup] = stored.is_popup;
}

struct Case {
  const char* name;
  std::vector<StoredRecord> stored;  // slots 0.. before the check
  StatusRecord record;
  int ink_colour_count;
  InkPopupOutcome outcome;
  std::vector<Call> calls;
  std::vector<StoredRecord> after;  // slots 0.. after the check (nothing for a slot without a record)
};

std::vector<Case> Cases() {
  // The warning 0x10 would ask for L on slot 0 in a check that ran to its end, so the empty call
  // list shows that the unknown code suppresses popups.
  StatusRecord unknown = Record({50, 50, 50, 50}, {0x10});
  // Slot 2 gets a code the check does not know. Records are written slot by slot until then, so C
  // and M are left behind and slots 2 and 3 have none.
  unknown.InkCode[2] = 9;
  // Slots 0 to 2 have stored records whose 30 must survive these bytes; slot 3 has no record and
  // takes its 40 as usual.
  StatusRecord unreadable = Record({0xFF, 0xFE, 0xFD, 40});
  // In the refill row C rises from 10 to 90 and its Popup falls to 0, while M drops from 50 to 40
  // and keeps 2. In the last two rows the smaller count wins: two slots against 6 drop the warning
  // 0x12, and four slots against 2 drop the empty slots 2 and 3 and the warning 0x13.
  return {
      {"first check writes fresh records",
       {},
       Record({80, 60, 40, 20}),
       4,
       InkPopupOutcome::kChecked,
       {},
       {{L"C", 0, 80, 0}, {L"M", 0, 60, 0}, {L"Y", 0, 40, 0}, {L"BK", 0, 20, 0}}},
      {"refill resets Popup, a lower level keeps it",
       {{L"C", 1, 10, 0}, {L"M", 2, 50, 0}, {L"Y", 1, 30, 1}, {L"BK", 2, 5, 0}},
       Record({90, 40, 30, 5}),
       4,
       InkPopupOutcome::kChecked,
       {},
       {{L"C", 0, 90, 0}, {L"M", 2, 40, 0}, {L"Y", 1, 30, 1}, {L"BK", 2, 5, 0}}},
      {"colour change resets the record, don't-show-again too",
       {{L"BK", 2, 0, 1}, {L"M", 1, 10, 1}},
       Record({0, 10}),
       2,
       InkPopupOutcome::kChecked,
       {},
       {{L"C", 0, 0, 0}, {L"M", 1, 10, 1}}},
      {"levels that are no levels leave InkRemain alone",
       {{L"C", 1, 30, 0}, {L"M", 1, 30, 0}, {L"Y", 1, 30, 0}},
       unreadable,
       4,
       InkPopupOutcome::kChecked,
       {},
       {{L"C", 1, 30, 0}, {L"M", 1, 30, 0}, {L"Y", 1, 30, 0}, {L"BK", 0, 40, 0}}},
      {"unknown ink code ends the check with no popups",
       {},
       unknown,
       4,
       InkPopupOutcome::kUnknownInkCode,
       {},
       {{L"C", 0, 50, 0}, {L"M", 0, 50, 0}}},
      {"error 5: E for every slot at 0",
       {},
       Record({0, 30, 0, 10}, {}, 5),
       4,
       InkPopupOutcome::kChecked,
       {{L'E', 0}, {L'E', 2}},
       {{L"C", 0, 0, 0}, {L"M", 0, 30, 0}, {L"Y", 0, 0, 0}, {L"BK", 0, 10, 0}}},
      {"no E without error 5",
       {},
       Record({0, 30}, {}, 4),
       2,
       InkPopupOutcome::kChecked,
       {},
       {{L"C", 0, 0, 0}, {L"M", 0, 30, 0}}},
      {"warnings 0x10 + i give L in reply order, others none",
       {},
       Record({20, 20, 20, 20}, {0x13, 0x20, 0x10, 0x11, 0x14}),
       4,
       InkPopupOutcome::kChecked,
       {{L'L', 3}, {L'L', 0}, {L'L', 1}},
       {{L"C", 0, 20, 0}, {L"M", 0, 20, 0}, {L"Y", 0, 20, 0}, {L"BK", 0, 20, 0}}},
      {"E before L",
       {},
       Record({0, 15}, {0x11}, 5),
       2,
       InkPopupOutcome::kChecked,
       {{L'E', 0}, {L'L', 1}},
       {{L"C", 0, 0, 0}, {L"M", 0, 15, 0}}},
      {"stops at the record's slots whatever INKCOLORNUM says",
       {},
       Record({0, 15}, {0x11, 0x12}, 5),
       6,
       InkPopupOutcome::kChecked,
       {{L'E', 0}, {L'L', 1}},
       {{L"C", 0, 0, 0}, {L"M", 0, 15, 0}}},
      {"and at INKCOLORNUM when the record has more",
       {},
       Record({0, 0, 0, 0}, {0x13}, 5),
       2,
       InkPopupOutcome::kChecked,
       {{L'E', 0}, {L'E', 1}},
       {{L"C", 0, 0, 0}, {L"M", 0, 0, 0}}},
  };
}

// Gives nullopt when the slot has no key. A key with a missing value gives "?" or 99 instead,
// which no case expects, so the gap shows up as a failed comparison.
std::optional<StoredRecord> Read(const FakeInkPopupKeys& keys, int slot) {
  if (!keys.Has(RecordPath(slot))) return std::nullopt;
  // StoredRecord holds only a pointer, so the text has to outlive this call. Each Read of an
  // existing slot overwrites it, so two results must not be held at once.
  static thread_local std::wstring colour;
  colour = keys.String(RecordPath(slot), reg::kPopupInkColor).value_or(L"?");
  return StoredRecord{colour.c_str(), keys.Dword(RecordPath(slot), reg::kPopupInkPopup).value_or(99),
                      keys.Dword(RecordPath(slot), reg::kPopupInkRemain).value_or(99),
                      keys.Dword(RecordPath(slot), reg::kPopupInkIsPopup).value_or(99)};
}

TEST(InkMonitorPopupTest, Table) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    FakeInkPopupKeys keys;
    // Indexing alone creates the machine key, empty. Without it the check would end with
    // kNoMachineKey.
    keys.keys[MachinePath()];
    for (size_t s = 0; s < c.stored.size(); ++s) Store(keys, static_cast<int>(s), c.stored[s]);
    test::RecordingInkMonitor exec;
    const CPrinterStatus status = Status(c.record);
    EXPECT_EQ(PopupInkMonitor(Target(c.ink_colour_count), &status, keys, exec), c.outcome);
    EXPECT_EQ(exec.calls, c.calls);
    for (const std::wstring& identity : exec.identities) EXPECT_EQ(identity, L"VRX-7|VRX-7 Series|USB001|VRX-7 Model");
    // Goes through all possible slots rather than only those expected, so a record written past
    // the end is caught too.
    for (int s = 0; s < kMaxInkSlots; ++s) {
      SCOPED_TRACE(s);
      const auto got = Read(keys, s);
      if (static_cast<size_t>(s) >= c.after.size()) {
        EXPECT_EQ(got.has_value(), s < static_cast<int>(c.stored.size())) << "only the stored records are there";
        continue;
      }
      // Stops the whole test, later cases included, because the lines below read through got.
      ASSERT_TRUE(got);
      const StoredRecord& want = c.after[static_cast<size_t>(s)];
      EXPECT_EQ(std::wstring(got->colour), want.colour);
      EXPECT_EQ(got->popup, want.popup);
      EXPECT_EQ(got->remain, want.remain);
      EXPECT_EQ(got->is_popup, want.is_popup);
    }
  }
}

// What stops a check before any record is touched.
TEST(InkMonitorPopupTest, StopsEarly) {
  // Four empty slots with error 5 give four E calls and warning 0x10 gives one L, so a check that
  // runs through makes 5 calls and a stopped one is easy to tell apart.
  const StatusRecord record = Record({0, 0, 0, 0}, {0x10}, 5);
  const CPrinterStatus status = Status(record);
  struct Early {
    const char* name;
    bool machine_key;
    bool user_creatable;
    std::wstring driver;
    std::optional<uint32_t> disable;
    bool with_status;
    InkPopupOutcome outcome;
  };
  const Early cases[] = {
      {"no driver", true, true, L"", std::nullopt, true, InkPopupOutcome::kNoDriver},
      {"no machine key", false, true, kDriver, std::nullopt, true, InkPopupOutcome::kNoMachineKey},
      {"no user key", true, false, kDriver, std::nullopt, true, InkPopupOutcome::kNoUserKey},
      {"Disable = 1", true, true, kDriver, 1u, true, InkPopupOutcome::kDisabled},
      {"no status", true, true, kDriver, std::nullopt, false, InkPopupOutcome::kNoStatus},
      {"Disable = 2 is not 1", true, true, kDriver, 2u, true, InkPopupOutcome::kChecked},
  };
  for (const Early& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScopedLogCapture log;
    FakeInkPopupKeys keys;
    keys.user_creatable = c.user_creatable;
    if (c.machine_key) keys.keys[MachinePath()];
    // Indexing would create the machine key as well, so a row may set disable only together with
    // machine_key.
    if (c.disable) keys.keys[MachinePath()][reg::kIcJpDisable] = *c.disable;
    InkMonitorTarget target = Target();
    target.driver = c.driver;
    test::RecordingInkMonitor exec;
    EXPECT_EQ(PopupInkMonitor(target, c.with_status ? &status : nullptr, keys, exec), c.outcome);
    const bool checked = c.outcome == InkPopupOutcome::kChecked;
    EXPECT_EQ(exec.calls.size(), checked ? 5u : 0u);
    EXPECT_EQ(keys.Has(RecordPath(0)), checked);
    EXPECT_TRUE(log.Contains(u"CDetail::PopupInkMonitor"));
    EXPECT_EQ(log.Contains(u"InkMonitorPopup Disable    = 1\n"), c.outcome == InkPopupOutcome::kDisabled);
    EXPECT_EQ(log.Contains(u"Don't Get Status\n"), c.outcome == InkPopupOutcome::kNoStatus);
    EXPECT_EQ(log.Contains(u"InkStatus Write Registry Complete\n"), checked);
    // Only rows that get both keys open can be looked at here. The disabled row and the one
    // without status are among them, so the copy to the user key comes before those two stops.
    if (c.machine_key && c.user_creatable && !c.driver.empty()) {
      EXPECT_EQ(keys.Dword(UserPath(), reg::kIcJpDisable), c.disable.value_or(0)) << "copied from the machine key";
      EXPECT_EQ(keys.Dword(UserPath(), reg::kIcJpInitialize), 0u);
    }
  }
}

// "Initialize" from the machine key: once per user, written back where
// allowed, and the records that matter to the user are kept otherwise.
TEST(InkMonitorPopupTest, InitializeAppliesOncePerUser) {
  // In the first run the check can put the machine's Initialize back to 0; in the second it
  // cannot, and has to remember by itself that the request was applied.
  for (const bool machine_writable : {true, false}) {
    SCOPED_TRACE(machine_writable ? "administrator" : "standard user");
    FakeInkPopupKeys keys;
    keys.machine_writable = machine_writable;
    keys.keys[MachinePath()][reg::kIcJpInitialize] = 1u;
    Store(keys, 0, {L"C", 2, 0, 1});  // a popup shown, "don't show again" ticked
    Store(keys, 1, {L"M", 1, 10, 0});
    keys.keys[RecordPath(1) + L"\\Deeper"];
    const StatusRecord record = Record({0, 10});
    const CPrinterStatus status = Status(record);
    test::RecordingInkMonitor exec;

    // First check: the records start afresh.
    EXPECT_EQ(PopupInkMonitor(Target(2), &status, keys, exec), InkPopupOutcome::kChecked);
    EXPECT_EQ(keys.Dword(MachinePath(), reg::kIcJpInitialize), machine_writable ? 0u : 1u);
    EXPECT_EQ(keys.Dword(UserPath(), reg::kIcJpInitialize), 0u);
    EXPECT_FALSE(keys.Has(RecordPath(1) + L"\\Deeper"));
    // Colour C and level 0 are the same as stored, so neither a colour change nor a refill can
    // explain the reset.
    EXPECT_EQ(keys.Dword(RecordPath(0), reg::kPopupInkIsPopup), 0u);
    EXPECT_EQ(keys.Dword(RecordPath(0), reg::kPopupInkRemain), 0u);

    // The user's choices after that survive every later check, also while
    // the machine key still asks for initialisation.
    keys.keys[RecordPath(0)][reg::kPopupInkPopup] = 2u;
    keys.keys[RecordPath(0)][reg::kPopupInkIsPopup] = 1u;
    // For the standard user the machine key says 1 throughout, so each pass would wipe the records
    // if the first were not remembered.
    for (int again = 0; again < 3; ++again) {
      EXPECT_EQ(PopupInkMonitor(Target(2), &status, keys, exec), InkPopupOutcome::kChecked);
      EXPECT_EQ(keys.Dword(RecordPath(0), reg::kPopupInkPopup), 2u);
      EXPECT_EQ(keys.Dword(RecordPath(0), reg::kPopupInkIsPopup), 1u);
    }

    // An installer asking again (after "Initialize" went back to 0) applies
    // once more.
    keys.keys[MachinePath()][reg::kIcJpInitialize] = 0u;
    // This check has to see the 0 before the next request counts as a new one. It resets nothing
    // itself, so IsPopup is still 1.
    EXPECT_EQ(PopupInkMonitor(Target(2), &status, keys, exec), InkPopupOutcome::kChecked);
    EXPECT_EQ(keys.Dword(RecordPath(0), reg::kPopupInkIsPopup), 1u);
    keys.keys[MachinePath()][reg::kIcJpInitialize] = 1u;
    EXPECT_EQ(PopupInkMonitor(Target(2), &status, keys, exec), InkPopupOutcome::kChecked);
    EXPECT_EQ(keys.Dword(RecordPath(0), reg::kPopupInkIsPopup), 0u);
  }
}

// Another user (another user key) applies the same request once for itself.
TEST(InkMonitorPopupTest, InitializeAppliesForEachUser) {
  FakeInkPopupKeys keys;
  // The request stays at 1 for the second check; if the first could write it back, the other user
  // would find 0 and nothing to apply.
  keys.machine_writable = false;
  keys.keys[MachinePath()][reg::kIcJpInitialize] = 1u;
  const std::wstring other_layer = L"Software\\ORVEK\\VRX3\\VRXData\\OVLTarget\\P0000000000000002";
  keys.keys[FakeInkPopupKeys::User(InkPopupUserKey(other_layer)) + L"\\PopupInk00"][reg::kPopupInkIsPopup] = 1u;
  const StatusRecord record = Record({50});
  const CPrinterStatus status = Status(record);
  test::RecordingInkMonitor exec;
  EXPECT_EQ(PopupInkMonitor(Target(1), &status, keys, exec), InkPopupOutcome::kChecked);
  InkMonitorTarget other = Target(1);
  other.layer_key = other_layer;
  EXPECT_EQ(PopupInkMonitor(other, &status, keys, exec), InkPopupOutcome::kChecked);
  EXPECT_EQ(keys.Dword(FakeInkPopupKeys::User(InkPopupUserKey(other_layer)) + L"\\PopupInk00", reg::kPopupInkIsPopup),
            0u);
}

// A printer whose inks do not change costs no registry writes.
TEST(InkMonitorPopupTest, SteadyChecksWriteNothing) {
  FakeInkPopupKeys keys;
  keys.keys[MachinePath()][reg::kIcJpInitialize] = 1u;
  // Initialize stays at 1, so the second check meets the request again and must neither apply it
  // nor write anything to remember it anew.
  keys.machine_writable = false;
  // Slot 2 at 0 gives one E and warning 0x11 one L, so two checks make four calls.
  const StatusRecord record = Record({70, 60, 0, 20}, {0x11}, 5);
  const CPrinterStatus status = Status(record);
  test::RecordingInkMonitor exec;
  ASSERT_EQ(PopupInkMonitor(Target(), &status, keys, exec), InkPopupOutcome::kChecked);
  const int after_first = keys.writes;
  ASSERT_EQ(PopupInkMonitor(Target(), &status, keys, exec), InkPopupOutcome::kChecked);
  EXPECT_EQ(keys.writes, after_first);
  EXPECT_EQ(exec.calls.size(), 4u) << "the calls repeat; the ink monitor decides";
}

// Literals on the right fix the stored spelling: a changed key name would make records written
// earlier unreachable.
TEST(InkMonitorPopupTest, Names) {
  EXPECT_EQ(InkPopupMachineKey(L"VRX-7 Series"), L"software\\ORVEK\\VRX-7 Series IC_JP");
  EXPECT_EQ(InkPopupUserKey(L"Software\\X\\P01"), L"Software\\X\\P01\\IC_JP");
  EXPECT_EQ(InkPopupRecordName(0), L"PopupInk00");
  EXPECT_EQ(InkPopupRecordName(9), L"PopupInk09");
  EXPECT_EQ(InkPopupColourName(1), L"BK");
  EXPECT_EQ(InkPopupColourName(3), L"C");
  EXPECT_EQ(InkPopupColourName(4), L"M");
  EXPECT_EQ(InkPopupColourName(5), L"Y");
  EXPECT_EQ(InkPopupColourName(0), std::nullopt);
  // The low byte of 0x1101 is 1, which alone would be BK; nullopt shows that the whole code is
  // compared.
  EXPECT_EQ(InkPopupColourName(0x1101), std::nullopt);
}

TEST(InkMonitorPopupTest, LoggingExecutorLogs) {
  test::ScopedLogCapture log;
  LoggingInkMonitorExecutor exec;
  // kInkPopupLow is the L of the table and comes out as that letter, the slot 3 as two digits.
  exec.InkMonitorExec(L"P", L"D", L"O", L"M", kInkPopupLow, 3);
  EXPECT_TRUE(log.Contains(u"CInkMonitor::InkMonitorExec"));
  EXPECT_TRUE(log.Contains(u"Kind = L, Ink = 03\n"));
}

}  // namespace
}  // namespace vrx
