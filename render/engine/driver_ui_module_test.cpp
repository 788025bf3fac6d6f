// The UI module binding against the stand-in modules of the simulated driver
// package: which entry is used, what the buffer holds, and that refusals,
// faults and malformed answers come back as "no answer".
#include "render/engine/driver_ui_module_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "standins/drvui/drvui_description.h"

namespace vrx::render {
namespace {

using standin::drvui::Description;
using standin::drvui::Misbehave;

// Load and GetModuleHandleW both get this same full path, so the tests ask about exactly the
// module they loaded.
std::wstring PackageFile(const wchar_t* name) { return std::wstring(VRX_FIXTURE_PACKAGE_DIR) + L"\\" + name; }

// Copies into a fixed field; a text as long as the field stays unterminated.
template <std::size_t N>
void SetField(wchar_t (&field)[N], std::wstring_view text) {
  // Clearing first pads a shorter text with zeros. A 16-character text in a 16-character field
  // overwrites them all and leaves no terminator.
  std::fill(std::begin(field), std::end(field), L'\0');
  std::copy_n(text.begin(), std::min(text.size(), N), field);
}

// The margins all differ and one is negative, so swapped fields or a lost sign show up when the
// buffer is compared. The three indirect entries cover an ordinary pair, two fields filled to the
// last character, and a name whose file is left blank.
Description MakeDescription() {
  Description d;
  d.margin[0] = 360;
  d.margin[1] = 180;
  d.margin[2] = -90;
  d.margin[3] = 720;
  d.roll_flag = 1;
  d.roll_extent[0] = 12345;
  d.roll_extent[1] = 67890;
  SetField(d.indirect[0].name, L"OCFNPHOTO");
  SetField(d.indirect[0].file, L"photo.icm");
  SetField(d.indirect[1].name, std::wstring(16, L'N'));  // fills the field
  SetField(d.indirect[1].file, std::wstring(64, L'f'));  // fills the field
  SetField(d.indirect[2].name, L"OCFNEMPTY");            // no file
  return d;
}

template <typename T>
T At(const std::array<std::uint8_t, drvui::kUiDataSize>& buffer, std::size_t offset) {
  // Copied bytewise because an offset in the byte array need not be aligned for T.
  T value{};
  std::memcpy(&value, buffer.data() + offset, sizeof value);
  return value;
}

// Looks at the bytes from |from| to the end; the default of 0 covers the whole buffer.
bool AllZero(const std::array<std::uint8_t, drvui::kUiDataSize>& buffer, std::size_t from = 0) {
  return std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(from), buffer.end(),
                     [](std::uint8_t b) { return b == 0; });
}

TEST(DriverUiModule, ExportsOfTheTwoStandIns) {
  // has_ui_data() is true for both modules, so only the direct GetProcAddress checks below tell
  // which of the two entries each one exports.
  struct Case {
    const wchar_t* file;
    bool ui_data2;
  } const cases[] = {{L"VRX7UI64.DLL", true}, {L"VRX7UI64A.DLL", false}};
  for (const auto& c : cases) {
    const DriverUiModule ui = DriverUiModule::Load(PackageFile(c.file));
    ASSERT_TRUE(ui.loaded());
    EXPECT_TRUE(ui.has_ui_data());
    EXPECT_TRUE(ui.has_icc_name());
    // GetModuleHandleW adds no reference. The handle stays valid because |ui| still owns the
    // module, and it must not be freed here.
    const HMODULE module = GetModuleHandleW(PackageFile(c.file).c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetProcAddress(module, drvui::kGetUiData2) != nullptr, c.ui_data2);
    EXPECT_NE(GetProcAddress(module, drvui::kGetUiData), nullptr);
  }
}

TEST(DriverUiModule, FreesTheModuleWithTheOwner) {
  const std::wstring path = PackageFile(L"VRX7UI64.DLL");
  {
    const DriverUiModule ui = DriverUiModule::Load(path);
    ASSERT_TRUE(ui.loaded());
    EXPECT_NE(GetModuleHandleW(path.c_str()), nullptr);
  }
  // The handle is null only once the last reference in the process is gone, so this fails if
  // anything else still holds the same DLL.
  EXPECT_EQ(GetModuleHandleW(path.c_str()), nullptr);
}

TEST(DriverUiModule, MissingModuleAnswersNothing) {
  DriverUiModule ui = DriverUiModule::Load(PackageFile(L"NOSUCHUI.DLL"));
  EXPECT_FALSE(ui.loaded());
  EXPECT_FALSE(ui.has_ui_data());
  Description d = MakeDescription();
  std::array<std::uint8_t, drvui::kUiDataSize> buffer;
  // The 0xAA fill makes the zero check meaningful: QueryUiData has to clear the buffer even when
  // there is no module to ask.
  buffer.fill(0xAA);
  EXPECT_FALSE(ui.QueryUiData(&d, buffer, L"x", L"q"));
  EXPECT_TRUE(AllZero(buffer));
  EXPECT_EQ(ui.GetIccName(&d, 1, L"OCFNPHOTO"), std::nullopt);
}

TEST(DriverUiModule, FillsTheUiDataThroughTheNewestEntry) {
  // In each row exactly one counter is 1, which shows that the older entry is not called in
  // addition to the newer one. The second row expects an empty query name because DRVUIGetUIData
  // has no parameter for it.
  struct Case {
    const wchar_t* file;
    std::uint32_t calls_ui_data2, calls_ui_data;
    const wchar_t* recorded_query;
  } const cases[] = {{L"VRX7UI64.DLL", 1, 0, L"PhotoQuery"}, {L"VRX7UI64A.DLL", 0, 1, L""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file, c.file + wcslen(c.file)));
    DriverUiModule ui = DriverUiModule::Load(PackageFile(c.file));
    // A fresh description for each module starts the call counters anew.
    Description d = MakeDescription();
    std::array<std::uint8_t, drvui::kUiDataSize> buffer;
    buffer.fill(0xAA);
    ASSERT_TRUE(ui.QueryUiData(&d, buffer, L"C:\\drv\\VRX7DRV.INI", L"PhotoQuery"));
    EXPECT_EQ(At<std::int32_t>(buffer, drvui::kUiMarginLeft), 360);
    EXPECT_EQ(At<std::int32_t>(buffer, drvui::kUiMarginTop), 180);
    EXPECT_EQ(At<std::int32_t>(buffer, drvui::kUiMarginRight), -90);
    EXPECT_EQ(At<std::int32_t>(buffer, drvui::kUiMarginBottom), 720);
    EXPECT_EQ(At<std::uint16_t>(buffer, drvui::kUiRollFlag), 1);
    EXPECT_EQ(At<std::uint16_t>(buffer, drvui::kUiRollFlag + 2), 0);  // padding, zero-filled
    EXPECT_EQ(At<std::int32_t>(buffer, drvui::kUiRollExtentX), 12345);
    EXPECT_EQ(At<std::int32_t>(buffer, drvui::kUiRollExtentY), 67890);
    // Bytes past the last field must hold the zeros of the initial clear, not the 0xAA put in
    // above.
    EXPECT_TRUE(AllZero(buffer, drvui::kUiRollExtentY + 4));
    EXPECT_EQ(d.calls_ui_data2, c.calls_ui_data2);
    EXPECT_EQ(d.calls_ui_data, c.calls_ui_data);
    EXPECT_STREQ(d.last_query_name, c.recorded_query);
  }
}

