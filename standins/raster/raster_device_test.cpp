// The raster device driven directly, with a band sink that copies every
// unit into one picture of the page: fills, strokes, curves, masks, images,
// clipping, raster operations, bands and page transforms, checked pixel by
// pixel; then the entry table, argument checks and the call log.
#include "standins/raster/raster_device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "render/layout/page_spool_layout.h"
#include "standins/kxapi/call_log.h"
#include "standins/raster/raster_entries.h"

namespace vrx::standin::raster {
namespace {

using contract::BrushState;
using contract::GlyphMask;
using contract::ImageBlit;
using contract::PenState;
using contract::Point32;
using contract::RectL;

// Checks drawing by what reaches the band sink. Render builds a device around a Capture, replays a
// drawing for each band and returns the picture that Capture::Sink put together, on which the
// tests probe single pixels, count colours or compare whole images. As a banded page can run its
// drawing several times, a drawing has to set the state it depends on itself. The last tests use
// the entry table, where a host installed through SetRasterHost feeds the misbehaviour switch from
// g_misbehave and collects log lines in g_lines.
constexpr uint32_t kWhitePx = 0xFFFFFFFF;
constexpr uint32_t kBlackPx = 0xFF000000;
constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;

// Turns a colour with red in its low byte into the device's pixel read as a little-endian word:
// blue low, red in bits 16 to 23 and 0xFF on top. kRed, 0x0000FF, becomes 0xFFFF0000.
uint32_t Px(uint32_t rgb) { return 0xFF000000u | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF); }

// What the band sink was handed: each unit copied into a page picture.
struct Capture {
  struct Call {
    uint32_t command = 0, index = 0;
    RectL rect;
  };
  uint32_t width = 0, height = 0;
  std::size_t stride = 0;
  // Zero works as the mark of a gap because device pixels carry 0xFF in the top byte, black
  // included.
  std::vector<uint32_t> image;  // 0 where no unit arrived
  std::vector<Call> calls;
  int answer = 1;

  // |engine| is the Capture that MakeDevice stored in the parameters, so it must stay at its
  // address for as long as the device can hand units over.
  static int Sink(uint32_t command, uint32_t index, const uint8_t* pixels, void*, void* engine, const RectL* rect) {
    auto& self = *static_cast<Capture*>(engine);
    self.calls.push_back({command, index, *rect});
    // |bottom| is inclusive, and |pixels| starts at the unit's own first row while the picture is
    // indexed by page row. For the unit with top 64 and bottom 127, row 64 is read at offset 0 and
    // written at 64 * width; with <, row 127 would stay 0.
    for (int32_t y = rect->top; y <= rect->bottom; ++y) {
      std::memcpy(&self.image[static_cast<std::size_t>(y) * self.width],
                  pixels + static_cast<std::size_t>(y - rect->top) * self.stride, self.width * 4u);
    }
    return self.answer;
  }
  [[nodiscard]] uint32_t At(int32_t x, int32_t y) const {
    return image[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)];
  }
  [[nodiscard]] int Count(uint32_t pixel) const {
    int n = 0;
    for (const uint32_t p : image) n += p == pixel;
    return n;
  }
};

std::unique_ptr<RasterDevice> MakeDevice(Capture& capture, uint32_t width, uint32_t height) {
  contract::CreateParams params;
  params.band_sink = Capture::Sink;
  params.engine = &capture;
  params.bytes_per_pixel = 4;
  params.output_variant = 8255 | (1u << 18);
  params.dpi_x = 600;
  const contract::RasterSize size{width, height, 64};
  std::string reason;
  auto device = RasterDevice::Create(&params, &size, &reason);
  capture.width = width;
  capture.height = height;
  capture.image.assign(static_cast<std::size_t>(width) * height, 0);
  if (device) capture.stride = device->stride_bytes();
  return device;
}

using Drawing = std::function<void(RasterDevice&)>;

// Renders |draw| once per band (as the pipeline replays a page), with bands
// of |units| units; 0 renders one kind-3 page.
Capture Render(uint32_t width, uint32_t height, const Drawing& draw, uint32_t units = 0,
               const std::vector<int32_t>& matrix = {1, 0, 0, 1, 0, 0}) {
  Capture capture;
  auto device = MakeDevice(capture, width, height);
  EXPECT_TRUE(device);
  // EXPECT_TRUE only records the failure, and the ASSERT macros cannot be used in a function that
  // returns a value, so this return is what keeps a null device from being used.
  if (!device) return capture;
  EXPECT_EQ(device->StartPage(units == 0 ? 3 : 2), kOk);
  EXPECT_EQ(device->SetTransform(matrix.data()), kOk);
  if (units == 0) {
    draw(*device);
  } else {
    // Starts as many bands as are needed to cover the height and no more, since a StartBand with
    // no rows left is refused. 200 rows in bands of 1 unit start at 0, 64, 128 and 192; in bands
    // of 4 units one is enough.
    for (uint32_t row = 0; row < height; row += units * 64) {
      EXPECT_EQ(device->StartBand(units), kOk);
      draw(*device);
    }
  }
  // The last band is handed over only here, so the picture is complete once the page has ended and
  // not before.
  EXPECT_EQ(device->EndPage(), kOk);
  return capture;
}

void SolidBrush(RasterDevice& d, uint32_t rgb) {
  BrushState brush;
  brush.rgb = rgb;
  EXPECT_EQ(d.SetBrush(&brush), kOk);
}
void Pen(RasterDevice& d, uint32_t rgb, uint32_t width, uint32_t style = spool::kPenSolid,
         const std::vector<uint32_t>& dashes = {}) {
  PenState pen;
  pen.rgb = rgb;
  pen.width = width;
  pen.style = style;
  pen.dash_count = static_cast<uint32_t>(dashes.size());
  pen.dashes = dashes.data();
  EXPECT_EQ(d.SetPen(&pen), kOk);
}
void FillRect(RasterDevice& d, RectL r, uint32_t rgb) {
  // Leaves the brush at |rgb|, so what is filled afterwards takes this colour unless it sets its
  // own.
  SolidBrush(d, rgb);
  EXPECT_EQ(d.BeginPath(), kOk);
  EXPECT_EQ(d.AddRectangle(&r), kOk);
  // With no_fill 0 and mode 0 the path is filled under the rule in force and not stroked.
  EXPECT_EQ(d.PaintPath(0, 0), kOk);
}

// ---- Fills -----------------------------------------------------------------------

