// The driver UI module's query entries as the raster engine calls them
// (contract: render/contract/output_contract.h). Portable, so the same code
// serves VRX7UI64.DLL (by ordinal) and the native pipeline.
#pragma once

#include <cstdint>

#include "render/contract/output_contract.h"

namespace vrx::standin::drvui {

void* OpenQuery(const vrx::render::output_module::QueryRecord* record);  // 102
void CloseQuery(void* query);                                             // 103
void* GetItem(std::uint32_t item, void* query);                           // 100
void FreeItem(std::uint32_t item, void* pointer, void* query);            // 101

// The entry for one of the ordinals 100-103, null for others.
[[nodiscard]] void* QueryEntry(std::uint16_t ordinal);

// The job string item's text.
inline constexpr char16_t kJobString[] = u"VRX-7 job";

}  // namespace vrx::standin::drvui
