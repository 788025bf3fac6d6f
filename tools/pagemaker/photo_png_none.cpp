// Built without libpng (the Windows tree): PPM only.
#include "tools/pagemaker/photo.h"

namespace vrx::pagemaker {

bool PngSupported() { return false; }

bool ParsePng(std::span<const std::uint8_t>, Photo&, std::string& error) {
  error = "this build reads PPM only, not PNG";
  return false;
}

}  // namespace vrx::pagemaker
