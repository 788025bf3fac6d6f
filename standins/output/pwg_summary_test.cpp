#include "standins/output/pwg_summary.h"

#include <gtest/gtest.h>

#include <vector>

#include "standins/output/pwg_writer.h"

namespace vrx::jobplay {
namespace {

using standin::output::PwgError;
using standin::output::PwgPage;
using standin::output::PwgWriter;

// Two pages: 40 x 30 with a 5 x 4 black block, 20 x 10 left white.
std::vector<std::uint8_t> TwoPages() {
  PwgWriter writer;
  std::vector<std::uint8_t> rows(40 * 4 * 30, 0xFF);
  for (int y = 10; y < 14; ++y) {
    for (int x = 3; x < 8; ++x) {
      for (int c = 0; c < 3; ++c) rows[static_cast<std::size_t>((y * 40 + x) * 4 + c)] = 0;
    }
  }
  EXPECT_EQ(writer.StartPage(PwgPage{40, 30, 300, 300, 0}), PwgError::kOk);
  EXPECT_EQ(writer.WriteRows(0, 30, rows.data(), 40 * 4), PwgError::kOk);
  EXPECT_EQ(writer.EndPage(), PwgError::kOk);
  EXPECT_EQ(writer.StartPage(PwgPage{20, 10, 150, 300, 0}), PwgError::kOk);
  EXPECT_EQ(writer.EndPage(), PwgError::kOk);
  return writer.output();
}

TEST(PwgSummary, PagesSizesAndInk) {
  const PwgSummary summary = SummarizePwg(TwoPages());
  EXPECT_EQ(summary.error, "");
  ASSERT_EQ(summary.pages.size(), 2u);
  EXPECT_EQ(summary.pages[0].width, 40u);
  EXPECT_EQ(summary.pages[0].height, 30u);
  EXPECT_EQ(summary.pages[0].dpi_x, 300u);
  EXPECT_EQ(summary.pages[0].ink_pixels, 20u);
  EXPECT_EQ(summary.pages[1].width, 20u);
  EXPECT_EQ(summary.pages[1].dpi_x, 150u);
  EXPECT_EQ(summary.pages[1].ink_pixels, 0u);
}

TEST(PwgSummary, DamagedStreamsAreReportedNotOverread) {
  const std::vector<std::uint8_t> good = TwoPages();
  EXPECT_FALSE(SummarizePwg({}).error.empty());
  EXPECT_FALSE(SummarizePwg(std::vector<std::uint8_t>{'R', 'a', 'S', '3'}).error.empty());
  // Cut anywhere inside a page: an error, never a read past the end.
  for (std::size_t cut = 5; cut < good.size(); cut += 7) {
    const std::vector<std::uint8_t> part(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    const PwgSummary summary = SummarizePwg(part);
    if (summary.error.empty()) {
      EXPECT_LE(summary.pages.size(), 1u) << cut;  // a cut between pages
    }
  }
  // A page larger than allowed is refused before anything is allocated.
  EXPECT_EQ(SummarizePwg(good, 100).error, "unsupported page header");
  // A line run that passes the end of its line.
  std::vector<std::uint8_t> bad = good;
  bad[4 + 1796 + 1] = 127;  // first run of the first line: 128 pixels of 40
  EXPECT_FALSE(SummarizePwg(bad).error.empty());
}

// Printer data of an engine that restarted: streams one after another, each
// with its sync word; the pages run on.
TEST(PwgSummary, ConcatenatedStreams) {
  const std::vector<std::uint8_t> one = TwoPages();
  std::vector<std::uint8_t> two = one;
  two.insert(two.end(), one.begin(), one.end());
  const PwgSummary single = SummarizePwg(one);
  const PwgSummary both = SummarizePwg(two);
  EXPECT_EQ(single.streams, 1u);
  EXPECT_EQ(both.error, "");
  EXPECT_EQ(both.streams, 2u);
  ASSERT_EQ(both.pages.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(both.pages[i].pixel_hash, single.pages[i % 2].pixel_hash) << i;
  // A stream without a page, at the end or between two.
  std::vector<std::uint8_t> empty_last = one;
  empty_last.insert(empty_last.end(), {'R', 'a', 'S', '2'});
  EXPECT_EQ(SummarizePwg(empty_last).error, "stream 2 has no pages");
  std::vector<std::uint8_t> empty_between = {'R', 'a', 'S', '2'};
  empty_between.insert(empty_between.end(), one.begin(), one.end());
  EXPECT_EQ(SummarizePwg(empty_between).error, "stream 1 has no pages");
  // Cut anywhere: an error or a whole number of pages, never an overread.
  for (std::size_t cut = 5; cut < two.size(); cut += 11) {
    const PwgSummary part = SummarizePwg(std::vector<std::uint8_t>(two.begin(), two.begin() + static_cast<std::ptrdiff_t>(cut)));
    if (part.error.empty()) {
      EXPECT_LE(part.pages.size(), 3u) << cut;
    }
  }
}

}  // namespace
}  // namespace vrx::jobplay