TEST(RasterDeviceTest, StarCentreDependsOnTheFillRule) {
  // A pentagram as one self-crossing figure: its centre is wound twice.
  const Point32 star[] = {{50, 5}, {76, 85}, {8, 35}, {92, 35}, {24, 85}};
  // A winding of 2 is even, so the even-odd rule leaves the centre out, while the winding rule
  // fills anything that is not 0. The third case keeps even-odd in the device state and passes
  // kModeWinding with the paint call, which has to win.
  struct Case {
    uint32_t rule, mode;
    uint32_t centre;
  } const cases[] = {
      {spool::kFillEvenOdd, 0, kWhitePx},
      {spool::kFillWinding, 0, kBlackPx},
      {spool::kFillEvenOdd, spool::kModeWinding, kBlackPx},
  };
  for (const auto& c : cases) {
    const Capture page = Render(100, 100, [&](RasterDevice& d) {
      SolidBrush(d, 0);
      EXPECT_EQ(d.SetFillRule(c.rule), kOk);
      EXPECT_EQ(d.BeginPath(), kOk);
      EXPECT_EQ(d.AddPolyline(star, 5, 1), kOk);
      EXPECT_EQ(d.PaintPath(0, c.mode | spool::kModeFill), kOk);
    });
    EXPECT_EQ(page.At(50, 50), c.centre) << c.rule << " " << c.mode;
    EXPECT_EQ(page.At(50, 12), kBlackPx);  // the top point is filled either way
    EXPECT_EQ(page.At(5, 5), kWhitePx);
  }
}

TEST(RasterDeviceTest, RectanglesCoverExactlyTheirPixels) {
  // The same 20 x 5 rectangle as a rectangle, as a closed polyline and as
  // an open one (fills close every figure); right and bottom exclusive.
  const RectL rect{10, 20, 30, 25};
  const Point32 corners[] = {{10, 20}, {30, 20}, {30, 25}, {10, 25}};
  const Drawing drawings[] = {
      [&](RasterDevice& d) { FillRect(d, rect, 0); },
      [&](RasterDevice& d) {
        SolidBrush(d, 0);
        EXPECT_EQ(d.BeginPath(), kOk);
        EXPECT_EQ(d.AddPolyline(corners, 4, 1), kOk);
        EXPECT_EQ(d.PaintPath(0, 0), kOk);
      },
      [&](RasterDevice& d) {
        SolidBrush(d, 0);
        EXPECT_EQ(d.BeginPath(), kOk);
        EXPECT_EQ(d.AddPolyline(corners, 4, 0), kOk);
        EXPECT_EQ(d.PaintPath(0, 0), kOk);
      },
  };
  for (const auto& draw : drawings) {
    const Capture page = Render(64, 64, draw);
    // 20 * 5 pixels. The count rules out strays anywhere on the page and the probes fix the
    // position: (29, 24) is the last pixel inside, (30, 24) and (29, 25) the first beyond the
    // exclusive edges.
    EXPECT_EQ(page.Count(kBlackPx), 100);
    struct Probe {
      int32_t x, y;
      uint32_t pixel;
    } const probes[] = {{10, 20, kBlackPx}, {29, 24, kBlackPx}, {30, 24, kWhitePx}, {29, 25, kWhitePx},
                        {9, 20, kWhitePx},  {10, 19, kWhitePx}};
    for (const auto& p : probes) EXPECT_EQ(page.At(p.x, p.y), p.pixel) << p.x << "," << p.y;
  }
}

// ---- Strokes and curves ----------------------------------------------------------

TEST(RasterDeviceTest, StrokesHaveThePensWidth) {
  const Point32 line[] = {{10, 50}, {90, 50}};
  struct Case {
    uint32_t width, style;
    int column;  // painted pixels in column 50
  } const cases[] = {{0, spool::kPenSolid, 1}, {1, spool::kPenSolid, 1}, {5, spool::kPenSolid, 5},
                     {10, spool::kPenSolid, 10}, {4, spool::kPenNull, 0}};
  for (const auto& c : cases) {
    const Capture page = Render(100, 100, [&](RasterDevice& d) {
      Pen(d, 0, c.width, c.style);
      EXPECT_EQ(d.BeginPath(), kOk);
      EXPECT_EQ(d.AddPolyline(line, 2, 0), kOk);
      EXPECT_EQ(d.PaintPath(1, spool::kModeStroke), kOk);
    });
    // The line is horizontal, so a column crosses the stroke at a right angle and its black pixels
    // add up to the pen's width.
    int column = 0;
    for (int32_t y = 0; y < 100; ++y) column += page.At(50, y) == kBlackPx;
    EXPECT_EQ(column, c.column) << c.width;
    if (c.width <= 1 && c.style == spool::kPenSolid) {
      // A thin line runs from its first point up to, not including, its last.
      EXPECT_EQ(page.At(10, 50), kBlackPx);
      EXPECT_EQ(page.At(89, 50), kBlackPx);
      EXPECT_EQ(page.At(90, 50), kWhitePx);
      EXPECT_EQ(page.Count(kBlackPx), 80);
    }
  }
}

TEST(RasterDeviceTest, DashesLeaveGaps) {
  const Point32 line[] = {{0, 10}, {64, 10}};
  const Capture page = Render(64, 20, [&](RasterDevice& d) {
    // The pattern starts with a dash at the first point and repeats every 8 pixels. The 64 pixels
    // hold 8 repeats with 4 painted in each, hence 32 in all; the first 24 show three of them.
    Pen(d, 0, 1, spool::kPenDashed, {4, 4});
    EXPECT_EQ(d.BeginPath(), kOk);
    EXPECT_EQ(d.AddPolyline(line, 2, 0), kOk);
    EXPECT_EQ(d.PaintPath(1, spool::kModeStroke), kOk);
  });
  std::string row;
  for (int32_t x = 0; x < 24; ++x) row += page.At(x, 10) == kBlackPx ? '#' : '.';
  EXPECT_EQ(row, "####....####....####....");
  EXPECT_EQ(page.Count(kBlackPx), 32);
}

