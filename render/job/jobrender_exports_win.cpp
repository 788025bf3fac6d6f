// jobrender's exports: plain C calls; nothing throws across them.
#include <windows.h>

#include <cstdint>

#include "common/logfile/export_guard_win.h"
#include "render/job/job_win.h"

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) ::DisableThreadLibraryCalls(instance);
  return TRUE;
}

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
  return vrx::RunExport(L"JCEndDoc", 0, [&] { return vrx::render::job::EndDoc(job, false); });
}

int JCAbortDoc(void* job) noexcept {
  return vrx::RunExport(L"JCAbortDoc", 0, [&] { return vrx::render::job::EndDoc(job, true); });
}

// JCService, JCPGetObjectCount, JCPGetObject and JCPSetObject: accepted and
// ignored. The x64 calling convention leaves argument cleanup to the caller,
// so one stub serves any argument list.
int JCSharedStub() noexcept { return 1; }

}  // extern "C"
