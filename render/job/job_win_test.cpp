// The job layer under Wine: the driver's modules found through a driver
// information file in a scratch directory, the registry's banding switch,
// colour transforms from the prefix's profiles, and jobrender.dll's exports.
#include "render/job/job_win.h"

#include <gtest/gtest.h>
#include <icm.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/win/module_loader_win.h"
#include "common/win/registry_override_win.h"
#include "render/frame/recording_sheet_renderer.h"
#include "render/job/job_heap_win.h"
#include "render/layout/job_context_layout.h"
#include "render/layout/output_channel_layout.h"
#include "render/sheet/expected_pixels.h"
#include "standins/drvui/drvui_description.h"
#include "standins/output/pwg_summary.h"
#include "tools/jobplay/black_page.h"
#include "tools/pagemaker/demo_pages.h"
#include "tools/pagemaker/page_builder.h"

namespace vrx::render::job {
namespace {

namespace s = settings;

void PutWide(std::vector<std::uint8_t>& record, std::size_t offset, const std::wstring& text) {
  std::memcpy(record.data() + offset, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
}

// A driver package in a scratch directory: the information file and copies
// of the stand-in modules it names.
class DriverPackage {
 public:
  explicit DriverPackage(const std::wstring& registry_module = L"OVREGAC1.DLL",
                         const std::wstring& ui_module = L"VRX7UI64.DLL") {
    for (const wchar_t* module : {L"OVREGAC1.DLL", L"VRX7UI64.DLL", L"VRX7UI64A.DLL", L"VRX7RAS64.DLL", L"VRX7OUT64.DLL"}) {
      EXPECT_TRUE(CopyFileW((std::wstring(VRX_FIXTURE_PACKAGE_DIR) + L"\\" + module).c_str(), dir_.File(module).c_str(),
                            FALSE))
          << "stand-in missing from the fixture package";
    }
    std::string ini = "[User Mode Printer Driver Information]\r\n";
    if (!registry_module.empty()) ini += "OVAUDF0164=" + std::string(registry_module.begin(), registry_module.end()) + "\r\n";
    ini += "UIModuleI64=" + std::string(ui_module.begin(), ui_module.end()) + "\r\n";
    ini += "IMMDModule64=VRX7RAS64.DLL\r\nOutputModuleI=VRX7OUT64.DLL\r\n";
    win::UniqueFile file(CreateFileW(info_path().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file.get(), ini.data(), static_cast<DWORD>(ini.size()), &written, nullptr));
  }
  [[nodiscard]] std::wstring info_path() const { return dir_.File(L"VRX7DRV.INI"); }

 private:
  test::ScopedTempDir dir_;
};

struct JobRecords {
  explicit JobRecords(const DriverPackage& package) {
    PutWide(settings, s::DriverInfoPath::kOffset, package.info_path());
    Write<s::ExtraSize>(settings.data(), static_cast<std::uint16_t>(kSettingsHeadSize - kSettingsFixedSize));
    Write<s::Orientation>(settings.data(), 1);
    Write<s::ResolutionX>(settings.data(), 720);
    Write<s::ResolutionY>(settings.data(), 720);
    Write<s::PageWidth>(settings.data(), 5000);
    Write<s::PageHeight>(settings.data(), 7000);
  }
  std::vector<std::uint8_t> settings = std::vector<std::uint8_t>(kJobContextSize, 0);
  std::vector<std::uint8_t> job_info = std::vector<std::uint8_t>(kJobInfoSize, 0);
  standin::drvui::Description description;
};

TEST(JobStart, SucceedsWithTheStandInsAndFreesEverythingAtTheEnd) {
  DriverPackage package;
  JobRecords records(package);
  for (std::size_t i = 0; i < 32; ++i) records.job_info[jobinfo::DiscMask::kOffset + i] = static_cast<std::uint8_t>(i);
  void* job = StartDoc(records.settings.data(), nullptr, nullptr, records.job_info.data(), 0);
  ASSERT_NE(job, nullptr);
  EXPECT_NE(Read<ctx::RegistryModule>(job), 0u);
  EXPECT_NE(Read<ctx::RegistryOpenKey>(job), 0u);
  EXPECT_NE(Read<ctx::SlotHeap>(job), 0u);
  EXPECT_NE(Read<ctx::ObjectHeap>(job), 0u);
  EXPECT_NE(Read<ctx::PageHeap>(job), 0u);  // no driver data: no banding, the page heap exists now
  EXPECT_EQ(Read<ctx::CurrentEngine>(job), -1);
  EXPECT_EQ(Read<ctx::KeepJobString>(job), 1u);
  EXPECT_EQ(std::memcmp(static_cast<std::uint8_t*>(job) + ctx::DiscMask::kOffset,
                        records.job_info.data() + jobinfo::DiscMask::kOffset, 32),
            0);
  EXPECT_EQ(EndDoc(job, false), 1);
}

TEST(JobStart, FailsWithoutAUsableRegistryAccessModule) {
  for (const std::wstring& module : {std::wstring(), std::wstring(L"MISSING.DLL"), std::wstring(L"..\\OVREGAC1.DLL"),
                                     std::wstring(L"VRX7UI64.DLL") /* lacks ordinals 4, 7, 11 */}) {
    DriverPackage package(module);
    JobRecords records(package);
    EXPECT_EQ(StartDoc(records.settings.data(), nullptr, nullptr, records.job_info.data(), 0), nullptr)
        << std::string(module.begin(), module.end());
  }
  DriverPackage package;
  JobRecords records(package);
  EXPECT_EQ(StartDoc(nullptr, nullptr, nullptr, records.job_info.data(), 0), nullptr);
  EXPECT_EQ(StartDoc(records.settings.data(), nullptr, nullptr, nullptr, 0), nullptr);
}

TEST(JobStart, PresetFlagsSurviveAndOtherOwnFieldsStartZeroed) {
  DriverPackage package;
  JobRecords records(package);
  records.settings.resize(4096, 0xEE);  // the caller's record reaches past the job block
  Write<s::ExtraSize>(records.settings.data(), 0xFFFF);
  std::memset(records.settings.data() + kSettingsHeadSize, 0xEE, kJobContextSize - kSettingsHeadSize);
  Write<ctx::JobFlags>(records.settings.data(), kJobBlankSuppression);
  Write<ctx::JobOptions>(records.settings.data(), 0x4);
  Write<ctx::ResourceModule>(records.settings.data(), 0);
  void* job = StartDoc(records.settings.data(), nullptr, nullptr, records.job_info.data(), 0);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(Read<ctx::JobFlags>(job), kJobBlankSuppression);
  EXPECT_EQ(Read<ctx::JobOptions>(job), 0x4u);
  EXPECT_EQ(Read<ctx::PageCount>(job), 0u);
  EXPECT_EQ(Read<ctx::ErrorFlags>(job), 0u);
  EXPECT_EQ(Read<ctx::Slot0>(job), 0u);
  EXPECT_EQ(EndDoc(job, false), 1);
}

// "PMFlag" under HKLM\SOFTWARE\ORVEK\PRINTER\<key name> for one test.
class ScopedPmFlag {
 public:
  ScopedPmFlag(const std::wstring& key_name, const std::vector<std::uint8_t>* value) : path_(L"SOFTWARE\\ORVEK\\PRINTER\\" + key_name) {
    win::UniqueHKey key;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                              nullptr),
              ERROR_SUCCESS);
    if (value) {
      EXPECT_EQ(RegSetValueExW(key.get(), L"PMFlag", 0, REG_BINARY, value->data(), static_cast<DWORD>(value->size())),
                ERROR_SUCCESS);
    }
  }
  ~ScopedPmFlag() { RegDeleteKeyW(HKEY_LOCAL_MACHINE, path_.c_str()); }

