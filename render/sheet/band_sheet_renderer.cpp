/*
 * Renders one sheet of page slots through a raster engine, band by band when the job asks for
 * banding. Render opens the spool of each slot, settles heap, mode, placement and engine, then
 * runs start page, the bands and end page; in each band DrawSlot walks the objects of one slot and
 * EngineDrawer passes them to the engine's entries. Settings, flags and errors travel in the job
 * context, which these steps read and change, so their order matters. SlotBandRenderer uses the
 * same DrawSlot for a single slot and band, without a platform, colour conversion or photo
 * preparation.
 */
#include "render/sheet/band_sheet_renderer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "render/frame/job_frame.h"
#include "render/frame/job_rules.h"
#include "render/layout/job_context_layout.h"
#include "render/layout/output_channel_layout.h"
#include "render/photo/photo_context.h"
#include "render/sheet/sheet_rules.h"
#include "render/sheet/slot_placement.h"
#include "render/spool/page_objects.h"

namespace vrx::render {

namespace s = job::settings;
namespace ctx = job::ctx;
namespace pb = job::progress;
using job::Read;
using job::ReadPointer;
using job::Write;

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint32_t kPauseStepMs = 1000;
constexpr std::int32_t kControlPause = 1;
constexpr std::int32_t kControlCancel = 3;
constexpr std::uint32_t kJobInfoNoJobString = 1u << 0;  // JobInfo flags at 40
constexpr std::uint32_t kJobInfoJobStringMissing = 1u << 2;  // JobInfo flags at 44

// Bits are only added here, so an error recorded earlier in the job stays visible beside the new
// one.
void AddErrors(void* job, std::uint32_t bits) { Write<ctx::ErrorFlags>(job, Read<ctx::ErrorFlags>(job) | bits); }

void SetJobFlag(void* job, std::uint32_t bit, bool on) {
  const std::uint32_t flags = Read<ctx::JobFlags>(job);
  Write<ctx::JobFlags>(job, on ? (flags | bit) : (flags & ~bit));
}

// ---- Progress block -------------------------------------------------------------

class Progress {
 public:
  // The block is asked for only when the job has a JobInfo. One smaller than kProgressBlockSize
  // counts as not mapped, so Get and Set cannot reach past its end.
  Progress(SheetPlatform& platform, void* job) : platform_(platform), job_(job) {
    if (ReadPointer<ctx::JobInfo, void>(job) != nullptr) block_ = platform.MapProgress(job);
    if (block_.size() < job::kProgressBlockSize) block_ = {};
  }
  ~Progress() {
    if (!block_.empty()) platform_.UnmapProgress(job_, block_);
  }
  // The destructor unmaps the block; a copy would unmap it a second time.
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  [[nodiscard]] bool mapped() const { return !block_.empty(); }
  template <typename Field>
  [[nodiscard]] std::int32_t Get() const {
    // Without a block Get answers 0 and Set does nothing, so callers can report progress without
    // testing for it. Where 0 would mislead, as in the test for further pages, they ask mapped()
    // first.
    return mapped() ? Read<Field>(block_.data()) : 0;
  }
  template <typename Field>
  void Set(std::int32_t value) {
    if (mapped()) Write<Field>(block_.data(), value);
  }
  // Waits out a pause: true to go on, false when the caller cancels.
  [[nodiscard]] bool Proceed() {
    if (!mapped()) return true;
    // The word is read afresh at each call. Once it says pause, only 0 or cancel ends the wait:
    // another value keeps the loop sleeping, one second at a time. A cancel found at the first
    // read returns false at once.
    std::int32_t word = platform_.ReadControlWord(job_, block_);
    if (word == kControlPause) {
      do {
        platform_.Sleep(kPauseStepMs);
        word = platform_.ReadControlWord(job_, block_);
      } while (word != 0 && word != kControlCancel);
    }
    return word != kControlCancel;
  }

 private:
  SheetPlatform& platform_;
  void* job_;
  std::span<std::uint8_t> block_;
};

// ---- Geometry substitution ---------------------------------------------------------

// The page length the engine sees for this sheet; restored on every exit.
class GeometryScope {
 public:
  // Both sizes are saved before either is replaced, because the destructor writes both back
  // whichever one was changed. Orientation 1 replaces the height, any other orientation the width.
  explicit GeometryScope(void* job) : job_(job), width_(Read<s::PageWidth>(job)), height_(Read<s::PageHeight>(job)) {
    const std::uint32_t feature = Read<s::FeatureFlags>(job);
    const bool landscape = Read<s::Orientation>(job) != 1;
    std::int64_t length = landscape ? width_ : height_;
    if ((feature & job::kFeatureDuplexMargin) && (Read<s::LayoutFlags>(job) & job::kLayoutDuplexMargin) &&
        !(feature & job::kFeatureNoDuplexMargin)) {
      // The margin comes off only when the feature and the layout both ask for it and the
      // no-margin feature is clear. A height of 7000 with a top margin of 100 gives the engine
      // 6900.
      length -= Read<ctx::MarginTop>(job);
    }
    // Roll length replaces the value outright, so a margin taken off just before has no effect on
    // roll jobs.
    if (feature & (job::kFeatureRollPage | job::kFeatureRollPaper)) length = Read<ctx::RollLengthY>(job);
    // The sum is signed and 64 bits wide: a margin larger than the page gives 0 here instead of
    // wrapping to a huge unsigned length.
    length = std::clamp<std::int64_t>(length, 0, 0x7FFFFFFF);
    if (landscape) {
      Write<s::PageWidth>(job, static_cast<std::uint32_t>(length));
    } else {
      Write<s::PageHeight>(job, static_cast<std::uint32_t>(length));
    }
  }
  ~GeometryScope() {
    Write<s::PageWidth>(job_, width_);
    Write<s::PageHeight>(job_, height_);
  }
  GeometryScope(const GeometryScope&) = delete;
  GeometryScope& operator=(const GeometryScope&) = delete;

