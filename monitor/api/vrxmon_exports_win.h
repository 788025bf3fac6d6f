// The exported functions of vrxmon, as its callers see them.
#pragma once

#include <windows.h>

#include <cstdint>

extern "C" {

// One-shot status query: the reply length, or a result <= 0; release the
// buffer with PrReleasePrinterStatus.
int WINAPI PrGetPrinterStatus(const char* printer, uint8_t** buffer) noexcept;
int WINAPI PrGetPrinterStatus2(const wchar_t* printer, uint8_t** buffer, uint8_t* genuine) noexcept;
void WINAPI PrReleasePrinterStatus(uint8_t* buffer) noexcept;

// Layer key defaults and the base information.
int WINAPI PrSetRegDefaultValue(const wchar_t* printer, const wchar_t* driver, const wchar_t* port,
                                const wchar_t* model, const wchar_t* dat_file) noexcept;
int WINAPI PrReleaseRegistry(const wchar_t* printer, const wchar_t* driver, const wchar_t* port,
                             const wchar_t* model) noexcept;

// The driver's monitoring session, in the order the driver calls it.
int WINAPI PrMonitoringStart(HWND window, const wchar_t* printer, const wchar_t* driver, const wchar_t* port,
                             const wchar_t* model, const wchar_t* dat_file, const wchar_t* resource,
                             const void* job_info) noexcept;
int WINAPI PrGetChannel(DWORD* channel) noexcept;
int WINAPI PrCheckModelID() noexcept;
int WINAPI PrGetTimerValue(DWORD channel, int* network) noexcept;
int WINAPI PrGetStatus(int enable_status_error, int* popup, int* sound, int* printing, int* real_no,
                       int* simple_no) noexcept;
int WINAPI PrMonitoringEnd() noexcept;

// Windows and dialogs.
int WINAPI PrStartView(int view_type, const wchar_t* printer, const wchar_t* driver, const wchar_t* port,
                       const wchar_t* model, const wchar_t* dat_file, const wchar_t* resource, const void* extra,
                       DWORD extra_size) noexcept;
int WINAPI PrDocumentProperties(const wchar_t* printer) noexcept;
int WINAPI PrDisplaySpoolJob(const wchar_t* printer, HWND owner) noexcept;

}  // extern "C"

namespace vrx {
using PrGetPrinterStatusFn = decltype(&PrGetPrinterStatus);
using PrGetPrinterStatus2Fn = decltype(&PrGetPrinterStatus2);
using PrReleasePrinterStatusFn = decltype(&PrReleasePrinterStatus);
using PrReleaseRegistryFn = decltype(&PrReleaseRegistry);
using PrMonitoringStartFn = decltype(&PrMonitoringStart);
using PrGetChannelFn = decltype(&PrGetChannel);
using PrCheckModelIDFn = decltype(&PrCheckModelID);
using PrGetTimerValueFn = decltype(&PrGetTimerValue);
using PrGetStatusFn = decltype(&PrGetStatus);
using PrMonitoringEndFn = decltype(&PrMonitoringEnd);
using PrStartViewFn = decltype(&PrStartView);
using PrDocumentPropertiesFn = decltype(&PrDocumentProperties);
using PrDisplaySpoolJobFn = decltype(&PrDisplaySpoolJob);
}  // namespace vrx
