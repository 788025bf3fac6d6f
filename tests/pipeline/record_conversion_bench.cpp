// A 6 MP photo (3000 x 2000, the photo page's synthetic picture) converted
// from sRGB to Adobe RGB (1998), perceptual: through record conversion with
// LittleCMS, every pixel and each distinct colour once, and the same image
// through ImageMagick (convert -profile A -profile B, PPM in and out, so its
// time includes reading and writing the files) in the same run. Prints the
// best times after the benchmarks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "render/color/lcms_transform.h"
#include "render/color/record_conversion.h"
#include "tools/pagemaker/photo.h"
#include "tests/support/peer_command_bench.h"

namespace {

// LittleCMS and ImageMagick are given the same two profile files, so both do the same conversion.
const std::string kSource = "/usr/share/color/icc/colord/sRGB.icc";
const std::string kTarget = "/usr/share/color/icc/colord/AdobeRGB1998.icc";
constexpr std::uint32_t kWidth = 3000, kHeight = 2000;

// Made on the first call and then kept. The benchmarks must not change it, as all of them read the
// same pixels.
const vrx::pagemaker::BgrImage& Picture() {
  static const vrx::pagemaker::BgrImage image =
      vrx::pagemaker::ToBgr(vrx::pagemaker::SyntheticPhoto(kWidth, kHeight));
  return image;
}

// Best times in seconds; a value still at 1e9 means that benchmark had no successful run.
double best_plain = 1e9, best_reduced = 1e9, best_magick = 1e9;

// Times ConvertPixels on the whole picture, with `reduce` choosing between every pixel and each
// distinct colour once. The fastest run is kept in `best`, which is one of the globals above.
void Convert(benchmark::State& state, bool reduce, double& best) {
  // The transform is created once, so reading the profiles is not part of the time.
  auto transform = vrx::render::color::LcmsTransform::Create(kSource, kTarget, 0);
  if (!transform) {
    state.SkipWithError("no transform (are the colord profiles installed?)");
    return;
  }
  for (auto _ : state) {
    // The conversion overwrites its input, so every run needs a fresh copy; it is made before the
    // clock starts.
    std::vector<std::uint8_t> pixels = Picture().pixels;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = vrx::render::color::ConvertPixels(*transform, pixels, kWidth, kHeight, Picture().stride(), 3,
                                                      reduce);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) state.SkipWithError("conversion failed");
    state.SetIterationTime(seconds);
    best = std::min(best, seconds);
    benchmark::DoNotOptimize(pixels.data());
  }
  // Each iteration handles 3000 * 2000 / 1e6 = 6 MP, and the library divides by the measured time:
  // runs of 60 ms show as 100 MP/s.
  state.counters["MP/s"] = benchmark::Counter(kWidth * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_TransformEveryPixel6MP(benchmark::State& state) { Convert(state, false, best_plain); }
void BM_TransformDistinctColours6MP(benchmark::State& state) { Convert(state, true, best_reduced); }

void BM_ImageMagickConvert6MP(benchmark::State& state) {
  const std::string in = "record_conversion_bench.ppm", out = "record_conversion_bench_out.ppm";
  {
    // The enclosing block closes the file, and so flushes it, before the command below reads it.
    std::ofstream file(in, std::ios::binary);
    file << "P6\n" << kWidth << " " << kHeight << "\n255\n";
    const auto& image = Picture();
    // One row without padding, 9000 bytes, as PPM expects; the source rows are found through
    // stride() instead.
    std::vector<char> row(kWidth * 3);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
      const std::uint8_t* p = image.pixels.data() + std::size_t{y} * image.stride();
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        // The picture is stored blue first and PPM wants red first, so the outer two bytes of each
        // pixel change places.
        row[3 * x] = static_cast<char>(p[3 * x + 2]);
        row[3 * x + 1] = static_cast<char>(p[3 * x + 1]);
        row[3 * x + 2] = static_cast<char>(p[3 * x]);
      }
      file.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
  }
  const std::string command = "convert " + in + " -profile " + kSource + " -profile " + kTarget + " " + out;
  // The helper returns infinity when no run succeeds, which leaves best_magick as it was.
  best_magick =
      std::min(best_magick, vrx::test::TimePeerCommand(state, command, "convert failed (is ImageMagick installed?)"));
}

BENCHMARK(BM_TransformEveryPixel6MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TransformDistinctColours6MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImageMagickConvert6MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // All three results are needed for the table; a benchmark that was filtered out or failed
  // suppresses it.
  if (best_plain < 1e9 && best_reduced < 1e9 && best_magick < 1e9) {
    std::printf("\n6 MP sRGB -> Adobe RGB (1998), best of the runs:\n");
    std::printf("  every pixel            %8.1f ms\n", best_plain * 1e3);
    std::printf("  distinct colours once  %8.1f ms\n", best_reduced * 1e3);
    std::printf("  ImageMagick convert    %8.1f ms (with reading and writing PPM)\n", best_magick * 1e3);
  }
  return 0;
}
