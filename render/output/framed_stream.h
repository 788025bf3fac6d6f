// The framed printer stream: the output module wraps printer data in packets
// when progress is reported, and only the packet payloads go to the printer.
//
// Format: a packet is a 2-byte little-endian length word L (bit 15 ignored,
// so L <= 0x7FFF) followed by L payload bytes. A length word whose L is 0
// starts a 4-byte marker (the word and two further bytes) that is skipped.
// When marker chunks are dropped and the marker's third byte is 0x0D, the
// marker is followed by a chain of chunks, each a length word (bit 15
// ignored) and that many bytes, ended by a zero length word; the whole chain
// is skipped as well.
//
// Any of these may be split across writes. The only state the caller's
// channel keeps between writes is the u32 PacketRemaining, so the parser
// state is encoded in it as (phase << 16) | value:
//
//   0x0000'0000            at a length word (nothing owed)
//   0x0000'0001..0x7FFF    payload bytes of the current packet still owed;
//                          a buffer that ends right after a length word
//                          leaves L here, as callers expect
//   0x0001'00bb            the first byte bb of a length word was seen
//   0x0002'0000            a zero length word was seen; both further marker
//                          bytes are to come
//   0x0003'0000            the marker's third byte was seen, its fourth is to
//                          come; no chunk chain follows
//   0x0004'0000            as 0x0003'0000, but a chunk chain follows
//   0x0005'0000            in a chunk chain, at a chunk length word
//   0x0005'0001..0x7FFF    in a chunk chain, chunk bytes still to skip
//   0x0006'00bb            in a chunk chain, the first byte bb of a chunk
//                          length word was seen
//
// Any other value is read as 0. Whether a chain follows a marker is decided
// when its third byte is seen, with the drop setting of that write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

namespace vrx::render::output {

inline constexpr std::uint32_t kMaxPacketLength = 0x7FFF;
inline constexpr std::uint8_t kChainMarkerByte = 0x0D;

// Receives the payload pieces in order. Answers how many bytes of |piece| it
// took; taking fewer than all stops the parse there.
class PayloadSink {
 public:
  [[nodiscard]] virtual std::size_t Take(std::span<const std::uint8_t> piece) = 0;

 protected:
  ~PayloadSink() = default;
};

struct FramedResult {
  std::uint32_t state = 0;   // the new PacketRemaining
  std::size_t consumed = 0;  // input bytes consumed, framing included
  bool complete = false;     // false: the sink stopped the parse early
};

// Parses |input| from |state|, handing every payload piece (at most one per
// packet and write) to |sink|. Without a stop, consumes the whole input.
[[nodiscard]] FramedResult ParseFramedStream(std::span<const std::uint8_t> input, std::uint32_t state,
                                             bool drop_marker_chunks, PayloadSink& sink);

// The same with a callable size_t(std::span<const uint8_t>) as the sink.
template <typename F>
  requires std::is_invocable_r_v<std::size_t, F&, std::span<const std::uint8_t>>
[[nodiscard]] FramedResult ParseFramedStream(std::span<const std::uint8_t> input, std::uint32_t state,
                                             bool drop_marker_chunks, F&& take) {
  struct Adapter final : PayloadSink {
    explicit Adapter(F& f) : f_(f) {}
    std::size_t Take(std::span<const std::uint8_t> piece) override { return f_(piece); }
    F& f_;
  } adapter(take);
  return ParseFramedStream(input, state, drop_marker_chunks, static_cast<PayloadSink&>(adapter));
}

// All payload pieces of |input| as views into it, and the new state.
struct FramedPieces {
  std::vector<std::span<const std::uint8_t>> pieces;
  std::uint32_t state = 0;
};
[[nodiscard]] FramedPieces SplitFramedStream(std::span<const std::uint8_t> input, std::uint32_t state,
                                             bool drop_marker_chunks);

}  // namespace vrx::render::output
