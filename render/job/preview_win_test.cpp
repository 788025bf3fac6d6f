// The preview through jobrender.dll under Wine, with the fixture printer's
// driver package (its driver information file names the stand-in UI and
// raster modules): pages made by the page maker with their job file, the
// JCP exports by name, the pictures' hashes equal to the native preview's.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "common/win/handles_win.h"
#include "common/win/module_loader_win.h"
#include "common/win/registry_override_win.h"
#include "render/layout/page_spool_layout.h"
#include "render/layout/preview_layout.h"
#include "tools/pagemaker/demo_pages.h"
#include "tools/pagemaker/job_file.h"
#include "tools/pagemaker/page_builder.h"

namespace vrx::render::preview {
namespace {

// FNV-1a over R, G, B of every pixel, as jobpreview prints it; the native
// preview of the same page gives these (tests/pipeline/preview_pipeline_test).
std::uint64_t PictureHash(const std::vector<std::uint8_t>& bitmap) {
  std::uint64_t hash = 1469598103934665603ull;
  // Pixels lie as B, G, R and a fourth byte. Reading indices 2, 1, 0 gives R, G, B, and the fourth
  // byte stays out of the hash.
  for (std::size_t i = kBitmapHeaderSize; i + 3 < bitmap.size() + 1; i += 4) {
    for (const std::size_t k : {std::size_t{2}, std::size_t{1}, std::size_t{0}}) {
      hash = (hash ^ bitmap[i + k]) * 1099511628211ull;
    }
  }
  return hash;
}

// A 32-bit picture for JCPRenderRect to fill. The 0xEE background makes pixels that the render
// leaves untouched show up in the hash. Rows of 4-byte pixels need no padding, so 207 by 293 takes
// 207 * 293 * 4 = 242604 bytes after the header.
std::vector<std::uint8_t> Bitmap(std::int32_t width, std::int32_t height) {
  std::vector<std::uint8_t> bitmap(kBitmapHeaderSize + std::size_t(width) * std::size_t(height) * 4, 0xEE);
  const std::uint32_t header = 40, size = static_cast<std::uint32_t>(width * height * 4);
  const std::uint16_t bits = 32;
  // A negative height marks the rows as stored from the top down.
  const std::int32_t top_down = -height;
  std::memcpy(bitmap.data(), &header, 4);
  std::memcpy(bitmap.data() + kBitmapWidth, &width, 4);
  std::memcpy(bitmap.data() + kBitmapHeight, &top_down, 4);
  std::memcpy(bitmap.data() + kBitmapBitCount, &bits, 2);
  std::memcpy(bitmap.data() + kBitmapImageSize, &size, 4);
  return bitmap;
}

// A missing export stays null through the casts, and SetUp checks for that. Fn must match the
// export's real signature, since the compiler cannot check it.
template <typename Fn>
Fn Bind(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Loads the library as a caller would and reaches it through its exports alone. Each test gets a
// fresh fixture, hence its own temporary directory and page files; a test calls WritePages first,
// then init_ with a UI module, then analyze_ for each page before asking about it.
class PreviewDll : public ::testing::Test {
 protected:
  using InitFn = void* (*)(const wchar_t*);
  using FreeFn = int (*)(void*);
  using DuplicateFn = int (*)(void*, void**);
  using AnalyzeFn = std::uint32_t (*)(void*, const wchar_t*);
  using PageDataFn = int (*)(void*, std::uint32_t, std::int32_t*);
  using WatermarkFn = int (*)(void*, std::uint8_t*);
  using PagePrintFn = int (*)(void*, std::uint32_t, std::int32_t*);
  using SetPagePrintFn = int (*)(void*, std::uint32_t, std::int32_t);
  using RenderFn = int (*)(void*, std::uint32_t, std::uint8_t*, void*, const std::int32_t*, double);
  using ProgressFn = int (*)(void*, std::int32_t*);
  using ObjectListFn = int (*)(void*, void*, std::int32_t*);

  void SetUp() override {
    dll_ = win::LoadModule(L"jobrender.dll");
    ASSERT_TRUE(dll_);
    const HMODULE m = dll_.get();
    init_ = Bind<InitFn>(m, "JCPInit");
    free_ = Bind<FreeFn>(m, "JCPFree");
    duplicate_ = Bind<DuplicateFn>(m, "JCPDuplicateHandle");
    analyze_ = Bind<AnalyzeFn>(m, "JCPAnalyzePage");
    page_data_ = Bind<PageDataFn>(m, "JCPGetPageData");
    get_watermark_ = Bind<WatermarkFn>(m, "JCPGetWatermark");
    get_print_ = Bind<PagePrintFn>(m, "JCPGetPagePrint");
    set_print_ = Bind<SetPagePrintFn>(m, "JCPSetPagePrint");
    render_ = Bind<RenderFn>(m, "JCPRenderRect");
    progress_ = Bind<ProgressFn>(m, "JCPGetRenderProgress");
    object_list_ = Bind<ObjectListFn>(m, "JCPGetObjectList");
    // A fatal failure here keeps the test body from running, so the tests can call the pointers
    // without checking them.
    ASSERT_TRUE(init_ && free_ && duplicate_ && analyze_ && page_data_ && get_watermark_ && get_print_ && set_print_ &&
                render_ && progress_ && object_list_);
    // The exports must also be found by number. EXPECT rather than ASSERT lets one run list every
    // missing ordinal.
    for (const int ordinal : {20, 21, 22, 23, 25, 28, 29, 30, 31, 32, 36, 37, 38, 39}) {
      EXPECT_NE(GetProcAddress(m, MAKEINTRESOURCEA(ordinal)), nullptr) << ordinal;
    }
  }

  // The fixture package's driver information file and UI module.
  static std::wstring Package(const wchar_t* file) { return std::wstring(VRX_FIXTURE_PACKAGE_DIR) + L"\\" + file; }

  // Writes one job file and count pages that refer to it by name, and returns the pages' full
  // paths in order. The drawing records are made once, so the pages differ in their header's page
  // number and file name, not in content. It uses EXPECT because ASSERT cannot be used in a
  // function that returns a value.
  std::vector<std::wstring> WritePages(std::uint32_t count, std::uint32_t dpi, pagemaker::JobFileSetup job = {}) {
    pagemaker::PageSetup setup;
    setup.dpi = dpi;
    const pagemaker::PageGeometry page = pagemaker::Geometry(setup);
    const std::wstring info = Package(L"VRX7DRV.INI");
    // Set before the job file and job_data_size are made, since both are built from job.
    job.driver_info_path.assign(info.begin(), info.end());
    std::string error;
    const std::string dir(dir_.path().begin(), dir_.path().end());
    const std::vector<pagemaker::PageFile> job_file = {{"JOB.DAT", pagemaker::MakeJobFile(page, job)}};
    EXPECT_TRUE(pagemaker::WriteFiles(dir, job_file, error)) << error;
    std::vector<std::uint8_t> records;
    EXPECT_TRUE(pagemaker::MakeDemoPage(pagemaker::DemoPage::kText, setup, {}, records, error)) << error;
    std::vector<std::wstring> paths;
    for (std::uint32_t i = 0; i < count; ++i) {
      pagemaker::PageHeaderFields fields;
      fields.physical_page = i + 1;
      fields.job_file_name = u"JOB.DAT";
      fields.job_data_size = static_cast<std::uint32_t>(pagemaker::MakeJobDriverData(page, job).size());
      const std::string name = "PAGE" + std::to_string(i + 1) + ".SPL";
      std::vector<pagemaker::PageFile> files;
      EXPECT_TRUE(pagemaker::MakeChain(fields, records, name, {}, files, error)) << error;
      EXPECT_TRUE(pagemaker::WriteFiles(dir, files, error)) << error;
      paths.push_back(dir_.File(std::wstring(name.begin(), name.end()).c_str()));
    }
    return paths;
  }

  static std::vector<std::uint8_t> ReadAll(const std::wstring& path) {
    win::UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
    std::vector<std::uint8_t> bytes(GetFileSize(file.get(), nullptr));
    DWORD read = 0;
    EXPECT_TRUE(ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr));
    return bytes;
  }

  // Members are destroyed in reverse order, so dll_ goes before dir_. The function pointers below
  // are valid only while dll_ holds the library.
  test::ScopedTempDir dir_;
  win::UniqueModule dll_;
  InitFn init_ = nullptr;
  FreeFn free_ = nullptr;
  DuplicateFn duplicate_ = nullptr;
  AnalyzeFn analyze_ = nullptr;
  PageDataFn page_data_ = nullptr;
  WatermarkFn get_watermark_ = nullptr;
  PagePrintFn get_print_ = nullptr;
  SetPagePrintFn set_print_ = nullptr;
  RenderFn render_ = nullptr;
  ProgressFn progress_ = nullptr;
  ObjectListFn object_list_ = nullptr;
};

// Follows one handle from analysis to release: page data, two renders compared by hash, the print
// flag, and a duplicate that outlives the original.
TEST_F(PreviewDll, RendersTheNativePixelsAndLeavesThePageFilesAlone) {
  const std::vector<std::wstring> pages = WritePages(2, 100);
  // Taken before the library sees the file, to compare with after rendering.
  const std::vector<std::uint8_t> before = ReadAll(pages[0]);
  void* handle = init_(Package(L"VRX7UI64.DLL").c_str());
  ASSERT_NE(handle, nullptr);
  // Pages are addressed by number from 1 in the calls that follow.
  EXPECT_EQ(analyze_(handle, pages[0].c_str()), 1u);
  EXPECT_EQ(analyze_(handle, pages[1].c_str()), 2u);
  std::array<std::int32_t, 44> data{};
  ASSERT_EQ(page_data_(handle, 2, data.data()), 1);
  EXPECT_EQ(data[0], 827);
  EXPECT_EQ(data[kPageDataPrint], 1);
  std::int32_t out = 0;
  EXPECT_EQ(object_list_(handle, nullptr, &out), 1);
  EXPECT_EQ(out, 1);

  // A quarter of the 827 by 1169 page is 206.75 by 292.25, rounded up to 207 by 293 so that the
  // picture holds the whole page.
  std::vector<std::uint8_t> quarter = Bitmap(207, 293);
  const std::int32_t origin[2] = {0, 0};
  ASSERT_EQ(render_(handle, 1, quarter.data(), nullptr, origin, 0.25), 1);
  std::vector<std::uint8_t> full = Bitmap(400, 300);
  // A 400 by 300 cut from inside the page at full scale: it spans 101 to 500 across and 203 to 502
  // down, so its edges do not fall on the page's own.
  const std::int32_t inside[2] = {101, 203};
  ASSERT_EQ(render_(handle, 1, full.data(), nullptr, inside, 1.0), 1);
  std::int32_t progress[2] = {};
  ASSERT_EQ(progress_(handle, progress), 1);
  EXPECT_EQ(progress[0], progress[1]) << "a finished render reports all of it";
  std::printf("quarter-hash %016llx full-hash %016llx\n", static_cast<unsigned long long>(PictureHash(quarter)),
              static_cast<unsigned long long>(PictureHash(full)));
  EXPECT_EQ(PictureHash(quarter), 0x3bede9728a679871ull) << "the native preview's picture";
  EXPECT_EQ(PictureHash(full), 0x31bfd4ba81453b6full) << "the native preview's picture";
  // Page 1 has been analysed and rendered twice by now, and its bytes must not have changed. The
  // print flag is set only after this check.
  EXPECT_EQ(ReadAll(pages[0]), before);

  std::int32_t print = 0;
  ASSERT_EQ(get_print_(handle, 2, &print), 1);
  EXPECT_EQ(print, 1);
  // Reading the flag back shows that the change is kept in the handle's state.
  ASSERT_EQ(set_print_(handle, 2, 0), 1);
  ASSERT_EQ(get_print_(handle, 2, &print), 1);
  EXPECT_EQ(print, 0);

  void* copy = nullptr;
  ASSERT_EQ(duplicate_(handle, &copy), 1);
  // The original goes first on purpose of the check: the duplicate must still answer and render
  // page 2 before it is freed in turn.
  EXPECT_EQ(free_(handle), 1);
  std::array<std::uint8_t, kWatermarkRecordSize> watermark{};
  EXPECT_EQ(get_watermark_(copy, watermark.data()), 1) << "the family lives while the duplicate does";
  EXPECT_EQ(render_(copy, 2, quarter.data(), nullptr, origin, 0.25), 1);
  EXPECT_EQ(free_(copy), 1);
}

// The job data from DRVUIGetJobDataEx2, DRVUIGetJobDataEx or DRVUIGetJobData,
// whichever the module has: the same margins (device pixels) each time; the
// page length override comes with the Ex entries only.
TEST_F(PreviewDll, TakesTheJobDataFromTheEntryTheModuleHas) {
  pagemaker::JobFileSetup job;
  job.margins = {10, 20, 30, 40};
  job.paper_extent = 2000;
  const std::vector<std::wstring> pages = WritePages(1, 100, job);
  // The first two modules are expected to give the page length override, the third only the
  // margins.
  for (const wchar_t* module : {L"VRX7UI64.DLL", L"VRX7UI64B.DLL", L"VRX7UI64C.DLL"}) {
    // Wrapping one side in std::wstring compares the text; two bare pointers would compare
    // addresses.
    const bool ex = module != std::wstring(L"VRX7UI64C.DLL");
    void* handle = init_(Package(module).c_str());
    ASSERT_NE(handle, nullptr) << module;
    EXPECT_EQ(analyze_(handle, pages[0].c_str()), 1u);
    std::array<std::int32_t, 44> data{};
    ASSERT_EQ(page_data_(handle, 1, data.data()), 1) << module;
    EXPECT_EQ(data[2], 10) << module;
    EXPECT_EQ(data[5], 40) << module;
    // The margins widen the page: 10 + 30 = 40 gives a width of 867, and 20 + 40 = 60 gives a
    // height of 1229. With the Ex entries the height is the override of 2000 instead.
    EXPECT_EQ(data[0], 827 + 40) << module;
    EXPECT_EQ(data[1], ex ? 2000 : 1169 + 60) << module;
    EXPECT_EQ(free_(handle), 1);
  }
}

// At 300 characters the path exceeds MAX_PATH (260), and JCPInit must answer with null instead of
// a handle.
TEST_F(PreviewDll, RefusesAModulePathThatWouldBeCut) {
  const std::wstring long_path(300, L'a');
  EXPECT_EQ(init_(long_path.c_str()), nullptr);
}

}  // namespace
}  // namespace vrx::render::preview
