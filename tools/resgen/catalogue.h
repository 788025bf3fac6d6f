// Every file the stand-in UI resource modules take in: what each resource
// is (id, size, format) and how its picture, tone or page table is made.
// The resource scripts name the files; the tests walk these lists to check
// the built modules.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/resgen/help_pages.h"
#include "tools/resgen/image_files.h"

namespace vrx::resgen {

enum class BitmapRole { kStatus, kPrinterFrame, kBanner, kHelpFrame, kMark, kMarkMask, kMenuItem };

struct BitmapEntry {
  int id;
  int width;
  int height;
  BmpFormat format;
  BitmapRole role;
};

struct IconEntry {
  int id;
  std::vector<std::array<int, 2>> sizes;  // width, height of each image
  bool in_bitmap_module;                  // also carried by the bitmap module
};

struct SoundEntry {
  int id;
  std::uint32_t frequency;
  std::uint32_t milliseconds;
};

struct HelpEntry {
  int id;
  std::string title;
  std::vector<HelpPageSpec> pages;
};

// Marks: four sizes per mark, largest first, at ids base + 4 k; the mask of
// each at id + 2.
inline constexpr std::array<int, 4> kMarkSizes = {24, 18, 12, 8};

[[nodiscard]] const std::vector<BitmapEntry>& Bitmaps();
[[nodiscard]] const std::vector<IconEntry>& Icons();
[[nodiscard]] const std::vector<SoundEntry>& Sounds();
[[nodiscard]] const std::vector<HelpEntry>& HelpResources();

// File names, e.g. "bmp511.bmp", "ico700.ico", "wav16010.wav", "help11010.bin".
[[nodiscard]] std::string BitmapFile(int id);
[[nodiscard]] std::string IconFile(int id);
[[nodiscard]] std::string SoundFile(int id);
[[nodiscard]] std::string HelpFile(int id);

// The pictures themselves (for the tests: the canvas a file was made from).
[[nodiscard]] Canvas DrawBitmap(const BitmapEntry& entry);
[[nodiscard]] Canvas DrawIcon(int id, int width, int height);

struct ResourceFile {
  std::string name;
  Bytes bytes;
};
// Every file, in catalogue order; false and |error| when one cannot be made.
[[nodiscard]] bool BuildFiles(std::vector<ResourceFile>& out, std::string& error);

}  // namespace vrx::resgen
