// The raster stand-in's device: a page of 32-bit pixels (B, G, R, X; X is
// always 0xFF, white is FF FF FF FF) drawn band by band and handed to the
// caller's band sink one 64-row unit at a time. Every method validates its
// arguments and answers 0 or a non-zero Result; a refused call draws
// nothing and leaves its reason in reason() (and in the log, when one is
// set). Drawing touches only the rows of the current band: everything is
// clipped to them, and to the clip, before any pixel loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/contract/raster_contract.h"
#include "render/layout/page_spool_layout.h"
#include "standins/raster/rasterizer.h"

namespace vrx::standin::raster {

namespace contract = ::vrx::render::raster;
namespace spool = ::vrx::render::spool;

enum Result : int {
  kOk = 0,
  kBadArgument = 1,  // a null pointer, a count or size out of range, an unknown value
  kBadState = 2,     // no page open, a page already open, no saved state, ...
  kNoMemory = 3,
  kSinkFailed = 4,   // the band sink answered 0
  kTooLarge = 5,
};

// Limits on what one call may hand over.
inline constexpr uint32_t kMaxWidth = 1 << 16;
inline constexpr uint32_t kMaxHeight = 1 << 20;
inline constexpr uint32_t kBandUnit = 64;
inline constexpr std::size_t kMaxPathPoints = 1 << 20;  // per call; a path holds four times as many
inline constexpr uint32_t kMaxDashes = 64;
inline constexpr uint32_t kMaxPenWidth = 1 << 16;
inline constexpr uint32_t kMaxPatternSide = 4096;
inline constexpr uint32_t kMaxImageSide = 1 << 16;
inline constexpr std::size_t kMaxSavedStates = 1024;
inline constexpr std::size_t kMaxPageBytes = std::size_t{1} << 31;

class RasterDevice {
 public:
  using LogFn = std::function<void(const std::string& line)>;

  // Null, with the reason, when the parameters are refused.
  [[nodiscard]] static std::unique_ptr<RasterDevice> Create(const contract::CreateParams* params,
                                                            const contract::RasterSize* size, std::string* reason);
  // Lines of the call log (device-level calls, band hand-overs, refusals).
  void SetLog(LogFn log) { log_ = std::move(log); }

  // ---- Pages and bands ----
  [[nodiscard]] int StartPage(uint32_t page_kind);  // 2 banded, 3 one band
  [[nodiscard]] int EndPage();
  [[nodiscard]] int AbortPage();
  [[nodiscard]] int StartBand(uint32_t band_units);
  [[nodiscard]] int Prologue(uint32_t zero);

  // ---- Paths and clipping ----
  [[nodiscard]] int BeginPath();
  [[nodiscard]] int AddPolyline(const contract::Point32* points, uint32_t count, uint32_t closed);
  [[nodiscard]] int AddBeziers(const contract::Point32* points, uint32_t count);
  [[nodiscard]] int AddRectangle(const contract::RectL* rect);
  [[nodiscard]] int AddEllipse(const contract::RectL* rect);
  [[nodiscard]] int SetClipRect(const contract::RectL* rect);  // null: no clip at all
  [[nodiscard]] int PaintPath(uint32_t no_fill, uint32_t mode);
  [[nodiscard]] int SaveState();
  [[nodiscard]] int ClipToPath(uint32_t mode);
  [[nodiscard]] int RestoreState();

  // ---- Drawing state ----
  [[nodiscard]] int SetPen(const contract::PenState* pen);
  [[nodiscard]] int SetBrush(const contract::BrushState* brush);
  [[nodiscard]] int SetRop2(int32_t rop2);
  [[nodiscard]] int SetFillRule(uint32_t rule);
  [[nodiscard]] int SetTransform(const int32_t* matrix);
  // Scales the page transform's linear part (the preview's zoom), kept
  // until the next page starts; pixel centres stay exact as with 1400.
  [[nodiscard]] int SetScale(double scale);
  [[nodiscard]] int SetOrigin(int32_t x, int32_t y);

  // ---- Masks and images ----
  [[nodiscard]] int DrawGlyph(const contract::GlyphMask* glyph);
  [[nodiscard]] int DrawImage(const contract::ImageBlit* image, bool with_coverage);

  [[nodiscard]] uint32_t width() const { return width_; }
  [[nodiscard]] uint32_t height() const { return height_; }
  [[nodiscard]] std::size_t stride_bytes() const { return stride_px_ * 4; }
  [[nodiscard]] const std::string& reason() const { return reason_; }

