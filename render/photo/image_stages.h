// The image stage chain of a correction unit: stages that pull rows of 8-bit
// R, G, B pixels from their predecessor through set rectangle, first row and
// next row; the source stage reads the unit's image, the resolution
// converters enlarge it by 2 or 3, the output stage writes rows into the
// destination bitmap. Every stage holds only its window of rows, so a unit
// of any height is produced with memory proportional to its width, and a
// unit can be produced in windows of rows (one band at a time).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vrx::render::photo {

// Pixels readable on either side of a stage's row: samples beyond the
// rectangle repeat its edge pixel.
inline constexpr int kSlack = 2;

struct Rect {
  std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x1, y1 exclusive
  [[nodiscard]] bool Empty() const { return x1 <= x0 || y1 <= y0; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Channel positions and bytes per pixel of a pixel layout code.
struct PixelLayout {
  std::uint8_t red = 0, green = 1, blue = 2, bytes = 3;
};
[[nodiscard]] PixelLayout LayoutForCode(int code);
// The page records' 32-bit images are B, G, R, X: a layout outside the codes.
inline constexpr PixelLayout kBgrxLayout{2, 1, 0, 4};

// An image in memory: rows top to bottom.
struct ImageView {
  const std::uint8_t* pixels = nullptr;
  std::int32_t width = 0, height = 0;
  std::size_t stride = 0;
  PixelLayout layout;
};

class Stage {
 public:
  virtual ~Stage() = default;  // close: the stage and its buffers go
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  [[nodiscard]] std::int32_t width() const { return width_; }
  [[nodiscard]] std::int32_t height() const { return height_; }
  [[nodiscard]] int window() const { return window_; }

  // The part of the stage's output wanted next, clamped to the output; false
  // when it is empty or a predecessor refuses.
  [[nodiscard]] virtual bool SetRect(const Rect& rect) = 0;
  // The rectangle's rows in turn: width x 3 bytes (R, G, B) with kSlack
  // pixels readable on either side; valid until the next call. Null after
  // the last row or on failure.
  [[nodiscard]] virtual const std::uint8_t* FirstRow() = 0;
  [[nodiscard]] virtual const std::uint8_t* NextRow() = 0;
  // The predecessor's rectangle needed for |rect| of this stage's output:
  // divided by the factor, widened by 2 pixels on each side, clamped.
  [[nodiscard]] virtual Rect MapToSource(const Rect& rect) const;
  // The output rectangle a predecessor's rectangle becomes; nullopt when it
  // lies outside the image.
  [[nodiscard]] virtual std::optional<Rect> MapFromSource(const Rect& rect) const;

 protected:
  Stage(std::int32_t width, std::int32_t height, int window, int factor)
      : width_(width), height_(height), window_(window), factor_(factor) {}
  [[nodiscard]] Rect Clamp(const Rect& rect) const;
  std::int32_t width_, height_;
  int window_;
  int factor_;
};

// Reads rows of an image in memory.
class SourceStage final : public Stage {
 public:
  explicit SourceStage(const ImageView& image);
  [[nodiscard]] bool SetRect(const Rect& rect) override;
  [[nodiscard]] const std::uint8_t* FirstRow() override;
  [[nodiscard]] const std::uint8_t* NextRow() override;

 private:
  [[nodiscard]] const std::uint8_t* Load();
  ImageView image_;
  Rect rect_;
  std::int32_t next_ = 0;
  std::vector<std::uint8_t> row_;
};

// The weights of the converters in 1/1024, from cubic convolution.
struct Factor2Weights {
  int near = 512, far = 0;  // at 1/2 and 3/2; far is negative or zero
};
struct Factor3Weights {
  // Taps at x - 1, x, x + 1, x + 2 for the offsets 1/3 and 2/3.
  std::array<int, 4> third{}, two_thirds{};
};
[[nodiscard]] Factor2Weights WeightsFactor2(int kernel_family);
[[nodiscard]] Factor3Weights WeightsFactor3(int kernel_family);
// k(x) of cubic convolution with parameter a.
[[nodiscard]] double CubicKernel(double x, double a);
// T[v] = w x v for v = 0..255: the per-value table of one weight.
[[nodiscard]] std::array<std::int32_t, 256> WeightTable(int weight);

// The rows a converter keeps of its predecessor, by absolute row number;
// rows outside the predecessor's rectangle repeat its first or last row.
class RowWindow {
 public:
  RowWindow(Stage& source, int rows);
  [[nodiscard]] bool Start(const Rect& source_rect);
  // Row |y| (clamped into the rectangle); null when the source fails.
  [[nodiscard]] const std::uint8_t* Row(std::int32_t y);
  [[nodiscard]] const Rect& rect() const { return rect_; }

 private:
  Stage& source_;
  int rows_;
  Rect rect_;
  std::int32_t next_ = 0;  // next row to pull
  std::size_t row_bytes_ = 0;
  std::vector<std::uint8_t> buffer_;
};

// Factor 2: w x h becomes (2w - 1) x (2h - 1).
class Enlarger2 final : public Stage {
 public:
  Enlarger2(std::unique_ptr<Stage> source, int kernel_family);
  [[nodiscard]] bool SetRect(const Rect& rect) override;
  [[nodiscard]] const std::uint8_t* FirstRow() override;
  [[nodiscard]] const std::uint8_t* NextRow() override;

 private:
  [[nodiscard]] const std::uint8_t* Produce();
  std::unique_ptr<Stage> source_;
  RowWindow rows_;
  Factor2Weights weights_;
  Rect rect_;
  std::int32_t next_ = 0;
  std::vector<std::int32_t> sums_;
  std::vector<std::uint8_t> out_;
};

// Factor 3, edge-directed: w x h becomes 3w x 3h.
class Enlarger3 final : public Stage {
 public:
  // |cubic_only| leaves the edge estimate out (for tests of the cubic one).
  Enlarger3(std::unique_ptr<Stage> source, int kernel_family, bool cubic_only = false);
  [[nodiscard]] bool SetRect(const Rect& rect) override;
  [[nodiscard]] const std::uint8_t* FirstRow() override;
  [[nodiscard]] const std::uint8_t* NextRow() override;

 private:
  [[nodiscard]] const std::uint8_t* Produce();
  [[nodiscard]] bool PrepareSourceRow(std::int32_t y);
  std::unique_ptr<Stage> source_;
  RowWindow rows_;
  Factor3Weights weights_;
  bool cubic_only_;
  Rect rect_;
  std::int32_t next_ = 0;
  std::int32_t prepared_row_ = -1;
  // Per source pixel of the prepared row: the 3 x 3 blocks of the three
  // channels (9 x 3 bytes).
  std::vector<std::uint8_t> blocks_;
  // (R + G + B) / 3 of the window's rows, one row per slot (row % 5), and
  // which row each slot holds.
  std::vector<std::int32_t> means_;
  std::array<std::int32_t, 5> means_row_{};
  std::vector<std::int32_t> column_min_, column_max_;
  std::vector<std::int32_t> sums_;
  std::vector<std::uint8_t> out_;
};

// Where the output stage writes: |rows| rows from unit row |first_row|,
// |stride| bytes apart, top-down or bottom-up.
struct Destination {
  std::uint8_t* pixels = nullptr;
  std::int32_t width = 0, rows = 0;
  std::int32_t first_row = 0;
  std::size_t stride = 0;
  PixelLayout layout;
  bool bottom_up = false;
};

class OutputStage final : public Stage {
 public:
  explicit OutputStage(std::unique_ptr<Stage> source);
  // Pulls the rectangle's rows and writes those that fall inside |dest|.
  [[nodiscard]] bool Write(const Rect& rect, const Destination& dest);
  [[nodiscard]] bool SetRect(const Rect& rect) override;
  [[nodiscard]] const std::uint8_t* FirstRow() override;
  [[nodiscard]] const std::uint8_t* NextRow() override;
  [[nodiscard]] Rect MapToSource(const Rect& rect) const override;
  [[nodiscard]] std::optional<Rect> MapFromSource(const Rect& rect) const override;

 private:
  std::unique_ptr<Stage> source_;
};

// The chain of one unit: the source, the converter of |factor| (1: none;
// the sharpening, colour correction and smoothing stages join here), the
// output stage.
[[nodiscard]] std::unique_ptr<OutputStage> BuildChain(const ImageView& image, int factor, int kernel_family);

// Produces |rect| of the enlarged unit into |dest| in row strips, each with
// a chain of its own, on |threads| threads (1 or 2); the same bytes either
// way.
[[nodiscard]] bool ProduceStrips(const ImageView& image, int factor, int kernel_family, const Rect& rect,
                                 const Destination& dest, int threads);

}  // namespace vrx::render::photo
