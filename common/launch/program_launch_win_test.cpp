// The launch rule on the system: programs come from the install directory or
// the system directory, never from the current one.
#include "common/launch/program_launch_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>

#include "common/win/file_system_win.h"

namespace vrx {
namespace {

TEST(ProgramLaunchWin, FindsInTheInstallDirectoryThenTheSystemDirectory) {
  wchar_t temp[MAX_PATH] = {};
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  const std::wstring dir = std::wstring(temp) + L"vrx_launch_test\\";
  ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  const std::wstring own = dir + L"cmd.exe";
  { std::ofstream(own.c_str()) << "x"; }
  const std::wstring only_here = dir + L"vrx_only_here.exe";
  { std::ofstream(only_here.c_str()) << "x"; }

  EXPECT_EQ(FindProgram(L"cmd.exe", dir), own);
  EXPECT_EQ(FindProgram(L"cmd.exe", L""), win::SystemDirectory() + L"\\cmd.exe");
  // The current directory holds the file, yet it is not found there.
  wchar_t previous[MAX_PATH] = {};
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, previous), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(dir.c_str()));
  EXPECT_EQ(FindProgram(L"vrx_only_here.exe", L""), L"");
  ASSERT_TRUE(SetCurrentDirectoryW(previous));

  DeleteFileW(own.c_str());
  DeleteFileW(only_here.c_str());
  RemoveDirectoryW(dir.c_str());
}

TEST(ProgramLaunchWin, StartsAFoundProgramAndReportsAMissingOne) {
  const std::wstring cmd = FindProgram(L"cmd.exe", L"");
  ASSERT_FALSE(cmd.empty());
  EXPECT_TRUE(StartProgram(L"\"" + cmd + L"\" /c exit 0"));
  EXPECT_FALSE(StartProgram(L"\"C:\\nowhere\\vrx_missing.exe\" /x"));
}

}  // namespace
}  // namespace vrx