 private:
  std::wstring path_;
};

TEST(JobStart, BandingFollowsThePrinterFlagAndTheDeviceFlags) {
  struct Case {
    const char* name;
    bool driver_data;
    std::optional<std::vector<std::uint8_t>> pmflag;
    std::uint32_t device_flags;
    std::uint32_t feature_flags;
    bool bands;
  };
  const Case cases[] = {
      {"no driver data", false, std::nullopt, 0, 0, false},
      {"no value", true, std::nullopt, 0, 0, true},
      {"bit 2 set", true, std::vector<std::uint8_t>{0x04}, 0, 0, false},
      {"bit 2 clear", true, std::vector<std::uint8_t>{0x03, 0xFF}, 0, 0, true},
      {"empty value counts as missing", true, std::vector<std::uint8_t>{}, 0, 0, true},
      {"device bit 9", true, std::nullopt, 1u << 9, 0, false},
      {"poster always bands", true, std::vector<std::uint8_t>{0x04}, 1u << 9, 1u, true},
  };
  for (const Case& c : cases) {
    DriverPackage package;
    JobRecords records(package);
    PutWide(records.settings, s::PrinterKeyName::kOffset, L"VRXJOBTEST");
    Write<s::DeviceFlags>(records.settings.data(), c.device_flags);
    Write<s::FeatureFlags>(records.settings.data(), c.feature_flags);
    ScopedPmFlag flag(L"VRXJOBTEST", c.pmflag ? &*c.pmflag : nullptr);
    void* job = StartDoc(records.settings.data(), c.driver_data ? &records.description : nullptr, nullptr,
                         records.job_info.data(), 0);
    ASSERT_NE(job, nullptr) << c.name;
    EXPECT_EQ((Read<ctx::JobFlags>(job) & kJobBanding) != 0, c.bands) << c.name;
    EXPECT_EQ(Read<ctx::PageHeap>(job) != 0, !c.bands) << c.name;  // banding jobs size the heap per page
    EXPECT_EQ(EndDoc(job, false), 1);
  }
}

TEST(JobStart, PrintableAreaComesFromTheDriverUiModule) {
  for (const wchar_t* module : {L"VRX7UI64.DLL", L"VRX7UI64A.DLL"}) {
    DriverPackage package(L"OVREGAC1.DLL", module);
    JobRecords records(package);
    Write<s::FeatureFlags>(records.settings.data(), 1u << 22);  // roll paper
    PutWide(records.settings, s::UiQueryName::kOffset, L"VRX-7 query");
    records.description.margin[0] = 36;
    records.description.margin[3] = 72;
    records.description.roll_flag = 1;
    records.description.roll_extent[1] = 3600;
    void* job = StartDoc(records.settings.data(), &records.description, nullptr, records.job_info.data(), 0);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(Read<ctx::MarginLeft>(job), 72);
    EXPECT_EQ(Read<ctx::MarginBottom>(job), 144);
    EXPECT_EQ(Read<ctx::RollLengthY>(job), 7200);
    EXPECT_EQ(Read<s::PageHeight>(job), 7200u);  // the roll's length replaces the page length
    if (std::wstring(module) == L"VRX7UI64.DLL") {
      EXPECT_EQ(records.description.calls_ui_data2, 1u);
      EXPECT_STREQ(records.description.last_query_name, L"VRX-7 query");
    } else {
      EXPECT_EQ(records.description.calls_ui_data, 1u);
    }
    EXPECT_EQ(EndDoc(job, false), 1);
  }
}

TEST(JobStart, RefusedUiAnswerLeavesMarginsEmpty) {
  DriverPackage package;
  JobRecords records(package);
  Write<s::DeviceFlags>(records.settings.data(), 1u);
  records.description.ui_data_result = 0;
  records.description.margin[3] = 72;
  void* job = StartDoc(records.settings.data(), &records.description, nullptr, records.job_info.data(), 0);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(Read<ctx::MarginBottom>(job), 0);
  EXPECT_EQ(Read<s::PageHeight>(job), 7000u);
  EXPECT_EQ(EndDoc(job, false), 1);
}

// A copy of the prefix's sRGB profile under a name that fits the settings'
// 16-character profile fields.
class ScopedShortProfile {
 public:
  ScopedShortProfile() {
    wchar_t dir[MAX_PATH] = {};
    DWORD size = sizeof dir;
    EXPECT_TRUE(GetColorDirectoryW(nullptr, dir, &size));
    dir_ = dir;
    EXPECT_TRUE(CopyFileW((dir_ + L"\\sRGB Color Space Profile.icm").c_str(), path().c_str(), FALSE));
  }
  ~ScopedShortProfile() { DeleteFileW(path().c_str()); }
  [[nodiscard]] std::wstring path() const { return dir_ + L"\\VRXJOB.ICM"; }

