// The preview of a demo page (the text page at 600 dpi) rendered whole at
// 96 dpi through the preview (analysis once, then RenderRect at scale
// 96/600 into a bitmap), beside Ghostscript drawing the page's PostScript
// twin at 96 dpi (gs -r96 -sDEVICE=ppmraw, its time with start-up and the
// PPM written) in the same run. Prints the best times after the benchmarks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render/layout/preview_layout.h"
#include "render/preview/preview_handle.h"
#include "standins/preview/standin_preview_platform.h"
#include "tools/pagemaker/demo_pages.h"
#include "tools/pagemaker/job_file.h"
#include "tools/pagemaker/page_builder.h"
#include "tools/pagemaker/postscript_twin.h"
#include "tests/support/peer_command_bench.h"

namespace {

namespace fs = std::filesystem;
namespace pv = vrx::render::preview;
namespace pm = vrx::pagemaker;

// Resolution the demo page is built at; the page setup and kScale both derive from it.
constexpr std::uint32_t kDpi = 600;
// 96 / 600 = 0.16 screen pixels for each page pixel.
constexpr double kScale = 96.0 / kDpi;

// Paths and size shared by both benchmarks. `page` is UTF-16 because AnalyzePage takes it that
// way, `ps` is narrow because it goes into a shell command, and width and height are already in 96
// dpi pixels.
struct Demo {
  fs::path dir = fs::temp_directory_path() / "vrx-preview-bench";
  std::u16string page;
  std::string ps;
  std::int32_t width = 0, height = 0;
};

// Builds the page on the first call and hands out the same object afterwards. Both benchmarks call
// it ahead of their timing loops, so making and writing the files never counts towards a measured
// time. Any failure aborts, since neither benchmark has anything to draw without the files.
const Demo& DemoPage() {
  static const Demo demo = [] {
    Demo d;
    fs::create_directories(d.dir);
    pm::PageSetup setup;
    setup.dpi = kDpi;
    const pm::PageGeometry geometry = pm::Geometry(setup);
    std::vector<std::uint8_t> records;
    std::string error;
    if (!pm::MakeDemoPage(pm::DemoPage::kText, setup, {}, records, error)) std::abort();
    const pm::JobFileSetup job;
    const std::vector<pm::PageFile> job_file = {{"JOB.DAT", pm::MakeJobFile(geometry, job)}};
    pm::PageHeaderFields fields;
    // The header has to name the job file exactly as it is written to the directory.
    fields.job_file_name = u"JOB.DAT";
    // The driver data is made here just for its size; it must come from the same geometry and job
    // as the job file above.
    fields.job_data_size = static_cast<std::uint32_t>(pm::MakeJobDriverData(geometry, job).size());
    std::vector<pm::PageFile> files;
    if (!pm::MakeChain(fields, records, "PAGE1.SPL", {}, files, error) ||
        !pm::WriteFiles(d.dir.string(), files, error) || !pm::WriteFiles(d.dir.string(), job_file, error)) {
      std::abort();
    }
    const std::string page = (d.dir / "PAGE1.SPL").string();
    // Each byte of the path becomes one UTF-16 unit, which keeps an ASCII path intact.
    d.page.assign(page.begin(), page.end());
    std::string ps;
    // The twin is derived from the same records as the spool page, so both programs draw the same
    // content.
    if (!pm::PostScriptTwin(records, geometry, ps, error)) std::abort();
    d.ps = (d.dir / "page1.ps").string();
    // The temporary stream closes at the end of this statement, so the file is complete before gs
    // opens it.
    std::ofstream(d.ps, std::ios::binary) << ps;
    // Rounded up so that a partly covered last pixel still has room: a page 4961 pixels wide gives
    // 793.76, hence 794.
    d.width = static_cast<std::int32_t>(std::ceil(geometry.width * kScale));
    d.height = static_cast<std::int32_t>(std::ceil(geometry.height * kScale));
    return d;
  }();
  return demo;
}

// Best times in seconds. 1e9 stands for "no run yet", which main tests before it prints.
double best_preview = 1e9, best_gs = 1e9;

void BM_PreviewRenderRect96Dpi(benchmark::State& state) {
  const Demo& demo = DemoPage();
  pv::PreviewHandle* handle = pv::InitPreview(vrx::standin::preview::MakeStandinPreviewPlatform(), u"VRX7UI64.DLL");
  // Analysis happens once, outside the loop, so the loop times rendering alone.
  if (handle == nullptr || pv::AnalyzePage(*handle, demo.page.c_str()) != 1) {
    state.SkipWithError("the page does not analyse");
    pv::FreePreview(handle);
    return;
  }
  // Header and pixels share one buffer. At 4 bytes a pixel each row is already a multiple of 4
  // bytes, so no row padding is added.
  std::vector<std::uint8_t> bitmap(pv::kBitmapHeaderSize + std::size_t(demo.width) * std::size_t(demo.height) * 4);
  const std::uint32_t size = static_cast<std::uint32_t>(demo.width * demo.height * 4);
  const std::uint16_t bits = 32;
  // A negative height marks a DIB whose first row is the top one.
  const std::int32_t top_down = -demo.height;
  // The fields are copied to their byte offsets because the buffer is plain bytes, not a header
  // struct.
  std::memcpy(bitmap.data() + pv::kBitmapWidth, &demo.width, 4);
  std::memcpy(bitmap.data() + pv::kBitmapHeight, &top_down, 4);
  std::memcpy(bitmap.data() + pv::kBitmapBitCount, &bits, 2);
  std::memcpy(bitmap.data() + pv::kBitmapImageSize, &size, 4);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!pv::RenderRect(*handle, 1, bitmap.data(), {0, 0}, kScale, false)) state.SkipWithError("render failed");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    best_preview = std::min(best_preview, seconds);
    benchmark::DoNotOptimize(bitmap.data());
  }
  pv::FreePreview(handle);
}

void BM_GhostscriptPostScriptTwin96Dpi(benchmark::State& state) {
  const Demo& demo = DemoPage();
  // The output of gs is discarded to keep it out of the benchmark table; the shell still returns
  // the exit status of gs, which is how a failed run is noticed.
  const std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -r96 -sDEVICE=ppmraw -sOutputFile=" +
                              (demo.dir / "gs.ppm").string() + " " + demo.ps + " >/dev/null 2>&1";
  // When no run succeeds the helper returns infinity, so best_gs keeps its 1e9.
  best_gs = std::min(best_gs, vrx::test::TimePeerCommand(state, command, "gs failed (is Ghostscript installed?)"));
}

// Manual time makes the reported figure the one passed to SetIterationTime, and the iteration
// count is fixed at five.
BENCHMARK(BM_PreviewRenderRect96Dpi)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GhostscriptPostScriptTwin96Dpi)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The comparison is printed only when both sides ran; a filter or a missing gs leaves one of
  // them at 1e9.
  if (best_preview < 1e9 && best_gs < 1e9) {
    const Demo& demo = DemoPage();
    std::printf("\nA4 text page at 600 dpi shown at 96 dpi (%d x %d), best of the runs:\n", demo.width, demo.height);
    std::printf("  JCPRenderRect   %8.1f ms\n", best_preview * 1e3);
    std::printf("  gs -r96 ppmraw  %8.1f ms (with start-up and writing PPM)\n", best_gs * 1e3);
  }
  return 0;
}
