// The raster stand-in's entry points, one C function per ordinal, as the
// DLLs export them and as the pipeline's native build finds them through
// RasterStandinEntry. Devices are looked up in a table of live handles, so
// an unknown or destroyed handle is refused instead of followed.
//
// Environment (read on every call that needs it):
//   VRX_RASTER_LOG        a file; device-level calls, band hand-overs and
//                         refused calls append one line each
//   VRX_RASTER_MISBEHAVE  create | destroy | startpage | band: that call
//                         (ordinal 1000, 1001, 1100 or 1103) fails
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vrx::standin::raster {

// The module variants: what each one exports.
enum class RasterVariant {
  kFull,         // VRX7RAS64.DLL
  kNoImage,      // VRX7RASNI.DLL: no 1700, 1701
  kNoTransform,  // VRX7RASNT.DLL: no 1400
};

// The function of |ordinal| in the full module, null for one it lacks.
[[nodiscard]] const void* RasterStandinEntry(uint16_t ordinal);
[[nodiscard]] const void* RasterStandinEntry(RasterVariant variant, uint16_t ordinal);

// The same, typed: RasterStandinFunction<contract::StartPageFn>(1100).
template <typename Fn>
[[nodiscard]] Fn RasterStandinFunction(uint16_t ordinal, RasterVariant variant = RasterVariant::kFull) {
  return reinterpret_cast<Fn>(const_cast<void*>(RasterStandinEntry(variant, ordinal)));
}

// How the entries read the environment and append to the log; the DLLs
// install the Windows versions when they load. Defaults: getenv, fopen.
struct RasterHost {
  std::optional<std::string> (*read_variable)(const char* name) = nullptr;
  void (*append_line)(const std::string& path, std::string_view line) = nullptr;
};
void SetRasterHost(const RasterHost& host);

inline constexpr char kLogVariable[] = "VRX_RASTER_LOG";
inline constexpr char kMisbehaveVariable[] = "VRX_RASTER_MISBEHAVE";

}  // namespace vrx::standin::raster