TEST(RasterDeviceTest, EllipsesAreSymmetric) {
  // Right and bottom are exclusive, so the box covers columns 10 to 60 and rows 10 to 40. Both
  // counts are odd (51 and 31), which gives a true centre pixel at (35, 25); mirroring then takes
  // x to 2 * 35 - x and y to 2 * 25 - y.
  const RectL box{10, 10, 61, 41};
  for (const uint32_t mode : {0u, static_cast<uint32_t>(spool::kModeStroke)}) {
    const Capture page = Render(80, 60, [&](RasterDevice& d) {
      SolidBrush(d, 0);
      Pen(d, kRed, 3);
      EXPECT_EQ(d.BeginPath(), kOk);
      EXPECT_EQ(d.AddEllipse(&box), kOk);
      // The mode doubles as the switch: 0 fills without a stroke, while kModeStroke also sets
      // no_fill and leaves the red outline alone.
      EXPECT_EQ(d.PaintPath(mode != 0, mode), kOk);
    });
    for (int32_t y = 0; y < 60; ++y) {
      for (int32_t x = 0; x < 80; ++x) {
        const int32_t mx = 70 - x, my = 50 - y;  // mirrored about the box centre
        // Pixels near the right and lower edges mirror to outside the picture, x = 75 to -5 for
        // one, and have no partner to compare.
        if (mx < 0 || mx >= 80 || my < 0 || my >= 60) continue;
        ASSERT_EQ(page.At(x, y), page.At(mx, y)) << x << "," << y;
        ASSERT_EQ(page.At(x, y), page.At(x, my)) << x << "," << y;
      }
    }
    if (mode == 0) {
      EXPECT_EQ(page.At(35, 25), kBlackPx);
      EXPECT_EQ(page.At(35, 10), kBlackPx);
      EXPECT_EQ(page.At(35, 9), kWhitePx);
      EXPECT_EQ(page.At(35, 40), kBlackPx);
      EXPECT_EQ(page.At(35, 41), kWhitePx);
      EXPECT_EQ(page.At(10, 25), kBlackPx);
      EXPECT_EQ(page.At(60, 25), kBlackPx);
      EXPECT_EQ(page.At(11, 11), kWhitePx);
    } else {
      EXPECT_EQ(page.At(35, 25), kWhitePx);  // outline only
      EXPECT_EQ(page.At(35, 10), Px(kRed));
    }
  }
}

TEST(RasterDeviceTest, BezierRunsThroughItsEndPoints) {
  const Point32 curve[] = {{10, 80}, {30, 10}, {70, 10}, {90, 80}};
  const Capture page = Render(100, 100, [&](RasterDevice& d) {
    Pen(d, 0, 3);
    EXPECT_EQ(d.BeginPath(), kOk);
    EXPECT_EQ(d.AddBeziers(curve, 4), kOk);
    EXPECT_EQ(d.PaintPath(1, spool::kModeStroke), kOk);
  });
  EXPECT_EQ(page.At(10, 80), kBlackPx);
  EXPECT_EQ(page.At(90, 80), kBlackPx);
  EXPECT_EQ(page.At(50, 27), kBlackPx);  // B(0.5) = (50, 27.5)
  // (50, 50) lies under the arch, which no_fill keeps empty. Row 20 lies between the curve's top
  // and the control points at y = 10; these pull the curve but are not on it, so a curve drawn too
  // close to them would show here.
  EXPECT_EQ(page.At(50, 50), kWhitePx);
  EXPECT_EQ(page.At(50, 20), kWhitePx);
}

// ---- Masks and images ----------------------------------------------------------------

TEST(RasterDeviceTest, GlyphMasksPaintTheirSetBitsInTheBrushColour) {
  // Bits run from the high end of each byte, and 9 columns need 2 bytes a row. 0xA0 sets columns 0
  // and 2, the second row is empty, 0xFF 0x80 sets all 9 columns, and 0x01 0x00 sets column 7,
  // which is x = 47.
  const uint8_t rows[] = {0xA0, 0x00, 0x00, 0x00, 0xFF, 0x80, 0x01, 0x00};  // 9 wide, stride 2... 4 rows
  GlyphMask glyph;
  glyph.x = 40;
  glyph.y = 30;
  glyph.width = 9;
  glyph.height = 4;
  glyph.stride = 2;
  glyph.rows = rows;
  const Capture page = Render(64, 64, [&](RasterDevice& d) {
    SolidBrush(d, kBlue);
    EXPECT_EQ(d.DrawGlyph(&glyph), kOk);
  });
  const uint32_t blue = Px(kBlue);
  EXPECT_EQ(page.At(40, 30), blue);
  EXPECT_EQ(page.At(41, 30), kWhitePx);
  EXPECT_EQ(page.At(42, 30), blue);
  for (int32_t x = 40; x < 49; ++x) EXPECT_EQ(page.At(x, 32), blue) << x;
  EXPECT_EQ(page.At(47, 33), blue);
  EXPECT_EQ(page.At(48, 33), kWhitePx);
  EXPECT_EQ(page.Count(blue), 2 + 9 + 1);
}

TEST(RasterDeviceTest, ImagesStretchNearestAndBlendTheirCoverage) {
  // 2 x 2 source pixels: red, green / blue, grey; 24 bpp rows padded to 8,
  // and the same as 32 bpp.
  const uint8_t rgb24[] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 80, 80, 80, 0, 0};
  // Bytes run blue, green, red. The fourth byte is 0 here and must not reach the page, whose
  // pixels keep 0xFF on top.
  const uint8_t rgb32[] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 80, 80, 80, 0};
  for (const uint32_t bpp : {24u, 32u}) {
    ImageBlit image;
    // Twice the source size both ways, so each source pixel fills a 2 x 2 block: columns 20 and 21
    // take source column 0, columns 22 and 23 source column 1.
    image.dest = {20, 20, 24, 24};
    image.width = 2;
    image.height = 2;
    image.stride = 8;
    image.bits_per_pixel = bpp;
    image.pixels = bpp == 24 ? rgb24 : rgb32;
    const Capture page = Render(64, 64, [&](RasterDevice& d) { EXPECT_EQ(d.DrawImage(&image, false), kOk); });
    const uint32_t expected[4][4] = {{Px(kRed), Px(kRed), Px(kGreen), Px(kGreen)},
                                     {Px(kRed), Px(kRed), Px(kGreen), Px(kGreen)},
                                     {Px(kBlue), Px(kBlue), Px(0x505050), Px(0x505050)},
                                     {Px(kBlue), Px(kBlue), Px(0x505050), Px(0x505050)}};
    for (int32_t y = 0; y < 4; ++y) {
      for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(page.At(20 + x, 20 + y), expected[y][x]) << bpp << " " << x << "," << y;
    }
    EXPECT_EQ(page.Count(kWhitePx), 64 * 64 - 16);
  }
  // Coverage: 0 keeps white, 255 is the source, 128 lies half-way.
  const uint8_t red[] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};
  // One byte per source pixel; the image is 3 wide, so the fourth is padding like the last 3 bytes
  // of the colour row.
  const uint8_t coverage[] = {0, 128, 255, 0};
  ImageBlit masked;
  masked.dest = {0, 0, 3, 1};
  masked.width = 3;
  masked.height = 1;
  masked.stride = 12;
  masked.bits_per_pixel = 24;
  masked.pixels = red;
  masked.coverage = coverage;
  const Capture page = Render(64, 64, [&](RasterDevice& d) { EXPECT_EQ(d.DrawImage(&masked, true), kOk); });
  EXPECT_EQ(page.At(0, 0), kWhitePx);
  EXPECT_EQ(page.At(1, 0), 0xFFFF7F7Fu);  // (255 * 127 + 127) / 255 = 127 in green and blue
  EXPECT_EQ(page.At(2, 0), Px(kRed));
}

