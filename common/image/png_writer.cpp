/*
 * Turns a view of 3-byte pixels into a PNG in memory and, on request, saves it to disk. EncodePng
 * checks the view, copies each row into RGB order and has FilterRow append the filtered row to one
 * buffer, which Compress deflates and PutChunk wraps as a single IDAT. Rows must go through from
 * top to bottom, because each is predicted from the unfiltered row before it. The helpers append
 * to or resize vectors owned by their caller and keep no state between calls.
 */
#include "common/image/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <span>

namespace vrx::image {
namespace {

// Most pixels an image may have: the encoder holds the filtered rows and the
// compressed stream in memory at once.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 26;

// Shifts rather than copies memory, so the result does not depend on the host's byte order:
// 0x00000102 becomes 00 00 01 02.
void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 24));
  out.push_back(static_cast<std::uint8_t>(value >> 16));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

// The length field counts the data alone, while the CRC covers the four type letters and the data.
// The array's fifth character is the terminator and is not written.
void PutChunk(std::vector<std::uint8_t>& png, const char (&type)[5], std::span<const std::uint8_t> data) {
  PutBigEndian(png, static_cast<std::uint32_t>(data.size()));
  const std::size_t type_at = png.size();
  for (int i = 0; i < 4; ++i) png.push_back(static_cast<std::uint8_t>(type[i]));
  png.insert(png.end(), data.begin(), data.end());
  // This span points into |png|, so the CRC has to be computed before PutBigEndian appends:
  // growing the vector may move its storage.
  const std::span<const std::uint8_t> typed = std::span<const std::uint8_t>(png).subspan(type_at);
  PutBigEndian(png, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// Picks the neighbour (a left, b above, c upper left) nearest to a + b - c. Ties go to a, then b,
// and a decoder must break them the same way. With a = 10, b = 20, c = 10, p is 20 and the
// distances are 10, 0, 10, so b is chosen.
std::uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  if (pb <= pc) return static_cast<std::uint8_t>(b);
  return static_cast<std::uint8_t>(c);
}

// Filters one row with the type whose output has the smallest sum of
// magnitudes (the usual heuristic), writing the type byte and the row.
void FilterRow(const std::vector<std::uint8_t>& row, const std::vector<std::uint8_t>& above,
               std::vector<std::uint8_t>& candidate, std::vector<std::uint8_t>& out) {
  constexpr std::size_t kBpp = 3;
  const std::size_t n = row.size();
  std::uint64_t best_score = std::numeric_limits<std::uint64_t>::max();
  // An index, not a pointer, because the resize below may move the buffer.
  std::size_t best_at = out.size();
  out.resize(out.size() + 1 + n);
  for (int type = 0; type < 5; ++type) {
    candidate.resize(n);
    std::uint64_t score = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const int x = row[i];
      const int a = i >= kBpp ? row[i - kBpp] : 0;
      const int b = above[i];
      const int c = i >= kBpp ? above[i - kBpp] : 0;
      int predicted = 0;
      switch (type) {
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        case 3: predicted = (a + b) / 2; break;
        case 4: predicted = Paeth(a, b, c); break;
        default: break;
      }
      // The cast wraps modulo 256, and a decoder's addition wraps back. For x = 5 and a prediction
      // of 10 the byte is 251, which scores as 256 - 251 = 5.
      const auto filtered = static_cast<std::uint8_t>(x - predicted);
      candidate[i] = filtered;
      score += static_cast<std::uint64_t>(filtered < 128 ? filtered : 256 - filtered);
    }
    // Type 0 beats the initial maximum, so the slot is filled on the first pass; on a tie the
    // lower type stays.
    if (score < best_score) {
      best_score = score;
      out[best_at] = static_cast<std::uint8_t>(type);
      std::copy(candidate.begin(), candidate.end(), out.begin() + static_cast<std::ptrdiff_t>(best_at + 1));
    }
  }
}

// The zlib stream (RFC 1950) of |bytes|; false when zlib fails.
bool Compress(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& stream) {
  // |size| goes in as the buffer's capacity and comes back as the bytes written, hence the second
  // resize.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  stream.resize(size);
  if (compress2(stream.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
    return false;
  }
  stream.resize(size);
  return true;
}

}  // namespace

bool EncodePng(const RgbImageView& image, std::vector<std::uint8_t>& png) {
  png.clear();
  if (!image.pixels || image.width == 0 || image.height == 0 || image.width > kMaxPngSide ||
      image.height > kMaxPngSide) {
    return false;
  }
  // Widened first: 65536 x 65536 is 2^32, which would wrap to 0 in 32 bits.
  if (std::uint64_t{image.width} * image.height > kMaxPixels) return false;
  const std::size_t row_bytes = std::size_t{image.width} * 3;
  if (image.stride < row_bytes) return false;

  std::vector<std::uint8_t> filtered;
  filtered.reserve((row_bytes + 1) * image.height);
  std::vector<std::uint8_t> row(row_bytes);
  // PNG filters treat the missing row above the first one as zeros.
  std::vector<std::uint8_t> above(row_bytes, 0);
  std::vector<std::uint8_t> candidate;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* source = image.pixels + std::size_t{y} * image.stride;
    for (std::size_t x = 0; x < row_bytes; x += 3) {
      const bool bgr = image.order == ChannelOrder::kBgr;
      row[x] = source[x + (bgr ? 2 : 0)];
      row[x + 1] = source[x + 1];
      row[x + 2] = source[x + (bgr ? 0 : 2)];
    }
    FilterRow(row, above, candidate, filtered);
    // The unfiltered row becomes the next one's |above|; the old buffer is fully overwritten on
    // the next pass.
    std::swap(row, above);
  }

  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  png.assign(std::begin(kSignature), std::end(kSignature));
  std::vector<std::uint8_t> header;
  PutBigEndian(header, image.width);
  PutBigEndian(header, image.height);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // depth, truecolour, deflate, adaptive filters, no interlace
  std::vector<std::uint8_t> stream;
  if (!Compress(filtered, stream)) {
    // The signature is already in |png|, so it is cleared to keep the result empty on failure.
    png.clear();
    return false;
  }
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", stream);
  PutChunk(png, "IEND", {});
  return true;
}

bool WritePngFile(const RgbImageView& image, const std::filesystem::path& file) {
  std::vector<std::uint8_t> png;
  if (!EncodePng(image, png)) return false;
  // Opened only after encoding succeeds, so a refused image leaves an existing file untouched.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  // Closing flushes the buffered bytes, so a late write error shows in the state returned below.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace vrx::image
