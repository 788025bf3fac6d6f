#include "common/image/png_writer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <limits>

namespace vrx::image {
namespace {

// Most pixels an image may have: the encoder holds the filtered rows and the
// compressed stream in memory at once.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 26;

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

// ---- deflate (RFC 1951) with the fixed Huffman codes -----------------------

constexpr std::size_t kWindow = 32768;
constexpr std::size_t kWindowMask = kWindow - 1;
constexpr int kHashBits = 15;
constexpr std::size_t kHashSize = std::size_t{1} << kHashBits;
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;
constexpr int kMaxChain = 24;
// Input bytes per block: each block is written with the fixed codes or
// stored, whichever is shorter, so incompressible parts (noise) barely grow.
constexpr std::size_t kBlockInput = std::size_t{1} << 16;
constexpr std::size_t kMaxStored = 65535;

constexpr std::array<std::uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistanceBase = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                                         33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                                         1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

int LengthSymbolIndex(int length) {
  int index = 28;
  while (kLengthBase[static_cast<std::size_t>(index)] > length) --index;
  return index;
}
int DistanceSymbolIndex(int distance) {
  int index = 29;
  while (kDistanceBase[static_cast<std::size_t>(index)] > distance) --index;
  return index;
}

// Bits of one symbol of the fixed literal/length code.
int FixedLiteralBits(int symbol) {
  if (symbol < 144) return 8;
  if (symbol < 256) return 9;
  if (symbol < 280) return 7;
  return 8;
}

class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  // `count` bits of `value`, least significant first.
  void Put(std::uint32_t value, int count) {
    buffer_ |= static_cast<std::uint64_t>(value) << bits_;
    bits_ += count;
    while (bits_ >= 8) {
      out_.push_back(static_cast<std::uint8_t>(buffer_));
      buffer_ >>= 8;
      bits_ -= 8;
    }
  }
  // A Huffman code: most significant bit first.
  void PutCode(std::uint32_t code, int length) {
    std::uint32_t reversed = 0;
    for (int i = 0; i < length; ++i) reversed |= ((code >> i) & 1u) << (length - 1 - i);
    Put(reversed, length);
  }
  void AlignToByte() {
    if (bits_ > 0) Put(0, 8 - bits_);
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint64_t buffer_ = 0;
  int bits_ = 0;
};

void PutFixedSymbol(BitWriter& writer, int symbol) {
  if (symbol < 144) {
    writer.PutCode(static_cast<std::uint32_t>(0x30 + symbol), 8);
  } else if (symbol < 256) {
    writer.PutCode(static_cast<std::uint32_t>(0x190 + symbol - 144), 9);
  } else if (symbol < 280) {
    writer.PutCode(static_cast<std::uint32_t>(symbol - 256), 7);
  } else {
    writer.PutCode(static_cast<std::uint32_t>(0xC0 + symbol - 280), 8);
  }
}

struct Token {
  std::uint16_t length;    // 0 for a literal
  std::uint16_t value;     // the literal byte, or the match distance
};

class Deflater {
 public:
  explicit Deflater(std::span<const std::uint8_t> input) : in_(input), head_(kHashSize, -1), prev_(kWindow, -1) {}