// ---- Clipping and raster operations --------------------------------------------------------

TEST(RasterDeviceTest, ClipRectClipPathAndRestore) {
  const RectL all{0, 0, 64, 64};
  const RectL clip{10, 10, 30, 40};
  const RectL left_half{0, 0, 20, 64};
  // |painted| is the clip's area within the page, as the fill covers all of it. A path clip
  // narrows the rectangle already set rather than replacing it: x 10 to 30 and x 0 to 20 share 10
  // columns, so 10 * 30 pixels remain.
  struct Case {
    const char* name;
    std::function<void(RasterDevice&)> clip;
    int painted;
  } const cases[] = {
      {"rect", [&](RasterDevice& d) { EXPECT_EQ(d.SetClipRect(&clip), kOk); }, 20 * 30},
      {"path", [&](RasterDevice& d) {
         EXPECT_EQ(d.BeginPath(), kOk);
         EXPECT_EQ(d.AddRectangle(&clip), kOk);
         EXPECT_EQ(d.ClipToPath(0), kOk);
       }, 20 * 30},
      {"rect and path", [&](RasterDevice& d) {
         EXPECT_EQ(d.SetClipRect(&clip), kOk);
         EXPECT_EQ(d.BeginPath(), kOk);
         EXPECT_EQ(d.AddRectangle(&left_half), kOk);
         EXPECT_EQ(d.ClipToPath(0), kOk);
       }, 10 * 30},
      {"reset", [&](RasterDevice& d) {
         EXPECT_EQ(d.SetClipRect(&clip), kOk);
         EXPECT_EQ(d.SetClipRect(nullptr), kOk);
       }, 64 * 64},
  };
  for (const auto& c : cases) {
    for (const bool restore : {false, true}) {
      const Capture page = Render(64, 64, [&](RasterDevice& d) {
        // Saved in both runs. With |restore| the whole page must turn black again; without it the
        // state is still saved when Render ends the page, which must succeed all the same.
        EXPECT_EQ(d.SaveState(), kOk);
        c.clip(d);
        if (restore) {
          EXPECT_EQ(d.RestoreState(), kOk);
        }
        FillRect(d, all, 0);
      });
      EXPECT_EQ(page.Count(kBlackPx), restore ? 64 * 64 : c.painted) << c.name << " " << restore;
    }
  }
}

TEST(RasterDeviceTest, RasterOperations) {
  // Destination 0x336699 (B, G, R = 99 66 33), pen 0x0F0F0F.
  const uint32_t dest = 0x996633, pen = 0x0F0F0F;
  // Operands in the pixel's byte order without the top byte, so the expected values can be written
  // as plain bit operations: d is 0x336699, p is 0x0F0F0F and d ^ p is 0x3C6996. Results with ~
  // are cut to 24 bits, since inverting also sets the top byte.
  const uint32_t d = Px(dest) & 0xFFFFFF, p = Px(pen) & 0xFFFFFF;
  struct Case {
    int32_t rop;
    uint32_t result;
  } const cases[] = {{spool::kRop2Black, 0},         {spool::kRop2Not, ~d & 0xFFFFFF}, {spool::kRop2XorPen, d ^ p},
                     {spool::kRop2MaskPen, d & p},   {spool::kRop2Nop, d},            {spool::kRop2CopyPen, p},
                     {spool::kRop2MergePen, d | p},  {spool::kRop2White, 0xFFFFFF},   {2, ~(d | p) & 0xFFFFFF},
                     {3, d & ~p & 0xFFFFFF},         {10, ~(d ^ p) & 0xFFFFFF}};
  for (const auto& c : cases) {
    const Capture page = Render(64, 64, [&](RasterDevice& dev) {
      // Painted while the device still copies, so the second fill finds a known destination. The
      // order matters: after SetRop2 this fill would itself be combined with the white page.
      FillRect(dev, {0, 0, 8, 8}, dest);
      EXPECT_EQ(dev.SetRop2(c.rop), kOk);
      FillRect(dev, {0, 0, 8, 8}, pen);
    });
    EXPECT_EQ(page.At(3, 3), 0xFF000000u | c.result) << c.rop;
  }
  // XOR twice gives back what was there.
  const Drawing base = [](RasterDevice& dev) {
    FillRect(dev, {5, 5, 40, 30}, 0x123456);
    const RectL e{20, 10, 60, 60};
    SolidBrush(dev, 0xABCDEF);
    EXPECT_EQ(dev.BeginPath(), kOk);
    EXPECT_EQ(dev.AddEllipse(&e), kOk);
    EXPECT_EQ(dev.PaintPath(0, 0), kOk);
  };
  const Capture original = Render(64, 64, base);
  const Capture twice = Render(64, 64, [&](RasterDevice& dev) {
    base(dev);
    EXPECT_EQ(dev.SetRop2(spool::kRop2XorPen), kOk);
    // Covers white page and parts of both shapes, so the round trip is tried on several
    // destinations: 0x12 becomes 0x48 and then 0x12 again. The images are compared whole, so
    // nothing outside the square may change either.
    FillRect(dev, {0, 0, 50, 50}, 0x5A5A5A);
    FillRect(dev, {0, 0, 50, 50}, 0x5A5A5A);
  });
  EXPECT_EQ(twice.image, original.image);
}