 private:
  void* job_;
  std::uint32_t width_, height_;
};

// ---- Slots -----------------------------------------------------------------------

// What one slot holds while its sheet renders.
struct SlotState {
  SlotState() = default;
  // Copying is barred because the destructor clears the photo pointer in the shared PageSlot; a
  // copy going away would cut off a context still in use.
  SlotState(const SlotState&) = delete;
  SlotState& operator=(const SlotState&) = delete;
  // The photo context lives with the sheet: the slot forgets it.
  ~SlotState() {
    // Only a state that made the photo context itself clears the slot's pointer and flag. Clearing
    // both lets PreparePhoto make a new context when the slot is used again.
    if (slot != nullptr && photo) {
      slot->photo_context = nullptr;
      slot->slot_flags &= ~kSlotPhotoPrepared;
    }
  }
  PageSlot* slot = nullptr;
  std::uint32_t index = 0;
  // Declared ahead of the objects and the photo context that are made from it, so it is destroyed
  // after them.
  std::unique_ptr<spool::PageSpool> spool;
  std::optional<spool::ObjectList> objects;
  std::unique_ptr<photo::PhotoContext> photo;
  bool failed = false;     // the spool could not be read: nothing more is drawn
  std::uint8_t complexity = 0;
  std::uint8_t summary_flags = 0;
};

// Dispatches page objects to the engine's entries. The images of a slot's
// photo correction units are drawn through their stage chain, the rows of
// the band at a time.
class EngineDrawer : public spool::ObjectDrawer {
 public:
  EngineDrawer(void* job, engine::RenderEngine& engine, WalkWatch* watch)
      : job_(job), engine_(engine), watch_(watch) {}
  // The drawer keeps plain pointers: the context and the list must outlive the walk. The band is
  // in the slot's page coordinates, the same one the walk gets.
  void SetPhoto(const photo::PhotoContext* context, const spool::ObjectList* objects, const spool::Bounds& band) {
    photo_ = context;
    objects_ = objects;
    band_ = band;
  }

  bool Draw(const spool::PageObject& object, std::span<const std::uint8_t> record) override {
    // The watch counts the object after the attempt, even when the draw failed, so its count keeps
    // step with the total given to Started.
    const bool drawn = Dispatch(object, record);
    if (watch_ != nullptr) watch_->Drawn();
    return drawn;
  }
  bool Cancelled() override {
    // Two sources can stop a walk: the job's own cancel flag and the watch, which may be null.
    return (Read<ctx::JobFlags>(job_) & job::kJobRenderCancelled) != 0 || (watch_ != nullptr && watch_->Cancelled());
  }

 private:
  bool Dispatch(const spool::PageObject& object, std::span<const std::uint8_t> record) {
    // Images try the photo path first. An empty answer falls through to the ordinary image entries
    // below, while false is a real failure and is passed on.
    if (photo_ != nullptr && (object.type == spool::kImage || object.type == spool::kMaskedImage)) {
      if (const std::optional<bool> drawn = DrawUnitImage(object, record)) return *drawn;
    }
    const engine::EntryTable& e = engine_.entries;
    const auto* data = record.data();
    const auto length = static_cast<std::uint32_t>(record.size());
    switch (object.type) {
      case spool::kBeginPath: return e.begin_path(job_, data, length) != 0;
      case spool::kEndPath: return e.end_path(job_, data, length) != 0;
      case spool::kGlyphRun: return e.glyph_run(job_, data, length) != 0;
      case spool::kGlyphDefinition: return e.glyph_definition(job_, data, length) != 0;
      case spool::kRasterOp: return e.raster_op(job_, data, length) != 0;
      case spool::kFillRule: return e.fill_rule(job_, data, length) != 0;
      case spool::kPathSegments: return e.path_segments(job_, data, length) != 0;
      case spool::kImage: return e.image(job_, data, length) != 0;
      case spool::kMaskedImage: return e.masked_image(job_, data, length) != 0;
      case spool::kClipRect: return e.clip_rect(job_, data, length) != 0;
      case spool::kColorManaged: return e.color_managed(job_, data, length) != 0;
      // Pens and brushes have no place in the entry table: they go to the engine's painter
      // together with its current raster.
      case spool::kPen: return engine_.painter.Pen(engine_.raster(), record) != 0;
      case spool::kBrush: return engine_.painter.Brush(engine_.raster(), record) != 0;
      default: return true;  // markers and resets draw nothing
    }
  }