 private:
  std::wstring dir_;
};

TEST(JobStart, ColourTransformsDirectIndirectAndRefusedIntent) {
  ScopedShortProfile profile;
  DriverPackage package;
  JobRecords records(package);
  Write<s::TransformFlags>(records.settings.data(), 0x38);
  PutWide(records.settings, s::SourceProfile1::kOffset, L"VRXJOB.ICM");
  PutWide(records.settings, s::TargetProfile1::kOffset, L"VRXJOB.ICM");
  Write<s::TransformIntent1>(records.settings.data(), 1);
  PutWide(records.settings, s::SourceProfile2::kOffset, L"OCFNSRGB");
  PutWide(records.settings, s::TargetProfile2::kOffset, L"VRXJOB.ICM");
  Write<s::TransformIntent2>(records.settings.data(), 4);
  PutWide(records.settings, s::SourceProfile3::kOffset, L"VRXJOB.ICM");
  PutWide(records.settings, s::TargetProfile3::kOffset, L"VRXJOB.ICM");
  Write<s::TransformIntent3>(records.settings.data(), 5);
  Write<s::ProfileContext>(records.settings.data(), 0x1122334455667788);
  wcscpy(records.description.indirect[0].name, L"OCFNSRGB");
  wcscpy(records.description.indirect[0].file, L"sRGB Color Space Profile.icm");

  void* job = StartDoc(records.settings.data(), &records.description, nullptr, records.job_info.data(), 0);
  ASSERT_NE(job, nullptr);
  EXPECT_NE(Read<ctx::Transform1>(job), 0u);
  std::uint64_t second = 0, third = 0;
  std::memcpy(&second, static_cast<std::uint8_t*>(job) + ctx::TransformOffset(1), 8);
  std::memcpy(&third, static_cast<std::uint8_t*>(job) + ctx::TransformOffset(2), 8);
  EXPECT_NE(second, 0u);
  EXPECT_EQ(third, 0u);
  EXPECT_EQ(records.description.calls_icc_name, 1u);
  EXPECT_EQ(records.description.last_profile_context, 0x1122334455667788);
  EXPECT_EQ(EndDoc(job, false), 1);
}

TEST(JobHeaps, BlocksNameTheirHeap) {
  win::UniqueHeap first = CreateJobHeap(kSlotHeapInitialSize);
  win::UniqueHeap second = CreateJobHeap(kObjectHeapInitialSize);
  void* a = AllocateBlock(first.get(), 672);
  void* b = AllocateBlock(second.get(), 5000);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(BlockHeap(a), first.get());
  EXPECT_EQ(BlockHeap(b), second.get());
  EXPECT_EQ(static_cast<std::uint8_t*>(a)[671], 0);
  FreeBlock(a);
  FreeBlock(b);
  FreeBlock(nullptr);
  EXPECT_EQ(AllocateBlock(nullptr, 8), nullptr);
}

template <typename Fn>
Fn ProcAs(FARPROC proc) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(proc));
}
void* Address(FARPROC proc) { return reinterpret_cast<void*>(proc); }
template <typename Fn>
void* Address(Fn fn) {
  return reinterpret_cast<void*>(fn);
}

