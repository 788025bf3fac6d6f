// jobrender's exports: plain C calls; nothing throws across them.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cwchar>
#include <span>

#include "common/logfile/export_guard_win.h"
#include "render/job/job_win.h"
#include "render/job/preview_win.h"
#include "render/preview/preview_handle.h"

namespace {
namespace pv = vrx::render::preview;
// The cast checks nothing, so the pointer must be one that really refers to a PreviewHandle.
// Callers test for null first, because they dereference the result at once to form a reference.
pv::PreviewHandle* Handle(void* handle) { return static_cast<pv::PreviewHandle*>(handle); }

// JCPRenderRect and JCPRenderRectEx; |origin| is two i32 (x, y) or null.
int Render(void* handle, std::uint32_t page_id, std::uint8_t* bitmap, const std::int32_t* origin, double scale,
           bool whole_poster) {
  // There is no size argument for the bitmap, so its room cannot be checked here; the caller must
  // supply a buffer large enough for the rendered area.
  if (handle == nullptr || bitmap == nullptr) return 0;
  // Both coordinates are copied into an array, so RenderRect gets a real position even when the
  // origin is null: null gives (0, 0), while {120, 40} gives (120, 40). Each arm names its type
  // because a bare braced list cannot be an operand of the conditional operator.
  const std::array<std::int32_t, 2> at =
      origin != nullptr ? std::array<std::int32_t, 2>{origin[0], origin[1]} : std::array<std::int32_t, 2>{0, 0};
  return pv::RenderRect(*Handle(handle), page_id, bitmap, at, scale, whole_poster) ? 1 : 0;
}
}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  // Stops the per-thread attach and detach notifications, which this function would ignore anyway.
  if (reason == DLL_PROCESS_ATTACH) ::DisableThreadLibraryCalls(instance);
  return TRUE;
}

// The value passed beside the export's name has the export's return type and stands for failure:
// null here, 0 in the integer exports.
void* JCStartDoc(void* settings, void* driver_data, void* output_channel, void* job_info,
                 std::uint32_t options) noexcept {
  return vrx::RunExport(L"JCStartDoc", static_cast<void*>(nullptr), [&] {
    return vrx::render::job::StartDoc(settings, driver_data, output_channel, job_info, options);
  });
}

int JCSendPage(void* job, const void* page_data, std::uint32_t page_size, const wchar_t* page_file, int last_page,
               std::uint32_t tile_mask, void* page_params) noexcept {
  return vrx::RunExport(L"JCSendPage", 0, [&] {
    return vrx::render::job::SendPage(job, static_cast<const std::uint8_t*>(page_data), page_size, page_file,
                                      last_page, tile_mask, page_params);
  });
}

int JCEndDoc(void* job) noexcept {
  // Ending and aborting share job::EndDoc; the flag alone tells them apart, false here and true in
  // JCAbortDoc.
  return vrx::RunExport(L"JCEndDoc", 0, [&] { return vrx::render::job::EndDoc(job, false); });
}

int JCAbortDoc(void* job) noexcept {
  return vrx::RunExport(L"JCAbortDoc", 0, [&] { return vrx::render::job::EndDoc(job, true); });
}

// ---- The preview (render/preview/preview_handle.h; records in
// render/layout/preview_layout.h) ----

void* JCPInit(const wchar_t* ui_module_path) noexcept {
  // The return type is spelled out because the lambda returns both nullptr and a typed pointer,
  // which deduction would reject as conflicting.
  return vrx::RunExport(L"JCPInit", static_cast<void*>(nullptr), [&]() -> void* {
    if (ui_module_path == nullptr) return nullptr;
    // A path that does not end within 260 units would be cut: refused.
    const std::size_t length = ::wcsnlen(ui_module_path, 260);
    // wcsnlen returns 260 when it finds no terminator in the first 260 units, so the longest
    // accepted path has 259. The view below carries the length without the terminator.
    if (length >= 260) return nullptr;
    return pv::InitPreview(vrx::render::job::MakeWinPreviewPlatform(),
                           std::u16string_view(reinterpret_cast<const char16_t*>(ui_module_path), length));
  });
}

int JCPFree(void* handle) noexcept {
  return vrx::RunExport(L"JCPFree", 0, [&] {
    if (handle == nullptr) return 0;
    pv::FreePreview(Handle(handle));
    return 1;
  });
}

int JCPDuplicateHandle(void* handle, void** copy) noexcept {
  return vrx::RunExport(L"JCPDuplicateHandle", 0, [&] {
    // A null argument leaves *copy untouched, whereas a failed duplication stores null there and
    // also returns 0.
    if (handle == nullptr || copy == nullptr) return 0;
    *copy = pv::DuplicatePreview(*Handle(handle));
    return *copy != nullptr ? 1 : 0;
  });
}

