#include "common/launch/program_launch.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vrx {
namespace {

TEST(ProgramLaunch, ResolveProgram) {
  const std::u16string long_name(253, u'a');  // 260 characters with "C:\\drv\\": no room for the terminator
  const std::set<std::u16string> files = {u"C:\\drv\\VXTRUN1.EXE", u"C:\\windows\\system32\\notepad.exe",
                                          u"C:\\drv\\notepad.exe", u"notepad2.exe", u"C:\\drv\\" + long_name};
  const FileExists exists = [&files](const std::u16string& p) { return files.count(p) != 0; };
  struct Case {
    std::u16string name;
    std::u16string install_dir;
    std::optional<std::u16string> path;
  } const cases[] = {
      {u"VXTRUN1.EXE", u"C:\\drv\\", u"C:\\drv\\VXTRUN1.EXE"},
      {u"notepad.exe", u"C:\\drv\\", u"C:\\drv\\notepad.exe"},  // the install path first
      {u"notepad.exe", u"", u"C:\\windows\\system32\\notepad.exe"},  // then the system folder
      {u"calc.exe", u"C:\\drv\\", std::nullopt},
      {u"notepad2.exe", u"C:\\drv\\", std::nullopt},  // never the current directory
      {u"D:\\x.exe", u"C:\\drv\\", u"D:\\x.exe"},
      {u"\\\\server\\share\\x.exe", u"C:\\drv\\", u"\\\\server\\share\\x.exe"},
      {u"D:x.exe", u"C:\\drv\\", std::nullopt},
      {u"\\x.exe", u"C:\\drv\\", std::nullopt},
      {u"/x.exe", u"C:\\drv\\", std::nullopt},
      {u"1:\\x.exe", u"C:\\drv\\", std::nullopt},  // not a drive
      {u"//x", u"C:\\drv\\", std::nullopt},         // a server without a share
      {u"", u"C:\\drv\\", std::nullopt},
      {long_name, u"C:\\drv\\", std::nullopt},  // there, but too long for an option value
      {std::u16string(300, u'a'), u"C:\\drv\\", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolveProgram(c.name, c.install_dir, u"C:\\windows\\system32\\", exists), c.path)
        << std::string(c.name.begin(), c.name.end());
  }
}

TEST(ProgramLaunch, CommandLines) {
  EXPECT_EQ(Quote(u"C:\\a b\\x.exe"), u"\"C:\\a b\\x.exe\"");
  EXPECT_EQ(BuildOptionFileCommand(u"C:\\a b\\VXTRUN1.EXE", u"C:\\t\\VXT1.tmp"),
            u"\"C:\\a b\\VXTRUN1.EXE\" /FU \"C:\\t\\VXT1.tmp\"");
}

}  // namespace
}  // namespace vrx