TEST(DriverUiModule, RefusalsAndFaultsLeaveTheBufferZero) {
  struct Case {
    const char* what;
    void (*change)(Description&);
    bool pass_data;
    std::uint32_t calls;
  } const cases[] = {
      {"zero answer", [](Description& d) { d.ui_data_result = 0; }, true, 1},
      {"wrong magic", [](Description& d) { d.magic ^= 1; }, true, 0},
      {"wrong size", [](Description& d) { d.size -= 1; }, true, 0},
      {"no driver data", [](Description&) {}, false, 0},
      {"fault", [](Description& d) { d.misbehave = Misbehave::fault; }, true, 1},
  };
  DriverUiModule ui = DriverUiModule::Load(PackageFile(L"VRX7UI64.DLL"));
  ASSERT_TRUE(ui.loaded());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Description d = MakeDescription();
    // The change is applied to a new description, so one case cannot affect the next.
    c.change(d);
    std::array<std::uint8_t, drvui::kUiDataSize> buffer;
    buffer.fill(0xAA);
    EXPECT_FALSE(ui.QueryUiData(c.pass_data ? &d : nullptr, buffer, L"x", L"q"));
    EXPECT_TRUE(AllZero(buffer));
    // This tells a refusal by the module's checks from one that came after the entry had started
    // its work.
    EXPECT_EQ(d.calls_ui_data2, c.calls);
  }
}

