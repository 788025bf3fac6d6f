// Writes a two-page PWG Raster stream with the output module's writer: a
// US Letter page and a landscape A4 page at 72 dpi (so pixels are points),
// with a few bands missing so that white fill is part of the stream.
//   pwg_sample OUT.pwg [--truncate N]   (drop the last N bytes: a broken stream)
//   pwg_sample OUT.pwg --streams N      (the stream N times, one after another)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "standins/output/pwg_writer.h"

namespace {

using vrx::standin::output::PwgError;
using vrx::standin::output::PwgPage;
using vrx::standin::output::PwgWriter;

bool WritePage(PwgWriter& writer, std::uint32_t width, std::uint32_t height) {
  if (writer.StartPage({width, height, 72, 72, 2}) != PwgError::kOk) return false;
  const std::size_t stride = 4 * std::size_t{width};
  std::vector<std::uint8_t> band(stride * 64);
  for (std::uint32_t first = 0; first < height; first += 64) {
    if ((first / 64) % 3 == 1) continue;  // every third band never arrives
    const std::uint32_t rows = height - first < 64 ? height - first : 64;
    for (std::uint32_t y = 0; y < rows; ++y)
      for (std::uint32_t x = 0; x < width; ++x) {
        std::uint8_t* p = band.data() + y * stride + 4 * std::size_t{x};
        p[0] = static_cast<std::uint8_t>(x / 16 * 16);  // blue, in steps
        p[1] = static_cast<std::uint8_t>(first + y);     // green
        p[2] = static_cast<std::uint8_t>(x < width / 2 ? 0xC0 : 0x20);  // red
        p[3] = 0;
      }
    if (writer.WriteRows(first, rows, band.data(), stride) != PwgError::kOk) return false;
  }
  return writer.EndPage() == PwgError::kOk;
}

}  // namespace

int main(int argc, char** argv) {
  const bool truncate = argc == 4 && std::strcmp(argv[2], "--truncate") == 0;
  const bool streams = argc == 4 && std::strcmp(argv[2], "--streams") == 0;
  if (argc != 2 && !truncate && !streams) {
    std::fputs("usage: pwg_sample OUT.pwg [--truncate N | --streams N]\n", stderr);
    return 2;
  }
  PwgWriter writer;
  if (!WritePage(writer, 612, 792) || !WritePage(writer, 842, 595)) return 1;
  std::vector<std::uint8_t> bytes = writer.output();
  if (truncate) {
    const unsigned long cut = std::strtoul(argv[3], nullptr, 10);
    bytes.resize(cut < bytes.size() ? bytes.size() - cut : 0);
  }
  if (streams) {
    const unsigned long count = std::strtoul(argv[3], nullptr, 10);
    if (count < 1 || count > 16) return 2;
    const std::vector<std::uint8_t> one = bytes;
    for (unsigned long i = 1; i < count; ++i) bytes.insert(bytes.end(), one.begin(), one.end());
  }
  std::FILE* file = std::fopen(argv[1], "wb");
  if (!file) return 1;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok ? 0 : 1;
}
