// The job rules take a caller's settings record and the driver UI module's
// answer as they come: any bytes must give defined arithmetic and in-bounds
// reads, and the sheets must hold only pages that were sent.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "render/contract/driver_ui_contract.h"
#include "render/frame/job_frame.h"
#include "render/frame/job_rules.h"
#include "render/frame/recording_sheet_renderer.h"
#include "render/layout/job_context_layout.h"

namespace {

using namespace vrx::render;
using namespace vrx::render::job;

class Services : public JobServices {
 public:
  PageSlot* AllocateSlot(void*) override {
    slots_.push_back(std::make_unique<PageSlot>());
    live_.insert(slots_.back().get());
    return slots_.back().get();
  }
  void ReleaseSlot(void*, PageSlot* slot) override {
    if (live_.erase(slot) != 1) __builtin_trap();  // released twice or never given
  }
  std::uint32_t PageFileSize(const std::u16string& path) override { return static_cast<std::uint32_t>(path.size()); }
  SheetRenderer& Renderer() override { return renderer_; }
  [[nodiscard]] bool AllReleased() const { return live_.empty(); }

 private:
  RecordingSheetRenderer renderer_;
  std::vector<std::unique_ptr<PageSlot>> slots_;
  std::set<PageSlot*> live_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The caller's record: the input, padded with zeros to the largest copy.
  std::vector<std::uint8_t> settings(std::max<std::size_t>(size, kJobContextSize), 0);
  std::memcpy(settings.data(), data, size);
  std::array<std::uint8_t, kJobContextSize> job{};
  CopySettings(job.data(), settings.data());

  std::uint32_t words[4] = {};
  std::memcpy(words, data, std::min(size, sizeof words));
  ApplyStartRules(job.data(), words[0], words[1]);

  std::array<std::uint8_t, drvui::kUiDataSize> ui{};
  std::memcpy(ui.data(), data, std::min(size, ui.size()));
  if (NeedsPrintableArea(job.data()) || (words[2] & 1)) ApplyPrintableArea(job.data(), ui);
  (void)PrinterFlagKeyPath(job.data());
  (void)DecideBanding(words[2] & 2, static_cast<std::uint8_t>(words[2] >> 8), words[3]);

  const std::int32_t tiles = Read<ctx::TileCount>(job.data());
  for (const PosterTile& tile : PosterTileRun(tiles, words[2] & 4, words[3], true)) {
    if (tile.index >= static_cast<std::uint32_t>(tiles)) __builtin_trap();
    (void)ComputeTileGeometry(job.data(), tile.index);
  }

  // A short document through the frame.
  Services services;
  const std::uint32_t pages = words[2] % 7;
  for (std::uint32_t i = 0; i < pages; ++i) {
    PageInput page;
    page.page_file = u"page.spl";
    page.last_page = i + 1 == pages;
    page.tile_mask = words[3];
    (void)SendPage(job.data(), services, page);
  }
  (void)FlushPendingSheet(job.data(), services);
  ReleaseSlots(job.data(), services);
  if (!services.AllReleased()) __builtin_trap();

  const std::u16string configured(reinterpret_cast<const char16_t*>(data), size / 2);
  (void)ModulePathFor(ModuleKey::kUi, u"C:\\drivers\\VRX7DRV.INI", configured);
  return 0;
}
