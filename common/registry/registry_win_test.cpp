// Registry keys and the registry access module, against the real registry
// of the test prefix and the fixture's driver package.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/log/scope_log_capture.h"
#include "common/registry/machine_reg_key_win.h"
#include "common/registry/reg_key_win.h"
#include "common/setupdata/dat_reader_win.h"
#include "tests/support/eventually.h"
#include "common/log/scope_log_capture.h"

namespace vrx {
namespace {

constexpr wchar_t kScratch[] = L"Software\\ORVEK\\VRX3\\Test";
constexpr wchar_t kPrinter[] = L"ORVEK VRX-7";

// Deletes the scratch key after each test, so every test starts with no values or subkeys left by
// the one before.
class RegKeyTest : public testing::Test {
 protected:
  void TearDown() override {
    // DeleteKeyTree takes a subkey name relative to the open key, so the parent is opened here and
    // "Test", the last part of kScratch, is named for deletion.
    const RegKey parent(HKEY_CURRENT_USER, L"Software\\ORVEK\\VRX3", false, KEY_ALL_ACCESS);
    (void)parent.DeleteKeyTree(L"Test");
  }
};

TEST_F(RegKeyTest, ValuesSubkeysAndTreeDeletion) {
  const RegKey key(HKEY_CURRENT_USER, kScratch, true);
  ASSERT_TRUE(key.IsOpen());
  // Holds only because TearDown removed the key after the previous test; a leftover key would
  // report existed() as true.
  EXPECT_FALSE(key.existed());
  EXPECT_TRUE(key.SetString(L"Name", L"ORVEK VRX-7"));
  EXPECT_TRUE(key.SetDword(L"Setting", 255));
  EXPECT_EQ(key.QueryString(L"Name", L"x"), L"ORVEK VRX-7");
  EXPECT_EQ(key.QueryString(L"Missing", L"default"), L"default");
  // A value of the wrong type counts as missing: the DWORD read as a string gives the caller's
  // default, and so does the string read as a DWORD below.
  EXPECT_EQ(key.QueryString(L"Setting", L"not a string"), L"not a string");
  EXPECT_EQ(key.QueryDword(L"Setting", 7), 255u);
  EXPECT_EQ(key.QueryDword(L"Name", 7), 7u);
  EXPECT_EQ(key.QueryDwordOrMinusOne(L"Missing"), -1);
  // The registry promises no order for values, so this only checks that index 0 has a name, not
  // which one.
  EXPECT_EQ(key.EnumValue(0).empty(), false);
  // One call creates all three levels, which gives the later DeleteKeyTree(L"A") a nested tree to
  // remove.
  EXPECT_TRUE(RegKey(key.get(), L"A\\B\\C", true).IsOpen());
  EXPECT_TRUE(RegKey(key.get(), L"D", true).IsOpen());
  EXPECT_EQ(key.EnumKey(0), L"A");
  // The subkeys are A and D at indexes 0 and 1, so index 2 is the first past the end and yields
  // the empty name that stops an enumeration. Once A is deleted, D moves down to index 0.
  EXPECT_EQ(key.EnumKey(2), L"");
  EXPECT_TRUE(key.DeleteKeyTree(L"A"));
  EXPECT_EQ(key.EnumKey(0), L"D");
  EXPECT_TRUE(RegKey(HKEY_CURRENT_USER, kScratch, true).existed());
  const RegKey closed(HKEY_CURRENT_USER, L"Software\\ORVEK\\VRX3\\NoSuchKey");
  EXPECT_FALSE(closed.IsOpen());
  EXPECT_EQ(closed.QueryString(L"Name", L"fallback"), L"fallback");
}

TEST_F(RegKeyTest, MalformedStringsStayInBounds) {
  const RegKey key(HKEY_CURRENT_USER, kScratch, true);
  // Five bytes, no terminator: an odd byte count from another writer.
  const BYTE odd[] = {'A', 0, 'B', 0, 'C'};
  ASSERT_EQ(RegSetValueExW(key.get(), L"Odd", 0, REG_SZ, odd, sizeof odd), ERROR_SUCCESS);
  // Five bytes hold two whole UTF-16 characters (5 / 2 = 2); the odd fifth byte is dropped instead
  // of being paired with whatever follows it in memory.
  EXPECT_EQ(key.QueryString(L"Odd"), L"AB");
  const BYTE unterminated[] = {'X', 0, 'Y', 0};
  ASSERT_EQ(RegSetValueExW(key.get(), L"NoZero", 0, REG_SZ, unterminated, sizeof unterminated), ERROR_SUCCESS);
  EXPECT_EQ(key.QueryString(L"NoZero"), L"XY");
  EXPECT_EQ(key.QueryString(L"NoZero", L"short", 2), L"short");  // too small a caller-given size: the default
  // A DWORD needs four bytes. With only three stored, the default 9 must come back, not a partly
  // filled number.
  const BYTE three[] = {1, 2, 3};
  ASSERT_EQ(RegSetValueExW(key.get(), L"Short", 0, REG_DWORD, three, sizeof three), ERROR_SUCCESS);
  EXPECT_EQ(key.QueryDword(L"Short", 9), 9u);
}

// Machine keys read straight from the registry, or through the registry
// access module, whose stand-in reads the 32-bit view.
class MachineKeyTest : public testing::Test {
 protected:
  static constexpr wchar_t kKey[] = L"Software\\ORVEK\\VRX3\\MachineTest";

