// The per-ink popup records in the registry of the test prefix: a driver
// and a layer key of the test's own, removed afterwards.
#include "monitor/ink/ink_monitor_popup_win.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/layout/registry_layout.h"
#include "common/registry/reg_key_win.h"
#include "monitor/ink/fake_ink_popup_keys.h"

namespace vrx {
namespace {

constexpr wchar_t kDriver[] = L"VRX Ink Popup Test Driver";
constexpr wchar_t kLayerRoot[] = L"Software\\ORVEK\\VRX3\\VRXData\\OVLTarget";
// Kept apart from the root so that TearDown can delete this one subkey and leave the root in
// place.
constexpr wchar_t kLayerName[] = L"P0000000000004242";

// Each test starts with an empty machine key and no user key. The helpers open their key afresh on
// every call, so they show what is there now.
class InkMonitorPopupWinTest : public testing::Test {
 protected:
  void SetUp() override {
    // Clears what an aborted earlier run may have left behind.
    TearDown();
    // Created, then closed at once; a check without this key ends in kNoMachineKey.
    ASSERT_TRUE(RegKey(HKEY_LOCAL_MACHINE, InkPopupMachineKey(kDriver), true).IsOpen());
  }
  // The results are dropped because either key may be missing, as on the first run and after a
  // test has called this itself.
  void TearDown() override {
    (void)RegKey(HKEY_LOCAL_MACHINE, reg::kIcJpMachinePrefix, false, KEY_ALL_ACCESS)
        .DeleteKeyTree(std::wstring(kDriver) + reg::kIcJpMachineSuffix);
    (void)RegKey(HKEY_CURRENT_USER, kLayerRoot, false, KEY_ALL_ACCESS).DeleteKeyTree(kLayerName);
  }

  static std::wstring Layer() { return std::wstring(kLayerRoot) + L"\\" + kLayerName; }
  static InkMonitorTarget Target() { return {L"VRX-7", kDriver, L"USB001", L"VRX-7 Model", Layer(), 4}; }
  // Opens without creating, so IsOpen on the result tells whether the check wrote that slot.
  static RegKey Record(int slot, REGSAM access = KEY_READ) {
    return RegKey(HKEY_CURRENT_USER, InkPopupUserKey(Layer()) + L"\\" + InkPopupRecordName(slot), false, access);
  }
  static RegKey Machine() { return RegKey(HKEY_LOCAL_MACHINE, InkPopupMachineKey(kDriver)); }
  static RegKey User() { return RegKey(HKEY_CURRENT_USER, InkPopupUserKey(Layer())); }

