/*
 * Builds the demonstration pages as streams of drawing records. MakeDemoPage checks the
 * resolution, passes one RecordWriter to the chosen page function, appends the summary and copies
 * the bytes out if the writer reports no error. The page functions take their pixel sizes from
 * Geometry, three of them through MakeLayout, and draw from the top down while carrying a running
 * y. Text goes through a TextPainter that shares the page's writer, so glyph definitions land in
 * the stream ahead of the runs using them. Brush, pen, fill rule and clip are set by records of
 * their own, so they must precede the shapes they apply to.
 */
#include "tools/pagemaker/demo_pages.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "tools/pagemaker/bitmap_font.h"

namespace vrx::pagemaker {

namespace sp = render::spool;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Draws text with the built-in font. Each scale gets its own range of
// glyph numbers (the first scale used keeps the character codes), and each
// glyph is defined once, just before the first run that needs it.
class TextPainter {
 public:
  // Keeps a reference to the writer, which must outlive the painter. The page rectangle is handed
  // on with the glyph definitions.
  TextPainter(RecordWriter& writer, const Rect& page) : writer_(writer), page_(page) {}

  // Counts plain advances, without the extra spacing that Text can add, so a spaced run is wider
  // than this result.
  [[nodiscard]] static std::int32_t Width(std::string_view text, int scale) {
    return static_cast<std::int32_t>(text.size()) * font::kAdvance * scale;
  }

  // |x|, |y|: left end of the baseline. |extra|: added to every advance;
  // |wave|: the baseline rises and falls by that many pixels.
  void Text(std::int32_t x, std::int32_t y, std::string_view text, int scale, Rgb color, std::int32_t extra = 0,
            std::int32_t wave = 0) {
    if (text.empty()) return;
    // The slot is the number of scales seen before: the first scale gets 0, the second 1. The size
    // is read before the insertion, as it is an argument of the call.
    if (!slots_.contains(scale)) slots_.emplace(scale, static_cast<std::uint32_t>(slots_.size()));
    // With 256 numbers per scale, 'A' (65) is glyph 65 in the first scale and 321 in the second.
    // Run glyphs are 16-bit, so the ranges must stay below 65536, which leaves room for 256
    // scales.
    const std::uint32_t base = slots_[scale] * 256;
    GlyphRun run;
    run.x = x;
    run.y = y;
    run.pad_glyph = static_cast<std::uint16_t>(base + ' ');
    // A working copy, because characters the font lacks are replaced in it. The definitions and
    // the run are both made from this copy and so agree on the glyph numbers.
    std::string used(text);
    used += ' ';  // the pad glyph
    for (char& c : used) {
      if (c < font::kFirst || c > font::kLast) c = '?';
      const std::uint32_t number = base + static_cast<std::uint8_t>(c);
      // The insertion succeeds once per number, so a repeated letter is defined a single time. The
      // number stays marked even when ScaledGlyph returns false, and it is not tried again.
      if (defined_.insert(number).second) {
        GlyphBitmap glyph;
        if (font::ScaledGlyph(c, scale, number, glyph)) writer_.GlyphDefinition(glyph, page_);
      }
    }
    // The pad glyph had to be defined, but it isn't part of the text and must not count towards
    // the run's length or bounds.
    used.pop_back();
    for (char c : used) run.glyphs.push_back(static_cast<std::uint16_t>(base + static_cast<std::uint8_t>(c)));
    const font::Metrics m = font::ScaledMetrics(scale);
    const auto count = static_cast<std::int32_t>(used.size());
    // The box spans from the ascent above the baseline to the full cell height, widened by the
    // wave both ways. With an ascent of 56, a cell height of 72 and a wave of 16, it reaches from
    // y - 72 to y + 32.
    run.bounds = {x, y - m.ascent - std::abs(wave), x + count * (m.advance + extra),
                  y - m.ascent + m.height + std::abs(wave)};
    if (extra != 0) {
      run.has_extra_advance = true;
      run.extra_advance = extra;
    }
    if (wave != 0) {
      for (std::int32_t i = 0; i < count; ++i) {
        // One wave takes 12 glyphs. Glyph 3 is offset by the full |wave| downwards, glyph 6 is
        // back on the baseline and glyph 9 is |wave| above it.
        const double dy = wave * std::sin(i * 2 * kPi / 12);
        // Offsets count from the run's origin, not from the previous glyph, so the extra advance
        // has to be included in them here.
        run.positions.push_back({i * (m.advance + extra), static_cast<std::int32_t>(std::lround(dy))});
      }
    }
    writer_.Brush(sp::kBrushSolid, color);
    writer_.GlyphRunRecord(run);
  }

