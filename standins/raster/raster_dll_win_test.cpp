// The raster DLLs as the engine sees them: loaded by path, bound by
// ordinal, one rectangle drawn into a banded page; the variants lack their
// ordinals; the log and the misbehaviour switch follow the environment.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/win/registry_override_win.h"
#include "render/contract/raster_contract.h"
#include "standins/kxapi/call_log.h"
#include "standins/kxapi/win_test_support.h"

namespace vrx::standin::raster {
namespace {

namespace contract = ::vrx::render::raster;
using kxsim::test::BesideProgram;
using kxsim::test::ScopedVariable;

// Collects what the DLL delivers through its band callback. Rows are appended in arrival order, so
// image index y * width + x names a page pixel only while bands arrive top to bottom without gaps.
// The test sets width (in pixels) and stride (in bytes) before drawing.
struct Capture {
  std::vector<uint32_t> image;
  std::vector<uint32_t> commands;
  uint32_t width = 0;
  std::size_t stride = 0;

  // Static so that it converts to the plain function pointer in CreateParams; the Capture comes
  // back through the engine argument.
  static int Sink(uint32_t command, uint32_t, const uint8_t* pixels, void*, void* engine,
                  const contract::RectL* rect) {
    auto& self = *static_cast<Capture*>(engine);
    self.commands.push_back(command);
    // The band's bottom row is inclusive here, unlike the rectangle passed to add_rectangle.
    for (int32_t y = rect->top; y <= rect->bottom; ++y) {
      // The pixels start at the band's own first row, hence the subtraction: with top 64 and
      // stride 80, row 65 begins 80 bytes in. Just width pixels are copied, so padding at a row's
      // end would be dropped.
      const auto* row = reinterpret_cast<const uint32_t*>(pixels + static_cast<std::size_t>(y - rect->top) * self.stride);
      self.image.insert(self.image.end(), row, row + self.width);
    }
    return 1;
  }
};

// The ordinal travels in the low word of the name pointer. An ordinal that isn't exported gives
// null, so callers assert on the result before calling it.
template <typename Fn>
Fn Bind(HMODULE module, uint16_t ordinal) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal))));
}

class RasterDllTest : public testing::Test {
 protected:
  RasterDllTest()
      : log_(L"VRX_RASTER_LOG", dir_.File(L"raster.log")), misbehave_(L"VRX_RASTER_MISBEHAVE", std::nullopt) {}
  kxsim::CallLog ReadLog() { return kxsim::ParseCallLog(vrx::test::ReadFileBytes(dir_.File(L"raster.log"))); }

  // Must stay declared before log_, whose initializer asks it for the log path.
  vrx::test::ScopedTempDir dir_;
  ScopedVariable log_;
  ScopedVariable misbehave_;
};

