// Which names LoadModule accepts: every refused case below would resolve to
// a real module through the current directory if it were not refused.
#include "common/win/module_loader_win.h"

#include <gtest/gtest.h>

#include "tests/support/win_registry_override.h"

namespace vrx::win {
namespace {

// Puts one copy of faultdll.dll beside the test program and another in a scratch directory, so
// that a case can make either one reachable through the current directory. That directory belongs
// to the whole process, so it is saved here and restored after each test.
class LoadModuleTest : public testing::Test {
 protected:
  void SetUp() override {
    // A null module stands for the running program.
    const std::wstring self = ModulePath(nullptr);
    const size_t slash = self.rfind(L'\\');
    ASSERT_NE(slash, std::wstring::npos);
    bin_ = self.substr(0, slash);  // where faultdll.dll lies
    ASSERT_TRUE(FileExists(bin_ + L"\\faultdll.dll"));
    ASSERT_TRUE(CopyFileW((bin_ + L"\\faultdll.dll").c_str(), temp_.File(L"faultdll.dll").c_str(), FALSE));
    wchar_t current[MAX_PATH] = {};
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, current), 0u);
    previous_directory_ = current;
  }
  // Runs before temp_ is destroyed: Windows does not remove a directory that is still some
  // process's current one.
  void TearDown() override { SetCurrentDirectoryW(previous_directory_.c_str()); }

  std::wstring bin_;
  test::ScopedTempDir temp_;
  std::wstring previous_directory_;
};

TEST_F(LoadModuleTest, RelativePathsAreRefusedAbsoluteOnesAndBareNamesLoad) {
  const std::wstring parent = temp_.path().substr(0, temp_.path().rfind(L'\\'));
  // For "Z:\tmp\x" the parent is "Z:\tmp" and the name "x"; the + 1 skips the backslash.
  const std::wstring temp_name = temp_.path().substr(parent.size() + 1);
  const std::wstring drive = temp_.path().substr(0, 2);  // "Z:"
  struct Case {
    std::wstring name;
    std::wstring current_directory;
    bool loads;
  };
  const Case cases[] = {
      {L"faultdll.dll", temp_.path(), true},                       // bare: the application directory
      {temp_.File(L"faultdll.dll"), bin_, true},                   // absolute
      {temp_.path() + L"/faultdll.dll", bin_, true},               // absolute, forward slash
      {L".\\faultdll.dll", temp_.path(), false},
      {L"..\\" + temp_name + L"\\faultdll.dll", temp_.path(), false},
      {temp_name + L"\\faultdll.dll", parent, false},
      {temp_name + L"/faultdll.dll", parent, false},
      {drive + L"faultdll.dll", temp_.path(), false},               // drive-relative
      {temp_.path().substr(2) + L"\\faultdll.dll", temp_.path(), false},  // rooted on the current drive
      {L"", temp_.path(), false},
      {L"missing.dll", temp_.path(), false},
  };
  for (const auto& c : cases) {
    // Fatal, because from any other directory a refusal would prove nothing.
    ASSERT_TRUE(SetCurrentDirectoryW(c.current_directory.c_str())) << c.current_directory;
    // Freed at the end of each pass; a copy still loaded could otherwise answer a later bare name.
    const UniqueModule module = LoadModule(c.name);
    // The streamed directory tells apart cases that use the same name.
    EXPECT_EQ(static_cast<bool>(module), c.loads) << c.name << " from " << c.current_directory;
  }
}

}  // namespace
}  // namespace vrx::win