  void SetUp() override {
    // Writes the same key in both registry views with different contents, so the value read back
    // tells which view, and therefore which route, answered. Existing keys are simply opened and
    // their values overwritten, so no clean-up is needed between tests.
    for (auto [view, text] : {std::pair{KEY_WOW64_64KEY, L"64"}, std::pair{KEY_WOW64_32KEY, L"32"}}) {
      win::UniqueHKey key;
      ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, key.put(),
                                nullptr),
                ERROR_SUCCESS);
      // Six bytes are two digits and the terminator, three UTF-16 characters of two bytes each.
      RegSetValueExW(key.get(), L"View", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), 6);
      const DWORD number = view == KEY_WOW64_64KEY ? 64 : 32;
      RegSetValueExW(key.get(), L"Bits", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    }
    // The module is one shared instance, so a module left active elsewhere would change the route
    // of the keys these tests open.
    RegAccessModule::Instance().Deactivate();
  }
  void TearDown() override { RegAccessModule::Instance().Deactivate(); }
};

TEST_F(MachineKeyTest, ReadsThroughTheModuleOnceActive) {
  {
    // The scope ends this directly opened key before the module becomes active; the route is
    // checked per key through through_module().
    const MachineRegKey key(kKey);
    ASSERT_TRUE(key.IsOpen());
    EXPECT_FALSE(key.through_module());
    EXPECT_EQ(key.QueryString(L"View"), L"64");
    EXPECT_EQ(key.QueryDword(L"Bits"), 64u);
    // A missing DWORD reads as 0 here, unlike RegKey::QueryDwordOrMinusOne, which gives -1.
    EXPECT_EQ(key.QueryDword(L"Missing"), 0u);
  }
  RegAccessModule& module = RegAccessModule::Instance();
  ASSERT_EQ(module.Activate(RegAccessModule::Locate::kByPrinter, kPrinter), 1);
  EXPECT_EQ(module.Activate(RegAccessModule::Locate::kByPrinter, kPrinter), 1);  // already active
  EXPECT_TRUE(module.first_table_bound());
  EXPECT_TRUE(module.second_table_bound());
  const std::wstring path = module.module_path();
  // The expected tail has 13 characters: a backslash, eight for the name and four for the
  // extension. A shorter path would wrap the subtraction and make substr throw, which also fails
  // the test.
  EXPECT_EQ(path.substr(path.size() - 13), L"\\OVREGAC1.DLL");
  {
    // Opened after activation, the same key path now answers from the 32-bit view. The scope ends
    // the key before Deactivate unloads the module.
    const MachineRegKey key(kKey);
    ASSERT_TRUE(key.IsOpen());
    EXPECT_TRUE(key.through_module());
    EXPECT_EQ(key.QueryString(L"View"), L"32");
    EXPECT_EQ(key.QueryDword(L"Bits"), 32u);
  }
  module.Deactivate();
  EXPECT_FALSE(module.active());
  // A key opened after deactivation goes straight to the registry again and sees the 64-bit view.
  EXPECT_EQ(MachineRegKey(kKey).QueryString(L"View"), L"64");
}

