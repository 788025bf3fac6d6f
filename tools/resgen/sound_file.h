// PCM WAVE files of short tones for the sound resources.
#pragma once

#include <cstdint>

#include "tools/resgen/image_files.h"

namespace vrx::resgen {

inline constexpr std::uint32_t kToneRate = 11025;  // samples per second, 16-bit mono
inline constexpr std::size_t kWaveHeaderSize = 44;

// A RIFF WAVE file (format 1, mono, 16 bits) with a sine tone of
// |frequency| Hz lasting |milliseconds|, faded in and out so it does not click.
// Frequency 1 to rate/2, length 1 to 10000 ms; otherwise false.
[[nodiscard]] bool EncodeTone(std::uint32_t frequency, std::uint32_t milliseconds, Bytes& out);

}  // namespace vrx::resgen
