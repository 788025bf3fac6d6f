/*
 * Runs the status store against the real registry of the current user. The fixture gives each test
 * a fresh network layer key and deletes it afterwards; the tests pass an empty printer name so
 * that the key is looked up by port.
 */
#include "monitor/status/status_store_win.h"

#include <gtest/gtest.h>

#include "common/layout/registry_layout.h"
#include "common/registry/reg_key_win.h"
#include "monitor/status/status_reply.h"

namespace vrx {
namespace {

// A network layer key of its own, so no printer needs to exist.
class StatusStoreTest : public testing::Test {
 protected:
  static constexpr wchar_t kPort[] = L"IP_192.0.2.77";
  // The last path component must stay equal to the name that TearDown deletes.
  static constexpr wchar_t kKey[] = L"Software\\ORVEK\\VRX3\\VRXData\\OVNTarget\\P0000000000007777";

  void SetUp() override {
    const RegKey key(HKEY_CURRENT_USER, kKey, true);
    // The key's own name does not contain the port, so this value is what ties the two together.
    ASSERT_TRUE(key.SetString(reg::kLayerName, kPort));
  }
  void TearDown() override {
    const RegKey root(HKEY_CURRENT_USER, reg::kNetworkTargetRoot, false, KEY_ALL_ACCESS);
    (void)root.DeleteKeyTree(L"P0000000000007777");
  }
};

TEST_F(StatusStoreTest, StatusReadsBackByteForByte) {
  std::vector<uint8_t> reply = MakeBinaryReply({0x01, 1, 0x03, 0x0F, 4, 3, 0x02, 0x02, 0xFA});
  // The length word counts only the 9 block bytes, so this one lies outside it and survives only
  // if the store goes by the vector's size.
  reply.push_back(0x00);  // trailing bytes stay as received
  ASSERT_EQ(WriteStoredStatus(L"", kPort, reply, 0x10000005), kStoreOk);
  StoredStatus stored;
  // The port is spelled in lower case here, so the lookup must ignore case.
  ASSERT_TRUE(ReadStoredStatus(L"", L"ip_192.0.2.77", stored));
  EXPECT_EQ(stored.reply, reply);
  EXPECT_EQ(stored.channel, 0x10000005u);
}

TEST_F(StatusStoreTest, ComStatusHandShake) {
  EXPECT_EQ(ReadComStatus(L"", kPort), kComStatusTaken);  // missing reads 2
  // kComStatusTaken is left out: it is also the result for a missing value, so reading it back
  // would not prove a write.
  for (DWORD value : {kComNewStatus, kComPollFailedQuiet, kComPortBusy, kComPollFailedReport, kComPrinterOffline}) {
    WriteComStatus(L"", kPort, value);
    EXPECT_EQ(ReadComStatus(L"", kPort), value);
  }
}

TEST_F(StatusStoreTest, EmptyStatusDoesNotRead) {
  // Storing an empty reply succeeds; it is the read that turns it down.
  ASSERT_EQ(WriteStoredStatus(L"", kPort, {}, 0), kStoreOk);
  StoredStatus stored;
  EXPECT_FALSE(ReadStoredStatus(L"", kPort, stored));
}

TEST_F(StatusStoreTest, AFailedWriteIsNotReportedAsAMissingKey) {
  const std::vector<uint8_t> too_large(kMaxRegistryString + 1, 0x40);
  EXPECT_EQ(WriteStoredStatus(L"", kPort, too_large, 0), kStoreWriteFailed);
  StoredStatus stored;
  EXPECT_FALSE(ReadStoredStatus(L"", kPort, stored));  // nothing half-written
}

TEST_F(StatusStoreTest, UnknownPrinterOrPort) {
  const uint8_t reply[] = {1, 2, 3};
  EXPECT_EQ(WriteStoredStatus(L"No Such Printer", L"", reply, 0), kStoreNoLayerKey);
  EXPECT_EQ(WriteStoredStatus(L"", L"", reply, 0), kStoreNoLayerKey);
  // Without a key the answer is 1, unlike the 2 for a key that lacks the value.
  EXPECT_EQ(ReadComStatus(L"", L"IP_192.0.2.200"), kComNewStatus);
  StoredStatus stored;
  EXPECT_FALSE(ReadStoredStatus(L"No Such Printer", L"", stored));
}

}  // namespace
}  // namespace vrx