// The job through jobrender.dll, its sheets captured by the output hook.
class JobRenderDll : public ::testing::Test {
 protected:
  using StartDocFn = void* (*)(void*, void*, void*, void*, std::uint32_t);
  using SendPageFn = int (*)(void*, const void*, std::uint32_t, const wchar_t*, int, std::uint32_t, void*);
  using EndDocFn = int (*)(void*);
  using StubFn = int (*)(int, void*);

  void SetUp() override {
    dll_ = win::LoadModule(L"jobrender.dll");
    ASSERT_TRUE(dll_);
    start_ = ProcAs<StartDocFn>(GetProcAddress(dll_.get(), "JCStartDoc"));
    send_ = ProcAs<SendPageFn>(GetProcAddress(dll_.get(), "JCSendPage"));
    end_ = ProcAs<EndDocFn>(GetProcAddress(dll_.get(), "JCEndDoc"));
    abort_ = ProcAs<EndDocFn>(GetProcAddress(dll_.get(), "JCAbortDoc"));
    ASSERT_TRUE(start_ && send_ && end_ && abort_);
    output::HookField::Write(channel_.data(), &Capture);
    output::HookContextField::Write(channel_.data(), &captured_);
  }

  static int Capture(void* context, const void* data, std::uint32_t length, std::uint32_t* written) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), length);
    *written = length;
    return 1;
  }

  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < captured_.size()) {
      const std::size_t end = captured_.find("\r\n", at);
      lines.push_back(captured_.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }

  win::UniqueModule dll_;
  StartDocFn start_ = nullptr;
  SendPageFn send_ = nullptr;
  EndDocFn end_ = nullptr;
  EndDocFn abort_ = nullptr;
  std::vector<std::uint8_t> channel_ = std::vector<std::uint8_t>(output::kOutputChannelSize, 0);
  std::string captured_;
};

