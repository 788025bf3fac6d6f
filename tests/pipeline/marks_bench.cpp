// A full-page watermark's cost: the demo text page at 600 dpi through the
// native band pipeline, plain and with a stamp watermark as large as fits
// the page (above the content, tinted, density 50), in one run. After the
// benchmarks it prints both best times and the difference.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/layout/job_context_layout.h"
#include "tests/pipeline/native_pipeline.h"
#include "tools/pagemaker/demo_pages.h"
#include "tools/pagemaker/page_builder.h"
#include "tools/resgen/stamp_files.h"

namespace {

constexpr std::uint32_t kDpi = 600;

// Builds the same text records for both variants; only the watermark fields in the page header
// differ, so the difference in time comes from the mark. A page that cannot be built ends the
// process, as there would be nothing to measure.
std::vector<std::uint8_t> TextPage(bool watermark) {
  vrx::pagemaker::PageSetup setup;
  setup.dpi = kDpi;
  std::vector<std::uint8_t> records, page;
  std::string error;
  vrx::pagemaker::PageHeaderFields fields;
  if (watermark) {
    fields.watermark.on = true;
    fields.watermark.flags = 0x8 | 0x2;
    // Must match the key under which Run puts the encoded stamp into the job's options.
    fields.watermark.stamp = 106;
    fields.watermark.color = 0x0000FF;
    fields.watermark.density = 50;
    fields.watermark.size = 100;
  }
  if (!vrx::pagemaker::MakeDemoPage(vrx::pagemaker::DemoPage::kText, setup, vrx::pagemaker::PhotoSource{}, records,
                                    error) ||
      !vrx::pagemaker::MakeMemoryPage(fields, records, page)) {
    std::fprintf(stderr, "cannot make the demo page: %s\n", error.c_str());
    std::exit(1);
  }
  return page;
}

// Best seconds so far, plain at index 0 and watermarked at 1. The huge start value makes the first
// measured time replace it.
double best[2] = {1e9, 1e9};

void Run(benchmark::State& state, bool watermark) {
  // Both pages are built on the first call only and shared by the two benchmarks, outside the
  // timed part.
  static const std::vector<std::uint8_t> pages[2] = {TextPage(false), TextPage(true)};
  vrx::pagemaker::PageSetup setup;
  setup.dpi = kDpi;
  const vrx::pagemaker::PageGeometry g = vrx::pagemaker::Geometry(setup);
  for (auto _ : state) {
    vrx::test::NativeJobOptions o;
    o.dpi = kDpi;
    o.page_width = static_cast<std::uint32_t>(g.width);
    o.page_height = static_cast<std::uint32_t>(g.height);
    // Set for the plain page too, so both runs use the same job options.
    o.layout_flags = vrx::render::job::kLayoutWatermark;
    o.stamps[106] = vrx::resgen::EncodeStamp(vrx::resgen::StampFormats()[5]);
    // The clock starts after the options and the stamp's encoding, so the time covers creating the
    // job, sending the page and ending it.
    const auto start = std::chrono::steady_clock::now();
    vrx::test::NativeJob job(o);
    if (job.SendMemoryPage(pages[watermark ? 1 : 0], true) != 1 || job.End() != 1 || job.error_flags() != 0) {
      // Returning here keeps a failed job's time out of both the results and best.
      state.SkipWithError("the page did not render");
      return;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    best[watermark ? 1 : 0] = std::min(best[watermark ? 1 : 0], seconds);
  }
}

void BM_TextPage600Plain(benchmark::State& state) { Run(state, false); }
void BM_TextPage600FullPageWatermark(benchmark::State& state) { Run(state, true); }
// UseManualTime makes the library report the seconds given to SetIterationTime instead of its own
// measurement of the loop.
BENCHMARK(BM_TextPage600Plain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TextPage600FullPageWatermark)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Bests of 0.040 s and 0.050 s would print 40.0 ms, 50.0 ms, +10.0 ms and 25%.
  std::printf("plain page %.1f ms, with a full-page watermark %.1f ms: +%.1f ms (%.0f%%)\n", best[0] * 1e3,
              best[1] * 1e3, (best[1] - best[0]) * 1e3, (best[1] / best[0] - 1) * 100);
  return 0;
}
