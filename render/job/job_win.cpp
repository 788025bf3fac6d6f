#include "render/job/job_win.h"

#include <array>
#include <cstring>
#include <new>
#include <string>

#include "common/log/scope_log.h"
#include "common/text/text.h"
#include "common/win/handles_win.h"
#include "common/win/module_loader_win.h"
#include "common/win/registry_value_win.h"
#include "render/color/color_transforms_win.h"
#include "render/engine/driver_ui_module_win.h"
#include "render/engine/render_engine.h"
#include "render/frame/job_frame.h"
#include "render/frame/page_slot.h"
#include "render/job/job_heap_win.h"
#include "render/job/pipeline_win.h"
#include "render/layout/job_context_layout.h"
#include "render/layout/output_channel_layout.h"
#include "render/output/output_channel_win.h"
#include "render/sheet/band_sheet_renderer.h"
#include "render/sheet/sheet_journal.h"

namespace vrx::render::job {

namespace s = settings;

namespace {

HANDLE HeapOf(const void* context, std::size_t offset) {
  std::uint64_t value = 0;
  std::memcpy(&value, static_cast<const std::uint8_t*>(context) + offset, sizeof value);
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
}

void StoreHandle(void* context, std::size_t offset, const void* handle) {
  const auto value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle));
  std::memcpy(static_cast<std::uint8_t*>(context) + offset, &value, sizeof value);
}

class WinJobServices : public JobServices {
 public:
  explicit WinJobServices(void* context) : context_(context) {}

  PageSlot* AllocateSlot(void*) override {
    void* body = AllocateBlock(HeapOf(context_, ctx::SlotHeap::kOffset), kPageSlotBodySize);
    return body == nullptr ? nullptr : new (body) PageSlot();
  }
  void ReleaseSlot(void*, PageSlot* slot) override { FreeBlock(slot); }
  std::uint32_t PageFileSize(const std::u16string& path) override {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(FromU16(path).c_str(), GetFileExInfoStandard, &data)) return 0;
    if (data.nFileSizeHigh != 0) return 0xFFFFFFFFu;
    return data.nFileSizeLow;
  }
  SheetRenderer& Renderer() override {
    SheetRenderer* renderer = ReadPointer<ctx::Renderer, SheetRenderer>(context_);
    return renderer != nullptr ? *renderer : SheetJournalRenderer();
  }

 private:
  void* context_;
};

class SheetJournal : public SheetRenderer {
 public:
  int RenderSheet(void* job, std::uint32_t slot_count, std::int32_t tile_index) override {
    void* channel = ReadPointer<ctx::OutputChannel, void>(job);
    if (channel == nullptr) return 1;
    const std::string line = DescribeSheet(job, slot_count, tile_index);
    const std::uint32_t flags = output::ChannelFlagsField::Read(channel);
    const bool framed = (flags & (output::kFlagFramed | output::kFlagSpill)) != 0;
    const std::vector<std::uint8_t> bytes =
        framed ? FramePackets(line) : std::vector<std::uint8_t>(line.begin(), line.end());
    std::uint32_t written = 0;
    const bool sent = output::WriteChannel(channel, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &written);
    std::uint32_t errors = Read<ctx::ErrorFlags>(job) | (sent ? 0u : kErrorJobFailed);
    // As after every sheet: the first error of the job also marks the end of
    // the first page.
    if (errors != 0) errors |= kErrorFirstPageEnded;
    Write<ctx::ErrorFlags>(job, errors);
    return sent ? 1 : 0;
  }
};

// The registry access module: ordinals 4 (open key), 11 (query value) and
// 7 (close key), all required.
bool BindRegistryModule(void* context, const std::wstring& driver_info_path) {
  const std::optional<std::wstring> path = LookupModulePath(driver_info_path, ModuleKey::kRegistryAccess);
  if (!path) return false;
  win::UniqueModule module = win::LoadModule(*path);
  if (!module) return false;
  FARPROC open_key = ::GetProcAddress(module.get(), MAKEINTRESOURCEA(4));
  FARPROC query_value = ::GetProcAddress(module.get(), MAKEINTRESOURCEA(11));
  FARPROC close_key = ::GetProcAddress(module.get(), MAKEINTRESOURCEA(7));
  if (open_key == nullptr || query_value == nullptr || close_key == nullptr) return false;
  StoreHandle(context, ctx::RegistryOpenKey::kOffset, reinterpret_cast<const void*>(open_key));
  StoreHandle(context, ctx::RegistryQueryValue::kOffset, reinterpret_cast<const void*>(query_value));
  StoreHandle(context, ctx::RegistryCloseKey::kOffset, reinterpret_cast<const void*>(close_key));
  StoreHandle(context, ctx::RegistryModule::kOffset, module.release());
  return true;
}