TEST_F(JobRenderDll, ExportsSitAtTheirOrdinalsAndTheGapsStayEmpty) {
  EXPECT_EQ(Address(GetProcAddress(dll_.get(), MAKEINTRESOURCEA(1))), Address(start_));
  EXPECT_EQ(Address(GetProcAddress(dll_.get(), MAKEINTRESOURCEA(2))), Address(end_));
  EXPECT_EQ(Address(GetProcAddress(dll_.get(), MAKEINTRESOURCEA(3))), Address(abort_));
  EXPECT_EQ(Address(GetProcAddress(dll_.get(), MAKEINTRESOURCEA(4))), Address(send_));
  for (int ordinal : {5, 6, 10, 12, 19, 33, 35}) {
    EXPECT_EQ(GetProcAddress(dll_.get(), MAKEINTRESOURCEA(ordinal)), nullptr) << ordinal;
  }
  FARPROC stub = GetProcAddress(dll_.get(), "JCService");
  ASSERT_NE(stub, nullptr);
  EXPECT_EQ(GetProcAddress(dll_.get(), MAKEINTRESOURCEA(11)), stub);
  for (const char* name : {"JCPGetObjectCount", "JCPGetObject", "JCPSetObject"}) {
    EXPECT_EQ(GetProcAddress(dll_.get(), name), stub) << name;
  }
  EXPECT_EQ(ProcAs<StubFn>(stub)(7, nullptr), 1);
  EXPECT_EQ(end_(nullptr), 1);
  EXPECT_EQ(abort_(nullptr), 1);
  EXPECT_EQ(send_(nullptr, nullptr, 0, L"x", 0, 0, nullptr), 1);
}

// The sheet journal (kept for tests of the job layer): one text line per
// sheet through the output channel.
TEST_F(JobRenderDll, SheetJournalDescribesThreePagesTwoUpOrderFive) {
  DriverPackage package;
  JobRecords records(package);
  Write<s::LayoutFlags>(records.settings.data(), kLayoutNup);
  Write<s::NupKind>(records.settings.data(), 2);
  Write<s::NupOrder>(records.settings.data(), 5);
  void* job = StartDoc(records.settings.data(), nullptr, channel_.data(), records.job_info.data(), 0,
                       &SheetJournalRenderer());
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(SendPage(job, nullptr, 0, L"C:\\spool\\page1.spl", 0, 0, nullptr), 1);
  EXPECT_EQ(SendPage(job, nullptr, 0, L"C:\\spool\\page2.spl", 0, 0, nullptr), 1);
  EXPECT_EQ(SendPage(job, nullptr, 0, L"C:\\spool\\page3.spl", 1, 0, nullptr), 1);
  ASSERT_EQ(Lines().size(), 1u);
  EXPECT_EQ(EndDoc(job, false), 1);
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "sheet pages=2 slots=2 tile=-1 | slot=0 page=page2.spl bytes=0 last=0 tile_offset=0,0"
            " | slot=1 page=page1.spl bytes=0 last=0 tile_offset=0,0");
  EXPECT_EQ(lines[1], "sheet pages=3 slots=2 tile=-1 | slot=1 page=page3.spl bytes=0 last=1 tile_offset=0,0");
}

TEST_F(JobRenderDll, EmptyDocumentEndsWithOne) {
  DriverPackage package;
  JobRecords records(package);
  Write<s::LayoutFlags>(records.settings.data(), kLayoutNup);
  Write<s::NupKind>(records.settings.data(), 3);
  void* job = start_(records.settings.data(), nullptr, channel_.data(), records.job_info.data(), 0);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(end_(job), 1);
  EXPECT_TRUE(captured_.empty());
}