TEST(DriverUiModule, LooksUpIndirectProfileNames) {
  struct Case {
    std::wstring name;
    std::optional<std::wstring> file;
  } const cases[] = {
      {L"OCFNPHOTO", L"photo.icm"},
      {L"ocfnPhoto", L"photo.icm"},                               // case does not matter
      {L"OCFNPHOT", std::nullopt},                                // no prefix match
      {L"OCFNPHOTOS", std::nullopt},
      {std::wstring(16, L'n'), std::wstring(64, L'f')},           // unterminated fields read to their end
      {std::wstring(17, L'N'), std::nullopt},
      {L"OCFNEMPTY", std::nullopt},                               // entry without a file
      {L"OCFNOTHER", std::nullopt},
  };
  DriverUiModule ui = DriverUiModule::Load(PackageFile(L"VRX7UI64.DLL"));
  ASSERT_TRUE(ui.loaded());
  Description d = MakeDescription();
  // The value needs more than 32 bits: cut to 32 bits it would be 0x34567890, and the comparison
  // with last_profile_context would fail.
  std::int64_t context = 0x1234567890LL;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    // The context goes up before each call, so the first lookup passes 0x1234567891 and a value
    // left over from the previous lookup cannot pass the next check.
    EXPECT_EQ(ui.GetIccName(&d, ++context, c.name), c.file);
    EXPECT_EQ(d.last_profile_context, context);
  }
  // Failed lookups count too: all eight names reached the module, so the nullopt cases are its
  // answers and not a shortcut in the binding.
  EXPECT_EQ(d.calls_icc_name, std::size(cases));
}

TEST(DriverUiModule, RefusesUnterminatedAndFaultingNameAnswers) {
  DriverUiModule ui = DriverUiModule::Load(PackageFile(L"VRX7UI64.DLL"));
  ASSERT_TRUE(ui.loaded());
  // Both answers must end as nullopt although they fail at different points: the unterminated name
  // comes back from a completed call, the fault interrupts it.
  for (const Misbehave misbehave : {Misbehave::unterminated_icc_name, Misbehave::fault}) {
    Description d = MakeDescription();
    d.misbehave = misbehave;
    EXPECT_EQ(ui.GetIccName(&d, 7, L"OCFNPHOTO"), std::nullopt);
    EXPECT_EQ(d.calls_icc_name, 1u);  // the module was asked
  }
  Description wrong = MakeDescription();
  wrong.magic = 0;
  EXPECT_EQ(ui.GetIccName(&wrong, 7, L"OCFNPHOTO"), std::nullopt);
  EXPECT_EQ(wrong.calls_icc_name, 0u);
}

// The stand-in itself: an answer that does not fit with its terminator is
// refused and the buffer is left alone.
TEST(DriverUiModule, StandInRefusesAnAnswerThatDoesNotFit) {
  // Keeps the DLL loaded while the raw entry pointer below is in use.
  const DriverUiModule ui = DriverUiModule::Load(PackageFile(L"VRX7UI64.DLL"));
  ASSERT_TRUE(ui.loaded());
  // The export is called directly because GetIccName passes its own fixed buffer size, which
  // leaves no way to try a short one.
  const auto icc_name = reinterpret_cast<drvui::GetIccNameFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(PackageFile(L"VRX7UI64.DLL").c_str()), drvui::kGetIccName)));
  ASSERT_NE(icc_name, nullptr);
  Description d = MakeDescription();
  const std::wstring file = L"photo.icm";
  wchar_t buffer[16];
  std::fill(std::begin(buffer), std::end(buffer), L'x');
  // "photo.icm" has 9 characters. A size of 9 leaves no room for the terminator and is refused;
  // the call below passes 10 and succeeds.
  EXPECT_EQ(icc_name(&d, 0, buffer, static_cast<std::uint32_t>(file.size()), L"OCFNPHOTO"), 0);
  // The x fill shows that not even part of the name was written before the refusal.
  EXPECT_TRUE(std::all_of(std::begin(buffer), std::end(buffer), [](wchar_t c) { return c == L'x'; }));
  EXPECT_EQ(icc_name(&d, 0, buffer, static_cast<std::uint32_t>(file.size() + 1), L"OCFNPHOTO"), 1);
  EXPECT_EQ(std::wstring(buffer), file);
}

}  // namespace
}  // namespace vrx::render
