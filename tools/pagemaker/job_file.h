// The job file the driver writes beside its page files for the preview: the
// job's settings (the JobSettings layout) and its driver data, here the
// stand-in UI module's description (margins, disc label mask), which the
// preview hands to the UI module as driver data.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/pagemaker/postscript_twin.h"

namespace vrx::pagemaker {

struct JobFileSetup {
  std::int16_t color_mode = 2;       // 2 colour; 1 monochrome
  std::uint16_t nup_kind = 0;        // 0 none; 2 two-up; 3 four-up
  std::int16_t poster_kind = 0;      // -1 2x2, -2 3x3, -3 4x4, -4 2x1
  std::uint32_t poster_tiles = 0xFFFFFFFFu;
  std::uint32_t poster_flags = 0;
  std::uint32_t feature_flags = 0;
  std::uint32_t device_flags = 0;
  std::uint16_t layout_flags = 0;
  std::int16_t print_path = 0;
  std::int16_t nup_param_b = 0, nup_param_c = 0;
  std::u16string driver_info_path;   // at most 323 units
  std::array<std::int32_t, 4> margins{};   // device pixels, answered as job data
  std::int32_t paper_extent = 0;           // page length override of the Ex job data (0: none)
  std::array<std::int32_t, 5> disc_mask{};
  bool refuse_disc_mask = false;
};

// The settings (2,396 bytes) of a job printing pages of |page|.
[[nodiscard]] std::vector<std::uint8_t> MakeJobSettings(const PageGeometry& page, const JobFileSetup& setup);
// The driver data: the stand-in UI module's description.
[[nodiscard]] std::vector<std::uint8_t> MakeJobDriverData(const PageGeometry& page, const JobFileSetup& setup);
// The whole job file (its first 32 bytes zero).
[[nodiscard]] std::vector<std::uint8_t> MakeJobFile(const PageGeometry& page, const JobFileSetup& setup);

}  // namespace vrx::pagemaker
