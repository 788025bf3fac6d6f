#include "tests/pipeline/native_pipeline.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <list>
#include <utility>

#include "render/engine/render_engine.h"
#include "render/frame/job_frame.h"
#include "render/frame/job_rules.h"
#include "render/layout/job_context_layout.h"
#include "render/layout/output_channel_layout.h"
#include "render/output/output_channel.h"
#include "render/sheet/band_sheet_renderer.h"
#include "standins/drvui/drvui_description.h"
#include "standins/drvui/ui_query.h"
#include "standins/output/output_module.h"
#include "standins/raster/raster_entries.h"

namespace vrx::test {

namespace job = render::job;
namespace s = job::settings;
namespace ctx = job::ctx;

namespace {

// ---- Timing the raster module ---------------------------------------------------

using Clock = std::chrono::steady_clock;
// Process-wide totals in seconds, summed over all jobs that run with time_raster until
// ResetRasterSeconds clears them. Time spent in the band sink is left out of raster_seconds and
// kept in sink_seconds.
double raster_seconds = 0;
double sink_seconds = 0;
// Nesting depth of timed raster calls on this thread. Only the outermost call starts and stops the
// clock, so an entry reached from inside another one is not counted twice.
thread_local int raster_depth = 0;
// Start of the raster stretch now being measured, which is not necessarily the start of the call:
// TimedSink moves it forward past the time the sink used.
thread_local Clock::time_point raster_start;

// Scope guard around one raster call. With a call from 0 to 10 ms whose sink runs from 4 to 7 ms,
// TimedSink adds the first 4 ms and restarts the clock at 7, then the destructor adds the last 3,
// giving 7 ms raster and 3 ms sink.
struct RasterTimer {
  RasterTimer() {
    if (raster_depth++ == 0) raster_start = Clock::now();
  }
  ~RasterTimer() {
    if (--raster_depth == 0) raster_seconds += std::chrono::duration<double>(Clock::now() - raster_start).count();
  }
  // A copy would run the destructor a second time for a single increment and leave raster_depth
  // unbalanced.
  RasterTimer(const RasterTimer&) = delete;
  RasterTimer& operator=(const RasterTimer&) = delete;
};

// The band sink runs inside the raster module's calls but is the engine's.
render::raster::BandSinkFn original_sink = nullptr;
// Stands in for the engine's sink and forwards the arguments and result unchanged. Raster entries
// called from within the sink run at depth two or more, so their time counts as sink time.
int TimedSink(std::uint32_t command, std::uint32_t unit, const std::uint8_t* pixels, void* reserved, void* engine,
              const render::raster::RectL* rect) {
  const Clock::time_point entered = Clock::now();
  // Closes the raster stretch that led up to this sink call. At depth zero this thread has no open
  // raster call, hence no valid start time, and only the sink time is recorded.
  if (raster_depth > 0) raster_seconds += std::chrono::duration<double>(entered - raster_start).count();
  const int result = original_sink(command, unit, pixels, reserved, engine, rect);
  // Restarts the raster clock as the sink returns, so the enclosing RasterTimer measures only what
  // follows. The same reading ends the sink interval, leaving no gap between the two. At depth
  // zero the value is harmless, because the next outermost timer overwrites it.
  raster_start = Clock::now();
  sink_seconds += std::chrono::duration<double>(raster_start - entered).count();
  return result;
}

// Declared without a body so that only function pointer types, matched by the specialization
// below, can be used.
template <std::uint16_t Ordinal, typename Fn>
struct Thunk;
// Splits a function pointer type into result and arguments so that Call has exactly the signature
// the engine expects. The ordinal is part of the type, which gives entries of the same signature
// their own original pointer.
template <std::uint16_t Ordinal, typename R, typename... A>
struct Thunk<Ordinal, R (*)(A...)> {
  // Filled by Timed before the address of Call is handed out, so Call never runs with it null. A
  // later lookup of the same ordinal replaces it.
  static inline R (*original)(A...) = nullptr;
  static R Call(A... args) {
    // Lives until after the return expression is evaluated, so the whole forwarded call is
    // measured, for void entries as well.
    RasterTimer timer;
    return original(args...);
  }
};

// Device creation needs more than the plain thunk: it also swaps the band sink for TimedSink, as
// otherwise sink time would be counted as raster time.
void* TimedCreate(const render::raster::CreateParams* params, const render::raster::RasterSize* size) {
  using Create = Thunk<render::raster::ordinal::kCreateDevice, render::raster::CreateDeviceFn>;
  // Without parameters there is no sink to replace, so the call goes through as it came and the
  // raster module decides the result.
  if (params == nullptr) return Create::Call(params, size);
  // The caller's block is const and stays untouched; the altered copy lives on the stack and is
  // valid only during the create call.
  render::raster::CreateParams timed = *params;
  // There is one slot for all devices, so the latest create call decides where TimedSink forwards.
  original_sink = params->band_sink;
  timed.band_sink = TimedSink;
  return Create::Call(&timed, size);
}

// Stores the real entry in its thunk and returns the wrapper's address. Fn must match the entry's
// actual signature, since the cast is unchecked.
template <std::uint16_t Ordinal, typename Fn>
const void* Timed(const void* original) {
  // A missing entry must stay null; returning a wrapper would make the engine believe the module
  // exports it.
  if (original == nullptr) return nullptr;
  Thunk<Ordinal, Fn>::original = reinterpret_cast<Fn>(const_cast<void*>(original));
  // TimedCreate ends in the same Thunk instantiation, so the original stored above serves both
  // branches.
  if constexpr (Ordinal == render::raster::ordinal::kCreateDevice) {
    return reinterpret_cast<const void*>(&TimedCreate);
  } else {
    return reinterpret_cast<const void*>(&Thunk<Ordinal, Fn>::Call);
  }
}

// The raster entry for |ordinal| wrapped in the timer; ordinals the engine
// never calls are handed out as they are.
const void* TimedRasterEntry(std::uint16_t ordinal, const void* entry) {
  namespace r = render::raster;
  namespace o = render::raster::ordinal;
  // Each case turns the runtime ordinal into a template argument, so every timed entry needs its
  // own line. An ordinal left out still works, but its time is not counted.
  switch (ordinal) {
    case o::kCreateDevice: return Timed<o::kCreateDevice, r::CreateDeviceFn>(entry);
    case o::kDestroyDevice: return Timed<o::kDestroyDevice, r::DestroyDeviceFn>(entry);
    case o::kStartPage: return Timed<o::kStartPage, r::StartPageFn>(entry);
    case o::kEndPage: return Timed<o::kEndPage, r::EndPageFn>(entry);
    case o::kAbortPage: return Timed<o::kAbortPage, r::AbortPageFn>(entry);
    case o::kStartBand: return Timed<o::kStartBand, r::StartBandFn>(entry);
    case o::kPrologue: return Timed<o::kPrologue, r::PrologueFn>(entry);
    case o::kBeginPath: return Timed<o::kBeginPath, r::BeginPathFn>(entry);
    case o::kAddPolyline: return Timed<o::kAddPolyline, r::AddPolylineFn>(entry);
    case o::kAddBeziers: return Timed<o::kAddBeziers, r::AddBeziersFn>(entry);
    case o::kAddRectangle: return Timed<o::kAddRectangle, r::AddRectangleFn>(entry);
    case o::kAddEllipse: return Timed<o::kAddEllipse, r::AddEllipseFn>(entry);
    case o::kSetClipRect: return Timed<o::kSetClipRect, r::SetClipRectFn>(entry);
    case o::kSetPen: return Timed<o::kSetPen, r::SetPenFn>(entry);
    case o::kSetBrush: return Timed<o::kSetBrush, r::SetBrushFn>(entry);
    case o::kSetRop2: return Timed<o::kSetRop2, r::SetRop2Fn>(entry);
    case o::kSetFillRule: return Timed<o::kSetFillRule, r::SetFillRuleFn>(entry);
    case o::kSetTransform: return Timed<o::kSetTransform, r::SetTransformFn>(entry);
    case o::kSetOrigin: return Timed<o::kSetOrigin, r::SetOriginFn>(entry);
    case o::kPaintPath: return Timed<o::kPaintPath, r::PaintPathFn>(entry);
    case o::kSaveState: return Timed<o::kSaveState, r::SaveStateFn>(entry);
    case o::kClipToPath: return Timed<o::kClipToPath, r::ClipToPathFn>(entry);
    case o::kRestoreState: return Timed<o::kRestoreState, r::RestoreStateFn>(entry);
    case o::kDrawGlyph: return Timed<o::kDrawGlyph, r::DrawGlyphFn>(entry);
    case o::kDrawImage: return Timed<o::kDrawImage, r::DrawImageFn>(entry);
    // Shares DrawImageFn with kDrawImage; the differing ordinal keeps the two originals apart.
    case o::kDrawMaskedImage: return Timed<o::kDrawMaskedImage, r::DrawImageFn>(entry);
    default: return entry;
  }
}

// Page files read whole into memory.
class MemoryMappedFiles : public render::spool::SpoolFiles {
 public:
  // Returns a heap-allocated vector as the file handle, which the caller must give back through
  // Close. On failure the result is null and size is left as it was. Path units are cut to their
  // low byte, which restores the bytes that SendFilePage widened.
  void* Open(const std::u16string& path, std::uint64_t& size) override {
    std::string narrow;
    for (const char16_t unit : path) narrow.push_back(static_cast<char>(unit));
    std::FILE* file = std::fopen(narrow.c_str(), "rb");
    if (file == nullptr) return nullptr;
    auto content = std::make_unique<std::vector<std::uint8_t>>();
    std::uint8_t buffer[65536];
    // Reads in 64 KiB pieces until fread yields nothing: a 150,000 byte file arrives as 65,536,
    // 65,536 and 18,928 bytes.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) content->insert(content->end(), buffer, buffer + n);
    std::fclose(file);
    size = content->size();
    return content.release();
  }
  const std::uint8_t* Map(void* file) override {
    auto* content = static_cast<std::vector<std::uint8_t>*>(file);
    static const std::uint8_t kEmpty = 0;
    // An empty vector may return a null data pointer, so an empty file gets the address of a
    // static byte instead and the mapping never looks failed.
    return content->empty() ? &kEmpty : content->data();
  }
  // Nothing to undo, as the mapping points into the vector that Close deletes. Mapped bytes must
  // therefore not be used after Close.
  void Unmap(void*) override {}
  void Close(void* file) override { delete static_cast<std::vector<std::uint8_t>*>(file); }
};

// The hook is the only way out natively; printer and spill writes fail.
class HookOnlyChannel : public render::output::ChannelPlatform {
 public:
  bool WriteToPrinter(void*, const std::uint8_t*, std::uint32_t, std::uint32_t*) override { return false; }
  void EnterLock(void*) override {}
  void LeaveLock(void*) override {}
  bool ReadHeader(void*, std::span<std::uint8_t, render::output::kSpillHeaderSize>) override { return false; }
  bool WriteHeader(void*, std::span<const std::uint8_t, render::output::kSpillHeaderSize>) override { return false; }
  bool Append(void*, std::span<const std::uint8_t>) override { return false; }
  void* CreateSpillFile(const std::u16string&) override { return nullptr; }
  void CloseSpillFile(void*) override {}
  void RemoveSpillFile(const std::u16string&) override {}
};

class NativeModules : public render::engine::ModuleHost {
 public:
  NativeModules(const NativeJobOptions& options, render::output::ChannelPlatform& channel)
      : options_(options), channel_(channel) {}