  // nullopt: the image is drawn as it is (no unit, or a unit not enlarged).
  std::optional<bool> DrawUnitImage(const spool::PageObject& object, std::span<const std::uint8_t> record) {
    const std::span<const spool::PageObject> list = objects_->objects();
    // The object's index comes from its address, so it must be an element of the list itself. A
    // copy of an object lies outside the range and is drawn as a plain image.
    if (&object < list.data() || &object >= list.data() + list.size()) return std::nullopt;
    const auto index = static_cast<std::size_t>(&object - list.data());
    // The table may be shorter than the list, and a negative entry marks an object that belongs to
    // no unit.
    if (index >= photo_->unit_of_object.size() || photo_->unit_of_object[index] < 0) return std::nullopt;
    const photo::Unit& unit = photo_->units[static_cast<std::size_t>(photo_->unit_of_object[index])];
    // Factor 1: the sharpening stage joins here with the correction stages.
    if (unit.factor < 2) return std::nullopt;
    int error = photo::kErrorNone;
    const std::optional<std::vector<std::uint8_t>> band_record = photo::EnlargedBandRecord(
        record, unit.factor, photo_->engine.switches.kernel_family, band_.top, band_.bottom, error);
    // An error fails the object, but a missing record without an error does not: the caller then
    // draws the original image record.
    if (error != photo::kErrorNone) return false;
    if (!band_record) return std::nullopt;
    const engine::RecordEntry draw =
        object.type == spool::kImage ? engine_.entries.image : engine_.entries.masked_image;
    // The enlarged record goes through the same entry as the original type would, so a masked
    // image stays masked.
    return draw(job_, band_record->data(), static_cast<std::uint32_t>(band_record->size())) != 0;
  }

  void* job_;
  engine::RenderEngine& engine_;
  WalkWatch* watch_;
  const photo::PhotoContext* photo_ = nullptr;
  const spool::ObjectList* objects_ = nullptr;
  spool::Bounds band_ = spool::kUnbounded;
};

// The parameter file, read whole; the photo errors for a file that cannot be
// opened or mapped.
int ReadParameterFile(SheetPlatform& platform, const std::u16string& path, std::vector<std::uint8_t>& bytes) {
  if (path.empty()) return photo::kErrorFileOpen;
  std::uint64_t size = 0;
  void* file = platform.Files().Open(path, size);
  if (file == nullptr) return photo::kErrorFileOpen;
  int error = photo::kErrorNone;
  // A file above 1 GiB is refused before it is mapped or copied. An empty file is not mapped at
  // all and succeeds with the bytes left as they came.
  if (size > (std::uint64_t{1} << 30)) {
    error = photo::kErrorOutOfMemory;
  } else if (size > 0) {
    const std::uint8_t* view = platform.Files().Map(file);
    if (view == nullptr) {
      error = photo::kErrorFileOpen;
    } else {
      // The bytes are copied out because the view ends with Unmap and the file is closed before
      // the caller uses them.
      bytes.assign(view, view + size);
      platform.Files().Unmap(file);
    }
  }
  platform.Files().Close(file);
  return error;
}

// Slot step 3: when the page asks for it, the slot's photo context is made
// once, its images prepared and the page analysed. False when the engine
// refuses: the slot fails.
bool PreparePhoto(SheetPlatform& platform, void* job, SlotState& state) {
  PageSlot& slot = *state.slot;
  // The flag keeps the work to once per slot, however many bands follow. A page that needs no
  // correction also returns true and leaves the slot untouched.
  if ((slot.slot_flags & kSlotPhotoPrepared) || !photo::PhotoCheckApplies(job)) return true;
  const std::int16_t word = photo::CorrectionWord(state.spool->header(), Read<ctx::JobFlags>(job));
  if (!photo::PhotoWanted(word, Read<ctx::JobOptions>(job))) return true;
  const std::optional<std::u16string> path =
      platform.Modules().ModulePath(static_cast<int>(job::ModuleKey::kPhotoData));
  std::optional<std::string> ansi;
  if (path) {
    ansi = platform.AnsiPath(*path);
    // A path without an ANSI form cannot be handed on: the file cannot be opened.
    if (!ansi) return false;
  }
  // When the module path is absent the loader gets an empty path, which ReadParameterFile answers
  // with the file-open error.
  const photo::FileLoader load = [&](std::vector<std::uint8_t>& bytes) {
    return ReadParameterFile(platform, path.value_or(std::u16string()), bytes);
  };
  int error = photo::kErrorNone;
  state.photo = photo::CreatePhotoContext(job, ansi, load, error);
  if (!state.photo) return false;
  if (photo::AnalysePage(*state.photo, *state.spool, *state.objects) != photo::kErrorNone) {
    // The slot does not point at the context yet, so dropping it here leaves no dangling pointer
    // and the SlotState destructor has nothing to clear.
    state.photo.reset();
    return false;
  }
  // The slot borrows the context; SlotState owns it and withdraws this pointer in its destructor.
  slot.photo_context = state.photo.get();
  slot.slot_flags |= kSlotPhotoPrepared;
  return true;
}

// The page clip of a slot, in the slot's page coordinates.
spool::Bounds PageClip(const void* job, const PageSlot& slot) {
  const std::uint32_t flags = Read<ctx::JobFlags>(job);
  // The cases are tried in order: an N-up job uses the cell, a poster cut or wide overlap the part
  // of the page on this tile, and other jobs the page rectangle, unless RollPaperClip supplies
  // another.
  if (flags & job::kJobNupFlag) {
    return {slot.cell_rect.left, slot.cell_rect.top, slot.cell_rect.right, slot.cell_rect.bottom};
  }
  if ((flags & job::kJobPosterCut) || (Read<ctx::JobOptions>(job) & job::kOptionWideOverlap)) {
    // This undoes the slot's placement: sheet x is page x plus offset minus tile offset. With
    // offset 100, tile offset 5000 and page width 4800, the tile shows page columns 4900 to 9700.
    const std::int64_t x = std::int64_t{slot.tile_offset[0]} - slot.offset[0];
    const std::int64_t y = std::int64_t{slot.tile_offset[1]} - slot.offset[1];
    auto clamp = [](std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); };
    return {clamp(x), clamp(y), clamp(x + Read<s::PageWidth>(job)), clamp(y + Read<s::PageHeight>(job))};
  }
  const spool::Bounds page{slot.page_rect.left, slot.page_rect.top, slot.page_rect.right, slot.page_rect.bottom};
  return RollPaperClip(job, slot.offset, page).value_or(page);
}