// The first byte of "PMFlag" under the printer's key, when the value exists
// with at least one byte.
std::optional<std::uint8_t> ReadPmFlag(const void* context) {
  win::UniqueHKey key;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, FromU16(PrinterFlagKeyPath(context)).c_str(), 0, KEY_READ, key.put()) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  constexpr DWORD kMaxPmFlagBytes = 0x10000;
  const auto value = win::ReadRegistryValue(::RegQueryValueExW, key.get(), L"PMFlag", kMaxPmFlagBytes);
  if (!value || value->bytes.empty()) return std::nullopt;
  return value->bytes[0];
}

void QueryPrintableArea(void* context, const std::wstring& driver_info_path) {
  const std::optional<std::wstring> path = LookupModulePath(driver_info_path, ModuleKey::kUi);
  if (!path) return;
  DriverUiModule module = DriverUiModule::Load(*path);
  if (!module.has_ui_data()) return;
  std::array<std::uint8_t, drvui::kUiDataSize> ui_data{};
  const std::wstring query_name = FromU16(ReadWide<s::UiQueryName>(context));
  if (!module.QueryUiData(ReadPointer<ctx::DriverData, void>(context), ui_data, driver_info_path.c_str(),
                          query_name.c_str())) {
    return;
  }
  ApplyPrintableArea(context, ui_data);
}

void CreateTransforms(void* context, const std::wstring& driver_info_path) {
  struct Names {
    std::u16string source, target;
    std::uint32_t intent;
  };
  const Names names[3] = {
      {ReadWide<s::SourceProfile1>(context), ReadWide<s::TargetProfile1>(context), Read<s::TransformIntent1>(context)},
      {ReadWide<s::SourceProfile2>(context), ReadWide<s::TargetProfile2>(context), Read<s::TransformIntent2>(context)},
      {ReadWide<s::SourceProfile3>(context), ReadWide<s::TargetProfile3>(context), Read<s::TransformIntent3>(context)},
  };
  // The UI module is loaded only when an indirect name asks for it.
  std::optional<DriverUiModule> ui_module;
  const color::IndirectResolver resolve = [&](const std::wstring& name) -> std::optional<std::wstring> {
    if (!ui_module) {
      const std::optional<std::wstring> path = LookupModulePath(driver_info_path, ModuleKey::kUi);
      ui_module = path ? DriverUiModule::Load(*path) : DriverUiModule();
    }
    if (!ui_module->has_icc_name()) return std::nullopt;
    return ui_module->GetIccName(ReadPointer<ctx::DriverData, void>(context), Read<s::ProfileContext>(context), name);
  };
  LogScope scope(L"CreateTransforms");
  const std::uint8_t flags = Read<s::TransformFlags>(context);
  for (int i = 0; i < 3; ++i) {
    if (!(flags & (1u << (3 + i)))) continue;
    color::TransformResult result = color::CreateJobTransform(names[i].source, names[i].target, names[i].intent, resolve);
    scope.Print(L"transform %d: %ls\n", i + 1, color::TransformReasonName(result.reason));
    StoreHandle(context, ctx::TransformOffset(i), result.transform.release());
  }
}

// Frees everything the job holds and the block itself; the engines are ended
// (or, with |abort|, aborted) first. False when an engine did not end
// cleanly (its modules are unloaded all the same).
bool DestroyJob(void* context, bool abort) {
  WinJobServices services(context);
  ReleaseSlots(context, services);
  const bool engines_ended = engine::EndEngines(context, abort) != 0;
  DeleteJobPipeline(ReadPointer<ctx::Pipeline, JobPipeline>(context));
  WritePointer<ctx::Pipeline>(context, static_cast<void*>(nullptr));
  if (HMODULE resource = ReadPointer<ctx::ResourceModule, std::remove_pointer_t<HMODULE>>(context)) {
    win::UniqueModule release(resource);
  }
  for (const std::size_t offset : {ctx::SlotHeap::kOffset, ctx::PageHeap::kOffset, ctx::ObjectHeap::kOffset}) {
    win::UniqueHeap heap(HeapOf(context, offset));
    StoreHandle(context, offset, nullptr);
  }
  for (std::size_t i = 0; i < 3; ++i) {
    win::UniqueColorTransform transform(static_cast<HTRANSFORM>(HeapOf(context, ctx::TransformOffset(i))));
    StoreHandle(context, ctx::TransformOffset(i), nullptr);
  }
  if (HMODULE registry = ReadPointer<ctx::RegistryModule, std::remove_pointer_t<HMODULE>>(context)) {
    win::UniqueModule release(registry);
  }
  win::UniqueGlobal block(::GlobalHandle(context));
  return engines_ended;
}

}  // namespace

SheetRenderer& SheetJournalRenderer() {
  static SheetJournal journal;
  return journal;
}

std::optional<std::wstring> LookupModulePath(const std::wstring& driver_info_path, ModuleKey key) {
  const std::u16string_view name = ModuleKeyName(key);
  std::array<wchar_t, kPathUnits> value{};
  ::GetPrivateProfileStringW(FromU16(kDriverInfoSection).c_str(), FromU16(name).c_str(),
                             FromU16(kNotConfigured).c_str(), value.data(), static_cast<DWORD>(value.size()),
                             driver_info_path.c_str());
  value.back() = 0;
  const std::optional<std::u16string> path = ModulePathFor(key, ToU16(driver_info_path), ToU16(value.data()));
  if (!path) return std::nullopt;
  return FromU16(*path);
}

