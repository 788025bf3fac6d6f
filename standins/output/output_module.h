// Stand-in of the driver's output module (contract: render/engine/
// output_contract.h): it turns the bands the engine hands over into PWG
// Raster and leaves the bytes pending in the job's OutputChannel after every
// call, for the engine to flush.
//
// The band parameters describe the page without the raster margin; bands
// come in raster rows and columns, so the module crops the margin, which is
// the same on every side: (row pixels - page width) / 2, where row pixels is
// the right edge of a band (bands start at column 0).
//
// Portable, so that the native pipeline and the tests bind it through the
// same ordinal table as the DLLs (VRX7OUT64.DLL and its variants).
#pragma once

#include <cstdint>

#include "render/contract/output_contract.h"

namespace vrx::standin::output {

// What each module file exports.
enum class OutputVariant {
  kFull,            // VRX7OUT64: 10, 11, 12, 13, 14, 16, 17
  kNoBandWriter,    // VRX7OUTNB: 16 without 12 or 17, which the engine must refuse
  kMinimal,         // VRX7OUTMIN: 10, 11, 13, 14 only
  kFailSecondBand,  // VRX7OUTFB: every ordinal; the second band of the job fails
};

// The entry of |ordinal| as the module file of |variant| exports it; null
// for an ordinal it does not export. Cast to the contract's function types.
[[nodiscard]] const void* OutputStandinEntry(std::uint16_t ordinal,
                                             OutputVariant variant = OutputVariant::kFull);

// Results of the int entries: >= 0 success.
inline constexpr int kOutputOk = 0;
inline constexpr int kOutputFailed = -1;

}  // namespace vrx::standin::output

// The entries themselves, under the names the .def files export by ordinal.
extern "C" {
int VrxOutOpen(void** context, void* job_string, void* job_data);
int VrxOutStartPage(void* context, const void* band_params, std::uint32_t band_height);
int VrxOutWriteBand6(void* context, const vrx::render::output_module::BandPosition* position,
                     const vrx::render::output_module::LineFormat* format, void* zero, std::uint32_t* status,
                     std::uint32_t band_index);
int VrxOutWriteBand8(void* context, const vrx::render::output_module::BandPosition* position,
                     const vrx::render::output_module::LineFormat* format, void* zero, std::uint32_t* status,
                     std::uint32_t band_index, std::uint32_t* status_again, void* zero2);
int VrxOutWriteBand6FailSecond(void* context, const vrx::render::output_module::BandPosition* position,
                               const vrx::render::output_module::LineFormat* format, void* zero,
                               std::uint32_t* status, std::uint32_t band_index);
int VrxOutWriteBand8FailSecond(void* context, const vrx::render::output_module::BandPosition* position,
                               const vrx::render::output_module::LineFormat* format, void* zero,
                               std::uint32_t* status, std::uint32_t band_index, std::uint32_t* status_again,
                               void* zero2);
int VrxOutEndPage(void* context);
int VrxOutEndPageInfo(void* context, const vrx::render::output_module::EndPageInfo* info);
void VrxOutClose(void* context);
}
