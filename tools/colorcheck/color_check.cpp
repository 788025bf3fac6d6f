/*
 * Runs a synthetic photo through a colour transform built from two profiles and an intent, and
 * prints the result for comparison elsewhere. In the normal mode pictures are wrapped in image
 * records, converted in place by the record converter and printed as pairs of input and output
 * colours. With --time a larger picture goes straight through ConvertPixels instead, and only
 * speeds are printed. The exit status is 0 on success, 1 when a transform or conversion fails and
 * 2 for wrong usage.
 */
#include "tools/colorcheck/color_check.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/color/record_conversion.h"
#include "render/layout/page_spool_layout.h"
#include "tools/pagemaker/photo.h"

namespace vrx::colorcheck {
namespace {
namespace sp = render::spool;

// An image record (type 65) holding |image|.
std::vector<std::uint8_t> ImageRecord(const pagemaker::BgrImage& image) {
  const std::uint32_t data = static_cast<std::uint32_t>(sp::kImageDataHeadSize + image.pixels.size());
  // The record is padded with zeros to a multiple of 4 bytes, so 73 data bytes take up 76. The
  // size field keeps the unpadded count.
  std::vector<std::uint8_t> record(sp::kImageHeadSize + ((data + 3) & ~3u), 0);
  record[0] = sp::kImage;
  record[2] = 24;
  std::memcpy(&record[sp::kImageDataSize], &data, 4);
  const std::uint32_t fields[7] = {0, 0, image.width, image.height, image.width, image.height, image.stride()};
  std::memcpy(&record[sp::kImageHeadSize], fields, sizeof fields);
  std::memcpy(&record[sp::kImageHeadSize + sp::kImageDataHeadSize], image.pixels.data(), image.pixels.size());
  return record;
}

// Prints one line for every step-th pixel in both directions. A 640 x 480 picture at step 40 gives
// 16 * 12 = 192 lines.
bool ConvertAndPrint(render::color::ColorTransform& transform, const pagemaker::BgrImage& image, std::uint32_t step) {
  std::vector<std::uint8_t> record = ImageRecord(image);
  render::color::RecordConverter converter({&transform, nullptr, nullptr});
  // Any result other than kConverted counts as a failure, so unconverted pixels are never printed
  // as output.
  if (converter.Convert(record) != render::color::RecordConverter::Result::kConverted) {
    std::fprintf(stderr, "colorcheck: conversion failed\n");
    return false;
  }
  // The conversion leaves the pixels at the same place in the record, so one offset serves both
  // input and output.
  const std::uint8_t* out = record.data() + sp::kImageHeadSize + sp::kImageDataHeadSize;
  for (std::uint32_t y = 0; y < image.height; y += step) {
    for (std::uint32_t x = 0; x < image.width; x += step) {
      const std::size_t at = std::size_t{y} * image.stride() + std::size_t{x} * 3;
      const std::uint8_t* in = image.pixels.data() + at;
      // Pixels are stored blue first; the indices turn them round to print red, green, blue of the
      // input and then of the output.
      std::printf("%u %u %u %u %u %u\n", in[2], in[1], in[0], out[at + 2], out[at + 1], out[at]);
    }
  }
  return true;
}

// The 6 MP picture through the transform, every pixel and each distinct
// colour once; prints the times.
int TimeConversions(render::color::ColorTransform& transform) {
  constexpr std::uint32_t kWidth = 3000, kHeight = 2000;
  const pagemaker::BgrImage photo = pagemaker::ToBgr(pagemaker::SyntheticPhoto(kWidth, kHeight));
  for (const bool reduce : {false, true}) {
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
      // Conversion works in place, so each run starts from a fresh copy made before the clock.
      std::vector<std::uint8_t> pixels = photo.pixels;
      const auto start = std::chrono::steady_clock::now();
      if (!render::color::ConvertPixels(transform, pixels, kWidth, kHeight, photo.stride(), 3, reduce)) return 1;
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // The picture has 6 MP, so a best time of 0.060 s prints as 60.0 ms and 100.0 MP/s.
    std::printf("%s: %.1f ms (%.1f MP/s)\n", reduce ? "distinct colours once" : "every pixel", best * 1e3,
                kWidth * kHeight / 1e6 / best);
  }
  return 0;
}

}  // namespace

int RunColorCheck(int argc, const std::string* argv) {
  const bool time = argc == 5 && argv[1] == "--time";
  if (time) {
    // Steps past the option, so that the profiles and the intent sit at indices 1 to 3 in both
    // modes.
    ++argv;
    --argc;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: colorcheck [--time] SOURCE-PROFILE TARGET-PROFILE INTENT(0-3)\n");
    return 2;
  }
  // Text that is not a number reads as intent 0.
  const int intent = std::atoi(argv[3].c_str());
  std::unique_ptr<render::color::ColorTransform> transform = MakeTransform(argv[1], argv[2], intent);
  if (!transform) return 1;
  if (time) return TimeConversions(*transform);
  // The photo page's synthetic picture, sampled on a grid (the record
  // converter takes the distinct-colour path here).
  const pagemaker::BgrImage photo = pagemaker::ToBgr(pagemaker::SyntheticPhoto(640, 480));
  // Three pixels wide: rows of 9 bytes padded to 12.
  const pagemaker::BgrImage narrow = pagemaker::ToBgr(pagemaker::SyntheticPhoto(3, 6));
  // The narrow picture is printed in full, 3 * 6 = 18 lines, which shows that padding bytes are
  // not taken for pixels.
  if (!ConvertAndPrint(*transform, photo, 40) || !ConvertAndPrint(*transform, narrow, 1)) return 1;
  return 0;
}

}  // namespace vrx::colorcheck
