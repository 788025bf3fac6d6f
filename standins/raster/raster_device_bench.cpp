// An A4 page at 600 dpi through the raster device in bands of 4 units:
// a full-page photo, a few thousand glyphs, filled and stroked shapes.
#include <benchmark/benchmark.h>

#include <vector>

#include "render/layout/page_spool_layout.h"
#include "standins/raster/raster_device.h"

namespace vrx::standin::raster {
namespace {

// Times a page of mixed content through a RasterDevice. Each iteration opens a kind 2 page, starts
// its bands from the top and calls DrawPage again in full for each of them, since the device keeps
// only the current band's rows; EndPage then closes the page. The device, photo and glyph bits are
// built before the timed loop, so their set-up is not measured.
constexpr uint32_t kWidth = 4960, kHeight = 7016;

int Sink(uint32_t, uint32_t, const uint8_t* pixels, void*, void*, const contract::RectL*) {
  benchmark::DoNotOptimize(pixels);
  return 1;
}

void DrawPage(RasterDevice& d, const std::vector<uint8_t>& photo, const std::vector<uint8_t>& glyph_rows) {
  contract::ImageBlit image;
  // The stretch factors are not whole numbers: 1200 to 4560 pixels across is 3.8, 900 to 3400 rows
  // down about 3.78.
  image.dest = {200, 200, 4760, 3600};
  image.width = 1200;
  image.height = 900;
  image.stride = 3600;
  image.bits_per_pixel = 24;
  image.pixels = photo.data();
  (void)d.DrawImage(&image, false);
  contract::BrushState brush;
  (void)d.SetBrush(&brush);
  contract::GlyphMask glyph;
  glyph.width = 32;
  glyph.height = 40;
  glyph.stride = 4;
  glyph.rows = glyph_rows.data();
  for (int32_t line = 0; line < 60; ++line) {
    for (int32_t column = 0; column < 100; ++column) {
      glyph.x = 200 + column * 45;
      glyph.y = 3800 + line * 50;
      (void)d.DrawGlyph(&glyph);
    }
  }
  contract::PenState pen;
  pen.width = 6;
  (void)d.SetPen(&pen);
  brush.rgb = 0x3366CC;
  (void)d.SetBrush(&brush);
  for (int32_t i = 0; i < 50; ++i) {
    const contract::RectL r{100 + i * 90, 6800 - i * 20, 180 + i * 90, 6900};
    (void)d.BeginPath();
    (void)d.AddEllipse(&r);
    (void)d.AddRectangle(&r);
    (void)d.PaintPath(0, spool::kModeStroke | spool::kModeWinding);
  }
}

void BM_A4Page600(benchmark::State& state) {
  contract::CreateParams params;
  params.band_sink = Sink;
  params.bytes_per_pixel = 4;
  const contract::RasterSize size{kWidth, kHeight, 64};
  auto device = RasterDevice::Create(&params, &size, nullptr);
  std::vector<uint8_t> photo(3600 * 900);
  for (std::size_t i = 0; i < photo.size(); ++i) photo[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> glyph_rows(4 * 40, 0x5A);
  const auto units = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    (void)device->StartPage(2);
    for (uint32_t row = 0; row < kHeight; row += units * 64) {
      (void)device->StartBand(units);
      DrawPage(*device, photo, glyph_rows);
    }
    (void)device->EndPage();
  }
}
// Bands of 4 and 16 units are 256 and 1024 rows high, so the 7016 rows take 28 and 7 runs of
// DrawPage per page.
BENCHMARK(BM_A4Page600)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vrx::standin::raster

BENCHMARK_MAIN();