  void Run(BitWriter& writer) {
    std::size_t pos = 0;
    do {
      const std::size_t start = pos;
      const std::size_t limit = std::min(in_.size(), pos + kBlockInput);
      tokens_.clear();
      std::uint64_t fixed_bits = 3 + 7;  // block header, end-of-block code
      while (pos < limit) {
        int distance = 0;
        const int length = FindMatch(pos, distance);
        if (length >= kMinMatch) {
          tokens_.push_back({static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(distance)});
          const int li = LengthSymbolIndex(length);
          const int di = DistanceSymbolIndex(distance);
          fixed_bits += static_cast<std::uint64_t>(FixedLiteralBits(257 + li) + kLengthExtra[static_cast<std::size_t>(li)] + 5 +
                                                   kDistanceExtra[static_cast<std::size_t>(di)]);
          for (int i = 0; i < length; ++i) Insert(pos + static_cast<std::size_t>(i));
          pos += static_cast<std::size_t>(length);
        } else {
          tokens_.push_back({0, in_[pos]});
          fixed_bits += static_cast<std::uint64_t>(FixedLiteralBits(in_[pos]));
          Insert(pos);
          ++pos;
        }
      }
      const bool last = pos >= in_.size();
      const std::size_t size = pos - start;
      const std::size_t stored_blocks = std::max<std::size_t>(1, (size + kMaxStored - 1) / kMaxStored);
      const std::uint64_t stored_bits = static_cast<std::uint64_t>(size) * 8 + stored_blocks * (3 + 7 + 32);
      if (stored_bits < fixed_bits) {
        WriteStored(writer, start, size, last);
      } else {
        WriteFixed(writer, last);
      }
    } while (pos < in_.size());
  }

 private:
  std::size_t Hash(std::size_t pos) const {
    const std::uint32_t h = (static_cast<std::uint32_t>(in_[pos]) << 10) ^ (static_cast<std::uint32_t>(in_[pos + 1]) << 5) ^
                            in_[pos + 2];
    return static_cast<std::size_t>((h * 2654435761u) >> (32 - kHashBits));
  }

  void Insert(std::size_t pos) {
    if (pos + kMinMatch > in_.size()) return;
    const std::size_t h = Hash(pos);
    prev_[pos & kWindowMask] = head_[h];
    head_[h] = static_cast<std::int64_t>(pos);
  }

  // Longest earlier occurrence of the bytes at `pos` within the window.
  int FindMatch(std::size_t pos, int& distance) const {
    if (pos + kMinMatch > in_.size()) return 0;
    const std::size_t max_length = std::min<std::size_t>(kMaxMatch, in_.size() - pos);
    int best = 0;
    std::int64_t candidate = head_[Hash(pos)];
    for (int chain = 0; chain < kMaxChain && candidate >= 0; ++chain) {
      const auto cand = static_cast<std::size_t>(candidate);
      if (pos - cand > kWindow) break;
      std::size_t length = 0;
      while (length < max_length && in_[cand + length] == in_[pos + length]) ++length;
      if (static_cast<int>(length) > best) {
        best = static_cast<int>(length);
        distance = static_cast<int>(pos - cand);
        if (length == max_length) break;
      }
      const std::int64_t next = prev_[cand & kWindowMask];
      if (next >= candidate) break;  // the slot was reused by a newer position
      candidate = next;
    }
    return best;
  }

  void WriteFixed(BitWriter& writer, bool last) {
    writer.Put(last ? 1u : 0u, 1);
    writer.Put(1, 2);
    for (const Token& token : tokens_) {
      if (token.length == 0) {
        PutFixedSymbol(writer, token.value);
        continue;
      }
      const int li = LengthSymbolIndex(token.length);
      PutFixedSymbol(writer, 257 + li);
      writer.Put(static_cast<std::uint32_t>(token.length - kLengthBase[static_cast<std::size_t>(li)]),
                 kLengthExtra[static_cast<std::size_t>(li)]);
      const int di = DistanceSymbolIndex(token.value);
      writer.PutCode(static_cast<std::uint32_t>(di), 5);
      writer.Put(static_cast<std::uint32_t>(token.value - kDistanceBase[static_cast<std::size_t>(di)]),
                 kDistanceExtra[static_cast<std::size_t>(di)]);
    }
    PutFixedSymbol(writer, 256);
  }

  void WriteStored(BitWriter& writer, std::size_t start, std::size_t size, bool last) {
    std::size_t done = 0;
    do {
      const std::size_t part = std::min(kMaxStored, size - done);
      const bool final_part = last && done + part == size;
      writer.Put(final_part ? 1u : 0u, 1);
      writer.Put(0, 2);
      writer.AlignToByte();
      writer.Put(static_cast<std::uint32_t>(part), 16);
      writer.Put(static_cast<std::uint32_t>(~part & 0xFFFFu), 16);
      for (std::size_t i = 0; i < part; ++i) writer.Put(in_[start + done + i], 8);
      done += part;
    } while (done < size);
  }

