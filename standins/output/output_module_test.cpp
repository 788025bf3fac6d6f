#include "standins/output/output_module.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "standins/output/output_test_support.h"
#include "standins/output/pwg_test_reader.h"

namespace vrx::standin::output {
namespace {

using test::Entries;
using test::FakeChannel;
using test::Raster;
using test::ReadPwg;
namespace contract = vrx::render::output_module;

Entries Bound(OutputVariant variant = OutputVariant::kFull) {
  return Entries::Bind([variant](std::uint16_t ordinal) { return OutputStandinEntry(ordinal, variant); });
}

// The page of |raster| read back must be its page pixels, margin cropped.
void ExpectPage(const test::ReadPage& page, const Raster& raster) {
  ASSERT_EQ(page.width, raster.width);
  ASSERT_EQ(page.height, raster.height);
  for (std::uint32_t y = 0; y < raster.height; ++y)
    for (std::uint32_t x = 0; x < raster.width; ++x)
      ASSERT_EQ(page.Pixel(x, y), Raster::Value(x, y)) << x << "," << y;
}

TEST(OutputModule, ExportsOfEachVariant) {
  // Bit per ordinal from 10: 10, 11, 12, 13, 14, 16, 17.
  const struct {
    OutputVariant variant;
    unsigned present;
  } cases[] = {
      {OutputVariant::kFull, 0xDF},
      {OutputVariant::kNoBandWriter, 0x5B},
      {OutputVariant::kMinimal, 0x1B},
      {OutputVariant::kFailSecondBand, 0xDF},
  };
  for (const auto& t : cases) {
    EXPECT_EQ(Bound(t.variant).Present(), t.present) << static_cast<int>(t.variant);
    for (int other : {0, 9, 15, 18, 100}) EXPECT_EQ(OutputStandinEntry(static_cast<std::uint16_t>(other), t.variant), nullptr);
  }
  EXPECT_NE(OutputStandinEntry(contract::kWriteBand8, OutputVariant::kFailSecondBand),
            OutputStandinEntry(contract::kWriteBand8));
}

TEST(OutputModule, TwoPagesCropTheMargin) {
  const Raster first(40, 70, 8), second(33, 20, 8);  // odd width: rows padded to 8 bytes
  FakeChannel ch;
  ASSERT_TRUE(test::PlayJob(Bound(), ch, {&first, &second}, 16));
  const auto stream = ReadPwg(ch.flushed);
  ASSERT_EQ(stream.error, "");
  ASSERT_EQ(stream.pages.size(), 2u);
  ExpectPage(stream.pages[0], first);
  ExpectPage(stream.pages[1], second);
  EXPECT_EQ(stream.pages[0].Field(pwg_field::kHwResolution), 300u);
  EXPECT_TRUE(ch.OtherFieldsUntouched());
  EXPECT_EQ(ch.Flags() & render::output::kFlagPending, 0u);  // close leaves nothing pending
}

// Closed and opened again on the same channel (the engine restarting): a
// second stream with its own sync word follows the first; the reader takes
// both, its pages running on.
TEST(OutputModule, ReopenedModuleStartsASecondStream) {
  const Raster first(40, 70, 8), second(33, 20, 8);
  FakeChannel ch;
  ASSERT_TRUE(test::PlayJob(Bound(), ch, {&first}, 16));
  ASSERT_TRUE(test::PlayJob(Bound(), ch, {&second, &first}, 16));
  const auto stream = ReadPwg(ch.flushed);
  ASSERT_EQ(stream.error, "");
  EXPECT_EQ(stream.streams, 2u);
  ASSERT_EQ(stream.pages.size(), 3u);
  ExpectPage(stream.pages[0], first);
  ExpectPage(stream.pages[1], second);
  ExpectPage(stream.pages[2], first);
  // A sync word with no page after it is no stream.
  std::vector<std::uint8_t> trailing = ch.flushed;
  trailing.insert(trailing.end(), {'R', 'a', 'S', '2'});
  EXPECT_NE(ReadPwg(trailing).error, "");
}

TEST(OutputModule, VariantsWithoutBandWritersStillWriteWhitePages) {
  const Raster raster(10, 4, 8);
  for (OutputVariant variant : {OutputVariant::kMinimal, OutputVariant::kNoBandWriter}) {
    FakeChannel ch;
    ASSERT_TRUE(test::PlayJob(Bound(variant), ch, {&raster}, 64));
    const auto stream = ReadPwg(ch.flushed);
    ASSERT_EQ(stream.error, "");
    ASSERT_EQ(stream.pages.size(), 1u);
    EXPECT_EQ(stream.pages[0].Pixel(9, 3), 0xFFFFFFu);
  }
}

// A channel that expects the framed stream gets packets: a little-endian
// length of at most 32767, then that many bytes.
TEST(OutputModule, FramedChannelGetsPackets) {
  const Entries e = Bound();
  FakeChannel ch;
  render::output::ChannelFlagsField::Write(ch.Record(), FakeChannel::kOtherFlags | render::output::kFlagFramed);
  contract::JobData job = test::JobFor(ch);
  void* context = nullptr;
  ASSERT_EQ(e.open(&context, nullptr, &job), 0);
  const Raster raster(300, 200, 8);
  const auto params = raster.Params();
  ASSERT_EQ(e.start_page(context, &params, 64), 0);
  ch.Flush();
  const auto band = raster.Rows(0, 216);
  std::uint32_t status = 0;
  ASSERT_EQ(e.write_band6(context, &band.position, &band.format, nullptr, &status, 0), 0);
  ch.Flush();
  ASSERT_EQ(e.end_page(context), 0);
  ch.Flush();
  e.close(context);
  std::vector<std::uint8_t> payload;
  std::size_t at = 0;
  while (at + 2 <= ch.flushed.size()) {
    const std::size_t n = ch.flushed[at] | (std::size_t{ch.flushed[at + 1]} << 8);
    ASSERT_GT(n, 0u);
    ASSERT_LE(n, 32767u);
    ASSERT_LE(at + 2 + n, ch.flushed.size());
    payload.insert(payload.end(), ch.flushed.begin() + static_cast<std::ptrdiff_t>(at + 2),
                   ch.flushed.begin() + static_cast<std::ptrdiff_t>(at + 2 + n));
    at += 2 + n;
  }
  EXPECT_EQ(at, ch.flushed.size());
  ASSERT_GE(payload.size(), 4u + kPwgHeaderSize);
  EXPECT_EQ(std::memcmp(payload.data(), "RaS2", 4), 0);
}

TEST(OutputModule, EveryCallLeavesItsBytesPending) {
  const Entries e = Bound();
  FakeChannel ch;
  contract::JobData job = test::JobFor(ch);
  void* context = nullptr;
  ASSERT_EQ(e.open(&context, nullptr, &job), 0);
  EXPECT_EQ(ch.Flags() & render::output::kFlagPending, 0u);
  const Raster raster(16, 8, 8);
  const auto params = raster.Params();
  ASSERT_EQ(e.start_page(context, &params, 64), 0);
  ASSERT_TRUE(ch.Flags() & render::output::kFlagPending);
  ASSERT_EQ(ch.PendingBytes(), 4u + kPwgHeaderSize);
  EXPECT_EQ(std::memcmp(ch.PendingData(), "RaS2", 4), 0);
  ch.Flush();
  // A band held back by the line-repeat encoding may leave nothing; the end
  // of the page leaves the rest.
  const auto band = raster.Rows(0, 24);
  std::uint32_t status = 0;
  ASSERT_EQ(e.write_band6(context, &band.position, &band.format, nullptr, &status, 0), 0);
  ch.Flush();
  ASSERT_EQ(e.end_page(context), 0);
  EXPECT_GT(ch.PendingBytes(), 0u);
  ch.Flush();
  e.close(context);
  const auto stream = ReadPwg(ch.flushed);
  ASSERT_EQ(stream.error, "");
  ExpectPage(stream.pages.at(0), raster);
  EXPECT_TRUE(ch.OtherFieldsUntouched());
}

TEST(OutputModule, UnflushedBytesStayAheadOfNewOnes) {
  const Entries e = Bound();
  FakeChannel ch;
  contract::JobData job = test::JobFor(ch);
  void* context = nullptr;
  ASSERT_EQ(e.open(&context, nullptr, &job), 0);
  const Raster raster(5, 3, 8);
  const auto params = raster.Params();
  ASSERT_EQ(e.start_page(context, &params, 64), 0);
  ASSERT_EQ(e.end_page(context), 0);  // no flush in between
  ch.Flush();
  e.close(context);
  const auto stream = ReadPwg(ch.flushed);
  ASSERT_EQ(stream.error, "");
  EXPECT_EQ(stream.pages.size(), 1u);
}

TEST(OutputModule, SkippedBandIsWhite) {
  const Entries e = Bound();
  FakeChannel ch;
  contract::JobData job = test::JobFor(ch);
  void* context = nullptr;
  ASSERT_EQ(e.open(&context, nullptr, &job), 0);
  const Raster raster(12, 40, 8);  // raster rows 0-55, page rows 8-47
  const auto params = raster.Params();
  ASSERT_EQ(e.start_page(context, &params, 16), 0);
  std::uint32_t status = 0;
  for (auto rows : {std::pair{0, 16}, std::pair{32, 48}}) {  // 16-31 never arrives
    const auto band = raster.Rows(rows.first, rows.second);
    ASSERT_EQ(e.write_band8(context, &band.position, &band.format, nullptr, &status, 0, &status, nullptr), 0);
  }
  ASSERT_EQ(e.end_page(context), 0);
  ch.Flush();
  e.close(context);
  const auto stream = ReadPwg(ch.flushed);
  ASSERT_EQ(stream.error, "");
  const auto& page = stream.pages.at(0);
  for (std::uint32_t y : {0u, 7u, 24u, 39u}) EXPECT_EQ(page.Pixel(3, y), Raster::Value(3, y)) << y;
  for (std::uint32_t y : {8u, 23u}) EXPECT_EQ(page.Pixel(3, y), 0xFFFFFFu) << y;  // raster 16-31
}

TEST(OutputModule, RefusedCalls) {
  const Entries e = Bound();
  FakeChannel ch;
  void* context = reinterpret_cast<void*>(1);
  // Open needs the job data with its size and a channel.
  EXPECT_LT(e.open(&context, nullptr, nullptr), 0);
  EXPECT_EQ(context, nullptr);
  contract::JobData job = test::JobFor(ch);
  job.size = sizeof job - 1;
  EXPECT_LT(e.open(&context, nullptr, &job), 0);
  job = test::JobFor(ch);
  job.output_channel = nullptr;
  EXPECT_LT(e.open(&context, nullptr, &job), 0);
  EXPECT_LT(e.start_page(nullptr, nullptr, 64), 0);

  const Raster raster(20, 30, 8);  // raster 36 x 46
  const struct {
    const char* name;
    void (*change)(Raster::Band&);
  } bands[] = {
      {"negative right", [](Raster::Band& b) { b.position.right = -1; }},
      {"left not 0", [](Raster::Band& b) { b.position.left = 1; }},
      {"narrower than the page", [](Raster::Band& b) { b.position.right = 19; }},
      {"other row length", [](Raster::Band& b) { b.position.right = 38; }},
      {"stride short of the row", [](Raster::Band& b) { b.format.bytes_per_line = 4 * 36 - 1; }},
      {"fewer lines than rows", [](Raster::Band& b) { b.format.line_count = 15; }},
      {"three bytes a pixel", [](Raster::Band& b) { b.format.bytes_per_pixel = 3; }},
      {"no pixels", [](Raster::Band& b) { b.format.pixels = nullptr; }},
      {"rows again", [](Raster::Band& b) { b.position.first_line = 10; }},
      {"rows backward", [](Raster::Band& b) { b.position.first_line = 20, b.position.end_line = 10; }},
      {"below the raster", [](Raster::Band& b) { b.position.end_line = 47; }},
      {"negative row", [](Raster::Band& b) { b.position.first_line = -1; }},
  };
  for (const auto& t : bands) {
    FakeChannel c;
    job = test::JobFor(c);
    ASSERT_EQ(e.open(&context, nullptr, &job), 0);
    std::uint32_t status = 0;
    auto first = raster.Rows(0, 16);
    EXPECT_LT(e.write_band6(context, &first.position, &first.format, nullptr, &status, 0), 0)
        << "band before the page";
    const auto params = raster.Params();
    ASSERT_EQ(e.start_page(context, &params, 16), 0);
    EXPECT_LT(e.start_page(context, &params, 16), 0) << "page while a page is open";
    ASSERT_EQ(e.write_band6(context, &first.position, &first.format, nullptr, &status, 0), 0);
    auto band = raster.Rows(16, 32);
    t.change(band);
    EXPECT_LT(e.write_band6(context, &band.position, &band.format, nullptr, &status, 1), 0) << t.name;
    EXPECT_LT(e.write_band6(context, nullptr, &first.format, nullptr, &status, 1), 0);
    EXPECT_LT(e.write_band6(context, &first.position, nullptr, nullptr, &status, 1), 0);
    EXPECT_LT(e.end_page_info(context, nullptr), 0);
    ASSERT_EQ(e.end_page(context), 0);
    c.Flush();
    e.close(context);
    // What was accepted still reads as a whole page.
    const auto stream = ReadPwg(c.flushed);
    EXPECT_EQ(stream.error, "") << t.name;
    EXPECT_TRUE(c.OtherFieldsUntouched()) << t.name;
  }

  // Bad band parameters.
  auto params = raster.Params();
  const struct {
    const char* name;
    void (*change)(contract::BandParams&);
  } pages[] = {
      {"short size", [](contract::BandParams& p) { p.size = sizeof p - 1; }},
      {"no width", [](contract::BandParams& p) { p.width = 0; }},
      {"no resolution", [](contract::BandParams& p) { p.dpi_y = 0; }},
      {"three bytes a pixel", [](contract::BandParams& p) { p.bytes_per_pixel = 3; }},
      {"too high", [](contract::BandParams& p) { p.height = kMaxPwgSide + 1; }},
  };
  job = test::JobFor(ch);
  ASSERT_EQ(e.open(&context, nullptr, &job), 0);
  EXPECT_LT(e.start_page(context, nullptr, 16), 0);
  for (const auto& t : pages) {
    params = raster.Params();
    t.change(params);
    EXPECT_LT(e.start_page(context, &params, 16), 0) << t.name;
  }
  EXPECT_LT(e.end_page(context), 0) << "end without a page";
  e.close(context);
  EXPECT_TRUE(ch.OtherFieldsUntouched());
}

TEST(OutputModule, FailingVariantRefusesTheSecondBand) {
  const Raster raster(20, 100, 8);
  FakeChannel ch;
  EXPECT_FALSE(test::PlayJob(Bound(OutputVariant::kFailSecondBand), ch, {&raster}, 64));
  FakeChannel one_band;
  EXPECT_TRUE(test::PlayJob(Bound(OutputVariant::kFailSecondBand), one_band, {&raster}, 128));
  EXPECT_EQ(ReadPwg(one_band.flushed).error, "");
}

}  // namespace
}  // namespace vrx::standin::output