TEST_F(RasterDllTest, DrawsARectangleThroughOrdinals) {
  const HMODULE module = LoadLibraryW(BesideProgram(L"VRX7RAS64.DLL").c_str());
  ASSERT_TRUE(module);
  const auto create = Bind<contract::CreateDeviceFn>(module, 1000);
  const auto destroy = Bind<contract::DestroyDeviceFn>(module, 1001);
  const auto start_page = Bind<contract::StartPageFn>(module, 1100);
  const auto end_page = Bind<contract::EndPageFn>(module, 1101);
  const auto start_band = Bind<contract::StartBandFn>(module, 1103);
  const auto begin_path = Bind<contract::BeginPathFn>(module, 1200);
  const auto add_rectangle = Bind<contract::AddRectangleFn>(module, 1203);
  const auto set_brush = Bind<contract::SetBrushFn>(module, 1301);
  const auto set_transform = Bind<contract::SetTransformFn>(module, 1400);
  const auto paint = Bind<contract::PaintPathFn>(module, 1500);
  ASSERT_TRUE(create && destroy && start_page && end_page && start_band && begin_path && add_rectangle &&
              set_brush && set_transform && paint);

  Capture capture;
  capture.width = 20;
  capture.stride = 80;
  contract::CreateParams params;
  params.band_sink = Capture::Sink;
  params.engine = &capture;
  params.bytes_per_pixel = 4;
  // Width 20, height 70, bands of 64 rows: the page takes two bands, rows 0 to 63 and then the
  // remaining 6.
  const contract::RasterSize size{20, 70, 64};
  void* device = create(&params, &size);
  ASSERT_TRUE(device);
  // Only the low 16 bits carry the status; zero there means the page started.
  EXPECT_EQ(start_page(2, device) & 0xFFFF, 0u);
  const int32_t upright[6] = {1, 0, 0, 1, 0, 0};
  EXPECT_EQ(set_transform(upright, device), 0);
  contract::BrushState brush;  // solid black
  // Brush and path are sent again for each band, with the rectangle in page coordinates both
  // times; each pass paints just the part inside its band, rows 60 to 63 and then 64 to 65.
  for (int band = 0; band < 2; ++band) {
    EXPECT_EQ(start_band(1, device), 0);
    EXPECT_EQ(set_brush(device, &brush), 0);
    EXPECT_EQ(begin_path(device), 0);
    const contract::RectL rect{2, 60, 5, 66};  // across the two bands
    EXPECT_EQ(add_rectangle(device, &rect), 0);
    EXPECT_EQ(paint(device, 0, 0), 0);
  }
  EXPECT_EQ(end_page(device), 0);
  EXPECT_EQ(destroy(device, nullptr), 0);
  FreeLibrary(module);

  ASSERT_EQ(capture.image.size(), 20u * 70u);
  int black = 0;
  for (const uint32_t p : capture.image) black += (p & 0xFFFFFF) == 0;
  // Right and bottom edges are exclusive: columns 2 to 4 and rows 60 to 65 give 18 pixels. The
  // mask leaves out the top byte of each pixel.
  EXPECT_EQ(black, 3 * 6);
  EXPECT_EQ(capture.image[60 * 20 + 2] & 0xFFFFFF, 0u);
  EXPECT_EQ(capture.image[65 * 20 + 4] & 0xFFFFFF, 0u);
  EXPECT_EQ(capture.image[66 * 20 + 4] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(capture.commands, (std::vector<uint32_t>{contract::kBandCommandData, contract::kBandCommandLast}));

  const kxsim::CallLog log = ReadLog();
  EXPECT_EQ(log.malformed_lines, 0u);
  // Brush, path, transform and paint calls leave no record. Each StartBand is followed by the Band
  // it delivers, so records 4 and 5 belong to the second band, which starts at row 64 and holds 70
  // - 64 = 6 rows.
  const char* const entries[] = {"CreateDevice", "StartPage", "StartBand", "Band",          "StartBand",
                                 "Band",         "EndPage",   "DestroyDevice"};
  ASSERT_EQ(log.records.size(), std::size(entries));
  for (std::size_t i = 0; i < std::size(entries); ++i) EXPECT_EQ(log.records[i].entry, entries[i]) << i;
  EXPECT_EQ(log.records[4].Field("row"), "64");
  EXPECT_EQ(log.records[5].Field("rows"), "6");
}

TEST_F(RasterDllTest, VariantsLackTheirOrdinals) {
  struct Variant {
    const wchar_t* file;
    std::vector<uint16_t> missing;
  } const variants[] = {{L"VRX7RAS64.DLL", {}}, {L"VRX7RASNI.DLL", {1700, 1701}}, {L"VRX7RASNT.DLL", {1400}}};
  for (const auto& variant : variants) {
    const HMODULE module = LoadLibraryW(BesideProgram(variant.file).c_str());
    ASSERT_TRUE(module);
    for (const uint16_t ordinal : std::vector<uint16_t>{1000, 1100, 1103, 1400, 1500, 1600, 1700, 1701}) {
      const bool missing = std::find(variant.missing.begin(), variant.missing.end(), ordinal) != variant.missing.end();
      EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(ordinal)) == nullptr, missing) << ordinal;
    }
    // Ordinal 1105 is absent from all three DLLs, so it isn't part of the table above.
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(1105)), nullptr);
    FreeLibrary(module);
  }
}

TEST_F(RasterDllTest, MisbehavesOnRequest) {
  const HMODULE module = LoadLibraryW(BesideProgram(L"VRX7RAS64.DLL").c_str());
  ASSERT_TRUE(module);
  const auto create = Bind<contract::CreateDeviceFn>(module, 1000);
  const auto destroy = Bind<contract::DestroyDeviceFn>(module, 1001);
  const auto start_page = Bind<contract::StartPageFn>(module, 1100);
  const auto start_band = Bind<contract::StartBandFn>(module, 1103);
  Capture capture;
  contract::CreateParams params;
  params.band_sink = Capture::Sink;
  params.engine = &capture;
  params.bytes_per_pixel = 4;
  const contract::RasterSize size{20, 70, 64};
  // The switch is changed while the DLL stays loaded, and each new value must count from the very
  // next call.
  misbehave_.Set(L"create");
  EXPECT_EQ(create(&params, &size), nullptr);
  misbehave_.Set(std::nullopt);
  void* device = create(&params, &size);
  ASSERT_TRUE(device);
  misbehave_.Set(L"startpage");
  EXPECT_NE(start_page(2, device) & 0xFFFF, 0u);
  misbehave_.Set(L"band");
  // A refused start leaves the device usable: the same call succeeds once the switch names another
  // entry.
  EXPECT_EQ(start_page(2, device) & 0xFFFF, 0u);
  EXPECT_NE(start_band(1, device), 0);
  misbehave_.Set(L"destroy");
  EXPECT_NE(destroy(device, nullptr), 0);
  misbehave_.Set(std::nullopt);
  // The refused destroy did not release the device, so it is still valid here and has to be
  // destroyed before the DLL is unloaded.
  EXPECT_EQ(destroy(device, nullptr), 0);
  FreeLibrary(module);
  const kxsim::CallLog log = ReadLog();
  // One record for each refusal: create, startpage, band and destroy.
  EXPECT_EQ(log.Count("Refused"), 4u);
}

}  // namespace
}  // namespace vrx::standin::raster