void* StartDoc(const void* settings, void* driver_data, void* output_channel, void* job_info, std::uint32_t options,
               SheetRenderer* renderer) {
  LogScope scope(L"JCStartDoc");
  if (settings == nullptr || job_info == nullptr) return nullptr;
  win::UniqueGlobal block(::GlobalAlloc(GPTR, kJobContextSize));
  if (!block) return nullptr;
  void* context = block.get();  // fixed memory: the handle is the address

  WritePointer<ctx::JobInfo>(context, job_info);
  const std::uint32_t flags40 = Read<jobinfo::Flags40>(job_info);
  const std::uint32_t flags44 = Read<jobinfo::Flags44>(job_info);
  CopySettings(context, settings);
  Write<ctx::KeepJobString>(context, KeepJobStringFor(flags40));
  WritePointer<ctx::JobInfo>(context, job_info);
  WritePointer<ctx::Renderer>(context, renderer);

  // From here on DestroyJob undoes whatever was set up.
  struct Guard {
    void* context;
    bool armed = true;
    ~Guard() {
      if (armed) (void)DestroyJob(context, true);
    }
  } guard{block.release()};

  win::UniqueHeap slot_heap = CreateJobHeap(kSlotHeapInitialSize);
  win::UniqueHeap object_heap = CreateJobHeap(kObjectHeapInitialSize);
  if (!slot_heap || !object_heap) return nullptr;
  StoreHandle(context, ctx::SlotHeap::kOffset, slot_heap.release());
  StoreHandle(context, ctx::ObjectHeap::kOffset, object_heap.release());
  WritePointer<ctx::DriverData>(context, driver_data);

  const std::wstring driver_info_path = FromU16(ReadWide<s::DriverInfoPath>(context));
  if (!BindRegistryModule(context, driver_info_path)) {
    scope.Print(L"registry access module not available\n");
    return nullptr;
  }

  WritePointer<ctx::OutputChannel>(context, output_channel);
  ApplyStartRules(context, options, flags44);

  if (driver_data != nullptr) {
    const bool poster = (Read<ctx::JobFlags>(context) & kJobPoster) != 0;
    const std::optional<std::uint8_t> pmflag = poster ? std::nullopt : ReadPmFlag(context);
    if (DecideBanding(poster, pmflag, Read<s::DeviceFlags>(context))) {
      Write<ctx::JobFlags>(context, Read<ctx::JobFlags>(context) | kJobBanding);
    }
  }
  if (!(Read<ctx::JobFlags>(context) & kJobBanding)) {
    win::UniqueHeap page_heap = CreateJobHeap(kPageHeapInitialSize);
    if (!page_heap) return nullptr;
    StoreHandle(context, ctx::PageHeap::kOffset, page_heap.release());
  }

  Write<ctx::CurrentEngine>(context, -1);
  if (renderer == nullptr) {
    UniqueJobPipeline pipeline = MakeJobPipeline(context);
    if (!pipeline) return nullptr;
    WritePointer<ctx::Renderer>(context, &RendererOf(*pipeline));
    WritePointer<ctx::Pipeline>(context, pipeline.release());
  }
  if (NeedsPrintableArea(context)) QueryPrintableArea(context, driver_info_path);
  CreateTransforms(context, driver_info_path);
  std::memcpy(static_cast<std::uint8_t*>(context) + ctx::DiscMask::kOffset,
              static_cast<const std::uint8_t*>(job_info) + jobinfo::DiscMask::kOffset, 32);
  guard.armed = false;
  return context;
}

int SendPage(void* job, const std::uint8_t* data, std::uint32_t size, const wchar_t* page_file, int last_page,
             std::uint32_t tile_mask, void* page_params) {
  LogScope scope(L"JCSendPage");
  if (job == nullptr) return 1;
  PageInput page;
  page.data = data;
  page.size = size;
  page.page_file = reinterpret_cast<const char16_t*>(page_file);
  page.last_page = last_page != 0;
  page.tile_mask = tile_mask;
  page.page_params = page_params;
  WinJobServices services(job);
  return job::SendPage(job, services, page);
}

int EndDoc(void* job, bool abort) {
  if (job != nullptr && (Read<ctx::ErrorFlags>(job) & kErrorJobFailed)) abort = true;  // a failed job is aborted
  LogScope scope(abort ? L"JCAbortDoc" : L"JCEndDoc");
  if (job == nullptr) return 1;
  WinJobServices services(job);
  const int result = FlushPendingSheet(job, services);
  if (!DestroyJob(job, abort)) scope.Print(L"the raster engine did not end cleanly\n");
  return result;
}

}  // namespace vrx::render::job