  std::optional<std::u16string> ModulePath(int key) override {
    switch (key) {
      case 27: return options_.raster_module;
      case 34: return options_.output_module;
      case 35: return std::u16string(u"VRX7UI64.DLL");
      case 110:
        // An empty option means that the module has no path at all, which differs from a path that
        // Load cannot find.
        if (options_.photo_data.empty()) return std::nullopt;
        return options_.photo_data;
      default: return std::nullopt;
    }
  }
  // Matches the name exactly, including case, against the table in Find. An unknown name yields
  // null and is not counted.
  void* Load(const std::u16string& path) override {
    std::string name;
    for (const char16_t unit : path) name.push_back(static_cast<char>(unit));
    const Table* table = Find(name);
    if (table == nullptr) return nullptr;
    ++loaded_[path];
    // Each load gets its own handle, even for a path already loaded. The container is a list
    // because handles are addresses of its elements, and those must not move when more modules are
    // loaded.
    tables_.push_back(Module{path, table});
    return &tables_.back();
  }
  void* Entry(void* module, std::uint16_t ordinal) override {
    const Module* m = static_cast<Module*>(module);
    const void* entry = m->table->entry(ordinal);
    // Only tables marked as raster are wrapped; UI and output entries are returned directly.
    if (options_.time_raster && m->table->raster) entry = TimedRasterEntry(ordinal, entry);
    return const_cast<void*>(entry);
  }
  void Unload(void* module) override {
    auto* m = static_cast<Module*>(module);
    // Dropping the path at zero makes loaded() empty once loads and unloads balance. With two
    // loads and one unload the path remains with a count of 1. The handle itself stays in tables_
    // until this object is destroyed.
    if (--loaded_[m->path] == 0) loaded_.erase(m->path);
  }
  bool FlushChannel(void* channel) override {
    namespace out = render::output;
    // With the pending flag clear or no data pointer there is nothing to write, which counts as
    // success.
    if (!(out::ChannelFlagsField::Read(channel) & out::kFlagPending) || out::PendingDataField::Read(channel) == nullptr) {
      return true;
    }
    return out::FlushChannel(channel, channel_) == 1;
  }

