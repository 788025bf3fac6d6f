// The output module DLLs of the simulated driver package, loaded by path and
// bound by ordinal as the engine binds them.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "standins/output/output_test_support.h"
#include "standins/output/pwg_test_reader.h"

namespace vrx::standin::output {
namespace {

using test::Entries;
using test::FakeChannel;
using test::Raster;

std::wstring PackageFile(const wchar_t* name) { return std::wstring(VRX_FIXTURE_PACKAGE_DIR) + L"\\" + name; }

// Owns one loaded DLL. The handle is null when loading fails, and the destructor then skips it.
// Copying is deleted because two owners would each call FreeLibrary for a single load.
struct Module {
  HMODULE handle;
  explicit Module(const wchar_t* name) : handle(LoadLibraryW(PackageFile(name).c_str())) {}
  ~Module() {
    if (handle) FreeLibrary(handle);
  }
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  // MAKEINTRESOURCEA packs the ordinal into the name argument, which GetProcAddress then takes as
  // a number. The result holds bare addresses into the DLL, so its entries must not be called once
  // this Module is gone.
  [[nodiscard]] Entries Bind() const {
    return Entries::Bind([this](std::uint16_t ordinal) {
      return reinterpret_cast<const void*>(GetProcAddress(handle, MAKEINTRESOURCEA(ordinal)));
    });
  }
};

TEST(OutputModuleDll, OrdinalsOfEachFile) {
  const struct {
    const wchar_t* file;
    // 0xDF is ordinals 10 to 14, 16 and 17; 0x5B lacks both band writers (bits 2 and 7), and 0x1B
    // lacks 16 as well.
    unsigned present;  // bit per ordinal from 10
  } cases[] = {
      {L"VRX7OUT64.DLL", 0xDF},
      {L"VRX7OUTNB.DLL", 0x5B},
      {L"VRX7OUTMIN.DLL", 0x1B},
      {L"VRX7OUTFB.DLL", 0xDF},
  };
  for (const auto& t : cases) {
    const Module module(t.file);
    ASSERT_NE(module.handle, nullptr) << GetLastError();
    EXPECT_EQ(module.Bind().Present(), t.present);
  }
}

TEST(OutputModuleDll, PageThroughTheChannel) {
  const Module module(L"VRX7OUT64.DLL");
  ASSERT_NE(module.handle, nullptr) << GetLastError();
  const Entries e = module.Bind();
  FakeChannel ch;
  render::output_module::JobData job = test::JobFor(ch);
  void* context = nullptr;
  ASSERT_GE(e.open(&context, nullptr, &job), 0);
  const Raster raster(50, 30, 8);
  const auto params = raster.Params();
  ASSERT_GE(e.start_page(context, &params, 64), 0);
  ASSERT_TRUE(ch.Flags() & render::output::kFlagPending);
  ASSERT_GE(ch.PendingBytes(), 4u);
  EXPECT_EQ(std::memcmp(ch.PendingData(), "RaS2", 4), 0);
  ch.Flush();
  std::uint32_t status = 0;
  // 30 page rows plus a margin of 8 above and below make 46 raster rows, so one band carries the
  // whole page.
  const auto band = raster.Rows(0, 46);
  ASSERT_GE(e.write_band8(context, &band.position, &band.format, nullptr, &status, 0, &status, nullptr), 0);
  ch.Flush();
  const render::output_module::EndPageInfo info;
  ASSERT_GE(e.end_page_info(context, &info), 0);
  ch.Flush();
  e.close(context);
  EXPECT_TRUE(ch.OtherFieldsUntouched());
  const auto stream = test::ReadPwg(ch.flushed);
  ASSERT_EQ(stream.error, "");
  ASSERT_EQ(stream.pages.size(), 1u);
  // The far corner pixel shows whether the margin was cut off on both axes.
  EXPECT_EQ(stream.pages[0].Pixel(49, 29), Raster::Value(49, 29));
  EXPECT_EQ(stream.pages[0].Pixel(0, 0), Raster::Value(0, 0));
}

TEST(OutputModuleDll, FailingFileRefusesTheSecondBand) {
  const Module module(L"VRX7OUTFB.DLL");
  ASSERT_NE(module.handle, nullptr) << GetLastError();
  // 100 rows plus two margins of 8 are 116, which PlayJob splits at 64 into rows 0 to 64 and 64 to
  // 116, so there is a second band to refuse.
  const Raster raster(20, 100, 8);
  FakeChannel ch;
  EXPECT_FALSE(test::PlayJob(module.Bind(), ch, {&raster}, 64));
}

}  // namespace
}  // namespace vrx::standin::output
