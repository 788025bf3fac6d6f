/*
 * Runs the Windows log sink against real files in a temporary directory and against the registry
 * switch in HKCU. Each of the file tests installs a local ScopeLogFile as the global sink, lets
 * scopes write through it and then looks at the disk. The sink pointer is shared by the whole
 * process, so the fixture clears it after every test.
 */
#include "common/logfile/scope_log_file_win.h"

#include <gtest/gtest.h>

#include "common/win/registry_override_win.h"

namespace vrx {
namespace {

std::u16string AsUtf16(const std::string& bytes) {
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // The low byte comes first, so FF FE gives U+FEFF. Going through uint8_t stops a signed char
    // from being sign-extended: 0xFF as -1 would set every high bit of the unit.
    text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
  }
  return text;
}

class ScopeLogFileTest : public testing::Test {
 protected:
  // The sinks installed by the file tests are locals of the test body and already destroyed here,
  // so the global pointer must go before another scope logs.
  void TearDown() override { SetScopeLogSink(nullptr); }
  test::ScopedTempDir dir_;
};

TEST_F(ScopeLogFileTest, NewFileStartsWithBomAndAppendsWithoutASecond) {
  ScopeLogFile file(dir_.File(L"VRX4.LOG"));
  SetScopeLogSink(&file);
  {
    LogScope scope(L"PrGetStatus");
    scope.Print(L"lRet = %d\n", -99);
  }
  {
    LogScope scope(L"PrGetStatus");
    const uint8_t bytes[] = {0x1B, 0x40, 0x0D};
    LogDump(scope, bytes, 3, L"Binary_Data:");
  }
  const std::string raw = test::ReadFileBytes(file.path());
  ASSERT_GE(raw.size(), 2u);
  EXPECT_EQ(static_cast<uint8_t>(raw[0]), 0xFF);
  EXPECT_EQ(static_cast<uint8_t>(raw[1]), 0xFE);
  const std::u16string text = AsUtf16(raw.substr(2));
  // The file's own mark was cut off with substr(2); a mark written by a later open would decode as
  // U+FEFF inside the text.
  EXPECT_EQ(text.find(u'\uFEFF'), std::u16string::npos);
  EXPECT_NE(text.find(u"; PrGetStatus\n"), std::u16string::npos);
  EXPECT_NE(text.find(u";   lRet = -99\n"), std::u16string::npos);
  EXPECT_NE(text.find(u";   Binary_Data:1B 40 0D\n"), std::u16string::npos);
  // Every message starts with "pid;tid;" in hex.
  const std::u16string first = text.substr(0, text.find(u'\n'));
  // Only the length is compared, not the text.
  EXPECT_EQ(first.size(), FormatScopeLogPrefix(GetCurrentProcessId(), GetCurrentThreadId(), 0, 0).size());
}

TEST_F(ScopeLogFileTest, MissingDirectoryLogsNothing) {
  // OPEN_ALWAYS creates a missing file but not its directory, so every open fails and Append
  // returns without writing.
  ScopeLogFile file(dir_.File(L"absent\\VRX4.LOG"));
  SetScopeLogSink(&file);
  {
    LogScope scope(L"S");
    scope.Print(L"x\n");
  }
  EXPECT_FALSE(win::FileExists(dir_.File(L"absent")));
}

TEST_F(ScopeLogFileTest, SwitchIsReadFromTheUserKey) {
  {
    test::ScopedRegistryValue log(HKEY_CURRENT_USER, L"Software\\ORVEK\\VRX3", L"log", test::DwordValue(0));
    EXPECT_FALSE(InitScopeLogFromRegistry());
    EXPECT_FALSE(ScopeLogEnabled());
  }
  {
    test::ScopedRegistryValue log(HKEY_CURRENT_USER, L"Software\\ORVEK\\VRX3", L"log", test::DwordValue(1));
    EXPECT_TRUE(InitScopeLogFromRegistry());
    EXPECT_TRUE(ScopeLogEnabled());
  }
  const std::wstring path = DefaultScopeLogPath();
  // The tail is 6 + 5 + 9 = 20 characters.
  EXPECT_EQ(path.substr(path.size() - 20), L"\\ORVEK\\VRX3\\VRX4.LOG");
}

}  // namespace
}  // namespace vrx
