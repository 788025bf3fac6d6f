// A 6 MP photo (3000 x 2000, the photo page's synthetic picture) enlarged by
// 2 and by 3 through the stage chain, in windows of 512 output rows as the
// bands ask for them, on one and on two threads; and the same picture
// through ImageMagick's cubic resize on one thread (convert -limit thread 1
// -filter Catrom -resize 200% / 300%, PPM in and out, so its time includes
// reading and writing the files) in the same run. Prints the best times and
// the ratios after the benchmarks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/photo/image_stages.h"
#include "tools/pagemaker/photo.h"
#include "tests/support/peer_command_bench.h"

namespace {

namespace photo = vrx::render::photo;

constexpr std::int32_t kWidth = 3000, kHeight = 2000;
constexpr std::int32_t kWindowRows = 512;
constexpr int kFamily = 3;

// Built on the first call, which both benchmarks make before their timed part, and then shared by
// all runs.
const vrx::pagemaker::Photo& Picture() {
  static const vrx::pagemaker::Photo picture = vrx::pagemaker::SyntheticPhoto(kWidth, kHeight);
  return picture;
}

// The 1e9 seconds also mean "never ran": main compares against it before printing a figure.
struct Best {
  double seconds = 1e9;
  double output_pixels = 0;
};
// Indexed directly by factor and thread count, so the rows for factors 0 and 1 stay unused.
Best best[4][3];  // [factor][threads], ImageMagick at threads 0

void Enlarge(benchmark::State& state) {
  const int factor = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  const photo::ImageView view{Picture().rgb.data(), kWidth, kHeight, std::size_t(kWidth) * 3, photo::LayoutForCode(2)};
  // Must agree with the size the chain gives its output: 5999 x 3999 at factor 2 and 9000 x 6000
  // at factor 3.
  const std::int32_t width = factor == 2 ? 2 * kWidth - 1 : 3 * kWidth;
  const std::int32_t height = factor == 2 ? 2 * kHeight - 1 : 3 * kHeight;
  // One window buffer is reused for the whole picture. The last window is shorter: at factor 2,
  // seven full ones cover 3584 rows and leave 415.
  std::vector<std::uint8_t> window(std::size_t(width) * 3 * kWindowRows);
  for (auto _ : state) {
    // The time is taken by hand and covers every window, including the chain that ProduceStrips
    // builds anew on each call.
    const auto start = std::chrono::steady_clock::now();
    for (std::int32_t y = 0; y < height; y += kWindowRows) {
      const std::int32_t y1 = std::min(height, y + kWindowRows);
      // Passing y as the first row places each window at the start of the buffer instead of at its
      // position in the picture.
      photo::Destination dest{window.data(), width, y1 - y, y, std::size_t(width) * 3, photo::LayoutForCode(1), false};
      if (!photo::ProduceStrips(view, factor, kFamily, {0, y, width, y1}, dest, threads)) {
        state.SkipWithError("the chain failed");
        // Leaving here keeps the time of an incomplete picture out of the best results.
        return;
      }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    Best& b = best[factor][threads];
    b.seconds = std::min(b.seconds, seconds);
    b.output_pixels = double(width) * height;
    benchmark::DoNotOptimize(window.data());
  }
  // The value is the work of one iteration; the flag multiplies it by the iterations and divides
  // by the time.
  state.counters["MP/s out"] =
      benchmark::Counter(double(width) * height / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void ImageMagick(benchmark::State& state) {
  const int factor = static_cast<int>(state.range(0));
  const std::string in = "enlarge_bench.ppm", out = "enlarge_bench_out.ppm";
  if (!vrx::pagemaker::WritePpm(in, Picture())) {
    state.SkipWithError("cannot write the picture");
    return;
  }
  const std::string command = "convert -limit thread 1 " + in + " -filter Catrom -resize " +
                               std::to_string(100 * factor) + "% " + out;
  const double seconds =
      vrx::test::TimePeerCommand(state, command, "convert failed (is ImageMagick installed?)");
  Best& b = best[factor][0];
  b.seconds = std::min(b.seconds, seconds);
  // A resize to 200% yields 6000 x 4000, slightly more than the chain's 5999 x 3999, so each
  // side's rate uses its own pixel count.
  b.output_pixels = double(kWidth) * factor * kHeight * factor;
  std::remove(in.c_str());
  std::remove(out.c_str());
}

// The times come from SetIterationTime, and the fixed iteration count bounds the length of a run.
BENCHMARK(Enlarge)->ArgNames({"factor", "threads"})->Args({2, 1})->Args({2, 2})->Args({3, 1})->Args({3, 2})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ImageMagick)->ArgName("factor")->Arg(2)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n6 MP photo, best of the runs (MP/s of output):\n");
  for (const int factor : {2, 3}) {
    const Best& one = best[factor][1];
    const Best& two = best[factor][2];
    const Best& magick = best[factor][0];
    // A benchmark filter can leave a factor out. The one-thread run is the base of both ratios, so
    // without it the line is dropped.
    if (one.seconds >= 1e9) continue;
    std::printf("  x%d  one thread %7.1f ms %6.1f MP/s", factor, one.seconds * 1e3,
                one.output_pixels / one.seconds / 1e6);
    if (two.seconds < 1e9) std::printf("   two threads %7.1f ms (%.2fx)", two.seconds * 1e3, one.seconds / two.seconds);
    if (magick.seconds < 1e9) {
      // The last figure divides ImageMagick's time by that of one thread, so a value above 1 means
      // the chain was faster.
      std::printf("   ImageMagick %7.1f ms %5.1f MP/s (%.1fx slower)", magick.seconds * 1e3,
                  magick.output_pixels / magick.seconds / 1e6, magick.seconds / one.seconds);
    }
    std::printf("\n");
  }
  return 0;
}
