// The stamp module under Wine: stamps read from the stand-in module as a
// data file, and the language-specific copy chosen through the driver's
// language keys (read through the registry access module).
#include "render/marks/stamp_module_win.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "common/win/handles_win.h"
#include "render/layout/job_context_layout.h"
#include "render/marks/bmp_reader.h"
#include "tools/resgen/stamp_files.h"

namespace vrx::render::marks {
namespace {

namespace ctx = job::ctx;

// Must stay above kModule, which is built from it: globals of one source file are initialised in
// the order written.
const std::wstring kPackage = VRX_FIXTURE_PACKAGE_DIR;
const std::wstring kModule = kPackage + L"\\VRX7STMP64.DLL";

// Compares the size, then one byte per pixel: the first of three, 0 for ink and 0xFF elsewhere.
// Rows are packed without padding, so pixel (2, 1) starts at (width + 2) * 3.
bool MatchesPicture(const Bitmap& b, int variant) {
  if (b.width != resgen::kStampWidth || b.height != resgen::kStampHeight) return false;
  for (std::uint32_t y = 0; y < b.height; ++y) {
    for (std::uint32_t x = 0; x < b.width; ++x) {
      const std::uint8_t want = resgen::StampInk(x, y, variant) ? 0 : 0xFF;
      if (b.bgr[(std::size_t{y} * b.width + x) * 3] != want) return false;
    }
  }
  return true;
}

TEST(StampModule, EveryStampReadsAndDecodes) {
  for (const resgen::StampFormat& f : resgen::StampFormats()) {
    std::vector<std::uint8_t> data;
    ASSERT_TRUE(ReadStampResource(kModule, f.number, data)) << f.name;
    Bitmap b;
    // The broken stamp must still be found and read; only decoding refuses it, with the format
    // status.
    if (f.number == resgen::kBrokenStamp) {
      EXPECT_EQ(DecodeBmpFile(data, b), BmpStatus::kFormat);
      continue;
    }
    ASSERT_EQ(DecodeBmpFile(data, b), BmpStatus::kOk) << f.name;
    EXPECT_TRUE(MatchesPicture(b, 0)) << f.name;
  }
  // Starts non-empty to show that a failed read clears the buffer.
  std::vector<std::uint8_t> data{1};
  EXPECT_FALSE(ReadStampResource(kModule, 4242, data));
  EXPECT_TRUE(data.empty());
  EXPECT_FALSE(ReadStampResource(kPackage + L"\\NOSUCH.DLL", 101, data));
}

// Sets up what LocaliseStampModule reads: a job context with page parameters and three registry
// functions, and a copy of the module in the driver's 0407 directory. The language keys are left
// to SetLanguages, so that a test picks its own pair. The copy carries picture variant 1 and the
// configured module variant 0, which tells them apart by content.
class Localised : public ::testing::Test {
 public:
  void SetUp() override {
    job_.assign(job::kJobContextSize, 0);
    params_.assign(2048, 0);
    SetPrinter(VRX_FIXTURE_PRINTER);
    regaccess_.reset(::LoadLibraryW((kPackage + L"\\OVREGAC1.DLL").c_str()));
    ASSERT_TRUE(regaccess_);
    auto store = [&](std::size_t offset, int ordinal) {
      // MAKEINTRESOURCEA makes GetProcAddress look up an ordinal instead of a name; the address is
      // then stored as 64 bits.
      const auto entry = reinterpret_cast<std::uintptr_t>(::GetProcAddress(regaccess_.get(), MAKEINTRESOURCEA(ordinal)));
      const std::uint64_t value = entry;
      std::memcpy(job_.data() + offset, &value, sizeof value);
    };
    store(ctx::RegistryOpenKey::kOffset, 4);
    store(ctx::RegistryQueryValue::kOffset, 11);
    store(ctx::RegistryCloseKey::kOffset, 7);
    // The context holds the address of the vector's storage, so params_ must not be reallocated
    // afterwards; SetPrinter writes into it in place.
    job::WritePointer<ctx::PageParams>(job_.data(), static_cast<void*>(params_.data()));

    // The copy where the driver keeps language 0x407.
    wchar_t program_files[MAX_PATH] = {};
    DWORD size = sizeof program_files;
    ASSERT_EQ(::RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", L"ProgramFilesDir",
                             RRF_RT_REG_SZ, nullptr, program_files, &size),
              ERROR_SUCCESS);
    lang_dir_ = std::wstring(program_files) + L"\\ORVEK\\" + VRX_FIXTURE_DRIVER + L"\\Lang\\0407";
    std::filesystem::create_directories(lang_dir_);
    ASSERT_TRUE(::CopyFileW((std::wstring(VRX_STAMP_LANG_DIR) + L"\\VRX7STMP64.DLL").c_str(),
                            (lang_dir_ + L"\\VRX7STMP64.DLL").c_str(), FALSE));
  }
  // LangID goes first, as RegDeleteKeyExW refuses a key that still has subkeys. The results are
  // ignored because the keys may be gone already: the case loop calls this itself and the
  // framework calls it once more.
  void TearDown() override {
    ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, (LangKey() + L"\\LangID").c_str(), KEY_WOW64_32KEY, 0);
    ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, LangKey().c_str(), KEY_WOW64_32KEY, 0);
    std::error_code ec;
    std::filesystem::remove_all(lang_dir_, ec);
  }
  static std::wstring LangKey() { return std::wstring(L"SOFTWARE\\ORVEK\\PRINTER\\") + VRX_FIXTURE_DRIVER + L"\\Lang"; }
  // The driver's language keys, in the view the registry access module reads.
  static void SetLanguages(DWORD select, DWORD fallback) {
    win::UniqueHKey id, lang;
    // Creating LangID also creates Lang above it. LangID needs only to exist; both values go into
    // Lang.
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, (LangKey() + L"\\LangID").c_str(), 0, nullptr, 0,
                                KEY_WRITE | KEY_WOW64_32KEY, nullptr, id.put(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, LangKey().c_str(), 0, nullptr, 0, KEY_WRITE | KEY_WOW64_32KEY,
                                nullptr, lang.put(), nullptr),
              ERROR_SUCCESS);
    ::RegSetValueExW(lang.get(), L"SelectLang", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&select), sizeof select);
    ::RegSetValueExW(lang.get(), L"DefaultLang", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&fallback),
                     sizeof fallback);
  }
  void SetPrinter(const std::wstring& name) {
    // Zeroes the whole field, so that a shorter name is terminated and nothing of an earlier one
    // remains. A name of kPrinterNameUnits characters fills it and leaves no terminator.
    std::memset(params_.data() + job::pageparams::kPrinterName, 0, 2 * job::pageparams::kPrinterNameUnits);
    std::memcpy(params_.data() + job::pageparams::kPrinterName, name.c_str(),
                std::min(name.size(), job::pageparams::kPrinterNameUnits) * sizeof(wchar_t));
  }
  // Which picture stamp 101 of the chosen module shows (-1: none).
  int PictureOfChoice() {
    std::vector<std::uint8_t> data;
    if (!ReadStampResource(LocaliseStampModule(job_.data(), kModule), 101, data)) return -1;
    Bitmap b;
    if (DecodeBmpFile(data, b) != BmpStatus::kOk) return -1;
    return MatchesPicture(b, 1) ? 1 : MatchesPicture(b, 0) ? 0 : -1;
  }

  std::vector<std::uint8_t> job_;
  std::vector<std::uint8_t> params_;
  win::UniqueModule regaccess_;
  std::wstring lang_dir_;
};