// The band pipeline through the DLL: page maker pages in memory, the stand-in
// raster and output modules of the package, PWG Raster through the hook.
class BandPipelineDll : public JobRenderDll {
 protected:
  void Prepare(JobRecords& records, std::uint32_t dpi) {
    pagemaker::PageSetup setup;
    setup.dpi = dpi;
    const pagemaker::PageGeometry g = pagemaker::Geometry(setup);
    void* r = records.settings.data();
    Write<s::SettingsFlags>(r, kSettingsPrintEngine);
    Write<s::QualityFlags>(r, kQualityTwoPass);
    Write<s::ImageQuality>(r, 1);
    Write<s::ObjectTableSize>(r, 4096u);
    Write<s::ResolutionX>(r, static_cast<std::uint16_t>(dpi));
    Write<s::ResolutionY>(r, static_cast<std::uint16_t>(dpi));
    Write<s::PageWidth>(r, static_cast<std::uint32_t>(g.width));
    Write<s::PageHeight>(r, static_cast<std::uint32_t>(g.height));
    Write<s::LogicalWidth>(r, static_cast<std::uint32_t>(g.width));
    Write<s::LogicalHeight>(r, static_cast<std::uint32_t>(g.height));
    records.description.raster_width = static_cast<std::uint32_t>(g.width);
    records.description.raster_height = static_cast<std::uint32_t>(g.height);
    records.description.dpi_x = static_cast<std::uint16_t>(dpi);
    records.description.dpi_y = static_cast<std::uint16_t>(dpi);
    Write<jobinfo::Flags40>(records.job_info.data(), 1u);  // the job string is not kept
  }
  static std::vector<std::uint8_t> Page(pagemaker::DemoPage kind, std::uint32_t dpi) {
    pagemaker::PageSetup setup;
    setup.dpi = dpi;
    std::vector<std::uint8_t> records;
    std::string error;
    EXPECT_TRUE(pagemaker::MakeDemoPage(kind, setup, pagemaker::PhotoSource{}, records, error)) << error;
    std::vector<std::uint8_t> page;
    EXPECT_TRUE(pagemaker::MakeMemoryPage(pagemaker::PageHeaderFields{}, records, page));
    return page;
  }
  jobplay::PwgSummary Output() const {
    return jobplay::SummarizePwg(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(captured_.data()), captured_.size()));
  }
};

TEST_F(BandPipelineDll, TwoPagesBecomeTwoSheetsWithTheNativePixels) {
  DriverPackage package;
  JobRecords records(package);
  Prepare(records, 150);
  void* job = start_(records.settings.data(), &records.description, channel_.data(), records.job_info.data(), 0);
  ASSERT_NE(job, nullptr);
  const std::vector<std::uint8_t> text = Page(pagemaker::DemoPage::kText, 150);
  const std::vector<std::uint8_t> grid = Page(pagemaker::DemoPage::kGrid, 150);
  EXPECT_EQ(send_(job, text.data(), static_cast<std::uint32_t>(text.size()), nullptr, 0, 0, nullptr), 1);
  EXPECT_EQ(send_(job, grid.data(), static_cast<std::uint32_t>(grid.size()), nullptr, 1, 0, nullptr), 1);
  EXPECT_EQ(Read<ctx::ErrorFlags>(job), 0u);
  EXPECT_EQ(end_(job), 1);
  const jobplay::PwgSummary summary = Output();
  EXPECT_EQ(summary.error, "");
  ASSERT_EQ(summary.pages.size(), 2u);
  EXPECT_EQ(summary.pages[0].width, 1240u);
  EXPECT_EQ(summary.pages[0].height, 1754u);
  EXPECT_GT(summary.pages[1].ink_pixels, 0u);
  EXPECT_EQ(summary.pages[0].pixel_hash, test::kTextPageHash150) << std::hex << summary.pages[0].pixel_hash;
  EXPECT_EQ(records.description.open_queries, 0);
}

// Banding switched off through the printer's "PMFlag" draws the same pixels
// as banding on.
TEST_F(BandPipelineDll, PmFlagBandingOffGivesTheSamePixels) {
  std::uint64_t hashes[2] = {};
  for (const bool banding : {true, false}) {
    DriverPackage package;
    JobRecords records(package);
    Prepare(records, 150);
    PutWide(records.settings, s::PrinterKeyName::kOffset, L"VRX-7 band test");
    const std::vector<std::uint8_t> off{0x04};
    ScopedPmFlag pmflag(L"VRX-7 band test", banding ? nullptr : &off);
    captured_.clear();
    void* job = start_(records.settings.data(), &records.description, channel_.data(), records.job_info.data(), 0);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ((Read<ctx::JobFlags>(job) & kJobBanding) != 0, banding);
    const std::vector<std::uint8_t> text = Page(pagemaker::DemoPage::kText, 150);
    EXPECT_EQ(send_(job, text.data(), static_cast<std::uint32_t>(text.size()), nullptr, 1, 0, nullptr), 1);
    EXPECT_EQ(end_(job), 1);
    const jobplay::PwgSummary summary = Output();
    ASSERT_EQ(summary.pages.size(), 1u);
    hashes[banding ? 0 : 1] = summary.pages[0].pixel_hash;
  }
  EXPECT_EQ(hashes[0], hashes[1]);
  EXPECT_EQ(hashes[0], test::kTextPageHash150);
}