TEST(RasterDeviceTest, PatternBrushRepeatsFromTheRasterOrigin) {
  const uint8_t checker[] = {0x80, 0x40};  // 2 x 2: set at (0, 0) and (1, 1)
  BrushState brush;
  brush.rgb = 0;
  brush.background_rgb = kRed;
  brush.kind = spool::kBrushPatterned;
  brush.pattern_width = 2;
  brush.pattern_height = 2;
  brush.pattern_rows = checker;
  const Capture page = Render(64, 64, [&](RasterDevice& d) {
    EXPECT_EQ(d.SetBrush(&brush), kOk);
    const RectL r{0, 0, 8, 8};
    EXPECT_EQ(d.BeginPath(), kOk);
    EXPECT_EQ(d.AddRectangle(&r), kOk);
    EXPECT_EQ(d.PaintPath(0, 0), kOk);
  });
  // Set bits take |rgb| and clear ones |background_rgb|. Pixel (7, 7) falls on cell (1, 1), as 7
  // mod 2 is 1, and half of the 64 pixels fall on set cells.
  EXPECT_EQ(page.At(0, 0), kBlackPx);
  EXPECT_EQ(page.At(1, 0), Px(kRed));
  EXPECT_EQ(page.At(7, 7), kBlackPx);
  EXPECT_EQ(page.Count(kBlackPx), 32);
}

// ---- Bands -------------------------------------------------------------------------------

// A bit of everything, crossing band boundaries.
void EverythingPage(RasterDevice& d) {
  // Drawn once per band, so each shape sets the brush or pen it needs; on a second run the pen
  // would otherwise still be the dashed green one from the end of the first.
  FillRect(d, {5, 3, 290, 190}, 0xE0F0FF);
  const Point32 star[] = {{150, 10}, {230, 190}, {40, 70}, {260, 70}, {70, 190}};
  SolidBrush(d, kBlue);
  Pen(d, kRed, 4);
  EXPECT_EQ(d.BeginPath(), kOk);
  EXPECT_EQ(d.AddPolyline(star, 5, 1), kOk);
  EXPECT_EQ(d.PaintPath(0, spool::kModeStroke | spool::kModeWinding), kOk);
  // The clip is only for the image. Without the matching RestoreState below, the curve and the bar
  // would be cut to the ellipse as well.
  EXPECT_EQ(d.SaveState(), kOk);
  const RectL e{20, 40, 140, 160};
  EXPECT_EQ(d.BeginPath(), kOk);
  EXPECT_EQ(d.AddEllipse(&e), kOk);
  EXPECT_EQ(d.ClipToPath(0), kOk);
  uint8_t pixels[6 * 4 * 3];
  for (std::size_t i = 0; i < sizeof pixels; ++i) pixels[i] = static_cast<uint8_t>(i * 37);
  ImageBlit image;
  // Rows 30 to 170 hold 4 source rows of 35 each, so the band edge at 64 falls inside the first
  // one, and 6 source columns over 160 pixels do not divide evenly. The choice of source pixel has
  // to depend on the page position, not on the band.
  image.dest = {0, 30, 160, 170};
  image.width = 6;
  image.height = 4;
  image.stride = 18;
  image.bits_per_pixel = 24;
  image.pixels = pixels;
  EXPECT_EQ(d.DrawImage(&image, false), kOk);
  EXPECT_EQ(d.RestoreState(), kOk);
  const Point32 curve[] = {{10, 190}, {100, -50}, {200, 250}, {290, 10}};
  // The gaps have to fall in the same places in each replay; starting the pattern afresh at a band
  // edge would shift them.
  Pen(d, kGreen, 2, spool::kPenDashed, {9, 3});
  EXPECT_EQ(d.BeginPath(), kOk);
  EXPECT_EQ(d.AddBeziers(curve, 4), kOk);
  EXPECT_EQ(d.PaintPath(1, spool::kModeStroke), kOk);
  const uint8_t bar[] = {0xFF, 0xFF, 0xFF, 0xFF};
  GlyphMask glyph;
  glyph.x = 250;
  glyph.y = 60;
  glyph.width = 8;
  glyph.height = 4;
  glyph.stride = 1;
  glyph.rows = bar;
  EXPECT_EQ(d.DrawGlyph(&glyph), kOk);
}

TEST(RasterDeviceTest, BandSizesDoNotChangeThePixels) {
  const Capture whole = Render(300, 200, EverythingPage);
  EXPECT_EQ(whole.Count(0), 0);  // every row was handed over
  // Guards against blank pages, which would compare equal below.
  EXPECT_GT(whole.Count(Px(kBlue)), 1000);
  // Four, two and one StartBand calls for 200 rows. Any state or rounding that depended on the
  // band would show as a difference from the single-band page.
  for (const uint32_t units : {1u, 2u, 4u}) {
    const Capture banded = Render(300, 200, EverythingPage, units);
    EXPECT_EQ(banded.image, whole.image) << units;
  }
}

TEST(RasterDeviceTest, UnitsReachTheSinkInOrderWithTheLastMarked) {
  // 200 rows: three full units and one of 8 rows, whatever the band size.
  for (const uint32_t units : {0u, 1u, 4u}) {
    const Capture page = Render(300, 200, [](RasterDevice&) {}, units);
    ASSERT_EQ(page.calls.size(), 4u) << units;
    for (uint32_t i = 0; i < 4; ++i) {
      const auto& call = page.calls[i];
      EXPECT_EQ(call.index, i);
      // Only the unit that ends the page carries the last command, even when several units leave
      // in one band.
      EXPECT_EQ(call.command, i == 3 ? contract::kBandCommandLast : contract::kBandCommandData);
      EXPECT_EQ(call.rect.left, 0);
      EXPECT_EQ(call.rect.right, 299);
      EXPECT_EQ(call.rect.top, static_cast<int32_t>(i * 64));
      EXPECT_EQ(call.rect.bottom, i == 3 ? 199 : static_cast<int32_t>(i * 64 + 63));
    }
  }
}

