// Layer key lookup and creation against the test prefix's registry and the
// fixture printer. The model "VRX-7-RECORDER" names the recording stand-in
// as the status monitor library, the model "VRX-7" the real one.
#include "common/registry/layer_key_win.h"

#include <gtest/gtest.h>

#include <map>

#include "common/layout/registry_layout.h"
#include "common/registry/profile_text.h"
#include "common/registry/profile_win.h"
#include "common/registry/reg_key_win.h"
#include "common/text/text.h"
#include "common/win/registry_override_win.h"

namespace vrx {
namespace {

const PrinterIdentity kFixture{L"ORVEK VRX-7", L"ORVEK VRX-7 Series", L"FILE:", L"VRX-7"};
// Differs from kFixture in the model only, so the same printer is served by the recording library.
const PrinterIdentity kRecorded{kFixture.printer, kFixture.driver, kFixture.port, L"VRX-7-RECORDER"};
// Where the recording library leaves the arguments it was called with and a count of its calls.
constexpr wchar_t kRecorder[] = L"Software\\ORVEK\\VRX3\\StandIn\\PrSetRegDefaultValue";

// Builds the path through LayerKeyName as the code under test does; one test below spells a name
// out to check the digits.
std::wstring Key(bool network, int index) {
  const std::u16string name = LayerKeyName(index);
  return std::wstring(network ? reg::kNetworkTargetRoot : reg::kLocalTargetRoot) + L"\\" + FromU16(name);
}

// Creates the key and, with it, the target root if that is absent. A failed ASSERT leaves only
// this helper, not the calling test.
void MakeLayerKey(bool network, int index, const std::wstring& name) {
  const RegKey key(HKEY_CURRENT_USER, Key(network, index), true);
  ASSERT_TRUE(key.SetString(reg::kLayerName, name));
  ASSERT_TRUE(key.SetDword(reg::kLayerSetting, 0));
}

class LayerKeyTest : public testing::Test {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }
  // Removes both target roots and the recorder's data, so a test starts with no roots and no
  // recorded call; a key that was not there is no error.
  static void Clean() {
    const RegKey data(HKEY_CURRENT_USER, reg::kDataKey, true);
    (void)data.DeleteKeyTree(L"OVLTarget");
    (void)data.DeleteKeyTree(L"OVNTarget");
    const RegKey standin(HKEY_CURRENT_USER, L"Software\\ORVEK\\VRX3", true);
    (void)standin.DeleteKeyTree(L"StandIn");
  }
  // The fallback text tells a call with an empty argument from no call.
  static std::wstring Recorded(const wchar_t* name) {
    return RegKey(HKEY_CURRENT_USER, kRecorder).QueryString(name, L"<not called>");
  }
};

TEST_F(LayerKeyTest, FindByNameIgnoringCase) {
  std::wstring path;
  EXPECT_EQ(FindLayerKey(L"ORVEK VRX-7", false, path), kLayerKeyRootMissing);
  MakeLayerKey(false, 3, L"ORVEK VRX-7");
  EXPECT_EQ(FindLayerKey(L"orvek vrx-7", false, path), kLayerKeyFound);
  EXPECT_EQ(path, Key(false, 3));
  EXPECT_EQ(FindLayerKey(L"Other", false, path), kLayerKeyNotFound);
  // The local key above did not create the network root.
  EXPECT_EQ(FindLayerKey(L"ORVEK VRX-7", true, path), kLayerKeyRootMissing);
}

TEST_F(LayerKeyTest, CreationRemovesStaleKeysAndCallsTheLibrary) {
  // Adjacent keys 0 and 1 catch an index that moves on after a delete: key 1 would slide to index
  // 0 and be skipped.
  MakeLayerKey(false, 0, L"Deleted Printer A");  // two adjacent stale keys
  MakeLayerKey(false, 1, L"Deleted Printer B");
  MakeLayerKey(false, 2, L"");
  MakeLayerKey(true, 0, L"");  // a network key without a name
  MakeLayerKey(true, 1, L"IP_192.0.2.5");
  std::map<std::wstring, long> marked;
  // The callback runs after the marking and before the deletion, the one moment when the mark can
  // be seen.
  RemoveStaleLayerKeys([&](const std::wstring& path) {
    marked[path] = RegKey(HKEY_CURRENT_USER, path).QueryDwordOrMinusOne(reg::kLayerSetting);
  });
  // Three local keys and the nameless network key; only the local ones are marked 255.
  EXPECT_EQ(marked.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(marked[Key(false, i)], 255) << i;
  EXPECT_FALSE(RegKey(HKEY_CURRENT_USER, Key(false, 0)).IsOpen());
  EXPECT_FALSE(RegKey(HKEY_CURRENT_USER, Key(false, 1)).IsOpen());
  // A named network key stays, since ports are not checked.
  EXPECT_TRUE(RegKey(HKEY_CURRENT_USER, Key(true, 1)).IsOpen());

  MakeLayerKey(false, 0, L"Deleted Printer C");
  const test::ScopedRegistryValue result(HKEY_CURRENT_USER, L"Software\\ORVEK\\VRX3\\StandIn",
                                         L"PrSetRegDefaultValueResult", test::DwordValue(0));
  // Starts with the opposite value, so the check shows that the call set it.
  bool network = true;
  std::wstring path;
  ASSERT_EQ(GetLayerKey(kRecorded, network, path), 0);
  EXPECT_FALSE(network);
  EXPECT_EQ(path, Key(false, 0));  // the stale key's place is free again
  const RegKey key(HKEY_CURRENT_USER, path);
  EXPECT_EQ(key.QueryString(reg::kLayerName), L"ORVEK VRX-7");
  EXPECT_EQ(key.QueryDwordOrMinusOne(reg::kLayerSetting), 0);
  EXPECT_EQ(key.QueryDwordOrMinusOne(reg::kLayerTimer), 10);
  EXPECT_EQ(Recorded(L"Printer"), L"ORVEK VRX-7");
  EXPECT_EQ(Recorded(L"Driver"), L"ORVEK VRX-7 Series");
  EXPECT_EQ(Recorded(L"Port"), L"FILE:");
  EXPECT_EQ(Recorded(L"Model"), L"VRX-7-RECORDER");
  // GetLayerKey passes a null data file, which the recorder writes as this text.
  EXPECT_EQ(Recorded(L"Dat"), L"<null>");

  // Found the second time: the library is not called again.
  ASSERT_EQ(GetLayerKey(kRecorded, network, path), 0);
  EXPECT_EQ(RegKey(HKEY_CURRENT_USER, kRecorder).QueryDword(L"Calls", 0), 1u);
}

TEST_F(LayerKeyTest, NextFreeNetworkKeyAndTheLibrarysResult) {
  MakeLayerKey(true, 0, L"IP_192.0.2.1");  // keys of other targets
  MakeLayerKey(true, 1, L"IP_192.0.2.2");
  const test::ScopedRegistryValue result(HKEY_CURRENT_USER, L"Software\\ORVEK\\VRX3\\StandIn",
                                         L"PrSetRegDefaultValueResult", test::DwordValue(4));
  bool network = false;
  std::wstring path;
  // Result 4 is the library's own, passed on; kLayerKeyLibraryMissing is also 4, so the recorded
  // port below shows that the library was called.
  EXPECT_EQ(GetLayerKey({L"", kFixture.driver, L"IP_192.0.2.3", kRecorded.model}, network, path), 4);
  EXPECT_TRUE(network);
  // Numbers 0 and 1 are taken, so the first free one is 2.
  EXPECT_EQ(path, std::wstring(reg::kNetworkTargetRoot) + L"\\P0000000000000002");
  EXPECT_EQ(Recorded(L"Port"), L"IP_192.0.2.3");
  // Empty and not "<not called>": the library got an empty printer name.
  EXPECT_EQ(Recorded(L"Printer"), L"");
}

// The profile's library for the model is vrxmon.dll itself: a new key gets
// the model's defaults, and a port-only target (no printer for the library
// to describe) gets its key without them.
TEST_F(LayerKeyTest, TheMonitorLibraryWritesTheDefaults) {
  bool network = true;
  std::wstring path;
  ASSERT_EQ(GetLayerKey(kFixture, network, path), 0);
  EXPECT_FALSE(network);
  const RegKey key(HKEY_CURRENT_USER, path);
  EXPECT_EQ(key.QueryDwordOrMinusOne(reg::kSoundNotifyEnable), 1);
  EXPECT_EQ(key.QueryDwordOrMinusOne(reg::kTrayIconEnable), 1);
  EXPECT_EQ(key.QueryDwordOrMinusOne(reg::kTrayIconSelected), 1);
  EXPECT_EQ(RegKey(HKEY_CURRENT_USER, path + L"\\Notify").QueryDwordOrMinusOne(L"012"), 1);
  EXPECT_EQ(Recorded(L"Printer"), L"<not called>");

  // This 1 is the library's result and not a failed creation, so the key's name is checked too: on
  // failure path would still lead to the fixture printer's key.
  EXPECT_EQ(GetLayerKey({L"", kFixture.driver, L"IP_192.0.2.9", kFixture.model}, network, path), 1);
  EXPECT_TRUE(network);
  EXPECT_EQ(RegKey(HKEY_CURRENT_USER, path).QueryString(reg::kLayerName), L"IP_192.0.2.9");
}

TEST_F(LayerKeyTest, LibraryOrExportMissing) {
  bool network = false;
  std::wstring path;
  EXPECT_EQ(GetLayerKey({kFixture.printer, kFixture.driver, L"", L"VRX-7-MISSING"}, network, path),
            kLayerKeyLibraryMissing);
  EXPECT_EQ(path, Key(false, 0));  // the key itself was created
  // Without this the next call would find the key and return 0 before loading a library.
  Clean();
  EXPECT_EQ(GetLayerKey({kFixture.printer, kFixture.driver, L"", L"VRX-7-NOEXPORT"}, network, path),
            kLayerKeyExportMissing);
  // With no printer and no port there is no name to file a key under.
  EXPECT_EQ(GetLayerKey({L"", L"", L"", L""}, network, path), kLayerKeyCreateFailed);
}

TEST_F(LayerKeyTest, NotifyDefaultsKeepWhatTheUserChanged) {
  const std::wstring profile = GetProfilePath(kFixture).value_or(L"");
  const std::wstring layer = Key(false, 5);
  MakeLayerKey(false, 5, L"ORVEK VRX-7");
  // The subkey is new, so the section's items are written without looking for older values.
  ASSERT_TRUE(WriteNotifyDefaults(layer, L"VRX-7", profile));
  const RegKey notify(HKEY_CURRENT_USER, layer + L"\\Notify", false, KEY_ALL_ACCESS);
  const std::map<std::wstring, long> expected = {{L"001", 0}, {L"009", 1}, {L"011", 1},
                                                 {L"012", 1}, {L"014", 1}, {L"501", 1}};
  for (const auto& [name, value] : expected) EXPECT_EQ(notify.QueryDwordOrMinusOne(name.c_str()), value) << name;

  ASSERT_TRUE(notify.SetDword(L"012", 0));               // the user switched paper errors off
  ASSERT_EQ(RegDeleteValueW(notify.get(), L"011"), 0);  // and item 11 went missing
  // The subkey now exists: 012 is present and keeps the user's 0, while the missing 011 is written
  // again with 1.
  ASSERT_TRUE(WriteNotifyDefaults(layer, L"VRX-7", profile));
  EXPECT_EQ(notify.QueryDwordOrMinusOne(L"012"), 0);
  EXPECT_EQ(notify.QueryDwordOrMinusOne(L"011"), 1);

  EXPECT_FALSE(WriteNotifyDefaults(layer, L"VRX-7-MISSING", profile));  // ITEMNUM 0
}

}  // namespace
}  // namespace vrx
