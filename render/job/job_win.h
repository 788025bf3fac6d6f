// The job control functions behind jobrender's exports: the job handle is the
// JobContext block (layout in job_context_layout.h).
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "render/frame/job_rules.h"
#include "render/frame/sheet_renderer.h"

namespace vrx::render::job {

// A module's full path from the driver information file; nullopt when the
// key is not configured or the configured name is refused.
[[nodiscard]] std::optional<std::wstring> LookupModulePath(const std::wstring& driver_info_path, ModuleKey key);

// The job's sheets go to |renderer| (the sheet journal when null). Null for a
// null |settings| or when the job cannot be set up.
[[nodiscard]] void* StartDoc(const void* settings, void* driver_data, void* output_channel, void* job_info,
                             std::uint32_t options, SheetRenderer* renderer = nullptr);

// |page_file| is read only when |data| is null.
[[nodiscard]] int SendPage(void* job, const std::uint8_t* data, std::uint32_t size, const wchar_t* page_file,
                           int last_page, std::uint32_t tile_mask, void* page_params);

// Ends (or, with |abort| or a failed job, aborts) the job and frees it.
[[nodiscard]] int EndDoc(void* job, bool abort);

// The sheet journal that sends each sheet's description to the job's output
// channel.
[[nodiscard]] SheetRenderer& SheetJournalRenderer();

}  // namespace vrx::render::job
