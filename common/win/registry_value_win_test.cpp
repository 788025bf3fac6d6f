// The registry value reader and the scoped test value, against the real
// registry of the test prefix.
#include "common/win/registry_value_win.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/win/handles_win.h"
#include "common/win/registry_override_win.h"

namespace vrx::win {
namespace {

// The whole key is deleted after each test, so it must never name one that holds real settings.
constexpr wchar_t kScratch[] = L"Software\\ORVEK\\VRX3\\ValueTest";

// Gives each test an open scratch key in the current user's hive, with helpers to write raw bytes
// of a chosen type and to read them back.
class RegistryValueTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kScratch, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key_.put(), nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    // The handle goes first: a deleted key lingers until its last handle is closed.
    key_.reset();
    RegDeleteTreeW(HKEY_CURRENT_USER, kScratch);
  }
  // ASSERT_EQ needs a function returning void, and on failure it leaves only this helper, not the
  // test that called it.
  void Set(const wchar_t* name, DWORD type, const std::vector<uint8_t>& bytes) const {
    ASSERT_EQ(RegSetValueExW(key_.get(), name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
  }
  [[nodiscard]] std::optional<RegistryValue> Read(const wchar_t* name) const {
    return ReadRegistryValue(RegQueryValueExW, key_.get(), name, 1u << 20);
  }

  UniqueHKey key_;
};

TEST_F(RegistryValueTest, ValueThatGrowsBetweenTheCallsIsReadWhole) {
  Set(L"Grows", REG_BINARY, {1, 2, 3});
  const std::vector<uint8_t> grown(300, 0x5A);
  int calls = 0;
  // Another writer replaces the value right after the size was asked.
  const auto query = [&](HKEY key, const wchar_t* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size) {
    // Queried before the replacement, so the reader is told the old size, 3, and not 300.
    const LONG status = RegQueryValueExW(key, name, reserved, type, data, size);
    if (++calls == 1) Set(L"Grows", REG_BINARY, grown);
    return status;
  };
  // The first call answers 3; the second offers 3 bytes and gets ERROR_MORE_DATA with 300; the
  // third reads all 300.
  const auto value = ReadRegistryValue(query, key_.get(), L"Grows", 1024);
  ASSERT_TRUE(value);
  EXPECT_EQ(value->type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(value->bytes, grown);
  EXPECT_EQ(calls, 3);  // size, a read that was too short, the read
}

TEST_F(RegistryValueTest, ValueAboveTheLimitIsRefused) {
  Set(L"Big", REG_BINARY, std::vector<uint8_t>(100, 7));
  // The limit is inclusive: 100 bytes are refused at 99 and accepted at 100.
  EXPECT_FALSE(ReadRegistryValue(RegQueryValueExW, key_.get(), L"Big", 99));
  const auto value = ReadRegistryValue(RegQueryValueExW, key_.get(), L"Big", 100);
  ASSERT_TRUE(value);
  EXPECT_EQ(value->bytes.size(), 100u);
  // Grown past the limit between the calls: refused as well.
  const auto growing = [&](HKEY key, const wchar_t* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size) {
    const LONG status = RegQueryValueExW(key, name, reserved, type, data, size);
    // Only the size query passes no data pointer, so the value grows right after its 100 bytes
    // have passed the limit of 150. The read then reports 200, and the check at the top of the
    // next attempt refuses it.
    if (!data) Set(L"Big", REG_BINARY, std::vector<uint8_t>(200, 7));
    return status;
  };
  EXPECT_FALSE(ReadRegistryValue(growing, key_.get(), L"Big", 150));
  EXPECT_FALSE(Read(L"Missing"));
  Set(L"Empty", REG_BINARY, {});
  // A value of no bytes is still a value: the reader returns it with its type, unlike the missing
  // one above, which gives nullopt.
  const auto empty = Read(L"Empty");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->bytes.empty());
}

// Each case goes through both readers, one on the open key and one that opens the key by its path,
// and both must agree.
TEST_F(RegistryValueTest, DwordReaderWantsExactlyFourBytesOfRegDword) {
  struct Case {
    const wchar_t* name;
    DWORD type;
    std::vector<uint8_t> bytes;
    std::optional<DWORD> expected;
  };
  // Binary and String have four bytes but the wrong type. Short has the right type and is refused
  // for its size by DwordOf; Long and Qword exceed the four-byte limit and already fail in
  // ReadRegistryValue.
  const Case cases[] = {
      {L"Dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}, 0x12345678u},
      {L"Binary", REG_BINARY, {1, 0, 0, 0}, std::nullopt},
      {L"String", REG_SZ, {'1', 0, 0, 0}, std::nullopt},
      {L"Short", REG_DWORD, {1, 2, 3}, std::nullopt},
      {L"Long", REG_DWORD, {1, 2, 3, 4, 5, 6, 7, 8}, std::nullopt},
      {L"Qword", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, std::nullopt},
  };
  for (const auto& c : cases) {
    Set(c.name, c.type, c.bytes);
    EXPECT_EQ(ReadDwordValue(RegQueryValueExW, key_.get(), c.name), c.expected) << c.name;
    EXPECT_EQ(QueryDwordValue(HKEY_CURRENT_USER, kScratch, c.name), c.expected) << c.name;
  }
  EXPECT_FALSE(ReadDwordValue(RegQueryValueExW, key_.get(), L"Missing"));
  EXPECT_FALSE(QueryDwordValue(HKEY_CURRENT_USER, L"Software\\ORVEK\\VRX3\\NoSuchKey", L"Dword"));
}

TEST_F(RegistryValueTest, ScopedValuePutsBackExactlyWhatWasThere) {
  const std::vector<uint8_t> odd = {9, 8, 7, 6, 5};  // odd length, not a DWORD
  Set(L"Odd", REG_BINARY, odd);
  {
    // Changes both type and size of the value, so the checks after the scope prove that both come
    // back.
    const test::ScopedRegistryValue dword(HKEY_CURRENT_USER, kScratch, L"Odd", test::DwordValue(1));
    EXPECT_EQ(QueryDwordValue(HKEY_CURRENT_USER, kScratch, L"Odd"), 1u);
    // This value does not exist yet, so its destructor has to delete it rather than write
    // something back.
    const test::ScopedRegistryValue missing(HKEY_CURRENT_USER, kScratch, L"Missing", test::StringValue(L"set"));
    const auto set = Read(L"Missing");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->type, static_cast<DWORD>(REG_SZ));
  }
  const auto restored = Read(L"Odd");
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(restored->bytes, odd);
  EXPECT_FALSE(Read(L"Missing"));  // absent before, absent again
  {
    // With nullopt the value is deleted for the scope, and the saved bytes are written again at
    // its end.
    const test::ScopedRegistryValue removed(HKEY_CURRENT_USER, kScratch, L"Odd", std::nullopt);
    EXPECT_FALSE(Read(L"Odd"));
  }
  EXPECT_EQ(Read(L"Odd")->bytes, odd);
}

}  // namespace
}  // namespace vrx::win