  [[nodiscard]] const std::map<std::u16string, int>& loaded() const { return loaded_; }

 private:
  struct Table {
    const char* name;
    const void* (*entry)(std::uint16_t ordinal);
    bool raster;
  };
  struct Module {
    std::u16string path;
    const Table* table;
  };
  static const Table* Find(const std::string& name) {
    static const Table kTables[] = {
        {"VRX7UI64.DLL", [](std::uint16_t o) -> const void* { return standin::drvui::QueryEntry(o); }, false},
        {"VRX7RAS64.DLL", [](std::uint16_t o) { return standin::raster::RasterStandinEntry(o); }, true},
        {"VRX7RASNI.DLL",
         [](std::uint16_t o) { return standin::raster::RasterStandinEntry(standin::raster::RasterVariant::kNoImage, o); },
         true},
        {"VRX7RASNT.DLL",
         [](std::uint16_t o) {
           return standin::raster::RasterStandinEntry(standin::raster::RasterVariant::kNoTransform, o);
         },
         true},
        {"VRX7OUT64.DLL", [](std::uint16_t o) { return standin::output::OutputStandinEntry(o); }, false},
        {"VRX7OUTNB.DLL",
         [](std::uint16_t o) { return standin::output::OutputStandinEntry(o, standin::output::OutputVariant::kNoBandWriter); },
         false},
        {"VRX7OUTMIN.DLL",
         [](std::uint16_t o) { return standin::output::OutputStandinEntry(o, standin::output::OutputVariant::kMinimal); },
         false},
        {"VRX7OUTFB.DLL",
         [](std::uint16_t o) {
           return standin::output::OutputStandinEntry(o, standin::output::OutputVariant::kFailSecondBand);
         },
         false},
    };
    for (const Table& table : kTables) {
      if (name == table.name) return &table;
    }
    return nullptr;
  }

