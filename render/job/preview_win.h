// The preview bound to Win32: files through the file API (the index file
// named by GetTempFileNameW), the driver UI module loaded by path, the job's
// raster module through its driver information file, page files mapped
// copy-on-write for rendering.
#pragma once

#include <memory>

#include "render/preview/preview_handle.h"

namespace vrx::render::job {

[[nodiscard]] std::unique_ptr<preview::PreviewPlatform> MakeWinPreviewPlatform();

}  // namespace vrx::render::job