// Opens the slot's spool and reads its summary. False when the page has
// neither a file nor memory data.
bool OpenSlot(spool::SpoolFiles& files, void* job, SlotState& state) {
  PageSlot& slot = *state.slot;
  spool::SpoolOptions options;
  options.keep_mapped = (Read<ctx::JobFlags>(job) & job::kJobPhotoCorrection) ||
                        (Read<ctx::JobOptions>(job) & job::kOptionPhotoFeature);
  options.preview = (Read<ctx::JobFlags>(job) & job::kJobPreview) != 0;
  std::uint32_t error = 0;
  // Memory data wins over a page file when a slot has both.
  if (slot.in_memory && slot.memory_data != nullptr && slot.memory_size > 0) {
    state.spool = spool::PageSpool::OpenMemory(
        std::span<const std::uint8_t>(slot.memory_data, static_cast<std::size_t>(slot.memory_size)));
    if (!state.spool) error = spool::kErrorOpen;
  } else if (slot.page_file[0] != 0) {
    std::u16string path;
    // The copy stops at the first zero or at the end of the array, so a name that fills all its
    // units needs no terminator.
    for (std::size_t i = 0; i < kPageFileUnits && slot.page_file[i] != 0; ++i) path.push_back(slot.page_file[i]);
    state.spool = spool::PageSpool::OpenChain(files, path, options, error);
  } else {
    return false;
  }
  if (!state.spool) {
    // An unreadable page returns true with failed set, unlike a slot without data, which returns
    // false. The difference counts later: DrawSlot still puts marks on a page without data but
    // draws nothing for a failed one.
    AddErrors(job, error != 0 ? error : spool::kErrorOpen);
    state.failed = true;
    return true;
  }
  std::vector<std::uint8_t> scratch;
  const std::span<const std::uint8_t> summary = state.spool->Summary(scratch);
  // A summary of another size is ignored, so the flags and complexity stay 0 and the page adds
  // nothing to the sheet's sum.
  if (summary.size() == spool::kSummarySize) {
    state.summary_flags = summary[spool::kSummaryFlags];
    state.complexity = summary[spool::kSummaryComplexity];
  }
  return true;
}

// Pre-scan on first use, then the objects that meet the band.
bool DrawSlot(SheetPlatform* platform, void* job, SlotState& state, engine::RenderEngine& engine,
              const engine::Rect32& band, bool banding,
              bool last_band, marks::SlotMarks& marks, const marks::MarkSources& sources,
              SheetConversion* conversion, const std::array<color::ColorTransform*, 3>& transforms,
              WalkWatch* watch = nullptr) {
  // A page without data still gets its marks in each band. There is no spool header to read, so an
  // empty span takes its place.
  if (!state.spool && !state.failed) marks.DrawAfter(job, *state.slot, {}, engine, sources);
  if (state.failed || !state.spool) return true;
  PageSlot& slot = *state.slot;
  // The list is built in the first band and kept for the rest. Job flags, conversion and photo
  // preparation belong to that first use too; repeating them per band would convert the same
  // objects again.
  if (!state.objects) {
    if (!(Read<ctx::JobFlags>(job) & job::kJobPreview)) {
      const std::span<const std::uint8_t> header = state.spool->header();
      std::uint32_t watermark = 0;
      // The header's switch is copied out with memcpy because it may not be aligned. 1 turns the
      // job's watermark flag on and 0 turns it off; another value leaves the flag as the job had
      // it.
      std::memcpy(&watermark, header.data() + spool::kHeaderWatermarkSwitch, sizeof watermark);
      if (watermark == 1) SetJobFlag(job, job::kJobWatermark, true);
      if (watermark == 0) SetJobFlag(job, job::kJobWatermark, false);
    }
    std::uint32_t error = 0;
    state.objects = spool::ObjectList::Build(*state.spool, PageClip(job, slot), error);
    if (error != 0) {
      // A bad record ends the slot; what came before it is still drawn.
      AddErrors(job, error);
    }
    // Conversion comes before photo preparation, so the page analysis is given the list after
    // ConvertObjects has run. SlotBandRenderer passes no conversion.
    if (conversion != nullptr && !(Read<ctx::JobFlags>(job) & job::kJobPreview)) {
      conversion->ConvertObjects(*state.spool, *state.objects,
                                 PageIdentity(slot.page_file, kPageFileUnits, slot.memory_data), transforms);
    }
    // The preview draws without a platform: its photo check answers no for now.
    if (platform != nullptr && !PreparePhoto(*platform, job, state)) {
      AddErrors(job, job::kErrorJobFailed);
      // Marking the slot failed stops a later call from drawing it with a half-prepared photo
      // state.
      state.failed = true;
      return false;
    }
  }
  // Marks behind the page go in before its objects, and DrawAfter follows the walk, since later
  // drawing covers earlier drawing. Both run again for each band.
  marks.DrawBehind(job, slot, state.spool->header(), engine, sources);
  EngineDrawer drawer(job, engine, watch);
  if (watch != nullptr) watch->Started(state.objects->objects().size());
  spool::WalkResult result;
  if (banding) {
    // The band in the slot's own coordinates.
    const std::int64_t ox = std::int64_t{slot.offset[0]} - slot.tile_offset[0];
    const std::int64_t oy = std::int64_t{slot.offset[1]} - slot.tile_offset[1];
    auto clamp = [](std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); };
    // The inverse of the origin given to the engine: with offset 200 and tile offset 0, band rows
    // 1000 to 2000 are page rows 800 to 1800. The 64-bit differences are clamped so that extreme
    // offsets cannot wrap.
    const spool::Bounds page_band{clamp(band.left - ox), clamp(band.top - oy), clamp(band.right - ox),
                                  clamp(band.bottom - oy)};
    if (state.photo) drawer.SetPhoto(state.photo.get(), &*state.objects, page_band);
    result = state.objects->DrawBand(*state.spool, page_band, last_band, drawer);
  } else {
    if (state.photo) drawer.SetPhoto(state.photo.get(), &*state.objects, spool::kUnbounded);
    result = state.objects->DrawAll(*state.spool, drawer);
  }
  // A failed draw fails the sheet. A bad spool ends only this slot: the error is recorded, later
  // bands skip it and the other slots go on. Neither case reaches the marks after the page.
  switch (result) {
    case spool::WalkResult::kDrawFailed:
      AddErrors(job, job::kErrorJobFailed);
      return false;
    case spool::WalkResult::kBadSpool:
      AddErrors(job, spool::kErrorOpen);
      state.failed = true;
      return true;
    default:
      marks.DrawAfter(job, slot, state.spool->header(), engine, sources);
      return true;
  }
}