  const NativeJobOptions& options_;
  render::output::ChannelPlatform& channel_;
  std::list<Module> tables_;
  std::map<std::u16string, int> loaded_;
};

}  // namespace

// Owns all that the job context points to: job info, channel, description, page heap marker and
// captured output. It is kept behind a unique_ptr and not moved, so those addresses hold for the
// life of the job.
struct NativeJob::State : render::SheetPlatform, job::JobServices {
  // The modules object refers to the member copy of the options, not to the caller's, so options,
  // channel_platform and modules must stay declared in that order. The renderer receives a State
  // whose later members are not yet constructed.
  explicit State(const NativeJobOptions& o) : options(o), modules(options, channel_platform), renderer(*this) {}

  // SheetPlatform
  render::engine::ModuleHost& Modules() override { return modules; }
  render::spool::SpoolFiles& Files() override { return files; }
  // A fixed 4 GiB, so decisions based on free memory do not vary with the machine running the
  // test.
  std::uint64_t AvailableMemory() override { return std::uint64_t{1} << 32; }
  // Allocates nothing: it records the requested size and uses the address of that field as a
  // non-null heap handle, which DestroyPageHeap clears again.
  bool CreatePageHeap(void* job, std::uint64_t bytes) override {
    page_heap_bytes = bytes;
    job::WritePointer<ctx::PageHeap>(job, static_cast<void*>(&page_heap_bytes));
    return true;
  }
  void DestroyPageHeap(void* job) override { job::WritePointer<ctx::PageHeap>(job, static_cast<void*>(nullptr)); }
  std::span<std::uint8_t> MapProgress(void*) override {
    // An empty span tells the renderer that there is no progress block. With a control_word
    // callback the block prepared in the constructor is returned.
    if (!options.control_word) return {};
    return progress;
  }
  void UnmapProgress(void*, std::span<std::uint8_t>) override {}
  std::int32_t ReadControlWord(void*, std::span<const std::uint8_t>) override {
    // Passes a running index, 0 for the first read, then 1, 2 and so on, so a test can change the
    // answer at a chosen read. The callback must be set.
    return options.control_word(control_reads++);
  }
  // Records the delay without waiting, so tests can check the requested pauses and still run at
  // full speed.
  void Sleep(std::uint32_t milliseconds) override { sleeps.push_back(milliseconds); }
  void SetChannelFlag(void* record, std::uint32_t mask, bool on) override {
    (void)render::output::SetChannelFlag(record, mask, on, channel_platform);
  }
  bool LoadStamp(void*, std::uint16_t number, std::vector<std::uint8_t>& data) override {
    const auto it = options.stamps.find(number);
    // An unknown stamp number reports failure and leaves data unchanged.
    if (it == options.stamps.end()) return false;
    data = it->second;
    return true;
  }