TEST(RasterDeviceTest, BandOrderAndSinkFailures) {
  Capture capture;
  auto device = MakeDevice(capture, 100, 100);
  ASSERT_TRUE(device);
  EXPECT_EQ(device->StartBand(1), kBadState);  // no page
  EXPECT_EQ(device->StartPage(3), kOk);
  EXPECT_EQ(device->StartPage(3), kBadState);
  EXPECT_EQ(device->StartBand(1), kBadState);  // kind 3 has no bands
  EXPECT_EQ(device->AbortPage(), kOk);
  EXPECT_TRUE(capture.calls.empty());  // an aborted page hands nothing over
  EXPECT_EQ(device->StartPage(2), kOk);
  EXPECT_EQ(device->StartBand(0), kBadArgument);
  EXPECT_EQ(device->StartBand(1), kOk);
  // StartBand hands over the band before it, so the failure belongs to rows 0 to 63 and shows up
  // on the second call. That call takes no new rows: the next one still gets 64 to 99, and only
  // then is the page used up.
  capture.answer = 0;
  EXPECT_EQ(device->StartBand(1), kSinkFailed);
  capture.answer = 1;
  EXPECT_EQ(device->StartBand(1), kOk);  // rows 64 to 99
  EXPECT_EQ(device->StartBand(1), kBadState);  // all 100 rows are used
  EXPECT_EQ(device->EndPage(), kOk);
  EXPECT_EQ(device->EndPage(), kBadState);
  EXPECT_EQ(device->StartPage(1), kBadArgument);
}

// ---- Page transforms ---------------------------------------------------------------------

TEST(RasterDeviceTest, TransformsPutAPagePixelWhereExpected) {
  // Raster of W + 2M by H + 2M with M = 8; page pixel (3, 5).
  constexpr int32_t W = 40, H = 30, M = 8;
  // The matrix maps pixel indices: x' = m0 * x + m2 * y + m4 and y' = m1 * x + m3 * y + m5. For
  // "90 one way", (3, 5) gives x' = 5 + 8 = 13 and y' = -3 + 37 = 34. The - 1 in the turned cases
  // is there because indices start at 0: turned by 180, column 0 lands on 47, the last one before
  // the margin.
  struct Case {
    const char* name;
    std::vector<int32_t> matrix;
    int32_t x, y;
  } const cases[] = {
      {"upright", {1, 0, 0, 1, M, M}, 3 + M, 5 + M},
      {"180", {-1, 0, 0, -1, W + M - 1, H + M - 1}, W + M - 1 - 3, H + M - 1 - 5},
      {"90 one way", {0, -1, 1, 0, M, M + H - 1}, 5 + M, M + H - 1 - 3},
      {"90 the other", {0, 1, -1, 0, W + M - 1, M}, W + M - 1 - 5, 3 + M},
      // Turned by 45 degrees and grown by the square root of 2: the page
      // pixel's centre (3.5, 5.5) lands on raster (48.5, 8.5).
      {"45 and grown", {1, 1, -1, 1, 50, 0}, 48, 8},
  };
  const uint8_t dot[] = {0x80};
  const uint8_t green[] = {0, 255, 0};
  // The same single page pixel as a fill, a mask, an image and a stroke, so that all four kinds of
  // drawing must agree on where it lands. The image is green, which is why the checks below ask
  // for "not white" instead of black.
  const Drawing primitives[] = {
      [](RasterDevice& d) { FillRect(d, {3, 5, 4, 6}, 0); },
      [&](RasterDevice& d) {
        SolidBrush(d, 0);
        GlyphMask glyph;
        glyph.x = 3, glyph.y = 5, glyph.width = 1, glyph.height = 1, glyph.stride = 1, glyph.rows = dot;
        EXPECT_EQ(d.DrawGlyph(&glyph), kOk);
      },
      [&](RasterDevice& d) {
        ImageBlit image;
        image.dest = {3, 5, 4, 6};
        image.width = image.height = 1;
        image.stride = 4;
        image.bits_per_pixel = 24;
        image.pixels = green;
        EXPECT_EQ(d.DrawImage(&image, false), kOk);
      },
      [](RasterDevice& d) {
        Pen(d, 0, 1);
        // The last point is left out, so this line is the pixel (3, 5) alone.
        const Point32 line[] = {{3, 5}, {4, 5}};
        EXPECT_EQ(d.BeginPath(), kOk);
        EXPECT_EQ(d.AddPolyline(line, 2, 0), kOk);
        EXPECT_EQ(d.PaintPath(1, spool::kModeStroke), kOk);
      },
  };
  for (const auto& c : cases) {
    for (std::size_t k = 0; k < std::size(primitives); ++k) {
      const Capture page = Render(W + 2 * M, H + 2 * M, primitives[k], 1, c.matrix);
      const int painted = (W + 2 * M) * (H + 2 * M) - page.Count(kWhitePx);
      // A determinant of 1 or -1 keeps the area, so one page pixel is one raster pixel. The 45
      // degree matrix has 1 * 1 - 1 * -1 = 2: the pixel becomes a diamond of area 2 that may touch
      // several pixel centres, hence a range of 1 to 4.
      if (std::abs(c.matrix[0] * c.matrix[3] - c.matrix[1] * c.matrix[2]) == 1) {
        EXPECT_EQ(painted, 1) << c.name << " " << k;
      } else {
        EXPECT_GE(painted, 1) << c.name << " " << k;
        EXPECT_LE(painted, 4) << c.name << " " << k;
      }
      EXPECT_NE(page.At(c.x, c.y), kWhitePx) << c.name << " " << k;
    }
  }
  // The origin moves later drawing in raster directions.
  const Capture moved = Render(64, 64, [](RasterDevice& d) {
    EXPECT_EQ(d.SetOrigin(10, 20), kOk);
    // Offsets add up rather than replace each other: x = 3 + 10 + 1 = 14 and y = 5 + 20 + 1 = 26.
    EXPECT_EQ(d.SetOrigin(1, 1), kOk);
    FillRect(d, {3, 5, 4, 6}, 0);
  });
  EXPECT_EQ(moved.At(14, 26), kBlackPx);
}

// ---- Arguments ----------------------------------------------------------------------------

