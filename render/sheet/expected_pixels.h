// Pixels the band pipeline must produce, natively and under Wine alike.
#pragma once

#include <cstdint>

namespace vrx::test {

// FNV-1a over the RGB rows of the page maker's text-and-shapes page (A4 at
// 150 dpi) as the raster stand-in draws it. A change here is a change of what
// a person sees: look at the page (tools/demo) before storing a new value.
inline constexpr std::uint64_t kTextPageHash150 = 0xe61518e3f821f65eull;

// The same page in a monochrome job (ColorMode 1): every pixel grey by the
// weights 30/59/11.
inline constexpr std::uint64_t kMonochromeTextPageHash150 = 0x06010e186015647dull;

// jobplay's black-only page (tools/jobplay/black_page.h), A4 at 150 dpi.
inline constexpr std::uint64_t kBlackPageHash150 = 0x89574720805635f8ull;

}  // namespace vrx::test