  render::color::ColorTransform* Transform(void*, std::size_t index) override {
    // An index past the supplied transforms gives null. The transforms belong to the test and must
    // outlive the job.
    return index < options.transforms.size() ? options.transforms[index] : nullptr;
  }

  // JobServices
  render::PageSlot* AllocateSlot(void*) override { return new render::PageSlot(); }
  void ReleaseSlot(void*, render::PageSlot* slot) override { delete slot; }
  std::uint32_t PageFileSize(const std::u16string& path) override {
    std::uint64_t size = 0;
    void* file = files.Open(path, size);
    if (file == nullptr) return 0;
    files.Close(file);
    // Counts the bytes after the page header. A file that is missing, or no longer than the
    // header, gives 0 and avoids an unsigned wrap in the subtraction.
    return size > render::kMemoryPageHeaderSize ? static_cast<std::uint32_t>(size - render::kMemoryPageHeaderSize) : 0;
  }
  render::SheetRenderer& Renderer() override { return renderer; }

  // Output hook installed on the channel; context is the output vector. It appends the bytes and
  // reports all of them as written, so the job never sees a short write.
  static int Capture(void* context, const void* data, std::uint32_t length, std::uint32_t* written) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + length);
    if (written) *written = length;
    return 1;
  }

  NativeJobOptions options;
  HookOnlyChannel channel_platform;
  NativeModules modules;
  MemoryMappedFiles files;
  render::BandSheetRenderer renderer;
  std::vector<std::uint8_t> context = std::vector<std::uint8_t>(job::kJobContextSize, 0);
  std::vector<std::uint8_t> job_info = std::vector<std::uint8_t>(job::kJobInfoSize, 0);
  std::vector<std::uint8_t> channel = std::vector<std::uint8_t>(render::output::kOutputChannelSize, 0);
  std::vector<std::uint8_t> progress = std::vector<std::uint8_t>(job::kProgressBlockSize, 0);
  standin::drvui::Description description;
  std::vector<std::uint8_t> output;
  std::vector<std::uint32_t> sleeps;
  std::uint64_t page_heap_bytes = 0;
  int control_reads = 0;
  // Set on the first End call, so that neither a second call nor the destructor tears the job down
  // twice.
  bool ended = false;
};