marks::MarkSources MarkSourcesOf(SheetPlatform& platform, void* job) {
  marks::MarkSources sources;
  sources.files = &platform.Files();
  // The callback and the file pointer refer to the platform without owning it, so the sources must
  // not outlive the platform or the job.
  sources.stamp = [&platform, job](std::uint16_t number, std::vector<std::uint8_t>& data) {
    return platform.LoadStamp(job, number, data);
  };
  return sources;
}

// ---- Engine selection -----------------------------------------------------------

void HandOverJobString(void* job) {
  // The text goes into the first free place: slot A, then slot B. When both are taken, the
  // callback decides, and its answer 1 lets the text replace slot B. Otherwise, or when a required
  // text is absent, the missing flag is set.
  void* job_info = ReadPointer<ctx::JobInfo, void>(job);
  if (job_info == nullptr) return;
  void* text = ReadPointer<ctx::JobString, void>(job);
  const std::uint32_t flags40 = Read<job::jobinfo::Flags40>(job_info);
  std::uint32_t flags44 = Read<job::jobinfo::Flags44>(job_info);
  if (!(flags40 & kJobInfoNoJobString) && text == nullptr) {
    flags44 |= kJobInfoJobStringMissing;
  } else if (text != nullptr) {
    if (Read<job::jobinfo::JobStringSlotA>(job_info) == 0) {
      // Only the pointer is stored, so the text must stay alive as long as the job info refers to
      // it.
      job::WritePointer<job::jobinfo::JobStringSlotA>(job_info, text);
    } else if (Read<job::jobinfo::JobStringSlotB>(job_info) == 0) {
      job::WritePointer<job::jobinfo::JobStringSlotB>(job_info, text);
    } else {
      using Compare = int (*)(int, int, void*, int);
      auto compare = ReadPointer<job::jobinfo::CompareCallback, void>(job_info);
      if (compare != nullptr && reinterpret_cast<Compare>(compare)(1, 0, text, 0) == 1) {
        job::WritePointer<job::jobinfo::JobStringSlotB>(job_info, text);
      } else {
        flags44 |= kJobInfoJobStringMissing;
      }
    }
  }
  Write<job::jobinfo::Flags44>(job_info, flags44);
}

void SetOption(void* job, std::uint32_t bit, bool on) {
  const std::uint32_t options = Read<ctx::JobOptions>(job);
  Write<ctx::JobOptions>(job, on ? (options | bit) : (options & ~bit));
}

// Makes the given slot's engine current, ending the running one when the slot differs or a restart
// is asked for. An engine that already exists is reused, and the job string and limits are set
// only when one is created. Null means the engine or its glyph table could not be made.
engine::RenderEngine* SelectEngine(SheetPlatform& platform, void* job, int slot, bool restart) {
  const std::int32_t current = Read<ctx::CurrentEngine>(job);
  if (current != -1 && (current != slot || restart)) {
    (void)engine::EndEngines(job, false);  // a failure to end is the old engine's; the new one starts clean
  } else if (Read<s::EngineFlags>(job) & 1u) {
    engine::FreeObjectCaches(job);
  }
  // The black-only option goes with the monochrome engine: the UI module
  // hands it to the output module while that engine prints.
  if (slot == engine::kMonochromeSlot) {
    SetOption(job, kOptionBlackOnly, true);
  } else if (current == engine::kMonochromeSlot) {
    // Only a switch away from the monochrome engine clears the option; between two other engines
    // it keeps whatever value the job gave it.
    SetOption(job, kOptionBlackOnly, false);
  }
  Write<ctx::CurrentEngine>(job, slot);
  engine::RenderEngine* engine = engine::EngineOf(job, slot);
  if (engine == nullptr) {
    const engine::CreateFn create = engine::CreatorOfSlot(slot);
    engine = create != nullptr ? create(job, platform.Modules()) : nullptr;
    if (engine == nullptr) return nullptr;
    // This must come before HandOverJobString, which reads the job's string: the engine's own text
    // is then the one handed over.
    if (Read<ctx::KeepJobString>(job) && engine->job_string != nullptr) {
      job::WritePointer<ctx::JobString>(job, engine->job_string);
    }
    HandOverJobString(job);
    Write<ctx::LimitA>(job, engine->limit_a);
    Write<ctx::LimitB>(job, engine->limit_b);
  }
  // The glyph table belongs to the job and is made on first need, so an engine selected later
  // finds the same table.
  if (ReadPointer<ctx::ObjectTable, void>(job) == nullptr) {
    auto* table = new (std::nothrow) engine::GlyphTable(Read<s::ObjectTableSize>(job));
    if (table == nullptr) return nullptr;
    job::WritePointer<ctx::ObjectTable>(job, table);
  }
  // Set at each selection, since the chosen engine may not be the one that drew the last sheet.
  engine->painter.SetGlyphTable(ReadPointer<ctx::ObjectTable, engine::GlyphTable>(job));
  return engine;
}