  std::span<const std::uint8_t> in_;
  std::vector<std::int64_t> head_;
  std::vector<std::int64_t> prev_;
  std::vector<Token> tokens_;
};

// ---- PNG --------------------------------------------------------------------

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 24));
  out.push_back(static_cast<std::uint8_t>(value >> 16));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

void PutChunk(std::vector<std::uint8_t>& png, const char (&type)[5], std::span<const std::uint8_t> data) {
  PutBigEndian(png, static_cast<std::uint32_t>(data.size()));
  const std::size_t type_at = png.size();
  for (int i = 0; i < 4; ++i) png.push_back(static_cast<std::uint8_t>(type[i]));
  png.insert(png.end(), data.begin(), data.end());
  PutBigEndian(png, Crc32(std::span<const std::uint8_t>(png).subspan(type_at)));
}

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
      const auto filtered = static_cast<std::uint8_t>(x - predicted);
      candidate[i] = filtered;
      score += static_cast<std::uint64_t>(filtered < 128 ? filtered : 256 - filtered);
    }
    if (score < best_score) {
      best_score = score;
      out[best_at] = static_cast<std::uint8_t>(type);
      std::copy(candidate.begin(), candidate.end(), out.begin() + static_cast<std::ptrdiff_t>(best_at + 1));
    }
  }
}

}  // namespace

std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  crc = ~crc;
  for (std::uint8_t b : bytes) crc = kCrcTable[(crc ^ b) & 0xFFu] ^ (crc >> 8);
  return ~crc;
}

std::uint32_t Adler32(std::span<const std::uint8_t> bytes, std::uint32_t adler) {
  constexpr std::uint32_t kBase = 65521;
  constexpr std::size_t kRun = 5552;  // longest run before the sums could overflow
  std::uint32_t a = adler & 0xFFFFu;
  std::uint32_t b = adler >> 16;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t end = std::min(bytes.size(), i + kRun);
    for (; i < end; ++i) {
      a += bytes[i];
      b += a;
    }
    a %= kBase;
    b %= kBase;
  }
  return (b << 16) | a;
}

std::vector<std::uint8_t> ZlibCompress(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> out;
  out.reserve(bytes.size() / 4 + 64);
  out.push_back(0x78);  // deflate, 32 KiB window
  out.push_back(0x01);  // no dictionary, check bits
  {
    BitWriter writer(out);
    Deflater(bytes).Run(writer);
    writer.AlignToByte();
  }
  PutBigEndian(out, Adler32(bytes));
  return out;
}

bool EncodePng(const RgbImageView& image, std::vector<std::uint8_t>& png) {
  png.clear();
  if (!image.pixels || image.width == 0 || image.height == 0 || image.width > kMaxPngSide ||
      image.height > kMaxPngSide) {
    return false;
  }
  if (std::uint64_t{image.width} * image.height > kMaxPixels) return false;
  const std::size_t row_bytes = std::size_t{image.width} * 3;
  if (image.stride < row_bytes) return false;

  std::vector<std::uint8_t> filtered;
  filtered.reserve((row_bytes + 1) * image.height);
  std::vector<std::uint8_t> row(row_bytes);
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
    std::swap(row, above);
  }

  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  png.assign(std::begin(kSignature), std::end(kSignature));
  std::vector<std::uint8_t> header;
  PutBigEndian(header, image.width);
  PutBigEndian(header, image.height);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // depth, truecolour, deflate, adaptive filters, no interlace
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", ZlibCompress(filtered));
  PutChunk(png, "IEND", {});
  return true;
}

bool WritePngFile(const RgbImageView& image, const std::filesystem::path& file) {
  std::vector<std::uint8_t> png;
  if (!EncodePng(image, png)) return false;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace vrx::image