 private:
  RecordWriter& writer_;
  Rect page_;
  std::map<int, std::uint32_t> slots_;
  std::set<std::uint32_t> defined_;
};

// Moves all four edges inwards. |by| must stay under half the shorter side, or the edges cross.
Rect Inset(const Rect& r, std::int32_t by) { return {r.left + by, r.top + by, r.right - by, r.bottom - by}; }

// Returns the five corners in drawing order without repeating the first. The circle fits the
// shorter side: a box of 200 x 100 at the origin gives centre (100, 50), radius 50 and a first
// corner at (100, 0), since y grows downwards.
std::vector<Point> Star(const Rect& box) {
  const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
  const double radius = std::min(box.right - box.left, box.bottom - box.top) / 2.0;
  std::vector<Point> points;
  for (int k = 0; k < 5; ++k) {
    const double angle = -kPi / 2 + k * 4 * kPi / 5;  // every second corner: the figure crosses itself
    points.push_back({static_cast<std::int32_t>(std::lround(cx + radius * std::cos(angle))),
                      static_cast<std::int32_t>(std::lround(cy + radius * std::sin(angle)))});
  }
  return points;
}

// A shape drawn as one path group: begin with the bounds, segments, end.
template <typename Segments>
void Path(RecordWriter& w, const Rect& bounds, std::uint8_t mode, Segments&& segments) {
  // |segments| runs while the group is open, so it may write segment records and nothing else;
  // brushes and pens belong before the call. The pen-grow flag accompanies stroked paths, while a
  // plain fill passes 0.
  w.BeginPath(bounds, (mode & sp::kModeStroke) ? sp::kFlagPenGrow : 0);
  segments();
  w.EndPath(mode);
}

// Measures shared by the pages with a heading, in device pixels. The scales are whole multiples of
// the built-in font's cell.
struct Layout {
  PageGeometry page;
  Rect content;
  int title_scale = 1;
  int body_scale = 1;
  std::int32_t line = 0;  // body line pitch
};

Layout MakeLayout(const PageSetup& setup, std::string_view title) {
  Layout l;
  l.page = Geometry(setup);
  // Half an inch on all sides. A4 at 600 dpi is 4961 pixels wide, so the content runs from 300 to
  // 4661.
  const auto margin = static_cast<std::int32_t>(setup.dpi / 2);
  l.content = {margin, margin, l.page.width - margin, l.page.height - margin};
  const std::int32_t width = l.content.right - l.content.left;
  // Starts at 15 for 600 dpi and shrinks until the title fits the content width. It stops at 1
  // even if the title is still wider, so the scale never reaches 0.
  l.title_scale = std::max(1, static_cast<int>(setup.dpi / 40));
  while (l.title_scale > 1 && TextPainter::Width(title, l.title_scale) > width) --l.title_scale;
  // 600 dpi gives 8; at 72 dpi the division yields 0 and the lower limit of 1 applies.
  l.body_scale = std::max(1, static_cast<int>(setup.dpi / 75));
  // Six fifths of the scaled line height. Multiplying before dividing keeps the fraction that 6 /
  // 5 alone would lose in integers.
  l.line = font::kLineHeight * l.body_scale * 6 / 5;
  return l;
}

const char* PaperName(const PageSetup& s) {
  if (s.paper == Paper::kA4) return s.landscape ? "A4 landscape" : "A4 portrait";
  return s.landscape ? "Letter landscape" : "Letter portrait";
}

// Title and rule; returns the y below them.
std::int32_t Heading(RecordWriter& w, TextPainter& text, const Layout& l, std::string_view title, std::uint32_t dpi) {
  // Text is placed by its baseline, so the ascent is added to put the top of the letters on the
  // content's upper edge.
  std::int32_t y = l.content.top + font::kAscent * l.title_scale;
  text.Text(l.content.left, y, title, l.title_scale, {20, 40, 120});
  // Moves from the baseline past the rows below it, plus one scaled row of space before the rule.
  y += (font::kRows - font::kAscent + 1) * l.title_scale;
  const auto rule = static_cast<std::int32_t>(std::max<std::uint32_t>(2, dpi / 40));
  w.Brush(sp::kBrushSolid, {20, 40, 120});
  const Rect bar{l.content.left, y, l.content.right, y + rule};
  Path(w, bar, sp::kModeFill, [&] { w.RectangleSegment(bar); });
  // One body line below the rule. TextPage uses this value as the baseline of its first line, the
  // photo pages as the top of their picture area.
  return y + rule + l.line;
}

// Writes six lines of text, then divides the height left over into a 3 x 3 grid of shape samples.
// Between them the samples use the writer's various record and segment kinds, which a test
// compares with an exact list, so removing a sample can break it.
void TextPage(RecordWriter& w, const PageSetup& setup) {
  const std::string_view title = "Page maker: text and shapes";
  const Layout l = MakeLayout(setup, title);
  const Rect page{0, 0, l.page.width, l.page.height};
  TextPainter text(w, page);
  const auto dpi = static_cast<std::int32_t>(setup.dpi);
  const int s = l.body_scale;

  // Puts the drawing state at a known start before the heading draws anything. The even-odd rule
  // chosen here is changed for one star and set again after it.
  w.DrawReset();
  w.RasterOp(sp::kRop2CopyPen);
  w.FillRule(sp::kFillEvenOdd);
  std::int32_t y = Heading(w, text, l, title, setup.dpi);

  const std::string lines[] = {
      "The quick brown fox jumps over the lazy dog. 0123456789",
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz",
      "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~",
      std::string(PaperName(setup)) + ", " + std::to_string(l.page.width) + " x " + std::to_string(l.page.height) +
          " pixels at " + std::to_string(setup.dpi) + " dpi; font scaled " + std::to_string(s) + " times.",
  };
  const Rgb ink[] = {kBlack, {0, 90, 0}, {130, 0, 0}, {60, 60, 60}};
  for (std::size_t i = 0; i < std::size(lines); ++i) {
    text.Text(l.content.left, y, lines[i], s, ink[i]);
    y += l.line;
  }
  text.Text(l.content.left, y, "Letter spacing from the run's extra advance", s, {0, 70, 140}, 2 * s);
  y += l.line;
  // The baseline is lowered by the wave's height, so the crests rise no higher than a straight
  // line of text at y would. The same amount is added to y afterwards.
  text.Text(l.content.left, y + 2 * s, "A wavy baseline from glyph positions", s, {140, 0, 110}, 0, 2 * s);
  y += l.line + 2 * s;

  // Nine cells of shapes below the text, captions under each.
  const std::int32_t top = y;
  // Whole-pixel thirds: the division may leave up to two pixels unused at the right, and likewise
  // at the bottom.
  const std::int32_t cw = (l.content.right - l.content.left) / 3;
  const std::int32_t ch = (l.content.bottom - top) / 3;
  const std::int32_t pad = dpi / 10;
  // The unit for line widths in the samples: 6 pixels at 600 dpi, and 1 for anything below 200.
  const auto pen = static_cast<std::uint32_t>(std::max(1, dpi / 100));
  // Cells count in reading order. Cell 5 is column 5 % 3 = 2 in row 5 / 3 = 1, the right end of
  // the middle row.
  auto cell = [&](int i) {
    const Rect c{l.content.left + (i % 3) * cw, top + (i / 3) * ch, l.content.left + (i % 3 + 1) * cw,
                 top + (i / 3 + 1) * ch};
    return c;
  };
  // The inset cell less one line pitch at the bottom, where the caption goes. Shapes drawn inside
  // this box stay clear of their caption.
  auto shapes_box = [&](int i) {
    Rect b = Inset(cell(i), pad);
    b.bottom -= l.line;
    return b;
  };
  auto caption = [&](int i, std::string_view what) {
    const Rect c = Inset(cell(i), pad);
    // Sets the baseline so that the text line ends on the inset cell's lower edge.
    text.Text(c.left, c.bottom - font::kLineHeight * s + font::kAscent * s, what, s, kBlack);
  };

  // 0: filled rectangles, each through another segment kind.
  {
    const Rect b = shapes_box(0);
    // The four rectangles overlap on purpose of showing order: in a 300 x 300 box red covers 0 to
    // 200 both ways, green 100 to 300 across and 50 to 250 down, blue 50 to 250 and 100 to 300,
    // yellow 167 to 300 and 0 to 100. Later ones cover earlier ones.
    const std::int32_t w3 = (b.right - b.left) / 3, h3 = (b.bottom - b.top) / 3;
    const Rect red{b.left, b.top, b.left + 2 * w3, b.top + 2 * h3};
    const Rect green{b.left + w3, b.top + h3 / 2, b.right, b.top + 2 * h3 + h3 / 2};
    const Rect blue{b.left + w3 / 2, b.top + h3, b.left + 2 * w3 + w3 / 2, b.bottom};
    const Rect yellow{b.left + 2 * w3 - w3 / 3, b.top, b.right, b.top + h3};
    w.Brush(sp::kBrushSolid, {220, 30, 30});
    Path(w, red, sp::kModeFill, [&] { w.RectangleSegment(red); });
    w.Brush(sp::kBrushSolid, {30, 170, 60});
    Path(w, green, sp::kModeFill, [&] { w.Shapes(std::vector<Shape>{{sp::kShapeRectangle, green}}); });
    w.Brush(sp::kBrushSolid, {40, 70, 220});
    Path(w, blue, sp::kModeFill, [&] {
      w.Polygon(std::vector<Point>{{blue.left, blue.top}, {blue.right, blue.top}, {blue.right, blue.bottom},
                                   {blue.left, blue.bottom}});
    });
    w.Brush(sp::kBrushSolid, {250, 210, 0});
    w.Pen(sp::kPenSolid, pen, kBlack);
    Path(w, yellow, sp::kModeFill | sp::kModeStroke, [&] {
      // One count per polygon: a single polygon of four points. The counts must add up to the
      // number of points passed.
      const std::uint32_t counts[] = {4};
      w.PolyPolygon(counts, std::vector<Point>{{yellow.left, yellow.top}, {yellow.right, yellow.top},
                                               {yellow.right, yellow.bottom}, {yellow.left, yellow.bottom}});
    });
    caption(0, "Filled rectangles");
  }
  // 1: ellipse, filled and outlined.
  {
    const Rect b = shapes_box(1);
    w.Brush(sp::kBrushSolid, {255, 150, 30});
    w.Pen(sp::kPenSolid, 3 * pen, {90, 40, 0});
    Path(w, b, sp::kModeFill | sp::kModeStroke, [&] { w.EllipseSegment(Inset(b, static_cast<std::int32_t>(2 * pen))); });
    caption(1, "Ellipse");
  }
  // 2 and 3: the same star, even-odd and non-zero.
  for (int i : {2, 3}) {
    const Rect b = shapes_box(i);
    const bool winding = i == 3;
    // The rule is given twice, as a state record here and as a bit in the closing mode below, and
    // the two must agree. Even-odd leaves the star's inner pentagon open; non-zero fills it, as
    // the outline goes round it twice.
    w.FillRule(winding ? sp::kFillWinding : sp::kFillEvenOdd);
    w.Brush(sp::kBrushSolid, {120, 40, 170});
    w.Pen(sp::kPenSolid, pen, kBlack);
    const std::uint8_t mode = sp::kModeFill | sp::kModeStroke | (winding ? sp::kModeWinding : 0);
    Path(w, b, mode, [&] { w.Polygon(Star(Inset(b, static_cast<std::int32_t>(pen)))); });
    caption(i, winding ? "Star, non-zero" : "Star, even-odd");
  }
  // The rule stays in force until changed, so the non-zero rule of star 3 is undone before the
  // remaining cells.
  w.FillRule(sp::kFillEvenOdd);
  // 4: thick lines.
  {
    const Rect b = shapes_box(4);
    const Rgb colours[] = {kBlack, {200, 0, 0}, {0, 120, 0}, {0, 60, 200}};
    // Fifths of the height put the four lines at 1/5 to 4/5, with an equal margin above and below.
    const std::int32_t step = (b.bottom - b.top) / 5;
    for (int k = 0; k < 4; ++k) {
      // Doubles from line to line: 6, 12, 24 and 48 pixels at 600 dpi.
      const auto width = pen << k;
      const std::int32_t ly = b.top + step * (k + 1);
      w.Pen(sp::kPenSolid, width, colours[k]);
      // A band of half a step either way. The zigzags swing by a third of a step and so keep
      // inside it.
      const Rect bounds{b.left, ly - step / 2, b.right, ly + step / 2};
      Path(w, bounds, sp::kModeStroke, [&] {
        if (k < 2) {
          w.Polyline(std::vector<Point>{{b.left, ly}, {b.right, ly}});
        } else {
          // Two zigzags in one record.
          const std::int32_t mid = (b.left + b.right) / 2, q = (b.right - b.left) / 8;
          // Three points for each zigzag. In a box 800 wide the first runs over x = 0, 100, 200
          // and the second over 500, 600, 800, with nothing joining them.
          const std::uint32_t counts[] = {3, 3};
          w.PolyPolyline(counts, std::vector<Point>{{b.left, ly}, {b.left + q, ly - step / 3}, {b.left + 2 * q, ly},
                                                    {mid + q, ly}, {mid + 2 * q, ly + step / 3}, {b.right, ly}});
        }
      });
    }
    caption(4, "Thick lines");
  }
  // 5: a Bezier curve with its control polygon.
  {
    const Rect b = shapes_box(5);
    const std::int32_t wd = b.right - b.left, ht = b.bottom - b.top;
    // Seven points make two cubic curves: a start, then two control points and an end for each.
    // The fourth point is the joint; its neighbours lie symmetrically around it, at 1/3 and 2/3 of
    // the width, so the curves meet without a corner.
    const std::vector<Point> curve = {{b.left, b.bottom - ht / 4},
                                      {b.left + wd / 6, b.top},
                                      {b.left + wd / 3, b.top},
                                      {b.left + wd / 2, b.top + ht / 2},
                                      {b.left + 2 * wd / 3, b.bottom},
                                      {b.left + 5 * wd / 6, b.bottom},
                                      {b.right, b.top + ht / 4}};
    // The thin grey polygon goes first so that the thick curve is drawn over it.
    w.Pen(sp::kPenSolid, 1, {150, 150, 150});
    Path(w, b, sp::kModeStroke, [&] { w.Polyline(curve); });
    w.Pen(sp::kPenSolid, 3 * pen, {0, 80, 200});
    Path(w, b, sp::kModeStroke, [&] { w.Beziers(curve); });
    caption(5, "Bezier curve");
  }
  // 6: dashed outlines.
  {
    const Rect b = shapes_box(6);
    // Dash lengths follow the pen unit, so the pattern keeps its look across resolutions: 36 and
    // 18 at 600 dpi, where the unit is 6.
    const std::uint32_t dashes[] = {6 * pen, 3 * pen};
    w.Pen(sp::kPenDashed, 2 * pen, {200, 0, 80}, dashes);
    Path(w, b, sp::kModeStroke, [&] { w.RectangleSegment(Inset(b, static_cast<std::int32_t>(pen))); });
    const std::uint32_t dots[] = {2 * pen, 2 * pen};
    w.Pen(sp::kPenDashed, pen, {0, 0, 0}, dots);
    Path(w, b, sp::kModeStroke, [&] { w.EllipseSegment(Inset(b, (b.bottom - b.top) / 5)); });
    caption(6, "Dashed outlines");
  }
  // 7: a pattern fill limited by a clip path.
  {
    const Rect b = shapes_box(7);
    const Rect oval = Inset(b, static_cast<std::int32_t>(pen));
    // Written out instead of using Path, because the group needs the clip flag rather than the
    // pen-grow one. The oval then limits what is drawn until ClipReset.
    w.BeginPath(oval, sp::kFlagClipPath);
    w.EllipseSegment(oval);
    w.EndPath(sp::kModeFill);
    Pattern stripes;
    // 600 dpi gives a cell of 30 pixels; 72 dpi would give 3 and is raised to 8.
    const auto cell_size = static_cast<std::uint16_t>(std::clamp(dpi / 20, 8, 256));
    stripes.width = stripes.height = cell_size;
    // One bit per pixel, with rows rounded up to whole bytes: 30 pixels take 4 bytes.
    const std::size_t row_bytes = (cell_size + 7u) / 8;
    stripes.rows.assign(row_bytes * cell_size, 0);
    for (int py = 0; py < cell_size; ++py) {
      for (int px = 0; px < cell_size; ++px) {
        // Sets a third of the pixels in diagonal bands. The sum wraps at the cell size, so the
        // bands continue across the edges of neighbouring cells.
        if ((px + py) % cell_size < cell_size / 3) {
          // The leftmost pixel is the highest bit: px = 10 falls in byte 1 with mask 0x20.
          stripes.rows[static_cast<std::size_t>(py) * row_bytes + static_cast<std::size_t>(px / 8)] |=
              static_cast<std::uint8_t>(0x80 >> (px % 8));
        }
      }
    }
    w.Brush(sp::kBrushPatterned, {0, 120, 60}, {255, 245, 190}, &stripes);
    Path(w, b, sp::kModeFill, [&] { w.RectangleSegment(b); });
    // The clip has to go before the outline is drawn; otherwise the oval would cut off the box's
    // border.
    w.ClipReset();
    w.Pen(sp::kPenSolid, pen, kBlack);
    Path(w, b, sp::kModeStroke, [&] { w.RectangleSegment(b); });
    caption(7, "Clip path, pattern");
  }
  // 8: a picture, and the same picture through a round coverage plane.
  {
    const Rect b = shapes_box(8);
    // Two squares side by side. Taking half of |pad| from each leaves at least |pad| between them,
    // and the box height limits them in wide cells.
    const std::int32_t side = std::min((b.right - b.left) / 2, b.bottom - b.top) - pad / 2;
    const Photo picture = SyntheticPhoto(48, 48);
    const BgrImage image = ToBgr(picture);
    w.Image({b.left, b.top, b.left + side, b.top + side}, image);
    std::vector<std::uint8_t> coverage(48 * 48);
    for (int py = 0; py < 48; ++py) {
      for (int px = 0; px < 48; ++px) {
        const double d = std::hypot(px - 23.5, py - 23.5);
        // One byte per pixel, measured from the picture's centre at 23.5: full coverage inside
        // radius 22, half in a ring up to 24 for a softer edge, none beyond. A corner pixel is
        // about 33 away and gets 0.
        coverage[static_cast<std::size_t>(py * 48 + px)] = d < 22 ? 255 : (d < 24 ? 128 : 0);
      }
    }
    const std::int32_t x2 = b.right - side;
    w.MaskedImage({x2, b.top, b.right, b.top + side}, image, coverage);
    caption(8, "Image, masked image");
  }
}

void PhotoPage(RecordWriter& w, const PageSetup& setup, const PhotoSource& source) {
  const std::string_view title = "Page maker: photo";
  const Layout l = MakeLayout(setup, title);
  TextPainter text(w, {0, 0, l.page.width, l.page.height});
  const auto dpi = static_cast<std::int32_t>(setup.dpi);
  std::int32_t y = Heading(w, text, l, title, setup.dpi);

  // The synthetic picture is made just when no photo was given. |photo| then refers to it or to
  // the caller's photo without a copy, so |synthetic| must live as long as |photo| is used.
  const Photo synthetic = source.photo ? Photo{} : SyntheticPhoto(480, 320);
  const Photo& photo = source.photo ? *source.photo : synthetic;
  const std::int32_t frame = std::max(2, dpi / 30), gap = std::max(1, dpi / 50);
  const std::int32_t caption_room = 3 * l.line;
  const std::int32_t room_w = l.content.right - l.content.left - 2 * (frame + gap);
  // What remains below the heading after three text lines for the captions and the frame with its
  // gap at top and bottom.
  const std::int32_t room_h = l.content.bottom - y - caption_room - 2 * (frame + gap);
  // As large as the room allows, keeping the photo's proportions.
  std::int32_t pw = room_w;
  // Tries the full width first and falls back to the full height if that is too tall. The product
  // is formed in 64 bits. A 30 x 20 photo in a room 2148 wide becomes 1432 high. Width and height
  // must not be zero, as both serve as divisors.
  auto ph = static_cast<std::int32_t>(std::int64_t{pw} * photo.height / photo.width);
  if (ph > room_h) {
    ph = room_h;
    pw = static_cast<std::int32_t>(std::int64_t{ph} * photo.width / photo.height);
  }
  // Centred across the room, but set against its top, so the captions follow directly beneath the
  // frame.
  const std::int32_t px = l.content.left + frame + gap + (room_w - pw) / 2;
  const std::int32_t py = y + frame + gap;
  const Rect dest{px, py, px + pw, py + ph};
  w.Image(dest, ToBgr(photo));

  // The path runs through the middle of the frame's thickness. At 600 dpi the gap is 12 and the
  // frame 20, so it lies 22 pixels outside the photo and a centred pen covers 12 to 32.
  const Rect outline{dest.left - gap - frame / 2, dest.top - gap - frame / 2, dest.right + gap + frame / 2,
                     dest.bottom + gap + frame / 2};
  w.Pen(sp::kPenSolid, static_cast<std::uint32_t>(frame), {40, 40, 40});
  Path(w, outline, sp::kModeStroke, [&] { w.RectangleSegment(outline); });

  std::int32_t cy = dest.bottom + gap + frame + l.line;
  std::string caption = source.caption;
  if (caption.empty()) {
    caption = source.photo ? "Photo" : "Synthetic picture: gradient, sphere and colour bars";
  }
  text.Text(l.content.left, cy, caption, l.body_scale, kBlack);
  cy += l.line;
  text.Text(l.content.left, cy,
            std::to_string(photo.width) + " x " + std::to_string(photo.height) + " pixels shown at " +
                std::to_string(pw) + " x " + std::to_string(ph) + ", " + PaperName(setup) + ", " +
                std::to_string(setup.dpi) + " dpi",
            l.body_scale, {60, 60, 60});
}

// Two photos too coarse for the page: 240 x 160 pixels at 150 pixels per
// inch and 120 x 80 at 60, which the photo correction enlarges by 2 and 3.
void LowResPhotoPage(RecordWriter& w, const PageSetup& setup) {
  const std::string_view title = "Page maker: low-resolution photos";
  const Layout l = MakeLayout(setup, title);
  TextPainter text(w, {0, 0, l.page.width, l.page.height});
  const auto dpi = static_cast<std::int32_t>(setup.dpi);
  std::int32_t y = Heading(w, text, l, title, setup.dpi);
  struct Shown {
    std::uint32_t width, height, per_inch;
  };
  for (const Shown shown : {Shown{240, 160, 150}, Shown{120, 80, 60}}) {
    const Photo photo = SyntheticPhoto(shown.width, shown.height);
    // Printed size is pixels times dpi over pixels per inch. At 600 dpi the first photo covers 960
    // x 640 pixels and the second, with half as many pixels each way, 1200 x 800.
    const auto pw = static_cast<std::int32_t>(std::int64_t{shown.width} * dpi / shown.per_inch);
    const auto ph = static_cast<std::int32_t>(std::int64_t{shown.height} * dpi / shown.per_inch);
    const Rect dest{l.content.left, y, l.content.left + pw, y + ph};
    w.Image(dest, ToBgr(photo));
    y += ph + l.line;
    text.Text(l.content.left, y,
              std::to_string(shown.width) + " x " + std::to_string(shown.height) + " pixels at " +
                  std::to_string(shown.per_inch) + " pixels per inch",
              l.body_scale, kBlack);
    // |y| was the caption's baseline; two line pitches on, it becomes the top of the next photo.
    y += 2 * l.line;
  }
}

// Numbers in the corners and a labelled grid show where a part of the page ended up and which way
// round it is.
void GridPage(RecordWriter& w, const PageSetup& setup) {
  const PageGeometry g = Geometry(setup);
  const Rect page{0, 0, g.width, g.height};
  const auto dpi = static_cast<std::int32_t>(setup.dpi);
  TextPainter text(w, page);

  // Thin lines every 100 pixels, stronger every 1000.
  for (int pass = 0; pass < 2; ++pass) {
    const std::int32_t step = pass == 0 ? 100 : 1000;
    std::vector<std::uint32_t> counts;
    std::vector<Point> points;
    for (std::int32_t x = step; x < g.width; x += step) {
      // Multiples of 1000 are left to the second pass, which draws them thicker and darker.
      if (pass == 0 && x % 1000 == 0) continue;
      counts.push_back(2);
      points.push_back({x, 0});
      points.push_back({x, g.height});
    }
    for (std::int32_t y = step; y < g.height; y += step) {
      if (pass == 0 && y % 1000 == 0) continue;
      counts.push_back(2);
      points.push_back({0, y});
      points.push_back({g.width, y});
    }
    // A small page has no line at 1000: A4 at 72 dpi is 595 x 842. The second pass then writes
    // neither a pen nor an empty path.
    if (counts.empty()) continue;
    w.Pen(sp::kPenSolid, pass == 0 ? 1 : 3, pass == 0 ? Rgb{170, 170, 170} : Rgb{90, 90, 90});
    Path(w, page, sp::kModeStroke, [&] { w.PolyPolyline(counts, points); });
  }

  // Corner marks and the corner numbers 1 to 4 (reading order).
  const std::int32_t inset = std::max(4, dpi / 10), arm = std::max(16, dpi / 2);
  const auto thick = static_cast<std::uint32_t>(std::max(2, dpi / 50));
  const int scale = std::max(1, dpi / 30);
  const font::Metrics m = font::ScaledMetrics(scale);
  w.Pen(sp::kPenSolid, thick, kBlack);
  for (int corner = 0; corner < 4; ++corner) {
    // The low bit of |corner| selects the right side and the high bit the bottom, so 0 to 3 go top
    // left, top right, bottom left, bottom right.
    const bool right = corner % 2 == 1, bottom = corner >= 2;
    const std::int32_t x = right ? g.width - inset : inset, y = bottom ? g.height - inset : inset;
    const std::int32_t dx = right ? -arm : arm, dy = bottom ? -arm : arm;
    const Rect bounds{std::min(x, x + dx), std::min(y, y + dy), std::max(x, x + dx), std::max(y, y + dy)};
    // The arms point into the page; the negative |dx| and |dy| at the right and bottom are why the
    // bounds above need min and max.
    Path(w, bounds, sp::kModeStroke, [&] { w.Polyline(std::vector<Point>{{x + dx, y}, {x, y}, {x, y + dy}}); });
    // Keeps the number inside the angle, clear of both arms: 60 + 3 * 12 = 96 pixels from the
    // edges at 600 dpi.
    const std::int32_t room = inset + static_cast<std::int32_t>(thick) * 3;
    const std::int32_t tx = right ? g.width - room - m.width : room;
    // At the bottom, the part of the cell below the baseline is subtracted, so that the cell's
    // lower edge rather than the baseline keeps the distance.
    const std::int32_t ty = bottom ? g.height - room - (m.height - m.ascent) : room + m.ascent;
    text.Text(tx, ty, std::to_string(corner + 1), scale, {200, 0, 0});
  }
  const int small = std::max(1, dpi / 100);
  const std::string label = "grid every 100 px, " + std::to_string(g.width) + " x " + std::to_string(g.height);
  text.Text((g.width - TextPainter::Width(label, small)) / 2, g.height / 2, label, small, kBlack);
}

// Writes one image record and no state, text or path, leaving a stream of that record and the
// summary.
void OneRecordPage(RecordWriter& w, const PageSetup& setup) {
  const PageGeometry g = Geometry(setup);
  // A 4 x 4 colour checker stretched over the middle of the page.
  BgrImage image;
  image.width = image.height = 4;
  image.pixels.assign(std::size_t{image.stride()} * 4, 0);
  static constexpr std::uint8_t kColours[4][3] = {{0, 0, 255}, {0, 200, 0}, {255, 0, 0}, {0, 220, 255}};
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 4; ++x) {
      // Pixels with the same x + y share a colour, so the colours run in diagonals and a flipped
      // or shifted image is noticeable. The table is in the image's blue, green, red order, which
      // makes its first entry red.
      const auto* c = kColours[(x + y) % 4];
      std::uint8_t* p = &image.pixels[y * image.stride() + x * 3];
      p[0] = c[0];
      p[1] = c[1];
      p[2] = c[2];
    }
  }
  w.Image({g.width / 4, g.height / 4, g.width * 3 / 4, g.height * 3 / 4}, image);
}

}  // namespace