TEST_F(BandPipelineDll, RefusedOutputFailsTheJobAndTheEndAborts) {
  DriverPackage package;
  JobRecords records(package);
  Prepare(records, 100);
  output::HookField::Write(channel_.data(), [](void*, const void*, std::uint32_t, std::uint32_t*) { return 0; });
  void* job = start_(records.settings.data(), &records.description, channel_.data(), records.job_info.data(), 0);
  ASSERT_NE(job, nullptr);
  const std::vector<std::uint8_t> page = Page(pagemaker::DemoPage::kOneRecord, 100);
  EXPECT_EQ(send_(job, page.data(), static_cast<std::uint32_t>(page.size()), nullptr, 0, 0, nullptr), 0);
  EXPECT_EQ(Read<ctx::ErrorFlags>(job) & (kErrorJobFailed | kErrorFirstPageEnded), kErrorJobFailed | kErrorFirstPageEnded);
  (void)end_(job);  // aborts: the job failed
}

// Sets an environment variable for one test; the stand-ins read it on every
// call.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const wchar_t* name, const std::wstring& value) : name_(name) {
    SetEnvironmentVariableW(name, value.c_str());
  }
  ~ScopedEnvironment() { SetEnvironmentVariableW(name_, nullptr); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const wchar_t* name_;
};

std::vector<std::string> ReadLines(const std::wstring& path) {
  std::vector<std::string> lines;
  win::UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
  if (!file) return lines;
  std::string text(1 << 20, '\0');
  DWORD read = 0;
  if (!ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &read, nullptr)) return lines;
  text.resize(read);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