// Every slot with page data holds only records that draw nothing. A slot
// without page data ends the test: the sheet is printed. The error bit and
// the last-page bits set aside during the test are restored.
bool SheetIsBlank(void* job, std::array<SlotState, ctx::kSlotCount>& slots, std::uint32_t slot_count) {
  const std::uint32_t errors = Read<ctx::ErrorFlags>(job);
  // The whole error word is written back afterwards, so errors raised by the test itself do not
  // reach the job.
  Write<ctx::ErrorFlags>(job, errors | job::kErrorPreScan);
  bool blank = true;
  for (std::uint32_t i = 0; i < slot_count && blank; ++i) {
    SlotState& state = slots[i];
    if (state.slot == nullptr) continue;
    // A slot whose spool failed to open lands here too, so an unreadable page is never taken for a
    // blank one.
    if (!state.spool) {
      blank = false;
      break;
    }
    const std::uint32_t slot_flags = state.slot->slot_flags;
    // The flags are saved just before and put back whole, whatever the test answers.
    state.slot->slot_flags &= ~kSlotLastPage;
    blank = IsBlankPage(*state.spool);
    state.slot->slot_flags = slot_flags;
  }
  Write<ctx::ErrorFlags>(job, errors);
  return blank;
}

}  // namespace

// ---- One slot into one band ------------------------------------------------------------

struct SlotBandRenderer::State {
  spool::SpoolFiles& files;
  marks::MarkSources sources;
  marks::SlotMarks marks;
  // Opened spools and object lists stay here between calls, one per slot index, so repeated bands
  // of a page do not parse it again.
  std::array<std::optional<SlotState>, ctx::kSlotCount> slots{};
  std::array<bool, ctx::kSlotCount> opened{};
};

SlotBandRenderer::SlotBandRenderer(spool::SpoolFiles& files, marks::MarkSources sources)
    : state_(new State{files, std::move(sources), {}, {}, {}}) {}

SlotBandRenderer::~SlotBandRenderer() = default;

void SlotBandRenderer::BeginPass() { state_->marks.BeginPass(); }

int SlotBandRenderer::Draw(void* job, PageSlot& slot, std::uint32_t index, engine::RenderEngine& engine,
                           const engine::Rect32& band, WalkWatch* watch) {
  if (index >= ctx::kSlotCount) return 0;
  std::optional<SlotState>& held = state_->slots[index];
  // The cached state is tied to the address of the slot. Another PageSlot at the same index
  // replaces it and opens its own page; the same one keeps its spool and objects.
  if (!state_->opened[index] || !held || held->slot != &slot) {
    held.emplace();
    SlotState& state = *held;
    state.slot = &slot;
    state.index = index;
    if (!OpenSlot(state_->files, job, state)) state.spool.reset();
    state_->opened[index] = true;
  }
  SlotState& state = *held;
  slot.band_rect = Rect32{band.left, band.top, band.right, band.bottom};
  static const std::array<color::ColorTransform*, 3> kNoTransforms{};
  // Called as a banded draw with the last-band mark set each time. The null platform skips photo
  // preparation, and the null conversion leaves the colours as recorded. A page without data also
  // counts as success.
  return DrawSlot(nullptr, job, state, engine, band, true, true, state_->marks, state_->sources, nullptr, kNoTransforms,
                  watch)
             ? 1
             : 0;
}

// ---- Public helpers -----------------------------------------------------------------

std::uint32_t ChooseRenderingMode(const void* job) {
  // The order decides: print path 3 gives mode 4 even for a monochrome job. Mode 2 is left only
  // for two-pass quality at image quality 1 without a watermark of mark style 1.
  if (Read<s::PrintPath>(job) == 3) return 4;
  if (Read<s::ColorMode>(job) == 1) return 1;
  if (((Read<ctx::JobFlags>(job) & job::kJobWatermark) && Read<s::MarkStyle>(job) == 1) ||
      !(Read<s::QualityFlags>(job) & job::kQualityTwoPass) || Read<s::ImageQuality>(job) != 1) {
    return 3;
  }
  return 2;
}

int EngineSlotForMode(std::uint32_t mode) {
  switch (mode) {
    case 1: return engine::kMonochromeSlot;
    case 3: return engine::kDefaultQualitySlot;
    // Modes 2 and 4 share the print slot, as does a value outside the known range.
    default: return engine::kPrintSlot;
  }
}

std::uint64_t PageHeapSize(std::uint8_t summary_sum, std::uint64_t available) {
  // Starts at 1 MiB plus 1 MiB per complexity point and drops in steps of 4 MiB until it fits. A
  // sum of 20 with 15 MiB available goes 21, 17, 13. The second test keeps the unsigned size from
  // passing below zero.
  std::uint64_t size = (std::uint64_t{summary_sum} + 1) * kMiB;
  while (available < size && size >= 4 * kMiB) size -= 4 * kMiB;
  // Results under 4 MiB become 1 MiB, so sums 0 to 2 give 1 MiB however much memory there is.
  return size < 4 * kMiB ? kMiB : size;
}