TEST(RasterDeviceTest, RefusesBadArguments) {
  Capture capture;
  contract::CreateParams params;
  params.band_sink = Capture::Sink;
  params.bytes_per_pixel = 4;
  const contract::RasterSize good{100, 100, 64};
  struct Create {
    const contract::CreateParams* params;
    contract::RasterSize size;
  } const creates[] = {{nullptr, good}, {&params, {0, 100, 64}}, {&params, {100, 0, 64}},
                       {&params, {kMaxWidth + 1, 100, 64}}, {&params, {100, 100, 32}}};
  for (const auto& c : creates) {
    std::string reason;
    EXPECT_FALSE(RasterDevice::Create(c.params, &c.size, &reason));
    EXPECT_FALSE(reason.empty());
  }
  // A null |reason| has to be accepted too when Create refuses.
  EXPECT_FALSE(RasterDevice::Create(&params, nullptr, nullptr));
  contract::CreateParams no_sink = params;
  no_sink.band_sink = nullptr;
  EXPECT_FALSE(RasterDevice::Create(&no_sink, &good, nullptr));

  auto device = MakeDevice(capture, 100, 100);
  ASSERT_TRUE(device);
  RasterDevice& d = *device;
  EXPECT_EQ(d.BeginPath(), kBadState);  // no page yet
  ASSERT_EQ(d.StartPage(3), kOk);
  const Point32 points[4] = {};
  // 1 * 4 - 2 * 2 = 0, so the matrix has no inverse.
  const int32_t singular[6] = {1, 2, 2, 4, 0, 0};
  const uint32_t many_dashes[kMaxDashes + 1] = {};
  PenState dashed_null;
  dashed_null.style = spool::kPenDashed;
  dashed_null.dash_count = 2;
  PenState dashed_many = dashed_null;
  dashed_many.dash_count = kMaxDashes + 1;
  dashed_many.dashes = many_dashes;
  BrushState unknown_kind;
  unknown_kind.kind = 2;
  BrushState no_pattern;
  no_pattern.kind = spool::kBrushPatterned;
  no_pattern.pattern_width = no_pattern.pattern_height = 8;
  GlyphMask no_rows;
  no_rows.width = no_rows.height = 4;
  no_rows.stride = 1;
  GlyphMask short_stride = no_rows;
  // 9 bits need 2 bytes, but the stride stays 1. |points| only lends a non-null address, so that
  // the refusal is not about missing rows.
  short_stride.width = 9;
  short_stride.rows = reinterpret_cast<const uint8_t*>(points);
  ImageBlit bad_bpp;
  bad_bpp.width = bad_bpp.height = 1;
  bad_bpp.stride = 4;
  bad_bpp.bits_per_pixel = 8;
  bad_bpp.pixels = reinterpret_cast<const uint8_t*>(points);
  ImageBlit short_row = bad_bpp;
  short_row.bits_per_pixel = 32;
  short_row.width = 2;
  ImageBlit inverted = bad_bpp;
  inverted.bits_per_pixel = 24;
  inverted.dest = {10, 10, 5, 20};
  ImageBlit no_coverage = inverted;
  // The destination is put right again, which leaves the missing coverage as the fault once the
  // image is drawn with it.
  no_coverage.dest = {0, 0, 1, 1};
  struct Case {
    const char* name;
    std::function<int()> call;
    int result;
  } const cases[] = {
      {"polyline null", [&] { return d.AddPolyline(nullptr, 2, 0); }, kBadArgument},
      {"polyline empty", [&] { return d.AddPolyline(points, 0, 0); }, kBadArgument},
      {"beziers 3 points", [&] { return d.AddBeziers(points, 3); }, kBadArgument},
      {"beziers null", [&] { return d.AddBeziers(nullptr, 4); }, kBadArgument},
      {"rectangle null", [&] { return d.AddRectangle(nullptr); }, kBadArgument},
      {"ellipse null", [&] { return d.AddEllipse(nullptr); }, kBadArgument},
      {"pen null", [&] { return d.SetPen(nullptr); }, kBadArgument},
      {"pen null dashes", [&] { return d.SetPen(&dashed_null); }, kBadArgument},
      {"pen many dashes", [&] { return d.SetPen(&dashed_many); }, kBadArgument},
      {"brush null", [&] { return d.SetBrush(nullptr); }, kBadArgument},
      {"brush kind", [&] { return d.SetBrush(&unknown_kind); }, kBadArgument},
      {"brush no pattern", [&] { return d.SetBrush(&no_pattern); }, kBadArgument},
      {"rop 0", [&] { return d.SetRop2(0); }, kBadArgument},
      {"rop 17", [&] { return d.SetRop2(17); }, kBadArgument},
      {"fill rule 3", [&] { return d.SetFillRule(3); }, kBadArgument},
      {"transform null", [&] { return d.SetTransform(nullptr); }, kBadArgument},
      {"transform singular", [&] { return d.SetTransform(singular); }, kBadArgument},
      {"restore nothing", [&] { return d.RestoreState(); }, kBadState},
      {"glyph null", [&] { return d.DrawGlyph(nullptr); }, kBadArgument},
      {"glyph rows", [&] { return d.DrawGlyph(&no_rows); }, kBadArgument},
      {"glyph stride", [&] { return d.DrawGlyph(&short_stride); }, kBadArgument},
      {"image null", [&] { return d.DrawImage(nullptr, false); }, kBadArgument},
      {"image bpp", [&] { return d.DrawImage(&bad_bpp, false); }, kBadArgument},
      {"image stride", [&] { return d.DrawImage(&short_row, false); }, kBadArgument},
      {"image inverted", [&] { return d.DrawImage(&inverted, false); }, kBadArgument},
      {"coverage null", [&] { return d.DrawImage(&no_coverage, true); }, kBadArgument},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(), c.result) << c.name;
    EXPECT_FALSE(d.reason().empty()) << c.name;
  }
  EXPECT_EQ(d.EndPage(), kOk);
  EXPECT_EQ(capture.Count(kWhitePx), 100 * 100);  // nothing refused drew anything
}

TEST(RasterDeviceTest, FarAwayCoordinatesCostNothingAndDrawNothing) {
  const Capture page = Render(100, 100, [](RasterDevice& d) {
    // The edges span the whole 32-bit range, so a difference of two coordinates no longer fits in
    // 32 bits. With dashes of 1 and 1, walking a side dash by dash would take thousands of
    // millions of steps; such an implementation would show as a test that does not finish.
    const Point32 huge[] = {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN}, {INT32_MAX, -1000}};
    SolidBrush(d, 0);
    Pen(d, 0, kMaxPenWidth, spool::kPenDashed, {1, 1});
    EXPECT_EQ(d.BeginPath(), kOk);
    EXPECT_EQ(d.AddPolyline(huge, 3, 1), kOk);
    EXPECT_EQ(d.PaintPath(0, spool::kModeStroke), kOk);
    // This one comes closer: the box is centred at about x = 0, so its lowest point lies only 200
    // rows above the page.
    const RectL e{INT32_MIN, INT32_MIN, INT32_MAX, -200};
    Pen(d, 0, 1, spool::kPenDashed, {1, 1});
    EXPECT_EQ(d.BeginPath(), kOk);
    EXPECT_EQ(d.AddEllipse(&e), kOk);
    EXPECT_EQ(d.PaintPath(0, spool::kModeStroke), kOk);
  });
  // Nothing of it reaches the page; the page only has to end.
  EXPECT_EQ(page.calls.size(), 2u);
}

