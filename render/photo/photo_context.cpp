/*
 * Takes the images of a page slot from job settings to enlarged bands: it decides whether photo
 * handling is wanted, sets up the engine, groups and measures the page's images and renders them
 * band by band. CreatePhotoContext has to come first, because AnalysePage reads the target
 * resolution and context flags stored there. AnalysePage then leaves the units, their enlargement
 * factors and their measurements in the same context. EnlargedBandRecord uses no context; its
 * caller finds an image's unit through unit_of_object and passes that unit's factor with the
 * record.
 */
#include "render/photo/photo_context.h"

#include <algorithm>
#include <cstring>

#include "render/layout/job_context_layout.h"
#include "render/spool/image_record.h"

namespace vrx::render::photo {

namespace s = job::settings;
namespace ctx = job::ctx;

namespace {

constexpr std::uint8_t kTransformBits = 0x38;  // TransformFlags bits 3-5
constexpr std::uint64_t kMaxBandBytes = std::uint64_t{1} << 30;
constexpr std::uint64_t kTwoThreadPixels = std::uint64_t{1} << 18;

// The view points into the record's bytes and owns nothing, so the record must outlive it. Sizes
// are clamped because the view holds them as signed 32-bit values.
ImageView ViewOf(std::span<const std::uint8_t> record, const spool::ImageRecord& image) {
  ImageView view;
  view.pixels = record.data() + image.pixels_at;
  view.width = static_cast<std::int32_t>(std::min<std::uint32_t>(image.width, INT32_MAX));
  view.height = static_cast<std::int32_t>(std::min<std::uint32_t>(image.height, INT32_MAX));
  view.stride = image.stride;
  view.layout = image.bits_per_pixel == 32 ? kBgrxLayout : LayoutForCode(1);
  return view;
}

}  // namespace

bool PhotoCheckApplies(const void* job) {
  return (job::Read<s::TransformFlags>(job) & kTransformBits) != 0 ||
         (job::Read<ctx::JobFlags>(job) & (job::kJobBanding | job::kJobPhotoCorrection)) != 0;
}

std::int16_t CorrectionWord(std::span<const std::uint8_t> header, std::uint32_t job_flags) {
  // A header too short to hold the fields counts as word 0, so only the job option can still ask
  // for the photo path.
  if (header.size() < spool::kHeaderSize) return 0;
  std::uint32_t select = 0;
  std::memcpy(&select, header.data() + spool::kHeaderPhotoWordSelect, 4);
  std::int16_t word = 0;
  std::memcpy(&word, header.data() + (select != 0 ? spool::kHeaderPhotoWordAlt : spool::kHeaderPhotoWord), 2);
  // Only bit 1 is dropped: without the job flag, word 3 becomes 1 and word 2 becomes 0.
  if (!(job_flags & job::kJobPhotoCorrection)) word = static_cast<std::int16_t>(word & ~2);
  return word;
}

bool PhotoWanted(std::int16_t word, std::uint32_t job_options) {
  // The whole word is compared, not bit 1, so a word of 3 does not ask for correction.
  return word == 2 || (job_options & job::kOptionPhotoFeature) != 0;
}

std::uint32_t ContextFlagsFor(const void* job) {
  std::uint32_t flags = 0;
  if (job::Read<ctx::JobFlags>(job) & job::kJobPreview) flags |= kContextPreview;
  // In AnalysePage this flag makes GroupImages keep the images apart, one unit per image.
  if (job::Read<ctx::JobOptions>(job) & job::kOptionPhotoFeature) flags |= kContextConversionOnly;
  return flags;
}

int SetupEngine(const CorrectionParameters& record, const FileReference* reference, const FileLoader& load,
                bool preview, Engine& engine) {
  // Validation runs before the engine is touched. Later failures leave it partly filled, so a
  // caller should drop the engine on error, as CreatePhotoContext does with its whole context.
  if (const int error = Validate(record); error != kErrorNone) return error;
  engine.parameters = record;
  engine.switches = DeriveSwitches(record, preview);
  if (reference != nullptr) {
    if (reference->first != 1) return kErrorReference;
    engine.reference = *reference;
    engine.has_reference = true;
    if (reference->word_a >= 0 && reference->word_b >= 0) {
      std::vector<std::uint8_t> bytes;
      // Calling an empty std::function would throw. The test sits here, not at the top, so that
      // callers who need no file may pass an empty loader.
      if (!load) return kErrorFileOpen;
      if (const int error = load(bytes); error != kErrorNone) return error;
      if (const int error = ParseParameterFile(bytes, engine.file); error != kErrorNone) return error;
      engine.file_read = true;
    }
    // The gamma pair depends on the reference's mode alone and is set even when no file was read.
    engine.gamma = GammaFor(reference->mode);
  }
  return kErrorNone;
}

std::unique_ptr<PhotoContext> CreatePhotoContext(const void* job, const std::optional<std::string>& ansi_path,
                                                 const FileLoader& load, int& error) {
  auto context = std::make_unique<PhotoContext>();
  context->target_resolution = TargetResolutionFor(job::Read<s::ResolutionY>(job));
  context->context_flags = ContextFlagsFor(job);
  const bool preview = (context->context_flags & kContextPreview) != 0;
  const CorrectionParameters record = MakeParameters(job, context->context_flags);
  // No parameter file in preview.
  FileReference reference;
  // A null reference tells SetupEngine to skip the file and the gamma pair; outside preview it
  // points at the local above, which SetupEngine copies.
  const FileReference* given = nullptr;
  if (!preview) {
    error = MakeFileReference(job, ansi_path.value_or(std::string()), reference);
    if (error != kErrorNone) return nullptr;
    given = &reference;
  }
  error = SetupEngine(record, given, load, preview, context->engine);
  if (error != kErrorNone) return nullptr;
  return context;
}

// Works in two passes: the first collects the geometry of the usable images, the second measures
// their pixels once the units are known. The records are fetched again in the second pass, since
// scratch is shared and no span is kept past the next fetch.
int AnalysePage(PhotoContext& context, spool::PageSpool& spool, const spool::ObjectList& objects) {
  context.images.clear();
  context.units.clear();
  context.measurements.clear();
  const std::span<const spool::PageObject> list = objects.objects();
  context.unit_of_object.assign(list.size(), -1);
  std::vector<std::uint8_t> scratch;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const spool::PageObject& object = list[i];
    if (object.type != spool::kImage && object.type != spool::kMaskedImage) continue;
    const std::span<const std::uint8_t> record = objects.RecordOf(spool, object, scratch);
    const std::optional<spool::ImageRecord> image = spool::ParseImageRecord(record);
    // A skipped object keeps -1 in unit_of_object, which is how the drawing side knows to leave it
    // alone.
    if (!image || image->right <= image->left || image->bottom <= image->top) continue;  // drawn as it is
    PageImage page_image;
    page_image.object = i;
    page_image.dest = {image->left, image->top, image->right, image->bottom};
    page_image.width = static_cast<std::int32_t>(std::min<std::uint32_t>(image->width, INT32_MAX));
    page_image.height = static_cast<std::int32_t>(std::min<std::uint32_t>(image->height, INT32_MAX));
    // The masked format takes precedence over the pixel depth, so a masked 32-bit image is marked
    // as masked.
    page_image.format = image->masked ? kFormatMasked : image->bits_per_pixel == 32 ? 8 : 1;
    context.images.push_back(page_image);
  }
  context.units = GroupImages(context.images, (context.context_flags & kContextConversionOnly) != 0);
  for (std::size_t u = 0; u < context.units.size(); ++u) {
    Unit& unit = context.units[u];
    // The height is subtracted in 64 bits because the edges are signed 32-bit values whose
    // difference may not fit in 32 bits.
    unit.factor = EnlargementFactor(context.target_resolution, unit.source_height,
                                    std::int64_t{unit.rect.bottom} - unit.rect.top);
    auto measurement = std::make_unique<Measurement>();
    std::uint64_t pixels = 0;
    // Members index context.images, not the object list; the object's own index is in
    // PageImage::object.
    for (const std::size_t m : unit.members) {
      pixels += std::uint64_t(context.images[m].width) * std::uint64_t(context.images[m].height);
    }
    // One step, derived from the pixel total of the unit, serves all its members, so they add to
    // the shared histograms at the same sampling density. It must be set before the first
    // MeasureImage call.
    measurement->step_rows = measurement->step_columns = SamplingStep(pixels);
    for (const std::size_t m : unit.members) {
      const PageImage& member = context.images[m];
      context.unit_of_object[member.object] = static_cast<std::int32_t>(u);
      const std::span<const std::uint8_t> record = objects.RecordOf(spool, list[member.object], scratch);
      const std::optional<spool::ImageRecord> image = spool::ParseImageRecord(record);
      if (!image) return kErrorAnalysis;
      MeasureImage(ViewOf(record, *image), member.dest, unit.rect, *measurement);
    }
    // Pushed in unit order, so measurements[u] belongs to units[u]. After an early error return
    // the list is shorter than units.
    context.measurements.push_back(std::move(measurement));
  }
  return kErrorNone;
}