  static StatusRecord InkRecord() {
    StatusRecord record = InitialStatusRecord();
    const uint16_t codes[] = {3, 4, 5, 1};
    // With codes 3, 4, 5 and 1 these are C at 0, M at 25, Y at 0xFF and BK at 60; C at 0 with
    // error 5 gives the E call.
    const uint8_t levels[] = {0, 25, 0xFF, 60};
    for (int i = 0; i < 4; ++i) {
      record.InkCode[i] = codes[i];
      record.Ink[i] = levels[i];
    }
    record.InkCount = 4;
    record.InkCodeCount = 4;
    record.Error = 5;
    record.Warning[0] = 0x13;
    record.Warning[1] = 0x11;
    record.WarningCount = 2;
    return record;
  }
};

TEST_F(InkMonitorPopupWinTest, KeepsTheRecordsAndAsksTheInkMonitor) {
  const StatusRecord record = InkRecord();
  const CPrinterStatus status(&record, StatusInfo{}, DisplayEntry{}, {}, 0);
  test::RecordingInkMonitor exec;
  ASSERT_EQ(PopupInkMonitor(Target(), &status, exec), InkPopupOutcome::kChecked);
  using Call = test::RecordingInkMonitor::Call;
  EXPECT_EQ(exec.calls, (std::vector<Call>{{L'E', 0}, {L'L', 3}, {L'L', 1}}));
  const wchar_t* colours[] = {L"C", L"M", L"Y", L"BK"};
  // Y's 0xFF is no level and there is no stored amount to keep, so the new record starts at 100.
  const DWORD remains[] = {0, 25, 100, 60};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const RegKey key = Record(i);
    ASSERT_TRUE(key.IsOpen());
    EXPECT_EQ(key.QueryString(reg::kPopupInkColor), colours[i]);
    EXPECT_EQ(key.QueryDwordValue(reg::kPopupInkRemain), remains[i]);
    EXPECT_EQ(key.QueryDwordValue(reg::kPopupInkPopup), 0u);
    EXPECT_EQ(key.QueryDwordValue(reg::kPopupInkIsPopup), 0u);
  }
  EXPECT_FALSE(Record(4).IsOpen());
  EXPECT_EQ(User().QueryDwordValue(reg::kIcJpDisable), 0u);
  EXPECT_EQ(User().QueryDwordValue(reg::kIcJpInitialize), 0u);
}

TEST_F(InkMonitorPopupWinTest, InitializeClearsTheRecordsOnceAndIsWrittenBack) {
  const StatusRecord record = InkRecord();
  const CPrinterStatus status(&record, StatusInfo{}, DisplayEntry{}, {}, 0);
  test::RecordingInkMonitor exec;
  ASSERT_EQ(PopupInkMonitor(Target(), &status, exec), InkPopupOutcome::kChecked);
  // M stays at 25 in the next check, so only Initialize can bring this back to 0.
  ASSERT_TRUE(Record(1, KEY_SET_VALUE).SetDword(reg::kPopupInkIsPopup, 1));
  // A subkey that is no ink record has to go as well.
  ASSERT_TRUE(RegKey(HKEY_CURRENT_USER, InkPopupUserKey(Layer()) + L"\\Other", true).IsOpen());
  ASSERT_TRUE(RegKey(HKEY_LOCAL_MACHINE, InkPopupMachineKey(kDriver), false, KEY_SET_VALUE)
                  .SetDword(reg::kIcJpInitialize, 1));

  ASSERT_EQ(PopupInkMonitor(Target(), &status, exec), InkPopupOutcome::kChecked);
  EXPECT_EQ(Record(1).QueryDwordValue(reg::kPopupInkIsPopup), 0u);
  EXPECT_FALSE(RegKey(HKEY_CURRENT_USER, InkPopupUserKey(Layer()) + L"\\Other").IsOpen());
  EXPECT_EQ(Machine().QueryDwordValue(reg::kIcJpInitialize), 0u) << "the test prefix's user may write there";
  // Still 1 after the write-back, because this check had read 1 before it; the mark goes when the
  // next check reads 0.
  EXPECT_EQ(User().QueryDwordValue(reg::kIcJpInitializeApplied), 1u);
  ASSERT_EQ(PopupInkMonitor(Target(), &status, exec), InkPopupOutcome::kChecked);
  EXPECT_EQ(User().QueryDwordValue(reg::kIcJpInitializeApplied), std::nullopt)
      << "cleared once the machine key says 0";
}

TEST_F(InkMonitorPopupWinTest, DisableAndMissingMachineKeyStop) {
  const StatusRecord record = InkRecord();
  const CPrinterStatus status(&record, StatusInfo{}, DisplayEntry{}, {}, 0);
  test::RecordingInkMonitor exec;
  ASSERT_TRUE(RegKey(HKEY_LOCAL_MACHINE, InkPopupMachineKey(kDriver), false, KEY_SET_VALUE)
                  .SetDword(reg::kIcJpDisable, 1));
  EXPECT_EQ(PopupInkMonitor(Target(), &status, exec), InkPopupOutcome::kDisabled);
  // The copy to the user key happens although the check stops.
  EXPECT_EQ(User().QueryDwordValue(reg::kIcJpDisable), 1u);
  // Removes the user key as well, so the last line shows that a check without a machine key does
  // not create it.
  TearDown();
  EXPECT_EQ(PopupInkMonitor(Target(), &status, exec), InkPopupOutcome::kNoMachineKey);
  EXPECT_TRUE(exec.calls.empty());
  EXPECT_FALSE(User().IsOpen());
}

}  // namespace
}  // namespace vrx