TEST_F(MachineKeyTest, ActivationByDriverIgnoresLetterCase) {
  // The installed name is "ORVEK VRX-7 Series". The exact match that LocateDriverByName makes by
  // default would not find this spelling.
  EXPECT_EQ(RegAccessModule::Instance().Activate(RegAccessModule::Locate::kByDriver, L"orvek vrx-7 series"), 1);
  EXPECT_EQ(MachineRegKey(kKey).QueryString(L"View"), L"32");
}

TEST_F(MachineKeyTest, UnboundTableReportsErrors) {
  const auto files = LocateDriverByPrinter(kPrinter);
  ASSERT_TRUE(files);
  RegAccessModule& module = RegAccessModule::Instance();
  // Loads a module from the driver directory in which only the first table binds. Activation still
  // returns 1, so callers cannot take that result as proof that both tables are usable.
  ASSERT_EQ(module.ActivateModule(files->directory + L"\\OVREGAC1P.DLL"), 1);
  EXPECT_TRUE(module.active());  // loaded, though one table did not bind
  EXPECT_TRUE(module.first_table_bound());
  EXPECT_FALSE(module.second_table_bound());
  HKEY raw = nullptr;
  EXPECT_EQ(module.OpenKey(HKEY_LOCAL_MACHINE, kKey, KEY_READ, &raw), RegAccessModule::kMissingEntry);
  const MachineRegKey key(kKey);
  // The key stays closed instead of falling back to a direct read, which would have answered "64"
  // below.
  EXPECT_FALSE(key.IsOpen());
  EXPECT_EQ(key.QueryString(L"View", L"none"), L"none");
}

// The stand-in faults on names no real caller uses.
TEST_F(MachineKeyTest, FaultInsideTheModuleFailsTheCallAndIsLogged) {
  const test::ScopedLogCapture log;
  RegAccessModule& module = RegAccessModule::Instance();
  ASSERT_EQ(module.Activate(RegAccessModule::Locate::kByPrinter, kPrinter), 1);
  HKEY raw = nullptr;
  const std::wstring faulting_key = std::wstring(kKey) + L"\\VrxStandIn.Fault";
  EXPECT_EQ(module.OpenKey(HKEY_LOCAL_MACHINE, faulting_key.c_str(), KEY_READ, &raw), RegAccessModule::kFaultedCall);
  EXPECT_FALSE(MachineRegKey(faulting_key).IsOpen());
  EXPECT_TRUE(log.Contains(u"Exception Error : RegAccess OpenKey (0xC0000005)"));
  const MachineRegKey key(kKey);
  ASSERT_TRUE(key.IsOpen());
  ASSERT_TRUE(key.through_module());
  // The same fault, now triggered by a value name on a good key, gives the caller's default for a
  // string and 0 for a DWORD.
  EXPECT_EQ(key.QueryString(L"VrxStandIn.Fault", L"none"), L"none");
  EXPECT_EQ(key.QueryDword(L"VrxStandIn.Fault"), 0u);
  EXPECT_TRUE(log.Contains(u"Exception Error : RegAccess QueryValue (0xC0000005)"));
  EXPECT_EQ(key.QueryString(L"View"), L"32");  // the module still answers
}

