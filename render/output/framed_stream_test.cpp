/*
 * Checks the reader of a framed byte stream, which passes on packet payloads, skips 4-byte markers
 * and can also drop the chunks behind a 0x0D marker. Feed carries the reader's 32-bit state word
 * from one write to the next, as a caller with a split stream must, and collects what comes out in
 * a Fed. Fixed tables pin the state word and the payload for each kind of cut. A randomised test
 * then asks that cutting a stream anywhere changes neither the joined payload nor the final state.
 */
#include "render/output/framed_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "render/output/framed_test_bytes.h"

namespace vrx::render::output {
namespace {

using test::Bytes;
using test::Cat;
using test::Packet;


// What a run of writes produced. Tests compare the pieces themselves when the cut is known, and
// Joined() when cuts vary, because a cut inside a payload turns one piece into two.
struct Fed {
  std::vector<std::string> pieces;  // one per sink call, in order
  // State word after the last write; handing it to another Feed continues the same stream.
  std::uint32_t state = 0;
  [[nodiscard]] std::string Joined() const {
    std::string all;
    for (const std::string& piece : pieces) all += piece;
    return all;
  }
};

// Feeds |stream| in writes that end at |cuts| (ascending offsets).
Fed Feed(const Bytes& stream, const std::vector<std::size_t>& cuts, bool drop, std::uint32_t state = 0) {
  Fed fed;
  fed.state = state;
  std::size_t begin = 0;
  std::vector<std::size_t> ends = cuts;
  // The end of the stream is the last cut, so an empty |cuts| means one single write and the tail
  // is never left out.
  ends.push_back(stream.size());
  for (const std::size_t end : ends) {
    const std::span<const std::uint8_t> part(stream.data() + begin, end - begin);
    const FramedPieces out = SplitFramedStream(part, fed.state, drop);
    for (const auto piece : out.pieces) fed.pieces.emplace_back(piece.begin(), piece.end());
    // Without this hand-over each part would be read as if it began at a packet boundary.
    fed.state = out.state;
    begin = end;
  }
  return fed;
}

// The stream is 2 length bytes plus 100 payload bytes. Cutting at 42 leaves 42 - 2 = 40 bytes in
// the first write, so 60 are owed and the second write starts directly with payload.
TEST(FramedStream, PacketSplitOverTwoWritesIsWrittenInTwoPieces) {
  const Bytes stream = Packet(std::string(40, 'a') + std::string(60, 'b'));
  const Fed first = Feed(Bytes(stream.begin(), stream.begin() + 42), {}, false);
  EXPECT_EQ(first.pieces, std::vector<std::string>{std::string(40, 'a')});
  EXPECT_EQ(first.state, 60u);
  const Fed second = Feed(Bytes(stream.begin() + 42, stream.end()), {}, false, first.state);
  EXPECT_EQ(second.pieces, std::vector<std::string>{std::string(60, 'b')});
  EXPECT_EQ(second.state, 0u);
}

// A length word at the very end must not cause an empty sink call. The owed 5 lives only in the
// state, and the next write's first five bytes are taken as payload.
TEST(FramedStream, BufferEndingAfterLengthWordWritesNothingAndOwesTheLength) {
  const Fed first = Feed(Cat({Packet("xy"), {0x05, 0x00}}), {}, false);
  EXPECT_EQ(first.pieces, std::vector<std::string>{"xy"});
  EXPECT_EQ(first.state, 5u);
  const Fed second = Feed(Cat({{'a', 'b', 'c', 'd', 'e'}, Packet("z")}), {}, false, first.state);
  EXPECT_EQ(second.pieces, (std::vector<std::string>{"abcde", "z"}));
  EXPECT_EQ(second.state, 0u);
}

// The low byte is parked in the state with 0x0001 in the upper half, since 3 alone would mean
// three payload bytes owed. The 0x00 that follows completes the length 3.
TEST(FramedStream, LengthWordSplitAfterItsFirstByte) {
  const Fed first = Feed({0x03}, {}, false);
  EXPECT_TRUE(first.pieces.empty());
  EXPECT_EQ(first.state, 0x0001'0003u);
  const Fed second = Feed({0x00, 'x', 'y', 'z'}, {}, false, first.state);
  EXPECT_EQ(second.pieces, std::vector<std::string>{"xyz"});
  EXPECT_EQ(second.state, 0u);
}

// Pins the encoding: the upper half names the position, the lower half holds the bytes still owed
// or the first half of a length. For "inside a chunk" the length is 7 and two bytes have arrived,
// so 5 remain and the word is 0x0005'0005. A 0x0D third byte gets its own value only while
// dropping.
TEST(FramedStream, StateWordAfterEachKindOfSplit) {
  struct Case {
    const char* name;
    Bytes prefix;
    bool drop;
    std::uint32_t state;
  };
  const Case cases[] = {
      {"nothing", {}, false, 0},
      {"packet boundary", Packet("ab"), false, 0},
      {"inside a packet", {0x05, 0x00, 'a'}, false, 4},
      {"after a length word with bit 15", {0x05, 0x80}, false, 5},
      {"half length word", {0x34}, false, 0x0001'0034},
      {"zero length word", {0x00, 0x00}, false, 0x0002'0000},
      {"zero length word with bit 15", {0x00, 0x80}, false, 0x0002'0000},
      {"marker third byte", {0x00, 0x00, 0x0D}, false, 0x0003'0000},
      {"0x0D third byte while dropping", {0x00, 0x00, 0x0D}, true, 0x0004'0000},
      {"other third byte while dropping", {0x00, 0x00, 0x0C}, true, 0x0003'0000},
      {"chain start", {0x00, 0x00, 0x0D, 0x00}, true, 0x0005'0000},
      {"half chunk length", {0x00, 0x00, 0x0D, 0x00, 0x07}, true, 0x0006'0007},
      {"inside a chunk", {0x00, 0x00, 0x0D, 0x00, 0x07, 0x00, 1, 2}, true, 0x0005'0005},
      {"chain ended", {0x00, 0x00, 0x0D, 0x00, 0x01, 0x00, 9, 0x00, 0x00}, true, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Feed(c.prefix, {}, c.drop).state, c.state) << c.name;
  }
}

// Every row is also fed split at each offset and byte by byte.
TEST(FramedStream, MarkersAndChainsTable) {
  struct Case {
    const char* name;
    bool drop;
    Bytes stream;
    std::string payload;
  };
  // With dropping on, the third byte 0x0D makes the following length-prefixed chunks part of the
  // marker, up to a zero length word. The fourth byte has no influence.
  const Bytes chain_marker{0x00, 0x00, 0x0D, 0x01};
  const Case cases[] = {
      {"marker skipped", false, Cat({Packet("A"), {0x00, 0x00, 0x11, 0x22}, Packet("B")}), "AB"},
      {"0x0D marker without dropping is only 4 bytes", false, Cat({Packet("A"), chain_marker, Packet("B")}), "AB"},
      {"0x0D marker and its chunks dropped", true,
       Cat({Packet("A"), chain_marker, Packet("xyz"), Packet("ww"), {0x00, 0x00}, Packet("B")}), "AB"},
      {"same chain read as packets without dropping", false,
       Cat({Packet("A"), chain_marker, Packet("xyz"), Packet("ww"), {0x00, 0x00, 0x05, 0x06}, Packet("B")}),
       "AxyzwwB"},
      {"other marker while dropping", true, Cat({{0x00, 0x00, 0x0C, 0x0D}, Packet("B")}), "B"},
      {"empty chain", true, Cat({chain_marker, {0x00, 0x00}, Packet("B")}), "B"},
      {"chunk length bit 15 ignored", true, Cat({chain_marker, Packet("qq", 0x8000), {0x00, 0x80}, Packet("B")}),
       "B"},
      {"packet length bit 15 ignored", false, Cat({Packet("hi", 0x8000), Packet("B")}), "hiB"},
      {"length word 0x8000 is a marker", false, Cat({{0x00, 0x80, 0x01, 0x02}, Packet("B")}), "B"},
      {"consecutive markers", true, Cat({{0x00, 0x00, 1, 2, 0x00, 0x00, 3, 4}, Packet("C")}), "C"},
  };
  for (const Case& c : cases) {
    const Fed whole = Feed(c.stream, {}, c.drop);
    EXPECT_EQ(whole.Joined(), c.payload) << c.name;
    EXPECT_EQ(whole.state, 0u) << c.name;
    // Gathers each inner offset, so that the last Feed of the row gets the stream one byte per
    // write.
    std::vector<std::size_t> every;
    for (std::size_t cut = 1; cut < c.stream.size(); ++cut) {
      const Fed split = Feed(c.stream, {cut}, c.drop);
      EXPECT_EQ(split.Joined(), c.payload) << c.name << " cut at " << cut;
      EXPECT_EQ(split.state, 0u) << c.name << " cut at " << cut;
      every.push_back(cut);
    }
    EXPECT_EQ(Feed(c.stream, every, c.drop).Joined(), c.payload) << c.name << " byte by byte";
  }
}

// A state the encoding cannot produce, such as 0x8000 owed bytes or a half length above 0xFF, must
// act like 0. The stream stops inside an open chain, so the final state is not 0 and comparing it
// is a real check.
TEST(FramedStream, ValuesOutsideTheEncodingReadAsZero) {
  const Bytes stream = Cat({Packet("ab"), {0x00, 0x00, 0x0D, 0x00}, Packet("c")});
  const Fed reference = Feed(stream, {}, true, 0);
  for (const std::uint32_t state : {0x8000u, 0xFFFFu, 0x0001'0100u, 0x0002'0001u, 0x0005'8000u, 0x0007'0000u,
                                    0xFFFF'FFFFu}) {
    const Fed fed = Feed(stream, {}, true, state);
    EXPECT_EQ(fed.pieces, reference.pieces) << std::hex << state;
    EXPECT_EQ(fed.state, reference.state) << std::hex << state;
  }
}

TEST(FramedStream, SinkTakingLessStopsWithTheRestOwed) {
  // The first packet takes 12 bytes. A sink accepting 4 of its 10 payload bytes gives 2 + 4 = 6
  // consumed and 6 owed, and "xy" must not be offered. Resuming at offset 6 with that state yields
  // the rest.
  const Bytes stream = Cat({Packet("0123456789"), Packet("xy")});
  std::vector<std::string> got;
  const FramedResult stopped =
      ParseFramedStream(stream, 0, false, [&got](std::span<const std::uint8_t> piece) -> std::size_t {
        got.emplace_back(piece.begin(), piece.begin() + 4);
        return 4;
      });
  EXPECT_FALSE(stopped.complete);
  EXPECT_EQ(stopped.consumed, 6u);
  EXPECT_EQ(stopped.state, 6u);
  const Fed rest = Feed(Bytes(stream.begin() + 6, stream.end()), {}, false, stopped.state);
  EXPECT_EQ(rest.pieces, (std::vector<std::string>{"456789", "xy"}));

  const FramedResult whole = ParseFramedStream(stream, 0, false, [](auto piece) { return piece.size(); });
  EXPECT_TRUE(whole.complete);
  EXPECT_EQ(whole.consumed, stream.size());
}

// A stream of random packets, markers, chains and stray bytes.
Bytes RandomStream(std::mt19937& rng) {
  Bytes out;
  auto byte = [&rng] { return static_cast<std::uint8_t>(rng() & 0xFF); };
  const int items = static_cast<int>(rng() % 12);
  for (int i = 0; i < items; ++i) {
    switch (rng() % 5) {
      case 0:
      case 1: {
        // The length can be 0, which produces a zero length word; a reader then takes the next two
        // bytes as the rest of a marker.
        std::string payload(rng() % 300, '\0');
        for (char& c : payload) c = static_cast<char>(byte());
        const Bytes packet = Packet(payload, rng() % 4 == 0 ? 0x8000 : 0);
        out.insert(out.end(), packet.begin(), packet.end());
        break;
      }
      case 2:
        out.insert(out.end(), {0x00, 0x00, byte(), byte()});
        break;
      case 3: {
        out.insert(out.end(), {0x00, 0x00, 0x0D, byte()});
        const int chunks = static_cast<int>(rng() % 4);
        for (int k = 0; k < chunks; ++k) {
          // At least one byte per chunk, because a zero length would end the chain early.
          const Bytes chunk = Packet(std::string(1 + rng() % 40, 'c'));
          out.insert(out.end(), chunk.begin(), chunk.end());
        }
        out.insert(out.end(), {0x00, 0x00});
        break;
      }
      default:
        // A stray byte shifts the framing of whatever follows. That is fine here, since the whole
        // and the split reading are compared only with each other.
        out.push_back(byte());
        break;
    }
  }
  return out;
}

TEST(FramedStream, AnySplitGivesTheSamePayloadAndState) {
  // A fixed seed repeats the same streams on each run, so a reported round can be reproduced.
  // Adding or reordering draws changes the later rounds.
  std::mt19937 rng(20240611);
  for (int round = 0; round < 500; ++round) {
    const Bytes stream = RandomStream(rng);
    const bool drop = rng() % 2 == 0;
    // About a third of the rounds start from an arbitrary word, which covers starting in
    // mid-stream and invalid states.
    const std::uint32_t start = rng() % 3 == 0 ? static_cast<std::uint32_t>(rng()) : 0;
    const Fed whole = Feed(stream, {}, drop, start);
    std::vector<std::size_t> cuts;
    // Starts at 0, so a non-empty stream also gets an empty first write; the later cuts are 1 to 7
    // bytes apart.
    for (std::size_t at = 0; at < stream.size(); at += 1 + rng() % 7) cuts.push_back(at);
    const Fed split = Feed(stream, cuts, drop, start);
    ASSERT_EQ(split.Joined(), whole.Joined()) << "round " << round;
    ASSERT_EQ(split.state, whole.state) << "round " << round;
  }
}

}  // namespace
}  // namespace vrx::render::output
