// libFuzzer target: any record stream as a page in memory, with photo
// correction on: the pre-scan, the grouping and measurement of its images,
// and every unit image drawn band by band through its stage chain.
// Input: byte 0 options (bits 0-2: vertical resolution class, bit 3: one
// unit per image, bits 4-5: band height 64 << n, bit 6: kernel family 4
// instead of 0), then the record stream.
// Checks: every band record the chain makes is a whole image record of the
// band's rows (ASan sees any read outside the image or its slack).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "render/layout/job_context_layout.h"
#include "render/photo/photo_context.h"
#include "render/spool/image_record.h"
#include "render/spool/page_objects.h"
#include "render/spool/page_spool.h"

namespace {

namespace photo = vrx::render::photo;
namespace spool = vrx::render::spool;
namespace job = vrx::render::job;

constexpr std::uint16_t kResolutions[8] = {120, 180, 240, 300, 360, 600, 720, 1440};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t options = data[0];
  std::vector<std::uint8_t> page(spool::kHeaderSize, 0);
  page.insert(page.end(), data + 1, data + size);
  auto reader = spool::PageSpool::OpenMemory(page);
  if (!reader) return 0;
  std::uint32_t error = 0;
  const spool::ObjectList list = spool::ObjectList::Build(*reader, {0, 0, 4096, 4096}, error);

  std::vector<std::uint8_t> context(job::kJobContextSize, 0);
  job::Write<job::settings::ResolutionY>(context.data(), kResolutions[options & 7u]);
  if (options & 8u) job::Write<job::ctx::JobOptions>(context.data(), job::kOptionPhotoFeature);
  const std::int16_t kind = 6;
  std::memcpy(context.data() + photo::kSettingsKind, &kind, sizeof kind);
  const std::int16_t no_file = -1;
  std::memcpy(context.data() + photo::kSettingsFileWordA, &no_file, sizeof no_file);
  int photo_error = 0;
  auto photo_context = photo::CreatePhotoContext(context.data(), std::nullopt, {}, photo_error);
  if (!photo_context) __builtin_trap();
  if (photo::AnalysePage(*photo_context, *reader, list) != photo::kErrorNone) return 0;

  const std::int32_t band_height = 64 << ((options >> 4) & 3u);
  const int family = (options & 0x40u) ? 4 : 0;
  std::vector<std::uint8_t> scratch;
  for (std::size_t i = 0; i < list.objects().size(); ++i) {
    const std::int32_t unit = photo_context->unit_of_object[i];
    if (unit < 0) continue;
    const int factor = photo_context->units[static_cast<std::size_t>(unit)].factor;
    const std::span<const std::uint8_t> view = list.RecordOf(*reader, list.objects()[i], scratch);
    const std::vector<std::uint8_t> record(view.begin(), view.end());
    const auto image = spool::ParseImageRecord(record);
    if (!image) __builtin_trap();  // grouped images parse
    // At most a few bands across the image, so that a tall image stays quick.
    const std::int32_t top = image->top;
    for (std::int32_t band = 0; band < 4; ++band) {
      const std::int64_t y0 = std::int64_t{top} + std::int64_t{band} * band_height;
      if (y0 + band_height > INT32_MAX) break;
      int band_error = 0;
      const auto made = photo::EnlargedBandRecord(record, factor, family, static_cast<std::int32_t>(y0),
                                                  static_cast<std::int32_t>(y0 + band_height), band_error);
      if (!made) continue;
      const auto drawn = spool::ParseImageRecord(*made);
      if (!drawn || drawn->bottom - drawn->top != static_cast<std::int32_t>(drawn->height)) __builtin_trap();
    }
  }
  return 0;
}
