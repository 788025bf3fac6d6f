// The preview natively over the stand-ins: files through the C library (the
// index file beside the pages, page headers written in place, page files
// read whole for rendering, so a render never writes them), the stand-in
// driver UI module's preview entries called directly, and the stand-in
// raster module bound by ordinal without a DLL. Serves the native preview
// tests and jobpreview in the host tree.
#pragma once

#include <cstdint>
#include <memory>

#include "render/preview/preview_handle.h"

namespace vrx::standin::preview {

// Which of the UI module's preview entries the stand-in exports, like its
// DLL variants: all (VRX7UI64.DLL), no DRVUIGetJobDataEx2 (VRX7UI64B.DLL),
// neither Ex entry (VRX7UI64C.DLL).
enum class UiVariant { kAll, kNoEx2, kNoEx };

struct StandinOptions {
  UiVariant ui = UiVariant::kAll;
  bool no_ui_module = false;  // the UI module does not load
};

[[nodiscard]] std::unique_ptr<render::preview::PreviewPlatform> MakeStandinPreviewPlatform(
    const StandinOptions& options = {});

}  // namespace vrx::standin::preview
