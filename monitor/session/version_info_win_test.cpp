#include "monitor/session/version_info_win.h"

#include <gtest/gtest.h>

namespace vrx {
namespace {

TEST(VersionInfoWin, SystemLibraryAndMissingResource) {
  wchar_t system[MAX_PATH] = {};
  ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
  const auto version = FileVersionString(std::wstring(system) + L"\\kernel32.dll");
  ASSERT_TRUE(version);
  EXPECT_FALSE(version->empty());
  EXPECT_EQ(ShownVersion(version).rfind(L"Ver. ", 0), 0u);
  EXPECT_FALSE(FileVersionString(L"C:\\no\\such\\file.dll"));
  EXPECT_EQ(ShownVersion(std::nullopt), L"");
}

}  // namespace
}  // namespace vrx
