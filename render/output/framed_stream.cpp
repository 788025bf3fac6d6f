/*
 * Strips the framing from printer data and passes on only the payload, even when a write ends in
 * the middle of a frame. The caller's state word is decoded into a phase and a value, a state
 * machine consumes the input, and the result is encoded again on return. The caller must hand that
 * word to the next call, together with any input not consumed. SplitFramedStream runs the same
 * parser with a sink that takes everything.
 */
#include "render/output/framed_stream.h"

#include <algorithm>

namespace vrx::render::output {
namespace {

// Phases of the state word (framed_stream.h).
enum class Phase : std::uint32_t {
  kPacket = 0,
  kLengthHalf = 1,
  kMarker = 2,
  kMarkerLast = 3,
  kMarkerLastChain = 4,
  kChunk = 5,
  kChunkLengthHalf = 6,
};

struct State {
  Phase phase = Phase::kPacket;
  std::uint32_t value = 0;
};

// Accepts only words that Encode can produce from a valid state. 0x00010100, for example, has a
// half length above 0xFF and falls through to the default, a fresh length word.
[[nodiscard]] State Decode(std::uint32_t word) {
  const std::uint32_t phase = word >> 16;
  const std::uint32_t value = word & 0xFFFF;
  switch (static_cast<Phase>(phase)) {
    case Phase::kPacket:
    case Phase::kChunk:
      if (value <= kMaxPacketLength) return {static_cast<Phase>(phase), value};
      break;
    case Phase::kLengthHalf:
    case Phase::kChunkLengthHalf:
      if (value <= 0xFF) return {static_cast<Phase>(phase), value};
      break;
    case Phase::kMarker:
    case Phase::kMarkerLast:
    case Phase::kMarkerLastChain:
      if (value == 0) return {static_cast<Phase>(phase), 0};
      break;
  }
  return {};
}

[[nodiscard]] std::uint32_t Encode(State s) { return (static_cast<std::uint32_t>(s.phase) << 16) | s.value; }

// Bit 15 is masked off before the zero test, so the bytes 0x00 0x80 also count as a zero length.
[[nodiscard]] std::uint32_t LengthOf(std::uint8_t low, std::uint8_t high) {
  return (static_cast<std::uint32_t>(low) | (static_cast<std::uint32_t>(high) << 8)) & kMaxPacketLength;
}

// A complete top-level length word: a zero starts a marker.
[[nodiscard]] State AfterPacketLength(std::uint32_t length) {
  return length == 0 ? State{Phase::kMarker, 0} : State{Phase::kPacket, length};
}

// A complete chunk length word: a zero ends the chain.
[[nodiscard]] State AfterChunkLength(std::uint32_t length) {
  return length == 0 ? State{Phase::kPacket, 0} : State{Phase::kChunk, length};
}

}  // namespace

FramedResult ParseFramedStream(std::span<const std::uint8_t> input, std::uint32_t state_word, bool drop_marker_chunks,
                               PayloadSink& sink) {
  State s = Decode(state_word);
  const std::size_t size = input.size();
  std::size_t pos = 0;
  // Each pass consumes at least one byte or returns, so the loop ends.
  while (pos < size) {
    const std::size_t left = size - pos;
    switch (s.phase) {
      case Phase::kPacket:
        if (s.value > 0) {
          const std::size_t piece = std::min<std::size_t>(s.value, left);
          // Capped at the piece, because a larger answer from the sink would push |pos| too far
          // and wrap the unsigned remainder.
          const std::size_t took = std::min(sink.Take(input.subspan(pos, piece)), piece);
          pos += took;
          s.value -= static_cast<std::uint32_t>(took);
          // The untaken bytes are still owed in the state, so parsing can resume at |pos|.
          if (took < piece) return {Encode(s), pos, false};
        } else if (left >= 2) {
          s = AfterPacketLength(LengthOf(input[pos], input[pos + 1]));
          pos += 2;
        } else {
          // Only the low byte has arrived, so it is kept as the value: 0x34 now and 0x12 in the
          // next write make 0x1234.
          s = {Phase::kLengthHalf, input[pos++]};
        }
        break;
      case Phase::kLengthHalf:
        s = AfterPacketLength(LengthOf(static_cast<std::uint8_t>(s.value), input[pos++]));
        break;
      case Phase::kMarker:
        // The choice is stored in the phase, so a different drop setting on the next write cannot
        // change it.
        s = {drop_marker_chunks && input[pos] == kChainMarkerByte ? Phase::kMarkerLastChain : Phase::kMarkerLast, 0};
        ++pos;
        break;
      case Phase::kMarkerLast:
        ++pos;
        s = {Phase::kPacket, 0};
        break;
      case Phase::kMarkerLastChain:
        ++pos;
        s = {Phase::kChunk, 0};
        break;
      case Phase::kChunk:
        if (s.value > 0) {
          // Chunk bytes never reach the sink, so it cannot stop the parse inside a chain.
          const std::size_t skip = std::min<std::size_t>(s.value, left);
          pos += skip;
          s.value -= static_cast<std::uint32_t>(skip);
        } else if (left >= 2) {
          s = AfterChunkLength(LengthOf(input[pos], input[pos + 1]));
          pos += 2;
        } else {
          s = {Phase::kChunkLengthHalf, input[pos++]};
        }
        break;
      case Phase::kChunkLengthHalf:
        s = AfterChunkLength(LengthOf(static_cast<std::uint8_t>(s.value), input[pos++]));
        break;
    }
  }
  // Complete means the input is used up; a packet may still be owed bytes.
  return {Encode(s), size, true};
}

FramedPieces SplitFramedStream(std::span<const std::uint8_t> input, std::uint32_t state, bool drop_marker_chunks) {
  FramedPieces out;
  const FramedResult result =
      ParseFramedStream(input, state, drop_marker_chunks, [&out](std::span<const std::uint8_t> piece) {
        // The pieces point into |input|, so its buffer must outlive them.
        out.pieces.push_back(piece);
        return piece.size();
      });
  out.state = result.state;
  return out;
}

}  // namespace vrx::render::output
