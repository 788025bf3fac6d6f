/*
 * Gives the band renderer its Win32 services for one job and joins both in a single object. The
 * job-specific resources are reached through the job record: the page heap, the transform handles,
 * the driver information path and, one step further through JobInfo, the progress mapping and its
 * mutex. A service that cannot be had comes back as null, false, zero, -1 or an empty span, and
 * the caller decides what follows. WinModuleHost stands apart from the pipeline and serves the
 * preview as well.
 */
#include "render/job/pipeline_win.h"

#include <windows.h>

#include <array>
#include <cstring>
#include <new>
#include <optional>

#include "common/text/text.h"
#include "common/text/text_win.h"
#include "common/win/handles_win.h"
#include "common/win/module_loader_win.h"
#include "render/color/mscms_transform_win.h"
#include "render/frame/job_rules.h"
#include "render/job/job_heap_win.h"
#include "render/job/job_win.h"
#include "render/layout/job_context_layout.h"
#include "render/layout/output_channel_layout.h"
#include "render/marks/stamp_module_win.h"
#include "render/output/output_channel_win.h"
#include "render/spool/page_spool_win.h"

namespace vrx::render::job {

namespace {

// Null stands both for a job without JobInfo and for a zero handle field, so callers need one
// test. The value is copied with memcpy because the record's fields may be unaligned.
HANDLE JobInfoHandle(void* job, std::size_t offset) {
  const void* job_info = ReadPointer<ctx::JobInfo, void>(job);
  if (job_info == nullptr) return nullptr;
  std::uint64_t value = 0;
  std::memcpy(&value, static_cast<const std::uint8_t*>(job_info) + offset, sizeof value);
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
}

class WinSheetPlatform : public SheetPlatform {
 public:
  explicit WinSheetPlatform(void* job) : modules_(job) {}

  engine::ModuleHost& Modules() override { return modules_; }
  spool::SpoolFiles& Files() override { return files_; }
  std::uint64_t AvailableMemory() override {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    return ::GlobalMemoryStatusEx(&status) ? status.ullAvailPhys : 0;
  }
  bool CreatePageHeap(void* job, std::uint64_t bytes) override {
    win::UniqueHeap heap = CreateJobHeap(static_cast<std::size_t>(bytes));
    if (!heap) return false;
    // After release() the job's PageHeap field is the only owner, until DestroyPageHeap takes the
    // heap back.
    WritePointer<ctx::PageHeap>(job, static_cast<void*>(heap.release()));
    return true;
  }
  void DestroyPageHeap(void* job) override {
    win::UniqueHeap heap(ReadPointer<ctx::PageHeap, void>(job));
    WritePointer<ctx::PageHeap>(job, static_cast<void*>(nullptr));
  }
  // Maps the first 48 bytes of the caller's mapping. The mapping handle stays open; only the view
  // has to be given back, through UnmapProgress.
  std::span<std::uint8_t> MapProgress(void* job) override {
    HANDLE mapping = JobInfoHandle(job, jobinfo::ProgressMapping::kOffset);
    if (mapping == nullptr) return {};
    void* view = ::MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, kProgressBlockSize);
    if (view == nullptr) return {};
    return {static_cast<std::uint8_t*>(view), kProgressBlockSize};
  }
  void UnmapProgress(void*, std::span<std::uint8_t> block) override { win::UniqueMappedView view(block.data()); }
  std::int32_t ReadControlWord(void* job, std::span<const std::uint8_t> block) override {
    HANDLE mutex = JobInfoHandle(job, jobinfo::ProgressMutex::kOffset);
    if (mutex == nullptr || block.size() < kProgressBlockSize) return -1;
    // A zero timeout: rendering does not stall on a mutex the caller holds, it gets -1 at once.
    const DWORD wait = ::WaitForSingleObject(mutex, 0);
    // An abandoned mutex is owned by this thread just like a signalled one, so both cases read and
    // release. After a timeout or an error nothing is owned and nothing may be released.
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) return -1;
    const std::int32_t word = Read<progress::ControlWord>(block.data());
    ::ReleaseMutex(mutex);
    return word;
  }
  void Sleep(std::uint32_t milliseconds) override { ::Sleep(milliseconds); }
  void SetChannelFlag(void* channel, std::uint32_t mask, bool on) override {
    (void)output::SetChannelFlag(channel, mask, on);
  }
  bool LoadStamp(void* job, std::uint16_t number, std::vector<std::uint8_t>& data) override {
    const std::optional<std::u16string> path = modules_.ModulePath(static_cast<int>(ModuleKey::kStamp));
    return path && marks::ReadStampResource(marks::LocaliseStampModule(job, FromU16(*path)), number, data);
  }

  std::optional<std::string> AnsiPath(const std::u16string& path) override { return ToAnsiCodePage(path); }

  // Index 2 reads the handle at 2636 + 8 * 2 = 2652. Each successful call rebuilds the wrapper in
  // its slot, so a pointer returned earlier for the same index is no longer valid.
  color::ColorTransform* Transform(void* job, std::size_t index) override {
    if (index >= transforms_.size()) return nullptr;
    std::uint64_t value = 0;
    std::memcpy(&value, static_cast<const std::uint8_t*>(job) + ctx::TransformOffset(index), sizeof value);
    if (value == 0) return nullptr;
    transforms_[index].emplace(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value)));
    return &*transforms_[index];
  }

 private:
  std::array<std::optional<color::MscmsTransform>, 3> transforms_;
  WinModuleHost modules_;
  spool::Win32SpoolFiles files_{false};
};

}  // namespace

class JobPipeline {
 public:
  explicit JobPipeline(void* job) : platform_(job), renderer_(platform_) {}
  SheetRenderer& renderer() { return renderer_; }

 private:
  // Must stay declared before renderer_, which is constructed from it: members are built in this
  // order and destroyed in reverse.
  WinSheetPlatform platform_;
  BandSheetRenderer renderer_;
};

UniqueJobPipeline MakeJobPipeline(void* job) { return UniqueJobPipeline(new (std::nothrow) JobPipeline(job)); }

SheetRenderer& RendererOf(JobPipeline& pipeline) { return pipeline.renderer(); }

// The header only forward-declares JobPipeline, so the deleter comes here, where the type is
// complete.
void DeleteJobPipeline(JobPipeline* pipeline) { delete pipeline; }

WinModuleHost::WinModuleHost(const void* job) : driver_info_path_(FromU16(ReadWide<settings::DriverInfoPath>(job))) {}

std::optional<std::u16string> WinModuleHost::ModulePath(int key) {
  const std::optional<std::wstring> path = LookupModulePath(driver_info_path_, static_cast<ModuleKey>(key));
  if (!path) return std::nullopt;
  return ToU16(*path);
}

// release() passes the module to the caller, who hands it back through Unload.
void* WinModuleHost::Load(const std::u16string& path) { return win::LoadModule(FromU16(path)).release(); }

void* WinModuleHost::Entry(void* module, std::uint16_t ordinal) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(module), MAKEINTRESOURCEA(ordinal)));
}

void WinModuleHost::Unload(void* module) { win::UniqueModule release(static_cast<HMODULE>(module)); }

// A channel without the pending flag or without data has nothing to write and counts as success.
// Otherwise only a result of 1 does.
bool WinModuleHost::FlushChannel(void* channel) {
  if (!(output::ChannelFlagsField::Read(channel) & output::kFlagPending) ||
      output::PendingDataField::Read(channel) == nullptr) {
    return true;
  }
  return output::FlushChannel(channel) == 1;
}

}  // namespace vrx::render::job