std::optional<std::vector<std::uint8_t>> EnlargedBandRecord(std::span<const std::uint8_t> record, int factor,
                                                            int kernel_family, std::int32_t band_top,
                                                            std::int32_t band_bottom, int& error) {
  // Cleared first, so that each nullopt below without an error code means the image is to be drawn
  // unenlarged or not at all in this band.
  error = kErrorNone;
  const std::optional<spool::ImageRecord> image = spool::ParseImageRecord(record);
  if (!image || factor < 2 || factor > 3) return std::nullopt;
  if (image->right <= image->left || image->bottom <= image->top) return std::nullopt;
  const std::int32_t top = std::max(band_top, image->top), bottom = std::min(band_bottom, image->bottom);
  if (bottom <= top) return std::nullopt;
  const std::optional<Size> size = EnlargedSize(image->width, image->height, factor);
  if (!size) {
    error = kErrorOutOfMemory;
    return std::nullopt;
  }
  // The enlarged row each page row shows (the centre of the page row).
  const std::int64_t page_height = std::int64_t{image->bottom} - image->top;
  // With an image 30 page rows high enlarged to 6 rows, page row 10 gives 21 * 6 / 60 = 2 and row
  // 15 gives 31 * 6 / 60 = 3. The result never decreases as y grows, so the first and last page
  // rows bound the window.
  const auto enlarged_row = [&](std::int32_t y) {
    return static_cast<std::int32_t>(MulDiv(2 * (std::int64_t{y} - image->top) + 1, size->height, 2 * page_height));
  };
  const std::int32_t first = enlarged_row(top), last = enlarged_row(bottom - 1);
  // Rows are padded to a multiple of 4 bytes: 6 pixels take 18 bytes and a stride of 20.
  const std::uint64_t stride = (static_cast<std::uint64_t>(size->width) * 3 + 3) & ~std::uint64_t{3};
  const std::uint64_t window_rows = static_cast<std::uint64_t>(last - first + 1);
  const std::uint64_t band_rows = static_cast<std::uint64_t>(bottom - top);
  // Checked before anything is allocated. Band rows count twice because the rows buffer is still
  // alive while the returned record is built from it.
  if ((stride + 4) * (window_rows + 2 * band_rows) > kMaxBandBytes || stride > UINT32_MAX) {
    error = kErrorOutOfMemory;
    return std::nullopt;
  }
  std::vector<std::uint8_t> window(static_cast<std::size_t>(stride * window_rows));
  Destination dest;
  dest.pixels = window.data();
  dest.width = static_cast<std::int32_t>(size->width);
  dest.rows = static_cast<std::int32_t>(window_rows);
  // Row 0 of the window is this row of the enlarged image; the copy below subtracts it again.
  dest.first_row = first;
  dest.stride = static_cast<std::size_t>(stride);
  dest.layout = LayoutForCode(1);  // B, G, R, as the page records hold them
  const int threads = std::uint64_t(size->width) * window_rows >= kTwoThreadPixels ? 2 : 1;
  if (!ProduceStrips(ViewOf(record, *image), factor, kernel_family,
                     {0, first, static_cast<std::int32_t>(size->width), last + 1}, dest, threads)) {
    error = kErrorAnalysis;
    return std::nullopt;
  }
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(stride * band_rows));
  // Page rows that share an enlarged row get copies of it, and enlarged rows that no page row
  // shows are passed over. In the example above, page rows 10 to 14 copy window row 0 and rows 15
  // to 19 copy row 1.
  for (std::int32_t y = top; y < bottom; ++y) {
    std::memcpy(rows.data() + static_cast<std::size_t>(y - top) * stride,
                window.data() + static_cast<std::size_t>(enlarged_row(y) - first) * stride,
                static_cast<std::size_t>(stride));
  }
  // A coverage plane follows its pixels: each enlarged pixel takes the
  // coverage of the source pixel nearest to it.
  std::vector<std::uint8_t> coverage;
  if (image->masked) {
    const std::uint64_t in_row = (std::uint64_t{image->width} + 3) & ~std::uint64_t{3};
    const std::uint64_t out_row = (static_cast<std::uint64_t>(size->width) + 3) & ~std::uint64_t{3};
    coverage.assign(static_cast<std::size_t>(out_row * band_rows), 0);
    // The column map is the same for all rows, so it is worked out once. From 2 source columns to
    // 6 enlarged ones it is 0, 0, 0, 1, 1, 1.
    std::vector<std::uint32_t> column(static_cast<std::size_t>(size->width));
    for (std::size_t x = 0; x < column.size(); ++x) {
      column[x] =
          static_cast<std::uint32_t>(MulDiv(2 * static_cast<std::int64_t>(x) + 1, image->width, 2 * size->width));
    }
    const std::uint8_t* plane = record.data() + image->coverage_at;
    for (std::int32_t y = top; y < bottom; ++y) {
      // Goes through enlarged_row instead of straight from the page row, so that coverage follows
      // the same enlarged row as the pixels. With 2 source rows and 6 enlarged ones, enlarged row
      // 2 maps to 5 * 2 / 12 = 0 and row 3 to 7 * 2 / 12 = 1.
      const auto source_row = static_cast<std::uint64_t>(
          MulDiv(2 * std::int64_t{enlarged_row(y)} + 1, image->height, 2 * size->height));
      const std::uint8_t* in = plane + source_row * in_row;
      std::uint8_t* out = coverage.data() + static_cast<std::size_t>(y - top) * out_row;
      for (std::size_t x = 0; x < column.size(); ++x) out[x] = in[column[x]];
    }
  }
  // The record covers only the clipped rows, and its height equals bottom - top, so drawing it
  // needs no further vertical scaling. The coverage is empty for an unmasked image.
  return spool::MakeImageRecord(image->left, top, image->right, bottom, static_cast<std::uint32_t>(size->width),
                                static_cast<std::uint32_t>(band_rows), static_cast<std::uint32_t>(stride), rows,
                                coverage, image->blend);
}

}  // namespace vrx::render::photo
