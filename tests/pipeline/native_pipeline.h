// The band pipeline run natively: the job frame, the band sheet renderer and
// the raster engine over the stand-in raster, output and UI modules linked
// into the process, page files read with the C library, the output captured
// through the channel's hook. Tests and the benchmark drive jobrender's own
// code this way, without Wine.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "render/color/color_transform.h"

namespace vrx::test {

struct NativeJobOptions {
  std::uint16_t dpi = 600;
  std::uint32_t page_width = 4960;   // device pixels (A4 at 600 dpi)
  std::uint32_t page_height = 7016;
  std::uint32_t logical_width = 0;   // 0: the page size
  std::uint32_t logical_height = 0;
  std::int16_t orientation = 1;      // 2: landscape
  std::uint16_t rotate_mode = 0;
  bool banding = true;
  std::uint16_t nup_kind = 0;        // 0: none; 2: two-up; 3: four-up
  std::int16_t nup_order = 0;
  std::int16_t poster_kind = 0;      // -1: 2x2 ...
  std::uint32_t feature_flags = 0;
  std::uint32_t device_flags = 0;
  std::uint16_t layout_flags = 0;
  std::uint32_t object_table_size = 4096;
  std::int16_t color_mode = 0;
  std::uint8_t quality_flags = 0x2;  // with image quality 1: rendering mode 2
  std::int16_t image_quality = 1;
  std::int16_t print_path = 0;
  // Job flags set after the job's start rules (black check, blank sheets).
  std::uint32_t extra_job_flags = 0;
  std::u16string raster_module = u"VRX7RAS64.DLL";
  std::u16string output_module = u"VRX7OUT64.DLL";
  // The caller's ProgressBlock: when set, the job has one and every read of
  // the control word answers this function's value for the read's number.
  std::function<std::int32_t(int read)> control_word;
  // Time the raster module's entry points (what they spend in the engine's
  // band sink does not count): raster_seconds().
  bool time_raster = false;
  // Marks: LayoutFlags bit 8 turns the watermark on (the page header
  // decides per page), MarkFlags bit 0 puts it behind the content.
  std::uint8_t mark_flags = 0;
  std::int16_t mark_style = 0;       // MarkStyle: 1 with a watermark asks for rendering mode 3
  std::uint32_t poster_flags = 0;
  std::int32_t disc_mask[5] = {};  // outer, inner radius, centre x, y (1/360 inch), switch
  // The stamp module's stamps, by number (bitmap file images).
  std::map<std::uint16_t, std::vector<std::uint8_t>> stamps;
  // The photo correction's parameter file (the module path of "KVTRES");
  // empty: none configured.
  std::u16string photo_data;
  // Last changes to the settings before the job starts (fields without an
  // option of their own).
  std::function<void(void* settings)> adjust_settings;
  // The job's colour transforms (Transform1-3); null entries: none.
  std::array<render::color::ColorTransform*, 3> transforms{};
};

// Seconds spent inside the raster module's entry points by jobs with
// time_raster, since the last reset.
[[nodiscard]] double RasterSeconds();
// Seconds spent in the engine's band sink (the hand-over to the output
// module, the output module's encoding, the channel flush).
[[nodiscard]] double SinkSeconds();
void ResetRasterSeconds();

class NativeJob {
 public:
  explicit NativeJob(const NativeJobOptions& options);
  ~NativeJob();
  NativeJob(const NativeJob&) = delete;
  NativeJob& operator=(const NativeJob&) = delete;

  // A page in memory (header and records) or as the first file of a chain.
  [[nodiscard]] int SendMemoryPage(std::span<const std::uint8_t> page, bool last_page, std::uint32_t tile_mask = ~0u);
  [[nodiscard]] int SendFilePage(const std::string& path, bool last_page, std::uint32_t tile_mask = ~0u);
  // Renders a pending N-up sheet and ends (or aborts) the engines.
  [[nodiscard]] int End(bool abort = false);

  // What left through the output channel.
  [[nodiscard]] const std::vector<std::uint8_t>& output() const;
  [[nodiscard]] void* job();
  [[nodiscard]] std::uint32_t error_flags() const;
  [[nodiscard]] const std::vector<std::uint32_t>& sleeps() const;
  [[nodiscard]] const std::vector<std::uint8_t>& progress_block() const;
  // The option word the UI module was last handed (translated JobOptions:
  // black-only printing is bit 4).
  [[nodiscard]] std::uint32_t ui_options() const;
  // Modules loaded and not yet unloaded, by name.
  [[nodiscard]] std::map<std::u16string, int> loaded_modules() const;
  // Page records converted with transform work, and taken from kept copies.
  [[nodiscard]] std::size_t records_converted() const;
  [[nodiscard]] std::size_t records_reused() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace vrx::test