TEST_F(Localised, SelectedLanguageWithACopyUsesIt) {
  SetLanguages(0x407, 0x409);
  EXPECT_EQ(LocaliseStampModule(job_.data(), kModule), lang_dir_ + L"\\VRX7STMP64.DLL");
  EXPECT_EQ(PictureOfChoice(), 1);
}

TEST_F(Localised, EveryOtherCaseKeepsTheConfiguredModule) {
  // The cases leave the selection at different points: equal languages and a zero are refused when
  // the candidate is built, 0x40c gives a path under Lang\040c where no file exists, and the
  // others stop before the language keys are read.
  struct Case {
    const char* name;
    DWORD select, fallback;
    std::function<void(Localised&)> change;
  } const cases[] = {
      {"same language", 0x407, 0x407, [](Localised&) {}},
      {"no selection", 0, 0x409, [](Localised&) {}},
      {"no copy for the language", 0x40c, 0x409, [](Localised&) {}},
      {"unknown printer", 0x407, 0x409, [](Localised& t) { t.SetPrinter(L"No Such Printer"); }},
      {"printer name without terminator", 0x407, 0x409,
       [](Localised& t) { t.SetPrinter(std::wstring(job::pageparams::kPrinterNameUnits, L'x')); }},
      {"no page parameters", 0x407, 0x409,
       [](Localised& t) { job::WritePointer<ctx::PageParams>(t.job_.data(), static_cast<void*>(nullptr)); }},
      {"no registry access module", 0x407, 0x409,
       [](Localised& t) { std::memset(t.job_.data() + ctx::RegistryOpenKey::kOffset, 0, 8); }},
  };
  for (const Case& c : cases) {
    // The framework has already run SetUp once; running it per case undoes the previous change to
    // the context and brings back the directory that TearDown removed.
    SetUp();
    SetLanguages(c.select, c.fallback);
    c.change(*this);
    EXPECT_EQ(LocaliseStampModule(job_.data(), kModule), kModule) << c.name;
    EXPECT_EQ(PictureOfChoice(), 0) << c.name;
    TearDown();
  }
}

}  // namespace
}  // namespace vrx::render::marks