// ---- Entry table and call log ----------------------------------------------------------------

TEST(RasterEntriesTest, VariantsLackTheirOrdinals) {
  // Range ends are inclusive. A variant must answer null for its own missing ordinals and agree
  // with the full table on the rest, including those that the full table lacks.
  for (const auto& range : contract::kOrdinalRanges) {
    for (int i = range[0]; i <= range[1]; ++i) {
      const auto o = static_cast<uint16_t>(i);
      const bool implemented = RasterStandinEntry(o) != nullptr;
      EXPECT_EQ(RasterStandinEntry(RasterVariant::kNoImage, o) != nullptr, implemented && o != 1700 && o != 1701) << o;
      EXPECT_EQ(RasterStandinEntry(RasterVariant::kNoTransform, o) != nullptr, implemented && o != 1400) << o;
    }
  }
  for (const int o : {1000, 1001, 1100, 1101, 1102, 1103, 1104, 1200, 1201, 1202, 1203, 1204, 1210, 1300, 1301,
                           1302, 1303, 1400, 1401, 1500, 1501, 1502, 1503, 1600, 1700, 1701}) {
    EXPECT_NE(RasterStandinEntry(static_cast<uint16_t>(o)), nullptr) << o;
  }
  EXPECT_EQ(RasterStandinEntry(1105), nullptr);
  EXPECT_EQ(RasterStandinEntry(1), nullptr);
}

// The log and the misbehaviour switch through a host of the test's own.
std::string g_misbehave;
std::vector<std::string> g_lines;
std::optional<std::string> TestVariable(const char* name) {
  // The file name is never opened: TestAppend ignores it and keeps the lines in memory. An empty
  // g_misbehave counts as a variable that is not set.
  if (std::string_view(name) == kLogVariable) return std::string("test.log");
  if (std::string_view(name) == kMisbehaveVariable && !g_misbehave.empty()) return g_misbehave;
  return std::nullopt;
}
void TestAppend(const std::string&, std::string_view line) { g_lines.emplace_back(line); }

TEST(RasterEntriesTest, CallsThroughTheTableAreLoggedAndCanMisbehave) {
  SetRasterHost({TestVariable, TestAppend});
  g_lines.clear();
  const auto create = RasterStandinFunction<contract::CreateDeviceFn>(1000);
  const auto destroy = RasterStandinFunction<contract::DestroyDeviceFn>(1001);
  const auto start_page = RasterStandinFunction<contract::StartPageFn>(1100);
  const auto end_page = RasterStandinFunction<contract::EndPageFn>(1101);
  const auto start_band = RasterStandinFunction<contract::StartBandFn>(1103);
  const auto add_rect = RasterStandinFunction<contract::AddRectangleFn>(1203);
  const auto set_pen = RasterStandinFunction<contract::SetPenFn>(1300);

  Capture capture;
  capture.width = 100;
  capture.height = 70;
  capture.stride = 400;
  capture.image.assign(100 * 70, 0);
  contract::CreateParams params;
  params.band_sink = Capture::Sink;
  params.engine = &capture;
  params.bytes_per_pixel = 4;
  const contract::RasterSize size{100, 70, 64};
  void* device = create(&params, &size);
  ASSERT_TRUE(device);
  EXPECT_EQ(start_page(2, device), 0u);
  // Two units are 128 rows, enough for all 70, so EndPage hands over the whole page as one unit of
  // 64 rows and one of 6.
  EXPECT_EQ(start_band(2, device), 0);
  EXPECT_NE(set_pen(device, nullptr), 0);
  EXPECT_NE(add_rect(nullptr, nullptr), 0);
  int local = 0;
  EXPECT_NE(add_rect(&local, nullptr), 0);  // not a device: refused, not followed
  EXPECT_EQ(end_page(device), 0);
  // The switch is changed between calls and has to act on the very next one, so its value cannot
  // be read just once at start-up.
  g_misbehave = "startpage";
  EXPECT_NE(start_page(2, device) & 0xFFFF, 0u);
  // The misbehaving destroy reports failure and leaves the device alive; the proof is that the
  // next destroy still finds it and answers 0.
  g_misbehave = "destroy";
  EXPECT_NE(destroy(device, nullptr), 0);
  g_misbehave = "";
  EXPECT_EQ(destroy(device, nullptr), 0);
  EXPECT_NE(destroy(device, nullptr), 0);  // already gone
  g_misbehave = "create";
  EXPECT_EQ(create(&params, &size), nullptr);
  g_misbehave = "";

  std::string text;
  for (const auto& line : g_lines) text += line + "\n";
  const kxsim::CallLog log = kxsim::ParseCallLog(text);
  EXPECT_EQ(log.malformed_lines, 0u) << text;
  // A refused call is logged as Refused in place of its own entry, and both Band records come
  // before EndPage, as the hand-over happens inside it. Destroying a device that is already gone
  // is still logged as DestroyDevice, with kBadArgument as its result (record 12).
  const char* const entries[] = {"CreateDevice", "StartPage", "StartBand", "Refused", "Refused", "Refused", "Band",
                                 "Band",         "EndPage",   "Refused",   "Refused", "DestroyDevice",
                                 "DestroyDevice", "Refused"};
  ASSERT_EQ(log.records.size(), std::size(entries)) << text;
  for (std::size_t i = 0; i < std::size(entries); ++i) EXPECT_EQ(log.records[i].entry, entries[i]) << i;
  EXPECT_EQ(log.records[0].Field("width"), "100");
  EXPECT_EQ(log.records[2].Field("units"), "2");
  EXPECT_EQ(log.records[2].Field("row"), "0");
  EXPECT_EQ(log.records[3].Field("call"), "SetPen");
  EXPECT_EQ(log.records[5].Field("reason"), "unknown device");
  EXPECT_EQ(log.records[6].Field("rows"), "64");
  EXPECT_EQ(log.records[7].Field("rows"), "6");
  EXPECT_EQ(log.records[7].Field("command"), "0x00002200");
  EXPECT_EQ(log.records[9].Field("reason"), "misbehaving");
  EXPECT_EQ(log.records[12].result, kBadArgument);
  EXPECT_EQ(log.records[13].Field("call"), "CreateDevice");
  // The host is shared by the whole process; putting an empty one in its place keeps later tests
  // from writing into g_lines.
  SetRasterHost({});
}

}  // namespace
}  // namespace vrx::standin::raster
