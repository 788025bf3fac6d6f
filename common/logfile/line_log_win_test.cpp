/*
 * Runs the line log against a real file in a temporary directory, with the registry switch
 * overridden for each case. The override has to be in place before LogOpen, the only call that
 * reads the switch. The file's bytes are then compared as a whole, so an extra line fails the test
 * as surely as a lacking one.
 */
#include "common/logfile/line_log_win.h"

#include <gtest/gtest.h>

#include <regex>

#include "common/win/registry_override_win.h"

namespace vrx {
namespace {

constexpr wchar_t kKey[] = L"SOFTWARE\\ORVEK\\VRX3";

TEST(LineLog, OffWhenTheSwitchIsMissingOrZero) {
  test::ScopedTempDir dir;
  const std::wstring path = dir.File(L"VXTRAY.LOG");
  // The empty optional stands for a missing value, the other for one that is present but 0.
  for (std::optional<DWORD> value : {std::optional<DWORD>(), std::optional<DWORD>(0)}) {
    test::ScopedRegistryValue vxtlog(HKEY_CURRENT_USER, kKey, L"VXTLOG", test::DwordValue(value));
    EXPECT_FALSE(LogOpen(path.c_str()));
    EXPECT_FALSE(Log(L"CMainFrame::StartUp"));
    EXPECT_FALSE(LogNumber(L"n", 1));
    LogClose();
    // Checked after LogClose, whose end line must not create the file either.
    EXPECT_FALSE(win::FileExists(path));
  }
}

TEST(LineLog, WritesTimestampedLinesWithCrLf) {
  test::ScopedTempDir dir;
  const std::wstring path = dir.File(L"VXTRAY.LOG");
  {
    test::ScopedRegistryValue vxtlog(HKEY_CURRENT_USER, kKey, L"VXTLOG", test::DwordValue(1));
    ASSERT_TRUE(LogOpen(path.c_str()));
    EXPECT_TRUE(Log(L"CMainFrame::StartUp"));
    EXPECT_TRUE(LogText(L"Printer", L"ORVEK VRX-7"));
    // Calls with a null argument return false and leave no trace, which the full match below
    // confirms.
    EXPECT_FALSE(LogText(L"Printer", nullptr));
    EXPECT_FALSE(LogText(nullptr, L"x"));
    EXPECT_FALSE(Log(nullptr));
    EXPECT_TRUE(LogNumber(L"Result", -5));
    LogClose();
  }
  EXPECT_FALSE(Log(L"after close"));
  // Read as raw bytes, so the CR LF pairs made by the text mode stay visible.
  const std::string text = test::ReadFileBytes(path);
  // Process ids take four to eight hex digits; minutes fill five places, padded with blanks but
  // with a digit in the last.
  const std::string stamp = "[0-9A-F]{4,8};[ 0-9]{4}[0-9]:[0-5][0-9]\\.[0-9]{3}; ";
  const std::regex expected(stamp + "\\*\\*\\*\\*\\* LOG START \\*\\*\\*\\*\\*\\*\r\n" +  //
                            stamp + "CMainFrame::StartUp\r\n" +                           //
                            stamp + "Printer : ORVEK VRX-7\r\n" +                         //
                            stamp + "Result : -5\r\n" +                                   //
                            stamp + "\\*\\*\\*\\*\\* LOG END \\*\\*\\*\\*\\*\\*\r\n");
  EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST(LineLog, DefaultPathIsInTheTemporaryDirectory) {
  const std::wstring path = DefaultLineLogPath();
  // The last 11 characters are the backslash and the ten of the file name.
  EXPECT_EQ(path.substr(path.size() - 11), L"\\VXTRAY.LOG");
}

}  // namespace
}  // namespace vrx
