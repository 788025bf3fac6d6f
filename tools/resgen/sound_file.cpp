/*
 * Builds a complete WAVE file in memory: the header fields first, then one sample at a time from a
 * sine. The Put helpers append at the end, so the order of the calls is the file layout. The
 * caller's buffer is emptied at the start and filled only once the file is finished.
 */
#include "tools/resgen/sound_file.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vrx::resgen {
namespace {

// Shifting writes the low byte first whatever the byte order of the host.
void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFFu);
  Put16(b, v >> 16);
}
void PutTag(Bytes& b, const char (&tag)[5]) { b.insert(b.end(), tag, tag + 4); }

}  // namespace

bool EncodeTone(std::uint32_t frequency, std::uint32_t milliseconds, Bytes& out) {
  out.clear();
  // The length limit also keeps the product below in 32 bits: 11025 * 10000 = 110250000.
  if (frequency == 0 || frequency > kToneRate / 2 || milliseconds == 0 || milliseconds > 10000) return false;
  const std::uint32_t samples = kToneRate * milliseconds / 1000;
  const std::uint32_t data_size = samples * 2;
  Bytes b;
  b.reserve(kWaveHeaderSize + data_size);
  PutTag(b, "RIFF");
  Put32(b, 36 + data_size);
  PutTag(b, "WAVE");
  PutTag(b, "fmt ");
  Put32(b, 16);
  Put16(b, 1);  // PCM
  Put16(b, 1);  // mono
  Put32(b, kToneRate);
  Put32(b, kToneRate * 2);  // bytes per second
  Put16(b, 2);              // block alignment
  Put16(b, 16);             // bits per sample
  PutTag(b, "data");
  Put32(b, data_size);
  const std::uint32_t fade = std::max<std::uint32_t>(1, std::min(samples / 4, kToneRate / 200));  // at most 5 ms
  for (std::uint32_t i = 0; i < samples; ++i) {
    const double t = static_cast<double>(i) / kToneRate;
    double level = 8000.0 * std::sin(2.0 * std::numbers::pi * frequency * t);
    // Distance to the nearer end, 0 at both. With a fade of 55, sample 11 gets a fifth of its
    // level.
    const std::uint32_t edge = std::min(i, samples - 1 - i);
    if (edge < fade) level *= static_cast<double>(edge) / fade;
    const auto sample = static_cast<std::int16_t>(std::lround(level));
    Put16(b, static_cast<std::uint16_t>(sample));
  }
  out = std::move(b);
  return true;
}

}  // namespace vrx::resgen