// Builds the job in a fixed order: settings block, copy into the context, start rules, job flags,
// then the description and the output hook. The later steps read values back from the context, so
// they depend on the copy having been made.
NativeJob::NativeJob(const NativeJobOptions& o) : state_(std::make_unique<State>(o)) {
  State& st = *state_;
  std::vector<std::uint8_t> settings(job::kJobContextSize, 0);
  void* p = settings.data();
  job::Write<s::ExtraSize>(p, static_cast<std::uint16_t>(job::kSettingsHeadSize - job::kSettingsFixedSize));
  job::Write<s::SettingsFlags>(p, job::kSettingsPrintEngine);
  job::Write<s::RotateMode>(p, o.rotate_mode);
  job::Write<s::Orientation>(p, o.orientation);
  job::Write<s::PageWidth>(p, o.page_width);
  job::Write<s::PageHeight>(p, o.page_height);
  // A logical size of 0 means the same as the page size, decided separately for width and height.
  job::Write<s::LogicalWidth>(p, o.logical_width ? o.logical_width : o.page_width);
  job::Write<s::LogicalHeight>(p, o.logical_height ? o.logical_height : o.page_height);
  job::Write<s::ResolutionX>(p, o.dpi);
  job::Write<s::ResolutionY>(p, o.dpi);
  job::Write<s::ObjectTableSize>(p, o.object_table_size);
  job::Write<s::ColorMode>(p, o.color_mode);
  job::Write<s::QualityFlags>(p, o.quality_flags);
  job::Write<s::ImageQuality>(p, o.image_quality);
  job::Write<s::FeatureFlags>(p, o.feature_flags);
  job::Write<s::DeviceFlags>(p, o.device_flags);
  std::uint16_t layout = o.layout_flags;
  if (o.nup_kind != 0) {
    // The n-up flag and its kind and order are set together; with a kind of 0 the layout flags
    // pass through as given.
    layout |= job::kLayoutNup;
    job::Write<s::NupKind>(p, o.nup_kind);
    job::Write<s::NupOrder>(p, o.nup_order);
  }
  job::Write<s::LayoutFlags>(p, layout);
  job::Write<s::MarkFlags>(p, o.mark_flags);
  job::Write<s::MarkStyle>(p, o.mark_style);
  job::Write<s::PosterFlags>(p, o.poster_flags);
  job::Write<s::PrintPath>(p, o.print_path);
  if (o.poster_kind != 0) {
    job::Write<s::PosterKind>(p, o.poster_kind);
    // Writes the whole field again, so the test's own feature flags have to be merged in with the
    // poster bit.
    job::Write<s::FeatureFlags>(p, o.feature_flags | job::kFeaturePoster);
  }
  // Runs after all the option fields are written and before the copy, so a test can override any
  // of them through the raw block.
  if (o.adjust_settings) o.adjust_settings(p);

  void* job_block = st.context.data();
  job::CopySettings(job_block, settings.data());
  // The job string is not kept: the stand-in frees it with its query.
  job::Write<job::jobinfo::Flags40>(st.job_info.data(), 1);
  job::WritePointer<ctx::JobInfo>(job_block, static_cast<void*>(st.job_info.data()));
  job::Write<ctx::KeepJobString>(job_block, job::KeepJobStringFor(1));
  job::WritePointer<ctx::OutputChannel>(job_block, static_cast<void*>(st.channel.data()));
  // Needs the copied settings in place. It also comes before the job flags are read and extended
  // below, so bits set there are added to its result.
  job::ApplyStartRules(job_block, 0, 0);
  std::memcpy(static_cast<std::uint8_t*>(job_block) + ctx::DiscMask::kOffset, o.disc_mask, sizeof o.disc_mask);
  // Poster jobs get banding even when the option is off. The poster bit tested here comes from the
  // context as the calls above left it.
  if (o.banding || (job::Read<ctx::JobFlags>(job_block) & job::kJobPoster)) {
    job::Write<ctx::JobFlags>(job_block, job::Read<ctx::JobFlags>(job_block) | job::kJobBanding);
  }
  job::Write<ctx::JobFlags>(job_block, job::Read<ctx::JobFlags>(job_block) | o.extra_job_flags);
  // The context starts zeroed, so -1 has to be written explicitly; 0 would otherwise stand as the
  // current engine.
  job::Write<ctx::CurrentEngine>(job_block, -1);

  // The UI module describes the raster page to the output module.
  const bool landscape = job::Read<s::Orientation>(job_block) != 1;
  // Read back from the context so that changes made by adjust_settings count. Two swaps cancel
  // out: 4960 x 7016 with orientation 2 becomes 7016 x 4960, and with a rotate mode as well it is
  // 4960 x 7016 again.
  std::uint32_t width = job::Read<s::PageWidth>(job_block), height = job::Read<s::PageHeight>(job_block);
  if (landscape) std::swap(width, height);
  if (o.rotate_mode != 0) std::swap(width, height);
  st.description.raster_width = width;
  st.description.raster_height = height;
  st.description.dpi_x = o.dpi;
  st.description.dpi_y = o.dpi;
  job::WritePointer<ctx::DriverData>(job_block, static_cast<void*>(&st.description));

  // From here on, flushed channel data reaches Capture, which appends it to st.output.
  render::output::HookField::Write(st.channel.data(), &State::Capture);
  render::output::HookContextField::Write(st.channel.data(), &st.output);
  if (o.control_word) {
    // The block exists: the renderer maps it through the platform.
    job::Write<job::progress::TotalPages>(st.progress.data(), 1000);
  }
}