std::uint32_t JCPAnalyzePage(void* handle, const wchar_t* page_file) noexcept {
  // The fallback is written as uint32_t{0} so that its type matches the export's unsigned result;
  // 0 is also the answer for a null handle.
  return vrx::RunExport(L"JCPAnalyzePage", std::uint32_t{0}, [&] {
    if (handle == nullptr) return std::uint32_t{0};
    return pv::AnalyzePage(*Handle(handle), reinterpret_cast<const char16_t*>(page_file));
  });
}

int JCPGetPageData(void* handle, std::uint32_t page_id, std::int32_t* page_data) noexcept {
  return vrx::RunExport(L"JCPGetPageData", 0, [&] {
    if (handle == nullptr || page_data == nullptr) return 0;
    // Filled locally first, so the caller's array stays unchanged when the lookup fails. On
    // success it must have room for every element of PageData.
    pv::PageData data{};
    if (!pv::GetPageData(*Handle(handle), page_id, data)) return 0;
    std::copy(data.begin(), data.end(), page_data);
    return 1;
  });
}

// Touches no preview state: the first two arguments are ignored, and the call succeeds even when
// out is null.
int JCPGetObjectList(void*, void*, std::int32_t* out) noexcept {
  if (out != nullptr) *out = 1;
  return 1;
}

int JCPGetWatermark(void* handle, std::uint8_t* record) noexcept {
  return vrx::RunExport(L"JCPGetWatermark", 0, [&] {
    if (handle == nullptr || record == nullptr) return 0;
    // The fixed-extent span states a size that the raw pointer cannot prove; the caller must
    // provide kWatermarkRecordSize writable bytes.
    const std::span<std::uint8_t, pv::kWatermarkRecordSize> out(record, pv::kWatermarkRecordSize);
    return pv::GetWatermark(*Handle(handle), out) ? 1 : 0;
  });
}

int JCPSetWatermark(void* handle, const std::uint8_t* record) noexcept {
  return vrx::RunExport(L"JCPSetWatermark", 0, [&] {
    if (handle == nullptr || record == nullptr) return 0;
    return pv::SetWatermark(*Handle(handle),
                            std::span<const std::uint8_t, pv::kWatermarkRecordSize>(record, pv::kWatermarkRecordSize))
               ? 1
               : 0;
  });
}

int JCPGetPagePrint(void* handle, std::uint32_t page_id, std::int32_t* flag) noexcept {
  return vrx::RunExport(L"JCPGetPagePrint", 0, [&] {
    if (handle == nullptr || flag == nullptr) return 0;
    // A separate bool is needed because the caller's flag is a 32-bit integer; it is written as
    // exactly 0 or 1, and only on success.
    bool print = false;
    if (!pv::GetPagePrint(*Handle(handle), page_id, print)) return 0;
    *flag = print ? 1 : 0;
    return 1;
  });
}

int JCPSetPagePrint(void* handle, std::uint32_t page_id, std::int32_t flag) noexcept {
  return vrx::RunExport(L"JCPSetPagePrint", 0, [&] {
    if (handle == nullptr) return 0;
    // Any nonzero flag counts as true, so 1 and -1 have the same effect.
    return pv::SetPagePrint(*Handle(handle), page_id, flag != 0) ? 1 : 0;
  });
}

// The unnamed fourth parameter is ignored but keeps its place in the argument list. JCPRenderRect
// gives the same result as this call with whole_poster set to 0.
int JCPRenderRectEx(void* handle, std::uint32_t page_id, std::uint8_t* bitmap, void*, const std::int32_t* origin,
                    double scale, std::int32_t whole_poster) noexcept {
  return vrx::RunExport(L"JCPRenderRectEx", 0,
                        [&] { return Render(handle, page_id, bitmap, origin, scale, whole_poster != 0); });
}

int JCPRenderRect(void* handle, std::uint32_t page_id, std::uint8_t* bitmap, void*, const std::int32_t* origin,
                  double scale) noexcept {
  return vrx::RunExport(L"JCPRenderRect", 0, [&] { return Render(handle, page_id, bitmap, origin, scale, false); });
}

void JCPCancelRender(void* handle) noexcept {
  // This call runs outside RunExport, so CancelRender must not throw: an exception reaching the
  // noexcept boundary would terminate the process.
  if (handle != nullptr) pv::CancelRender(*Handle(handle));
}

int JCPGetRenderProgress(void* handle, std::int32_t* progress) noexcept {
  return vrx::RunExport(L"JCPGetRenderProgress", 0, [&] {
    if (handle == nullptr || progress == nullptr) return 0;
    pv::RenderProgress now;
    if (!pv::GetRenderProgress(*Handle(handle), now)) return 0;
    // The caller's array needs two elements, done first and then total, so 3 of 10 arrives as {3,
    // 10}. Neither is written on failure.
    progress[0] = now.done;
    progress[1] = now.total;
    return 1;
  });
}

// JCService, JCPGetObjectCount, JCPGetObject and JCPSetObject: accepted and
// ignored. The x64 calling convention leaves argument cleanup to the caller,
// so one stub serves any argument list.
int JCSharedStub() noexcept { return 1; }

}  // extern "C"
