// jobrender's exports: plain C calls; nothing throws across them.
#include <windows.h>

#include <cstdint>

#include "render/job/job_win.h"

namespace {
HMODULE g_module = nullptr;
}

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = instance;
    ::DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

void* JCStartDoc(void* settings, void* driver_data, void* output_channel, void* job_info,
                 std::uint32_t options) noexcept {
  try {
    return vrx::render::job::StartDoc(settings, driver_data, output_channel, job_info, options);
  } catch (...) {
    return nullptr;
  }
}

int JCSendPage(void* job, const void* page_data, std::uint32_t page_size, const wchar_t* page_file, int last_page,
               std::uint32_t tile_mask, void* page_params) noexcept {
  try {
    return vrx::render::job::SendPage(job, static_cast<const std::uint8_t*>(page_data), page_size, page_file,
                                      last_page, tile_mask, page_params);
  } catch (...) {
    return 0;
  }
}

int JCEndDoc(void* job) noexcept {
  try {
    return vrx::render::job::EndDoc(job, false);
  } catch (...) {
    return 0;
  }
}

int JCAbortDoc(void* job) noexcept {
  try {
    return vrx::render::job::EndDoc(job, true);
  } catch (...) {
    return 0;
  }
}

// JCService, JCPGetObjectCount, JCPGetObject and JCPSetObject: accepted and
// ignored. The x64 calling convention leaves argument cleanup to the caller,
// so one stub serves any argument list.
int JCSharedStub() noexcept { return 1; }

}  // extern "C"
