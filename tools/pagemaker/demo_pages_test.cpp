/*
 * Checks the demonstration pages through their finished bytes instead of through the writer's
 * calls. CheckPage steps through a stream with record lengths from LayoutLength, tests the rules
 * common to the pages and returns the record types and segment kinds it met. The page tests call
 * it first, then compare those lists or read single fields at fixed offsets. Separate tests cover
 * page sizes, names and the resolution limits.
 */
#include "tools/pagemaker/demo_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tools/pagemaker/layout_length_testing.h"

namespace vrx::pagemaker {
namespace {

using testing_layout::LayoutLength;
using testing_layout::U16;
using testing_layout::U32;

// Reads the 16 bits as signed, so a box that rises above the page comes out as a small negative
// number, not one near 65536.
std::int32_t I16(const std::vector<std::uint8_t>& b, std::size_t at) { return static_cast<std::int16_t>(U16(b, at)); }

PageSetup PageAt(std::uint32_t dpi, Paper paper = Paper::kA4, bool landscape = false) {
  PageSetup setup;
  setup.dpi = dpi;
  setup.paper = paper;
  setup.landscape = landscape;
  return setup;
}

TEST(DemoPages, Geometry) {
  struct Case {
    PageSetup setup;
    std::int32_t width, height;
  };
  // The A4 sizes depend on rounding to nearest: 72 dpi gives 595.3 x 841.9 and must become 595 x
  // 842. The landscape case expects the portrait sizes exchanged.
  const Case cases[] = {
      {PageAt(600), 4961, 7016},
      {PageAt(600, Paper::kLetter), 5100, 6600},
      {PageAt(300, Paper::kA4, true), 3508, 2480},
      {PageAt(72), 595, 842},
      {PageAt(2400), 19843, 28063},
  };
  for (const auto& c : cases) {
    const PageGeometry g = Geometry(c.setup);
    EXPECT_EQ(g.width, c.width) << c.setup.dpi;
    EXPECT_EQ(g.height, c.height) << c.setup.dpi;
  }
}

TEST(DemoPages, Names) {
  DemoPage page = DemoPage::kText;
  EXPECT_TRUE(ParseDemoPage("grid", page));
  EXPECT_EQ(page, DemoPage::kGrid);
  EXPECT_TRUE(ParseDemoPage("one", page));
  EXPECT_EQ(page, DemoPage::kOneRecord);
  // Differs from a valid name in case alone, which is enough for a refusal.
  EXPECT_FALSE(ParseDemoPage("Grid", page));
  EXPECT_FALSE(ParseDemoPage("", page));
}

TEST(DemoPages, ResolutionOutOfRange) {
  // 71 and 2401 lie just outside the limits of 72 and 2400.
  for (std::uint32_t dpi : {0u, 71u, 2401u}) {
    std::vector<std::uint8_t> records;
    std::string error;
    EXPECT_FALSE(MakeDemoPage(DemoPage::kGrid, PageAt(dpi), {}, records, error)) << dpi;
    EXPECT_FALSE(error.empty());
  }
}

// What a walk over a page's records found.
struct Walk {
  std::vector<std::uint8_t> types;
  std::set<std::uint16_t> segment_kinds;
};

// Walks |b| with the layout's lengths and checks what every page must get
// right: alignment, the summary at the end, path groups that close, glyphs
// defined before use, and bounds on the page.
Walk CheckPage(const std::vector<std::uint8_t>& b, const PageGeometry& g, const std::string& name) {
  Walk walk;
  std::set<std::uint32_t> defined;
  bool in_group = false;
  std::size_t at = 0;
  while (at < b.size()) {
    const std::size_t length = LayoutLength(b, at);
    EXPECT_GE(length, 4u) << name << " at " << at;
    // Ends the walk on a length too short for a record; a length of 0 would otherwise repeat the
    // loop forever.
    if (length < 4) break;
    EXPECT_EQ(length % 4, 0u) << name << " at " << at;
    const std::uint8_t type = b[at];
    walk.types.push_back(type);
    // Tested before the flag changes. Inside a group the types 50 (segment) and 51 (end) alone may
    // appear, so a second 49 (begin) or a pen record fails, as does a segment outside.
    EXPECT_EQ(in_group, type == 50 || type == 51) << name << ": type " << int{type} << " at " << at;
    if (type == 49) in_group = true;
    if (type == 51) in_group = false;
    if (type == 50) walk.segment_kinds.insert(U16(b, at + 2));
    // Glyph runs (33) and glyph definitions (34) both hold their bounds as four 16-bit values from
    // offset 4.
    if (type == 33 || type == 34) {
      EXPECT_GE(I16(b, at + 4), 0) << name;
      EXPECT_GE(I16(b, at + 6), -20) << name;  // a wavy baseline may rise a little
      EXPECT_LE(I16(b, at + 8), g.width) << name;
      EXPECT_LE(I16(b, at + 10), g.height) << name;
    }
    // Collected in stream order, so a definition that follows its first use doesn't help the run.
    if (type == 34) defined.insert(U32(b, at + 12));
    if (type == 33) {
      // The size of the glyph numbers in bytes, two per glyph. Being a multiple of 4, it includes
      // the pad glyph when the count is odd: three glyphs take 8 bytes. The pad must therefore be
      // defined as well.
      const std::uint32_t n = U32(b, at + 16);
      EXPECT_EQ(n % 4, 0u) << name;
      for (std::uint32_t i = 0; i < n; i += 2) {
        EXPECT_TRUE(defined.contains(U16(b, at + 20 + i))) << name << ": glyph " << U16(b, at + 20 + i);
      }
    }
    at += length;
  }
  // The last record has to end exactly where the stream does.
  EXPECT_EQ(at, b.size()) << name;
  EXPECT_FALSE(in_group) << name;
  EXPECT_GE(walk.types.size(), 2u) << name;
  EXPECT_EQ(walk.types.back(), 20) << name;
  EXPECT_EQ(std::count(walk.types.begin(), walk.types.end(), 20), 1) << name;
  // The summary's second byte from the end counts the records before it and stops at 255. The
  // one-record page has 1 there.
  EXPECT_EQ(b[b.size() - 2 - 0], std::min<std::size_t>(walk.types.size() - 1, 255)) << name;
  return walk;
}

TEST(DemoPages, EveryPageInEverySetupIsWellFormed) {
  for (DemoPage page : {DemoPage::kText, DemoPage::kPhoto, DemoPage::kGrid, DemoPage::kOneRecord}) {
    for (std::uint32_t dpi : {72u, 300u, 600u}) {
      for (Paper paper : {Paper::kA4, Paper::kLetter}) {
        for (bool landscape : {false, true}) {
          const PageSetup setup = PageAt(dpi, paper, landscape);
          const std::string name = "page " + std::to_string(static_cast<int>(page)) + " at " + std::to_string(dpi) +
                                   (paper == Paper::kA4 ? " A4" : " Letter") + (landscape ? " landscape" : "");
          std::vector<std::uint8_t> records;
          std::string error;
          // Stops the test on failure, since CheckPage reads from the end of |records| and needs a
          // filled stream.
          ASSERT_TRUE(MakeDemoPage(page, setup, {}, records, error)) << name << ": " << error;
          CheckPage(records, Geometry(setup), name);
        }
      }
    }
  }
}

TEST(DemoPages, TextPageUsesEveryRecordTheWriterHas) {
  std::vector<std::uint8_t> records;
  std::string error;
  ASSERT_TRUE(MakeDemoPage(DemoPage::kText, PageAt(600), {}, records, error)) << error;
  const Walk walk = CheckPage(records, Geometry(PageAt(600)), "text");
  const std::set<std::uint8_t> types(walk.types.begin(), walk.types.end());
  // Compared as sets, so order and repetition don't matter, but a type gained or lost on the text
  // page fails the test.
  EXPECT_EQ(types, (std::set<std::uint8_t>{20, 33, 34, 35, 36, 49, 50, 51, 65, 66, 81, 82, 97, 98}));
  EXPECT_EQ(walk.segment_kinds, (std::set<std::uint16_t>{1, 2, 3, 4, 5, 6, 0x4014, 0x4016}));
  // Not black only: the summary says so.
  EXPECT_EQ(records[records.size() - 3], 0x04);
}

TEST(DemoPages, OneRecordPage) {
  std::vector<std::uint8_t> records;
  std::string error;
  ASSERT_TRUE(MakeDemoPage(DemoPage::kOneRecord, PageAt(600), {}, records, error)) << error;
  const Walk walk = CheckPage(records, Geometry(PageAt(600)), "one");
  // Compared as a list: one image, then the summary, and nothing else.
  EXPECT_EQ(walk.types, (std::vector<std::uint8_t>{65, 20}));
  // The destination: the middle half of the page.
  EXPECT_EQ(U32(records, 12), 4961u / 4);
  // The right edge, 4961 * 3 / 4 = 3720 in whole pixels; the left edge is 1240.
  EXPECT_EQ(U32(records, 20), 4961u * 3 / 4);
}

TEST(DemoPages, PhotoPagePlacesTheGivenPhoto) {
  Photo photo = SyntheticPhoto(30, 20);
  PhotoSource source;
  source.photo = &photo;
  source.caption = "Thirty by twenty";
  std::vector<std::uint8_t> records;
  std::string error;
  const PageSetup setup = PageAt(300);
  ASSERT_TRUE(MakeDemoPage(DemoPage::kPhoto, setup, source, records, error)) << error;
  const Walk walk = CheckPage(records, Geometry(setup), "photo");
  const auto image = std::find(walk.types.begin(), walk.types.end(), 65);
  ASSERT_NE(image, walk.types.end());
  std::size_t at = 0;
  // Adds up the lengths of the records before the first image to find its offset in the stream.
  for (auto it = walk.types.begin(); it != image; ++it) at += LayoutLength(records, at);
  // Source size, and a destination with the photo's proportions inside the margins.
  EXPECT_EQ(U32(records, at + 12 + 16), 30u);
  EXPECT_EQ(U32(records, at + 12 + 20), 20u);
  const auto left = static_cast<std::int32_t>(U32(records, at + 12)), top = static_cast<std::int32_t>(U32(records, at + 16));
  const auto right = static_cast<std::int32_t>(U32(records, at + 20)), bottom = static_cast<std::int32_t>(U32(records, at + 24));
  // 150 pixels are the half-inch margin at 300 dpi, and 2480 is the width of A4 there.
  EXPECT_GE(left, 150);
  EXPECT_LE(right, 2480 - 150);
  // A 30 x 20 photo is two thirds as high as wide. The tolerance allows for sizes cut to whole
  // pixels.
  EXPECT_NEAR((right - left) * 2.0 / 3.0, bottom - top, 2.0);
  // Strictly below the margin, because the heading takes up the space above the photo.
  EXPECT_GT(top, 150);
}

}  // namespace
}  // namespace vrx::pagemaker
