// The driver UI module's preview entries as the stand-in answers them, from
// the Description passed as driver data: the job data (margins, page length
// override) and the DRVUIExFunc1 queries (open, disc label mask, close).
// Portable, so the native preview and VRX7UI64.DLL share them.
#pragma once

#include <cstdint>

#include "standins/drvui/drvui_description.h"

namespace vrx::standin::drvui {

// The Description behind |driver_data|, or null when it is not one.
[[nodiscard]] Description* Described(void* driver_data);

// Fill the 2,132-byte (Ex) or 536-byte buffer and answer job_data_result;
// 0 for a null buffer or driver data that is not a Description.
int FillJobDataEx(void* driver_data, void* buffer, const char16_t* ui_query_name, bool ex2);
int FillJobData(void* driver_data, void* buffer);

// DRVUIExFunc1: 1 on success.
int ExFunc1(std::int32_t function, std::int32_t zero, void* in, void* out);

}  // namespace vrx::standin::drvui