std::size_t CountStarting(const std::vector<std::string>& lines, const std::string& prefix) {
  std::size_t n = 0;
  for (const std::string& line : lines) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

TEST_F(BandPipelineDll, RasterCallLogShowsTheBandsOfAnA4SheetAt600Dpi) {
  DriverPackage package;
  JobRecords records(package);
  Prepare(records, 600);
  test::ScopedTempDir dir;
  const std::wstring log = dir.File(L"raster.log");
  ScopedEnvironment env(L"VRX_RASTER_LOG", log);
  void* job = start_(records.settings.data(), &records.description, channel_.data(), records.job_info.data(), 0);
  ASSERT_NE(job, nullptr);
  const std::vector<std::uint8_t> page = Page(pagemaker::DemoPage::kOneRecord, 600);
  for (int last : {0, 1}) {
    EXPECT_EQ(send_(job, page.data(), static_cast<std::uint32_t>(page.size()), nullptr, last, 0, nullptr), 1);
  }
  EXPECT_EQ(end_(job), 1);
  const std::vector<std::string> lines = ReadLines(log);
  EXPECT_EQ(CountStarting(lines, "CreateDevice "), 1u);
  EXPECT_EQ(CountStarting(lines, "StartPage "), 2u);  // one per sheet
  // 1398101 / 4960 -> 256 lines per band: (256 + 7016) / 256 = 28 bands.
  EXPECT_EQ(CountStarting(lines, "StartBand "), 2u * 28u);
  EXPECT_EQ(CountStarting(lines, "DestroyDevice"), 1u);
  EXPECT_EQ(Output().pages.size(), 2u);
}

// Sheets black, colour, black in a job that checks for black-only sheets:
// the first takes the monochrome engine, the colour sheet ends it and takes
// the print engine, which stays. Each engine's device is made and destroyed
// once (JCEndDoc, or JCAbortDoc after the black sheet alone), and the
// printer data holds one stream per engine, the first one grey.
TEST_F(BandPipelineDll, EveryEngineEndsOnceAndBeginsAStream) {
  pagemaker::PageSetup setup;
  setup.dpi = 100;
  std::vector<std::uint8_t> records_black;
  std::string error;
  ASSERT_TRUE(jobplay::MakeBlackPage(setup, records_black, error)) << error;
  std::vector<std::uint8_t> black;
  ASSERT_TRUE(pagemaker::MakeMemoryPage(pagemaker::PageHeaderFields{}, records_black, black));
  const std::vector<std::uint8_t> colour = Page(pagemaker::DemoPage::kText, 100);
  for (const bool abort : {false, true}) {
    DriverPackage package;
    JobRecords records(package);
    Prepare(records, 100);
    Write<s::QualityFlags>(records.settings.data(), static_cast<std::uint8_t>(kQualityTwoPass | kQualityBlackCheck));
    test::ScopedTempDir dir;
    const std::wstring log = dir.File(L"raster.log");
    ScopedEnvironment env(L"VRX_RASTER_LOG", log);
    captured_.clear();
    void* job = start_(records.settings.data(), &records.description, channel_.data(), records.job_info.data(), 0);
    ASSERT_NE(job, nullptr);
    const std::vector<const std::vector<std::uint8_t>*> pages =
        abort ? std::vector<const std::vector<std::uint8_t>*>{&black}
              : std::vector<const std::vector<std::uint8_t>*>{&black, &colour, &black};
    for (std::size_t i = 0; i < pages.size(); ++i) {
      EXPECT_EQ(send_(job, pages[i]->data(), static_cast<std::uint32_t>(pages[i]->size()), nullptr,
                      i + 1 == pages.size() ? 1 : 0, 0, nullptr),
                1);
    }
    EXPECT_EQ(Read<ctx::ErrorFlags>(job), 0u);
    EXPECT_EQ(abort ? abort_(job) : end_(job), 1);
    const std::vector<std::string> lines = ReadLines(log);
    const std::size_t engines = abort ? 1 : 2;
    EXPECT_EQ(CountStarting(lines, "CreateDevice "), engines) << abort;
    EXPECT_EQ(CountStarting(lines, "DestroyDevice"), engines) << abort;
    const jobplay::PwgSummary summary = Output();
    EXPECT_EQ(summary.error, "");
    EXPECT_EQ(summary.streams, engines);
    ASSERT_EQ(summary.pages.size(), pages.size());
    EXPECT_EQ(summary.pages[0].pixel_hash, summary.pages.back().pixel_hash);  // black and white either way
    if (!abort) {
      EXPECT_NE(summary.pages[1].pixel_hash, summary.pages[0].pixel_hash);
    }
    EXPECT_EQ(records.description.open_queries, 0);
    EXPECT_EQ(GetModuleHandleW(L"VRX7RAS64.DLL"), nullptr);
  }
}

// A raster device that cannot be made, or destroyed, still leaves no module
// loaded in the driver's process.
TEST_F(BandPipelineDll, ModulesGoWhenTheDeviceFailsToComeOrToGo) {
  for (const wchar_t* misbehave : {L"create", L"destroy"}) {
    DriverPackage package;
    JobRecords records(package);
    Prepare(records, 100);
    ScopedEnvironment env(L"VRX_RASTER_MISBEHAVE", misbehave);
    void* job = start_(records.settings.data(), &records.description, channel_.data(), records.job_info.data(), 0);
    ASSERT_NE(job, nullptr);
    const std::vector<std::uint8_t> page = Page(pagemaker::DemoPage::kOneRecord, 100);
    const int sent = send_(job, page.data(), static_cast<std::uint32_t>(page.size()), nullptr, 1, 0, nullptr);
    EXPECT_EQ(sent, std::wstring(misbehave) == L"create" ? 0 : 1);
    (void)end_(job);
    EXPECT_EQ(GetModuleHandleW(L"VRX7RAS64.DLL"), nullptr) << misbehave;
    EXPECT_EQ(GetModuleHandleW(L"VRX7OUT64.DLL"), nullptr) << misbehave;
  }
}

TEST(JobRecordingRenderer, PosterTilesThroughTheWindowsServices) {
  DriverPackage package;
  JobRecords records(package);
  Write<s::FeatureFlags>(records.settings.data(), 1u);
  Write<s::PosterKind>(records.settings.data(), -2);
  RecordingSheetRenderer renderer;
  void* job = StartDoc(records.settings.data(), nullptr, nullptr, records.job_info.data(), 0, &renderer);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(SendPage(job, nullptr, 0, L"poster.spl", 1, 0x101, nullptr), 1);
  ASSERT_EQ(renderer.sheets.size(), 2u);
  EXPECT_EQ(renderer.sheets[0].tile_index, 0);
  EXPECT_FALSE(renderer.sheets[0].slots.at(0).last_page);
  EXPECT_EQ(renderer.sheets[1].tile_index, 8);
  EXPECT_TRUE(renderer.sheets[1].slots.at(0).last_page);
  EXPECT_EQ(renderer.sheets[1].slots[0].tile_offset[0], 2 * 5000);
  EXPECT_EQ(renderer.sheets[1].slots[0].tile_offset[1], 2 * 7000);
  EXPECT_EQ(EndDoc(job, false), 1);
}

}  // namespace
}  // namespace vrx::render::job