 private:
  struct ClipPath {
    Figures figures;
    FillRule rule = FillRule::kEvenOdd;
  };
  struct ClipState {
    bool has_rect = false;
    IRect rect;
    std::vector<std::shared_ptr<const ClipPath>> paths;
  };
  // What a span is painted with.
  struct Ink {
    uint32_t color = 0, background = 0;
    uint32_t m0 = 0, m1 = 0, m2 = 0, m3 = 0;  // raster operation truth table as masks
    int32_t rop = 13;
    const std::vector<uint8_t>* pattern = nullptr;
    uint32_t pattern_width = 0, pattern_height = 0, pattern_stride = 0;
    double pattern_scale = 1;  // the zoom (1402): pattern cells grow and shrink with the page
  };

  RasterDevice() = default;
  int Refuse(const char* call, int code, const char* why);
  void LogLine(const std::string& line) const;
  int HandOver(bool last_of_page);
  void ResetPageState();

  [[nodiscard]] bool Drawable() const { return page_open_ && band_rows_ > 0; }
  [[nodiscard]] uint32_t* Row(int32_t y) {
    return buffer_.data() + static_cast<std::size_t>(y - band_top_) * stride_px_;
  }
  // Raster coordinates of a page point (pixel index mapping), plus |shift|.
  [[nodiscard]] PointF Map(double x, double y, PointF shift) const;
  [[nodiscard]] PointF FillShift() const;
  // Outlines run through pixel centres. A stroke edge can then fall exactly
  // on a pixel centre (even widths); a tiny bias along the page's axes
  // settles such ties in page space, so a page turned onto the raster gets
  // the same pixels as the page drawn upright.
  [[nodiscard]] PointF StrokeShift() const {
    // A point at a pixel index lies on that pixel's centre, half a scaled
    // pixel in from the pixel's corner.
    const double grow = 0.5 * (scale_ - 1) + kTieBias;
    return {0.5 + grow * (base_[0] + base_[2]), 0.5 + grow * (base_[1] + base_[3])};
  }
  static constexpr double kTieBias = 1.0 / 4096;
  [[nodiscard]] double Scale() const;
  [[nodiscard]] IRect MapRectPixels(const contract::RectL& rect) const;
  int AddPoints(const char* call, const contract::Point32* points, uint32_t count, bool closed, bool bezier);
  void AddEllipseFigure(Figures& out, double l, double t, double r, double b, PointF shift) const;

  void EnsureClip();
  template <typename F>
  void ForClippedSpans(int32_t y, int32_t x0, int32_t x1, F&& f);
  [[nodiscard]] Ink MakeInk(uint32_t rgb, bool with_pattern) const;
  void PaintSpan(uint32_t* row, int32_t y, int32_t x0, int32_t x1, const Ink& ink) const;
  void FillScanned(ScanConverter& scan, FillRule rule, const Ink& ink);
  template <typename Op>
  void Blit(const contract::RectL& dest, uint32_t src_width, uint32_t src_height, Op&& op);

  contract::CreateParams params_{};
  uint32_t width_ = 0, height_ = 0;
  std::size_t stride_px_ = 0;
  LogFn log_;
  std::string reason_;

  bool page_open_ = false;
  uint32_t page_kind_ = 0;
  std::vector<uint32_t> buffer_;
  int32_t band_top_ = 0, band_rows_ = 0, next_row_ = 0;

  double m_[6] = {1, 0, 0, 1, 0, 0};     // the transform in use: base_ with the scale
  double base_[6] = {1, 0, 0, 1, 0, 0};  // as set by SetTransform
  double scale_ = 1;
  int64_t origin_x_ = 0, origin_y_ = 0;
  uint32_t pen_rgb_ = 0, pen_width_ = 0, pen_style_ = 0;
  std::vector<double> pen_dashes_;
  uint32_t brush_rgb_ = 0xFFFFFF, brush_background_ = 0xFFFFFF, brush_kind_ = 0;
  uint32_t pattern_width_ = 0, pattern_height_ = 0, pattern_stride_ = 0;
  std::vector<uint8_t> pattern_;
  int32_t rop_ = 13;
  FillRule fill_rule_ = FillRule::kEvenOdd;
  Figures fill_path_, stroke_path_;

  ClipState clip_;
  std::vector<ClipState> saved_;
  bool clip_valid_ = false;
  IRect clip_bounds_;
  bool clip_masked_ = false;
  std::vector<std::vector<Span>> clip_rows_;  // per band row when masked
  std::vector<Span> scratch_;
  std::vector<int32_t> table_;
};

}  // namespace vrx::standin::raster
