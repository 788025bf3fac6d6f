// One demo page at 600 dpi: through our band pipeline natively (page spool,
// band loop, raster stand-in, band sink, PWG Raster output), and its
// PostScript twin through Ghostscript (gs -r600 -sDEVICE=ppmraw) in the same
// run. After the benchmarks it prints both best times, their ratio, and the
// time our pipeline spends outside the raster stand-in.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/pipeline/native_pipeline.h"
#include "tools/pagemaker/demo_pages.h"
#include "tools/pagemaker/page_builder.h"
#include "tools/pagemaker/postscript_twin.h"
#include "tests/support/peer_command_bench.h"

namespace {

// Used for the demo page, the job options and the gs command alike, so both programs render at the
// same resolution.
constexpr std::uint32_t kDpi = 600;

// The one page in the two forms the benchmarks need: in memory for the pipeline, as a PostScript
// file for gs.
struct DemoPage {
  std::vector<std::uint8_t> memory;  // header and records
  std::string postscript_path;
  vrx::pagemaker::PageGeometry geometry;
};

// Made on the first call, ahead of either timing loop, and reused after that. If any step fails
// the process ends with status 1, because nothing could be measured.
const DemoPage& TextPage() {
  static const DemoPage page = [] {
    DemoPage p;
    vrx::pagemaker::PageSetup setup;
    setup.dpi = kDpi;
    p.geometry = vrx::pagemaker::Geometry(setup);
    std::vector<std::uint8_t> records;
    std::string error, ps;
    if (!vrx::pagemaker::MakeDemoPage(vrx::pagemaker::DemoPage::kText, setup, vrx::pagemaker::PhotoSource{}, records,
                                      error) ||
        !vrx::pagemaker::MakeMemoryPage(vrx::pagemaker::PageHeaderFields{}, records, p.memory) ||
        !vrx::pagemaker::PostScriptTwin(records, p.geometry, ps, error)) {
      std::fprintf(stderr, "cannot make the demo page: %s\n", error.c_str());
      std::exit(1);
    }
    p.postscript_path = "sheet_render_bench_text.ps";
    // Written to the current directory and closed at the end of the statement, so gs finds a
    // complete file under the same relative name.
    std::ofstream(p.postscript_path, std::ios::binary) << ps;
    return p;
  }();
  return page;
}

// Best times in seconds, 1e9 until a run succeeds. Each minimum is taken by itself, so the four
// need not come from the same run.
double best_pipeline = 1e9, best_outside = 1e9, best_gs = 1e9, best_sink = 1e9;

void BM_PipelineTextPage600(benchmark::State& state) {
  const DemoPage& page = TextPage();
  std::size_t bytes = 0;
  for (auto _ : state) {
    vrx::test::NativeJobOptions options;
    options.dpi = kDpi;
    options.page_width = static_cast<std::uint32_t>(page.geometry.width);
    options.page_height = static_cast<std::uint32_t>(page.geometry.height);
    options.time_raster = true;
    // Must come before the job starts; otherwise the raster time of earlier iterations would be
    // subtracted from this one.
    vrx::test::ResetRasterSeconds();
    // The clock covers creating the job, sending the page and ending the job, so set-up and the
    // final output count as pipeline time.
    const auto start = std::chrono::steady_clock::now();
    vrx::test::NativeJob job(options);
    // Both calls report success as 1. End runs only if the page was accepted.
    if (job.SendMemoryPage(page.memory, true) != 1 || job.End() != 1) {
      state.SkipWithError("the page did not render");
      return;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    bytes = job.output().size();
    best_pipeline = std::min(best_pipeline, seconds);
    best_outside = std::min(best_outside, seconds - vrx::test::RasterSeconds());
    best_sink = std::min(best_sink, vrx::test::SinkSeconds());
  }
  // Output size of the last run, shown beside the times.
  state.counters["pwg_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PipelineTextPage600)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_GhostscriptTextPage600(benchmark::State& state) {
  const DemoPage& page = TextPage();
  // The pixels go to /dev/null, so the time includes producing the PPM but not storing it on disk.
  const std::string command = "gs -q -dNOPAUSE -dBATCH -dSAFER -r" + std::to_string(kDpi) +
                              " -sDEVICE=ppmraw -sOutputFile=/dev/null " + page.postscript_path;
  // Infinity from a failed command does not lower best_gs, and main then prints no summary.
  best_gs = std::min(best_gs, vrx::test::TimePeerCommand(state, command, "gs failed (is ghostscript installed?)"));
}
BENCHMARK(BM_GhostscriptTextPage600)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (best_pipeline < 1e9 && best_gs < 1e9) {
    std::printf("\nA4 text page at %u dpi, best of the runs:\n", kDpi);
    std::printf("  our pipeline        %8.1f ms\n", best_pipeline * 1e3);
    std::printf("  Ghostscript         %8.1f ms\n", best_gs * 1e3);
    // Below 1 means our pipeline was faster: 200 ms against 400 ms gives 0.50.
    std::printf("  ratio ours / gs     %8.2f\n", best_pipeline / best_gs);
    // The share is the best outside time over the best total: 50 ms of 200 ms prints as 25 %.
    std::printf("  outside the raster  %8.1f ms (%.0f %% of ours: spool walk, band loop, sink, PWG output)\n",
                best_outside * 1e3, 100.0 * best_outside / best_pipeline);
    std::printf("    of which the sink %8.1f ms (hand-over, the output stand-in's PWG encoding, channel flush)\n",
                best_sink * 1e3);
  }
  return 0;
}