// A call blocks inside the stand-in until the test releases it; unloading
// must wait for it, or the call would return into an unmapped module.
TEST_F(MachineKeyTest, DeactivateWaitsForTheCallInFlight) {
  const test::ScopedLogCapture log;
  const win::UniqueHandle entered(CreateEventW(nullptr, TRUE, FALSE, L"VrxRegAccessStandIn.Entered"));
  const win::UniqueHandle release(CreateEventW(nullptr, TRUE, FALSE, L"VrxRegAccessStandIn.Release"));
  ASSERT_TRUE(entered && release);
  // If an event of that name already exists, CreateEventW opens it and ignores the initial state,
  // so both are cleared explicitly.
  ResetEvent(entered.get());
  ResetEvent(release.get());
  {
    win::UniqueHKey view32;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, view32.put()),
              ERROR_SUCCESS);
    const DWORD seven = 7;
    ASSERT_EQ(RegSetValueExW(view32.get(), L"VrxStandIn.Block", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seven),
                             sizeof seven),
              ERROR_SUCCESS);
  }
  RegAccessModule& module = RegAccessModule::Instance();
  ASSERT_EQ(module.Activate(RegAccessModule::Locate::kByPrinter, kPrinter), 1);
  const std::wstring path = module.module_path();
  win::UniqueHKey key;  // the stand-in's keys are registry keys
  // The key is opened before the threads start, so the blocked QueryValue is the only call in
  // flight.
  ASSERT_EQ(module.OpenKey(HKEY_LOCAL_MACHINE, kKey, KEY_READ, key.put()), ERROR_SUCCESS);
  const HKEY raw = key.get();

  LONG status = -1;
  DWORD type = 0, value = 0, size = sizeof value;
  // Each thread takes the next number as it finishes, so 1 for the call and 2 for the unload prove
  // the order. The plain ints are read only after both joins, which make the writes visible.
  std::atomic<int> order{0};
  int call_returned = 0, unloaded = 0;  // places in |order|
  std::thread caller([&] {
    status = module.QueryValue(raw, L"VrxStandIn.Block", &type, reinterpret_cast<BYTE*>(&value), &size);
    call_returned = ++order;
  });
  ASSERT_EQ(WaitForSingleObject(entered.get(), 5000), WAIT_OBJECT_0);
  std::thread unloader([&] {
    module.Deactivate();
    unloaded = ++order;
  });
  // From here an unload that did not wait would go ahead at once.
  EXPECT_TRUE(test::Eventually([&] { return log.Contains(u"waiting for calls in flight\n"); }));
  // Neither thread has finished: the call is still blocked and the unload is waiting for it.
  EXPECT_EQ(order.load(), 0);
  EXPECT_NE(GetModuleHandleW(path.c_str()), nullptr);  // still loaded while the call runs
  SetEvent(release.get());
  caller.join();
  unloader.join();
  EXPECT_EQ(call_returned, 1);
  EXPECT_EQ(unloaded, 2);
  EXPECT_EQ(status, ERROR_SUCCESS);
  EXPECT_EQ(value, 7u);
  EXPECT_FALSE(module.active());
  // A null handle shows that the library was really unmapped, not merely marked inactive.
  EXPECT_EQ(GetModuleHandleW(path.c_str()), nullptr);
  EXPECT_EQ(module.QueryValue(raw, L"Bits", &type, reinterpret_cast<BYTE*>(&value), &size),
            RegAccessModule::kMissingEntry);  // no call starts on an unloaded module
}

TEST_F(MachineKeyTest, MissingModuleOrDriver) {
  RegAccessModule& module = RegAccessModule::Instance();
  // Activation reports failure as -1, whether the printer is unknown or the module file does not
  // exist, and leaves the module inactive.
  EXPECT_EQ(module.Activate(RegAccessModule::Locate::kByPrinter, L"No Such Printer"), -1);
  EXPECT_EQ(module.ActivateModule(L"C:\\nowhere\\OVREGAC1.DLL"), -1);
  EXPECT_FALSE(module.active());
}

}  // namespace
}  // namespace vrx
