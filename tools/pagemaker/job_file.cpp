/*
 * Builds a job file in memory from page geometry and setup values. A zeroed settings block is
 * filled field by field, the driver data is filled as a struct and copied out as raw bytes, and
 * MakeJobFile then places both at fixed offsets in one buffer. Both parts take size and resolution
 * from the same PageGeometry, so they agree when built together. None of the functions reports an
 * error, so value ranges and path lengths must be right before the call.
 */
#include "tools/pagemaker/job_file.h"

#include <cstring>

#include "render/layout/job_context_layout.h"
#include "render/layout/preview_layout.h"
#include "standins/drvui/drvui_description.h"

namespace vrx::pagemaker {

namespace job = render::job;
namespace s = job::settings;

std::vector<std::uint8_t> MakeJobSettings(const PageGeometry& page, const JobFileSetup& setup) {
  std::vector<std::uint8_t> settings(job::kSettingsHeadSize, 0);
  void* p = settings.data();
  job::Write<s::ExtraSize>(p, static_cast<std::uint16_t>(job::kSettingsHeadSize - job::kSettingsFixedSize));
  job::Write<s::SettingsFlags>(p, job::kSettingsPrintEngine);
  // A square page counts as portrait, because only a width strictly above the height gives 2.
  const bool landscape = page.width > page.height;
  job::Write<s::Orientation>(p, landscape ? std::int16_t{2} : std::int16_t{1});
  job::Write<s::PageWidth>(p, static_cast<std::uint32_t>(page.width));
  job::Write<s::PageHeight>(p, static_cast<std::uint32_t>(page.height));
  job::Write<s::LogicalWidth>(p, static_cast<std::uint32_t>(page.width));
  job::Write<s::LogicalHeight>(p, static_cast<std::uint32_t>(page.height));
  job::Write<s::ResolutionX>(p, static_cast<std::uint16_t>(page.dpi));
  job::Write<s::ResolutionY>(p, static_cast<std::uint16_t>(page.dpi));
  job::Write<s::ObjectTableSize>(p, 4096);
  job::Write<s::ColorMode>(p, setup.color_mode);
  job::Write<s::QualityFlags>(p, job::kQualityTwoPass);
  job::Write<s::ImageQuality>(p, 1);
  std::uint16_t layout = setup.layout_flags;
  // The n-up bit is added to the caller's layout flags rather than replacing them. With kind 0 the
  // NupKind field keeps its zero.
  if (setup.nup_kind != 0) {
    layout |= job::kLayoutNup;
    job::Write<s::NupKind>(p, setup.nup_kind);
  }
  job::Write<s::LayoutFlags>(p, layout);
  job::Write<s::PrintPath>(p, setup.print_path);
  job::Write<s::NupParamB>(p, setup.nup_param_b);
  job::Write<s::NupParamC>(p, setup.nup_param_c);
  std::uint32_t feature = setup.feature_flags;
  // Tiles and flags are written only for a poster job. The default poster_tiles value of all ones
  // therefore does not reach the settings of an ordinary job.
  if (setup.poster_kind != 0) {
    feature |= job::kFeaturePoster;
    job::Write<s::PosterKind>(p, setup.poster_kind);
    job::Write<s::PosterTiles>(p, setup.poster_tiles);
    job::Write<s::PosterFlags>(p, setup.poster_flags);
  }
  job::Write<s::FeatureFlags>(p, feature);
  job::Write<s::DeviceFlags>(p, setup.device_flags);
  job::WriteWide<s::DriverInfoPath>(p, setup.driver_info_path);
  job::WriteWide<s::UiQueryName>(p, u"ORVEK VRX-7");
  return settings;
}

std::vector<std::uint8_t> MakeJobDriverData(const PageGeometry& page, const JobFileSetup& setup) {
  standin::drvui::Description d;
  d.raster_width = static_cast<std::uint32_t>(page.width);
  d.raster_height = static_cast<std::uint32_t>(page.height);
  d.dpi_x = d.dpi_y = static_cast<std::uint16_t>(page.dpi);
  for (std::size_t i = 0; i < 4; ++i) d.job_margin[i] = setup.margins[i];
  for (std::size_t i = 0; i < 5; ++i) d.disc_mask[i] = setup.disc_mask[i];
  d.paper_extent = setup.paper_extent;
  d.refuse_disc_mask = setup.refuse_disc_mask ? 1u : 0u;
  std::vector<std::uint8_t> bytes(sizeof d);
  std::memcpy(bytes.data(), &d, sizeof d);
  return bytes;
}

std::vector<std::uint8_t> MakeJobFile(const PageGeometry& page, const JobFileSetup& setup) {
  const std::vector<std::uint8_t> settings = MakeJobSettings(page, setup);
  const std::vector<std::uint8_t> data = MakeJobDriverData(page, setup);
  // The buffer ends where the driver data ends, and bytes that neither copy below covers stay
  // zero.
  std::vector<std::uint8_t> file(render::preview::kJobFileDriverData + data.size(), 0);
  std::memcpy(file.data() + render::preview::kJobFileSettings, settings.data(), render::preview::kJobFileSettingsSize);
  std::memcpy(file.data() + render::preview::kJobFileDriverData, data.data(), data.size());
  return file;
}

}  // namespace vrx::pagemaker
