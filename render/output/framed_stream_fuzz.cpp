// libFuzzer target: the framed-stream parser on any bytes, split any way.
// Input: byte 0 options (bit 0 drop marker chunks, bit 1 start from the
// state in bytes 1-4), byte 5 the number of splits, then one byte per split
// (the next cut, as a step from the last), then the stream.
// Checks that payload pieces are ordered, non-overlapping slices of the
// input, that any split (and a stop and resume) gives the same payload and
// final state as one write, and that the state is always a valid encoding.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "render/output/framed_stream.h"

namespace {

using vrx::render::output::FramedPieces;
using vrx::render::output::FramedResult;
using vrx::render::output::ParseFramedStream;
using vrx::render::output::SplitFramedStream;

bool ValidState(std::uint32_t state) {
  const std::uint32_t phase = state >> 16;
  const std::uint32_t value = state & 0xFFFF;
  switch (phase) {
    case 0:
    case 5:
      return value <= 0x7FFF;
    case 1:
    case 6:
      return value <= 0xFF;
    case 2:
    case 3:
    case 4:
      return value == 0;
    default:
      return false;
  }
}

struct Out {
  std::vector<std::uint8_t> payload;
  std::uint32_t state = 0;
};

// Feeds |stream| in parts ending at |cuts|; every piece must lie inside its
// part and after the previous piece.
Out Feed(std::span<const std::uint8_t> stream, const std::vector<std::size_t>& cuts, bool drop, std::uint32_t state) {
  Out out;
  out.state = state;
  std::size_t begin = 0;
  for (std::size_t i = 0; i <= cuts.size(); ++i) {
    const std::size_t end = i < cuts.size() ? cuts[i] : stream.size();
    const auto part = stream.subspan(begin, end - begin);
    const FramedPieces pieces = SplitFramedStream(part, out.state, drop);
    const std::uint8_t* floor = part.data();
    for (const auto piece : pieces.pieces) {
      if (piece.empty() || piece.data() < floor || piece.data() + piece.size() > part.data() + part.size()) {
        __builtin_trap();
      }
      floor = piece.data() + piece.size();
      out.payload.insert(out.payload.end(), piece.begin(), piece.end());
    }
    if (!ValidState(pieces.state)) __builtin_trap();
    out.state = pieces.state;
    begin = end;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  const bool drop = (data[0] & 1) != 0;
  const std::uint32_t start = (data[0] & 2) != 0 ? static_cast<std::uint32_t>(data[1] | data[2] << 8 | data[3] << 16) |
                                                     static_cast<std::uint32_t>(data[4]) << 24
                                                 : 0;
  const std::size_t splits = data[5] % 16;
  std::size_t at = 6;
  std::vector<std::uint8_t> steps;
  for (std::size_t i = 0; i < splits && at < size; ++i) steps.push_back(data[at++]);
  // A private copy: a read past the stream is then caught by ASan.
  const std::vector<std::uint8_t> copy(data + at, data + size);
  const std::span<const std::uint8_t> stream(copy);

  std::vector<std::size_t> cuts;
  std::size_t cut = 0;
  for (const std::uint8_t step : steps) {
    cut += step;
    if (cut > stream.size()) break;
    cuts.push_back(cut);
  }

  const Out whole = Feed(stream, {}, drop, start);
  const Out split = Feed(stream, cuts, drop, start);
  if (split.payload != whole.payload || split.state != whole.state) __builtin_trap();

  // Stop after some payload bytes, then resume where the parse stopped.
  const std::size_t stop_after = steps.empty() ? 1 : steps[0];
  std::vector<std::uint8_t> resumed;
  std::size_t budget = stop_after;
  const FramedResult first = ParseFramedStream(stream, start, drop, [&](std::span<const std::uint8_t> piece) {
    const std::size_t take = piece.size() < budget ? piece.size() : budget;
    resumed.insert(resumed.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(take));
    budget -= take;
    return take;
  });
  // A complete parse consumed everything; a stopped one stopped inside a piece.
  if (first.complete != (first.consumed == stream.size()) || !ValidState(first.state)) __builtin_trap();
  const Out rest = Feed(stream.subspan(first.consumed), {}, drop, first.state);
  resumed.insert(resumed.end(), rest.payload.begin(), rest.payload.end());
  if (resumed != whole.payload || rest.state != whole.state) __builtin_trap();
  return 0;
}