// ---- Render sheet -----------------------------------------------------------------------

int BandSheetRenderer::RenderSheet(void* job, std::uint32_t slot_count, std::int32_t tile_index) {
  const int result = Render(job, slot_count, tile_index);
  // The first error of the job also marks the end of the first page, however
  // the sheet ended.
  const std::uint32_t errors = Read<ctx::ErrorFlags>(job);
  if (errors != 0 && !(errors & job::kErrorFirstPageEnded)) Write<ctx::ErrorFlags>(job, errors | job::kErrorFirstPageEnded);
  return result;
}

int BandSheetRenderer::Render(void* job, std::uint32_t slot_count, std::int32_t tile_index) {
  // The slot arrays below have a fixed size, so a larger count is cut to it.
  slot_count = std::min<std::uint32_t>(slot_count, ctx::kSlotCount);
  void* channel = ReadPointer<ctx::OutputChannel, void>(job);
  Progress progress(platform_, job);

  // 1. Progress reporting switches the channel to the framed stream.
  if (ReadPointer<ctx::JobInfo, void>(job) != nullptr && (Read<s::DeviceFlags>(job) & job::kDeviceProgress)) {
    Write<ctx::JobOptions>(job, Read<ctx::JobOptions>(job) | job::kOptionProgress);
    if (channel) {
      platform_.SetChannelFlag(channel, output::kFlagFramed, true);
      // With 3 pages in total and 1 finished, 2 < 3 means another page follows; with 2 finished it
      // does not. Without a mapped block the sheet is treated as the last.
      const bool more = progress.mapped() &&
                        progress.Get<pb::PagesFinished>() + 1 < progress.Get<pb::TotalPages>();
      if (!more) platform_.SetChannelFlag(channel, output::kFlagDropMarkerChunks, true);
    }
  }

  // The slots and their spools.
  std::array<SlotState, ctx::kSlotCount> slots{};
  for (std::uint32_t i = 0; i < slot_count; ++i) {
    slots[i].index = i;
    slots[i].slot = job::SlotAt(job, i);
    if (slots[i].slot == nullptr) continue;
    if (!OpenSlot(platform_.Files(), job, slots[i])) slots[i].spool.reset();
  }

  // 2. Page complexity from the summaries (an 8-bit sum).
  std::uint8_t sum = 0;
  // The sum wraps at 256: complexities 200 and 100 give 44. The same wrapped value chooses the
  // complexity bits and the heap size.
  for (const SlotState& state : slots) sum = static_cast<std::uint8_t>(sum + state.complexity);
  std::uint32_t complexity = Read<ctx::PageComplexity>(job);
  if (sum >= 1 && sum <= 2) complexity |= 1;
  else if (sum >= 3 && sum <= 8) complexity |= 2;
  else if (sum >= 9) complexity |= 3;
  // The new bits are joined to those already in the job, so a simple sheet does not clear what an
  // earlier one set. Bit 2 is the one that doubles the band height below.
  Write<ctx::PageComplexity>(job, complexity);

  const bool banding = (Read<ctx::JobFlags>(job) & job::kJobBanding) != 0;
  const bool poster = (Read<ctx::JobFlags>(job) & job::kJobPoster) != 0;

  // 3. The page heap of a banding job.
  if (banding && ReadPointer<ctx::PageHeap, void>(job) == nullptr) {
    if (!platform_.CreatePageHeap(job, PageHeapSize(sum, platform_.AvailableMemory()))) return 0;
  }
  // Releases the heap on each return from here on. A poster job keeps it, and the next sheet finds
  // it through the PageHeap test above instead of making another.
  struct HeapRelease {
    SheetPlatform& platform;
    void* job;
    bool release;
    ~HeapRelease() {
      if (release) platform.DestroyPageHeap(job);
    }
  } heap_release{platform_, job, banding && !poster};

  // 4. Large-page fallback; 5. rendering mode; 6-7. tile and placement.
  std::array<SheetPage, ctx::kSlotCount> pages{};
  for (std::uint32_t i = 0; i < slot_count; ++i) {
    const SlotState& state = slots[i];
    if (state.slot == nullptr) continue;
    // A page that failed to open still counts as having data, unlike a slot that holds no page.
    pages[i].has_data = state.spool != nullptr || state.failed;
    pages[i].data_size = state.slot->data_size;
    pages[i].summary_flags = state.summary_flags;
  }
  const std::span<const SheetPage> sheet_pages(pages.data(), slot_count);
  ApplyLargePageFallback(job, sheet_pages);
  const ModeChoice choice = DecideRenderingMode(job, sheet_pages);
  const std::uint32_t mode = choice.mode;
  const std::uint32_t kind = PlacementKind(job);
  for (SlotState& state : slots) {
    if (state.slot == nullptr) continue;
    PageSlot& slot = *state.slot;
    // A negative tile index leaves the tile already stored in the slot.
    if (tile_index >= 0) slot.tile_index = static_cast<std::uint32_t>(tile_index);
    slot.mode = mode;
    slot.rotation = RotationOf(job);
    // A slot already marked as placed keeps its offsets. Without a spool the binding shift is 0.
    if (!(slot.slot_flags & kSlotPlaced)) {
      Write<ctx::CurrentSlot>(job, state.index);
      std::int32_t binding_shift = 0;
      if (state.spool) std::memcpy(&binding_shift, state.spool->header().data() + spool::kHeaderBindingShift, 4);
      PlaceSlot(job, slot, state.index, kind, binding_shift);
    }
  }

  // 8. A sheet with nothing to print sends nothing.
  if ((Read<ctx::JobFlags>(job) & job::kJobBlankSuppression) && SheetIsBlank(job, slots, slot_count)) return 1;

  // 9. The engine.
  engine::RenderEngine* engine = SelectEngine(platform_, job, EngineSlotForMode(mode), choice.restart);
  if (engine == nullptr) {
    AddErrors(job, job::kErrorJobFailed);
    return 0;
  }

  // 10-11. Geometry for this sheet, start page.
  GeometryScope geometry(job);
  engine::BandReport report;
  const int bands = engine->entries.start_page(job, &report);
  // No page was started, so this return skips end page; the scope objects still restore the
  // geometry and release the heap.
  if (bands <= 0) {
    AddErrors(job, job::kErrorJobFailed);
    return 0;
  }
  progress.Set<pb::BandsFinished>(0);
  progress.Set<pb::BandCount>(bands);

  // Page records are converted through the job's transforms once per job.
  const std::array<color::ColorTransform*, 3> transforms = {platform_.Transform(job, 0), platform_.Transform(job, 1),
                                                            platform_.Transform(job, 2)};
  if (Read<s::EngineFlags>(job) & 1u) conversion_.FreeCache();

  // 12. The band loop.
  const marks::MarkSources mark_sources = MarkSourcesOf(platform_, job);
  bool ok = true;
  bool cancelled = false;
  std::uint32_t bands_done = 0;  // in first-band units, summed over the slots
  bool first = true;
  // At least 1, because the progress value is divided by it.
  const std::uint32_t n = std::max<std::uint32_t>(slot_count, 1);
  for (;;) {
    // Without banding this rectangle is the whole page, at the size GeometryScope put in place;
    // with banding next_band receives it to fill in.
    engine::Rect32 band{0, 0, static_cast<std::int32_t>(std::min<std::uint32_t>(Read<s::PageWidth>(job), INT32_MAX)),
                        static_cast<std::int32_t>(std::min<std::uint32_t>(Read<s::PageHeight>(job), INT32_MAX))};
    bool last = true;
    std::uint32_t weight = 1;
    if (banding) {
      std::uint32_t units = report.default_units;
      // The first band keeps the default height. On a sheet with complexity bit 2 the later ones
      // are twice as high and count double, so progress still runs in first-band units.
      if (!first && (Read<ctx::PageComplexity>(job) & 2)) {
        units *= 2;
        weight = 2;
      }
      const int next = engine->entries.next_band(job, &band, units);
      // 0 is a failure and 2 marks the last band; other values mean that more follow. The
      // last-band flag is set before drawing so that code reading the job sees it during that
      // band.
      if (next == 0) {
        ok = false;
        break;
      }
      last = next == 2;
      SetJobFlag(job, job::kJobLastBand, last);
    }
    first = false;
    marks_.BeginPass();
    for (SlotState& state : slots) {
      // After a cancel or a failure the remaining slots of this band are passed over, and the test
      // at the end of the loop then leaves it.
      if (state.slot == nullptr || cancelled || !ok) continue;
      PageSlot& slot = *state.slot;
      Write<ctx::CurrentSlot>(job, state.index);
      slot.band_rect = Rect32{band.left, band.top, band.right, band.bottom};
      // The engine gets each slot's origin before its objects: the placement on the sheet less the
      // tile's own offset. DrawSlot subtracts the same amount from the band.
      if (!engine->entries.set_slot_origin(job, slot.offset[0] - slot.tile_offset[0],
                                           slot.offset[1] - slot.tile_offset[1])) {
        ok = false;
        continue;
      }
      if (!progress.Proceed()) {
        cancelled = true;
        continue;
      }
      if (!DrawSlot(&platform_, job, state, *engine, band, banding, last, marks_, mark_sources, &conversion_,
                    transforms)) {
        ok = false;
      }
      bands_done += weight;
      // With 2 slots the first band adds 1 for each, so 2 / 2 is 1; a double band adds 4 and gives
      // 3. Double bands can overshoot, for example 11 of 10, so the value is capped at the band
      // count.
      progress.Set<pb::BandsFinished>(static_cast<std::int32_t>(std::min<std::uint32_t>(bands_done / n, static_cast<std::uint32_t>(bands))));
      progress.Set<pb::BandCount>(bands);
    }
    if (last || cancelled || !ok) break;
  }
  Write<ctx::BandsDone>(job, static_cast<std::int32_t>(std::min<std::uint32_t>(bands_done, INT32_MAX)));
  // Cleared before end page so that the flag does not carry over into the next sheet.
  SetJobFlag(job, job::kJobLastBand, false);

  // 13. End page.
  if (engine->entries.end_page(job, cancelled ? 1 : 0) == 0) {
    // Once started, the page is ended even after a failed or cancelled band; the engine is told
    // only whether it was cancelled.
    AddErrors(job, job::kErrorJobFailed);
    ok = false;
  }
  progress.Set<pb::BandsFinished>(0);
  // The page counts as finished even when it failed or was cancelled.
  progress.Set<pb::PagesFinished>(progress.Get<pb::PagesFinished>() + 1);
  progress.Set<pb::TotalPages>(progress.Get<pb::TotalPages>());

  if (cancelled) {
    // A cancel is recorded as a failed job, so the caller gets 0 and the error stays in the job.
    AddErrors(job, job::kErrorJobFailed);
    ok = false;
  }
  return ok ? 1 : 0;
}

}  // namespace vrx::render
