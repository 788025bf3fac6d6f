// The job's colour transforms against the prefix's colour directory: the
// sRGB profile copied under short names (settings fields hold 15
// characters), a file that is no profile, and one just outside the
// directory that no name may reach. Indirect names go through the stand-in
// UI module of the simulated driver package.
#include "render/color/color_transforms_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/text/text.h"
#include "common/text/text_win.h"
#include "common/win/module_loader_win.h"
#include "render/engine/driver_ui_module_win.h"
#include "standins/drvui/drvui_description.h"

namespace vrx::render::color {
namespace {

using standin::drvui::Description;

constexpr wchar_t kSrgbProfile[] = L"sRGB Color Space Profile.icm";

// The size argument of GetColorDirectoryW counts bytes, so the array's sizeof goes in, not
// MAX_PATH. A failure comes back as an empty string, which SetUpTestSuite turns into a fatal
// assertion before anything is copied.
std::wstring ColorDirectory() {
  wchar_t directory[MAX_PATH] = {};
  DWORD size = sizeof directory;
  return GetColorDirectoryW(nullptr, directory, &size) ? std::wstring(directory) : std::wstring();
}

std::wstring ParentOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }

bool SameText(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

std::string Narrow(const std::wstring& text) { return ToUtf8(text).value_or("?"); }
std::string Narrow(const std::u16string& text) { return Narrow(FromU16(text)); }

// Subdirectories, "." and ".." among them, are filtered out by attribute. A search that cannot
// start gives an empty list, which the test using it reports as a missing profile.
std::vector<std::wstring> ListDirectory(const std::wstring& directory) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found = {};
  const win::UniqueFind find(FindFirstFileW((directory + L"\\*").c_str(), &found));
  if (!find) return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
  } while (FindNextFileW(find.get(), &found));
  return names;
}

// A resolver as the job builds it: the UI module is loaded on the first
// indirect name only.
struct UiModuleResolver {
  // The same description is handed to the module on each call, and the tests read the call count
  // and the last context back from it.
  Description description;
  std::optional<DriverUiModule> module;
  int loads = 0;

  // The returned function captures this, so the struct must stay alive and in place while it is
  // used. The tests keep the resolver in a local that outlives the CreateJobTransform call.
  IndirectResolver For(std::int64_t profile_context) {
    return [this, profile_context](const std::wstring& name) -> std::optional<std::wstring> {
      // Later names reuse the loaded module, so two indirect names in one job leave loads at 1.
      if (!module) {
        module = DriverUiModule::Load(std::wstring(VRX_FIXTURE_PACKAGE_DIR) + L"\\VRX7UI64.DLL");
        ++loads;
      }
      return module->GetIccName(&description, profile_context, name);
    };
  }
};

// Clears the entire field, then copies at most N characters. A shorter text is thus followed by
// zeros, while one of N characters or more fills the field without a terminator.
template <std::size_t N>
void SetField(wchar_t (&field)[N], const std::wstring& text) {
  std::fill(std::begin(field), std::end(field), L'\0');
  std::copy_n(text.begin(), std::min(text.size(), N), field);
}

class ColorTransformsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    directory_ = ColorDirectory();
    ASSERT_FALSE(directory_.empty());
    const std::wstring srgb = directory_ + L"\\" + kSrgbProfile;
    // FALSE lets the copy replace an existing file, so leftovers of an interrupted run do not fail
    // the setup.
    ASSERT_TRUE(CopyFileW(srgb.c_str(), (directory_ + L"\\VRXSRGB.ICM").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(srgb.c_str(), (directory_ + L"\\OCFN.ICM").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(srgb.c_str(), (ParentOf(directory_) + L"\\VRXESC.ICM").c_str(), FALSE));
    // Opened with no sharing, so the handle has to be closed before a test can open the file; it
    // goes out of scope when the setup ends.
    const win::UniqueFile bad(CreateFileW((directory_ + L"\\VRXBAD.ICM").c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(bad);
    const std::string text(200, 'x');  // longer than a profile header, and no profile
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(bad.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
  }
  static void TearDownTestSuite() {
    for (const wchar_t* name : {L"VRXSRGB.ICM", L"OCFN.ICM", L"VRXBAD.ICM"}) {
      DeleteFileW((directory_ + L"\\" + name).c_str());
    }
    DeleteFileW((ParentOf(directory_) + L"\\VRXESC.ICM").c_str());
  }

  // For jobs that must finish without asking the module: a call records a failure, then nullopt
  // lets the code under test run on.
  static IndirectResolver MustNotResolve() {
    return [](const std::wstring& name) -> std::optional<std::wstring> {
      ADD_FAILURE() << "resolver called for " << Narrow(name);
      return std::nullopt;
    };
  }

  static UiModuleResolver MakeResolver() {
    UiModuleResolver r;
    // OCFNSRGB leads to a real profile. OCFNESCAPE leads to an existing file outside the
    // directory, which shows whether the answer gets the same name check as a direct name.
    SetField(r.description.indirect[0].name, L"OCFNSRGB");
    SetField(r.description.indirect[0].file, kSrgbProfile);
    SetField(r.description.indirect[1].name, L"OCFNESCAPE");
    SetField(r.description.indirect[1].file, L"..\\VRXESC.ICM");
    return r;
  }

  static std::wstring directory_;
};
std::wstring ColorTransformsTest::directory_;

TEST_F(ColorTransformsTest, ColourDirectoryHoldsTheSrgbProfile) {
  const std::vector<std::wstring> names = ListDirectory(directory_);
  bool found = false;
  for (const auto& name : names) {
    std::printf("colour directory: %s\n", Narrow(name).c_str());
    found = found || SameText(name, kSrgbProfile);
  }
  EXPECT_TRUE(found);
}

TEST_F(ColorTransformsTest, ResolvesOnlyFilesInsideTheColourDirectory) {
  const std::optional<std::wstring> path = ResolveProfilePath(L"vrxsrgb.icm");
  ASSERT_TRUE(path);
  EXPECT_TRUE(SameText(*path, directory_ + L"\\VRXSRGB.ICM")) << Narrow(*path);

  // The escape target exists, so only the name check can refuse it.
  ASSERT_TRUE(win::FileExists(ParentOf(directory_) + L"\\VRXESC.ICM"));
  // NOSUCH.ICM passes the name check and fails because there is no file to expand. The rest are
  // refused by IsSafeProfileFileName: separators, a drive colon, an empty name, dots alone and a
  // device name.
  const std::wstring refused[] = {
      L"NOSUCH.ICM", L"..\\VRXESC.ICM", L"../VRXESC.ICM", L"C:VRXESC.ICM", L"", L"..", L"CON",
  };
  for (const auto& name : refused) EXPECT_EQ(ResolveProfilePath(name), std::nullopt) << Narrow(name);
}

TEST_F(ColorTransformsTest, TheJoinedPathMustFitItsBuffer) {
  // Two existing files whose joined paths take 259 and 260 units; a path
  // buffer holds 260 with the terminator.
  const std::wstring longest(MAX_PATH - 1 - directory_.size() - 1, L'a');
  const std::wstring too_long = longest + L'a';
  for (const auto& name : {longest, too_long}) {
    ASSERT_TRUE(CopyFileW((directory_ + L"\\VRXSRGB.ICM").c_str(), (directory_ + L"\\" + name).c_str(), FALSE));
  }
  // Both lookups run before the files are deleted, and the fatal assertion on path comes after,
  // since it would return early and leave the files behind.
  const std::optional<std::wstring> path = ResolveProfilePath(longest);
  EXPECT_EQ(ResolveProfilePath(too_long), std::nullopt);
  for (const auto& name : {longest, too_long}) EXPECT_TRUE(DeleteFileW((directory_ + L"\\" + name).c_str()));
  ASSERT_TRUE(path);
  EXPECT_EQ(path->size(), MAX_PATH - 1u);
}

TEST_F(ColorTransformsTest, OpensOnlyValidProfiles) {
  EXPECT_TRUE(OpenValidProfile(directory_ + L"\\VRXSRGB.ICM"));
  // This file exists, so the refusal rests on its content; the next path has no file, and the
  // empty one is turned away before mscms is called.
  EXPECT_FALSE(OpenValidProfile(directory_ + L"\\VRXBAD.ICM"));
  EXPECT_FALSE(OpenValidProfile(directory_ + L"\\NOSUCH.ICM"));
  EXPECT_FALSE(OpenValidProfile(L""));
}

TEST_F(ColorTransformsTest, DirectNamesMakeATransformForEveryIntent) {
  for (std::uint32_t selector = 1; selector <= 4; ++selector) {
    TransformResult result = CreateJobTransform(u"VRXSRGB.ICM", u"VRXSRGB.ICM", selector, MustNotResolve());
    EXPECT_EQ(result.reason, TransformReason::created) << selector;
    ASSERT_TRUE(result.transform) << selector;
    // The rgb channels are 16 bits wide, so full white is 0xFFFF in each. The bound of 0xFF00
    // leaves 255 steps for rounding in the conversion.
    COLOR in[1] = {}, out[1] = {};
    in[0].rgb = {0xFFFF, 0xFFFF, 0xFFFF};
    ASSERT_TRUE(TranslateColors(result.transform.get(), in, 1, COLOR_RGB, out, COLOR_RGB)) << selector;
    EXPECT_GE(out[0].rgb.green, 0xFF00) << selector;  // white stays white
  }
}

TEST_F(ColorTransformsTest, AnIntentOutsideTheSelectorsOpensNothing) {
  for (const std::uint32_t selector : {0u, 5u, 0xFFFFFFFFu}) {
    // Both names are indirect, so MustNotResolve would report a failure if the selector were
    // checked after the names.
    const TransformResult result = CreateJobTransform(u"OCFNSRGB", u"OCFNSRGB", selector, MustNotResolve());
    EXPECT_EQ(result.reason, TransformReason::no_intent) << selector;
    EXPECT_FALSE(result.transform);
  }
}

TEST_F(ColorTransformsTest, IndirectNamesAskTheUiModule) {
  // icc_name_calls also picks the expected outcome: nonzero means a created transform and one
  // module load, zero means a missing target and no load.
  struct Case {
    std::u16string source, target;
    std::uint32_t icc_name_calls;
  } const cases[] = {
      {u"OCFNSRGB", u"OCFNSRGB", 2},
      {u"OCFNSRGB", u"VRXSRGB.ICM", 1},
      {u"VRXSRGB.ICM", u"ocfnsrgb", 0},  // not indirect: a missing file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.source) + " -> " + Narrow(c.target));
    UiModuleResolver resolver = MakeResolver();
    // With OCFNSRGB on both sides the module is asked twice but loaded once. In lower case the
    // prefix does not match, so ocfnsrgb is looked up as a file and ends as target_missing.
    const TransformResult result = CreateJobTransform(c.source, c.target, 2, resolver.For(0x5EED));
    EXPECT_EQ(result.reason, c.icc_name_calls ? TransformReason::created : TransformReason::target_missing);
    EXPECT_EQ(static_cast<bool>(result.transform), c.icc_name_calls != 0);
    EXPECT_EQ(resolver.description.calls_icc_name, c.icc_name_calls);
    EXPECT_EQ(resolver.loads, c.icc_name_calls ? 1 : 0);
    if (c.icc_name_calls) {
      EXPECT_EQ(resolver.description.last_profile_context, 0x5EED);
    }
  }
}

TEST_F(ColorTransformsTest, FailuresLeaveTheTransformEmpty) {
  // The call count tells where a job stopped: OCFNNONE is asked for and has no answer, while in
  // the last row the bad source ends the job before OCFNSRGB is reached.
  struct Case {
    std::u16string source, target;
    TransformReason reason;
    std::uint32_t icc_name_calls;
  } const cases[] = {
      {u"OCFN.ICM", u"VRXSRGB.ICM", TransformReason::created, 0},  // a dot: a file name
      {u"OCFNX.ICM", u"VRXSRGB.ICM", TransformReason::source_missing, 0},
      {u"VRXSRGB.ICM", u"OCFNX.ICM", TransformReason::target_missing, 0},
      {u"..\\VRXESC.ICM", u"VRXSRGB.ICM", TransformReason::source_missing, 0},
      {u"C:VRXESC.ICM", u"VRXSRGB.ICM", TransformReason::source_missing, 0},
      {u"", u"VRXSRGB.ICM", TransformReason::source_missing, 0},
      {u"VRXBAD.ICM", u"VRXSRGB.ICM", TransformReason::source_missing, 0},
      {u"VRXSRGB.ICM", u"VRXBAD.ICM", TransformReason::target_missing, 0},
      {u"OCFNNONE", u"VRXSRGB.ICM", TransformReason::indirect_unresolved, 1},
      {u"VRXSRGB.ICM", u"OCFNNONE", TransformReason::indirect_unresolved, 1},
      {u"OCFNESCAPE", u"VRXSRGB.ICM", TransformReason::source_missing, 1},  // the module's answer is checked too
      {u"VRXBAD.ICM", u"OCFNSRGB", TransformReason::source_missing, 0},      // stops at the first failure
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.source) + " -> " + Narrow(c.target));
    UiModuleResolver resolver = MakeResolver();
    const TransformResult result = CreateJobTransform(c.source, c.target, 1, resolver.For(1));
    EXPECT_EQ(result.reason, c.reason);
    EXPECT_EQ(static_cast<bool>(result.transform), c.reason == TransformReason::created);
    EXPECT_EQ(resolver.description.calls_icc_name, c.icc_name_calls);
  }
  // An empty std::function would throw if called, so the absent resolver must be noticed first and
  // reported like an unanswered name.
  EXPECT_EQ(CreateJobTransform(u"OCFNSRGB", u"VRXSRGB.ICM", 1, nullptr).reason, TransformReason::indirect_unresolved);
}

}  // namespace
}  // namespace vrx::render::color
