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

}  // extern "C"

namespace vrx {
using PrGetPrinterStatusFn = decltype(&PrGetPrinterStatus);
using PrGetPrinterStatus2Fn = decltype(&PrGetPrinterStatus2);
using PrReleasePrinterStatusFn = decltype(&PrReleasePrinterStatus);
}  // namespace vrx