PageGeometry Geometry(const PageSetup& setup) {
  // Sizes in tenths of a millimetre (A4) or thousandths of an inch (Letter).
  std::int64_t w, h;
  if (setup.paper == Paper::kA4) {
    // An inch is 254 tenths of a millimetre, and adding 127, half the divisor, rounds to the
    // nearest pixel: 600 dpi gives 4960.6, so 4961.
    w = (2100 * std::int64_t{setup.dpi} + 127) / 254;
    h = (2970 * std::int64_t{setup.dpi} + 127) / 254;
  } else {
    // Letter sizes are cut off, not rounded: 75 dpi gives 637.5 and a width of 637.
    w = 8500 * std::int64_t{setup.dpi} / 1000;
    h = 11000 * std::int64_t{setup.dpi} / 1000;
  }
  // Swapped after the conversion, so landscape has exactly the portrait numbers exchanged.
  if (setup.landscape) std::swap(w, h);
  return {static_cast<std::int32_t>(w), static_cast<std::int32_t>(h), setup.dpi};
}

// Names must match exactly, including case. |page| keeps its value when none does.
bool ParseDemoPage(std::string_view name, DemoPage& page) {
  static constexpr std::pair<std::string_view, DemoPage> kNames[] = {
      {"text", DemoPage::kText}, {"photo", DemoPage::kPhoto}, {"grid", DemoPage::kGrid}, {"one", DemoPage::kOneRecord},
      {"lowres", DemoPage::kLowResPhoto}};
  for (const auto& [n, p] : kNames) {
    if (n == name) {
      page = p;
      return true;
    }
  }
  return false;
}

bool MakeDemoPage(DemoPage page, const PageSetup& setup, const PhotoSource& photo, std::vector<std::uint8_t>& records,
                  std::string& error) {
  if (setup.dpi < kMinDpi || setup.dpi > kMaxDpi) {
    error = "resolution must be " + std::to_string(kMinDpi) + " to " + std::to_string(kMaxDpi) + " dpi";
    return false;
  }
  RecordWriter w;
  switch (page) {
    case DemoPage::kText:
      TextPage(w, setup);
      break;
    case DemoPage::kPhoto:
      PhotoPage(w, setup, photo);
      break;
    case DemoPage::kGrid:
      GridPage(w, setup);
      break;
    case DemoPage::kOneRecord:
      OneRecordPage(w, setup);
      break;
    case DemoPage::kLowResPhoto:
      LowResPhotoPage(w, setup);
      break;
  }
  // The summary must come last, after the page's final record. It is written before the check
  // below, which thus covers it too.
  w.Summary();
  // The page functions don't check for errors as they draw; a refused value shows up here.
  // |records| is left as it was on failure.
  if (!w.ok()) {
    error = w.error();
    return false;
  }
  records = w.bytes();
  return true;
}

}  // namespace vrx::pagemaker