// A job dropped without End is aborted here, while State is still alive for the teardown calls to
// use.
NativeJob::~NativeJob() {
  if (!state_->ended) (void)End(true);
}

// Passes a pointer to the caller's bytes; no copy is made here.
int NativeJob::SendMemoryPage(std::span<const std::uint8_t> page, bool last_page, std::uint32_t tile_mask) {
  job::PageInput input;
  input.data = page.data();
  input.size = static_cast<std::uint32_t>(page.size());
  input.last_page = last_page;
  input.tile_mask = tile_mask;
  return job::SendPage(state_->context.data(), *state_, input);
}

int NativeJob::SendFilePage(const std::string& path, bool last_page, std::uint32_t tile_mask) {
  // Widens byte by byte without decoding, and MemoryMappedFiles::Open reverses it. The input
  // borrows this local string, which lives until SendPage has returned.
  std::u16string wide(path.begin(), path.end());
  wide.push_back(0);
  job::PageInput input;
  input.page_file = wide.c_str();
  input.last_page = last_page;
  input.tile_mask = tile_mask;
  return job::SendPage(state_->context.data(), *state_, input);
}

// Returns the result of flushing the last sheet; the outcome of ending the engines is not
// reported. Further calls do nothing and return 1, whatever the first call returned.
int NativeJob::End(bool abort) {
  State& st = *state_;
  if (st.ended) return 1;
  st.ended = true;
  void* job_block = st.context.data();
  // A job that has already failed is ended as aborted even if the caller asked for a normal end.
  if (job::Read<ctx::ErrorFlags>(job_block) & job::kErrorJobFailed) abort = true;
  // The pending sheet may still need its page slots and engines, so it is flushed first, then the
  // slots are released, and the engines end last. This order also applies to an aborted job.
  const int result = job::FlushPendingSheet(job_block, st);
  job::ReleaseSlots(job_block, st);
  (void)render::engine::EndEngines(job_block, abort);
  return result;
}

const std::vector<std::uint8_t>& NativeJob::output() const { return state_->output; }
// Direct access to the live context for tests that inspect or alter fields; the pointer is valid
// as long as the NativeJob.
void* NativeJob::job() { return state_->context.data(); }
std::uint32_t NativeJob::error_flags() const { return job::Read<ctx::ErrorFlags>(state_->context.data()); }
const std::vector<std::uint32_t>& NativeJob::sleeps() const { return state_->sleeps; }
const std::vector<std::uint8_t>& NativeJob::progress_block() const { return state_->progress; }
std::uint32_t NativeJob::ui_options() const { return state_->description.last_options; }
// Returned by value, so a snapshot taken before End can be compared with one taken after it.
std::map<std::u16string, int> NativeJob::loaded_modules() const { return state_->modules.loaded(); }
std::size_t NativeJob::records_converted() const { return state_->renderer.conversion().converted(); }
std::size_t NativeJob::records_reused() const { return state_->renderer.conversion().reused(); }

double RasterSeconds() { return raster_seconds; }
double SinkSeconds() { return sink_seconds; }
// Call between measurements, with no raster call in progress; a call still open would add its
// remaining time after the reset.
void ResetRasterSeconds() {
  raster_seconds = 0;
  sink_seconds = 0;
}

}  // namespace vrx::test
