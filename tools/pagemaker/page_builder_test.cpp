/*
 * Checks headers, chains and memory pages by reading the bytes back with small little-endian
 * readers of its own. Offsets and the header size are literal numbers instead of the layout's
 * constants, so a changed constant makes a test fail. The grid page supplies real records where
 * the content matters, and zero-filled vectors serve where only sizes or refusals do.
 */
#include "tools/pagemaker/page_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/pagemaker/demo_pages.h"

namespace vrx::pagemaker {
namespace {

constexpr std::size_t kHeader = 748;

// Stops at the first zero unit or after |units|. A name without a terminator therefore comes back
// at full field length instead of running into the next field.
std::u16string NameAt(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t units) {
  std::u16string name;
  for (std::size_t i = 0; i < units; ++i) {
    const auto u = static_cast<char16_t>(b[at + 2 * i] | b[at + 2 * i + 1] << 8);
    if (u == 0) break;
    name += u;
  }
  return name;
}

std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}

// A failure here is only an EXPECT, so the caller may get an empty stream.
std::vector<std::uint8_t> GridRecords() {
  std::vector<std::uint8_t> records;
  std::string error;
  PageSetup setup;
  setup.dpi = 100;
  EXPECT_TRUE(MakeDemoPage(DemoPage::kGrid, setup, {}, records, error)) << error;
  return records;
}

TEST(PageHeader, FieldsAtTheirOffsets) {
  PageHeaderFields f;
  // Sets a bit in each of the two low bytes, so a swapped byte order or a lost byte would show.
  f.tile_mask = 0x101;
  f.physical_page = 7;
  f.job_file_name = u"job.spl";
  f.photo_word = 2;
  // A negative value checks that the sign survives the cast to unsigned and back.
  f.binding_shift = -120;
  std::vector<std::uint8_t> h;
  ASSERT_TRUE(MakeHeader(f, "page.spl.2", h));
  ASSERT_EQ(h.size(), kHeader);
  EXPECT_EQ(NameAt(h, 32, 32), u"page.spl.2");
  EXPECT_EQ(U32(h, 96), 0x101u);
  EXPECT_EQ(U32(h, 100), 0u);  // watermark off
  EXPECT_EQ(NameAt(h, 652, 32), u"job.spl");
  EXPECT_EQ(U32(h, 716), 7u);
  EXPECT_EQ(h[724], 2);
  EXPECT_EQ(static_cast<std::int32_t>(U32(h, 740)), -120);
}

TEST(PageHeader, NamesThatDoNotFit) {
  struct Case {
    const char* name;
    std::string next;
    std::u16string job;
    bool ok;
  };
  // Each row strains one name and leaves the other empty, so a refusal can come only from the name
  // under test. The limit is 32 units including the terminator.
  const Case cases[] = {
      {"31 units fit", std::string(31, 'a'), u"", true},
      {"32 units leave no terminator", std::string(32, 'a'), u"", false},
      {"a path is no bare name", "dir/page.spl.2", u"", false},
      {"a drive is no bare name", "C:page", u"", false},
      {"job name of 31 units", "", std::u16string(31, u'j'), true},
      {"job name of 32 units", "", std::u16string(32, u'j'), false},
  };
  for (const auto& c : cases) {
    PageHeaderFields f;
    f.job_file_name = c.job;
    std::vector<std::uint8_t> h;
    EXPECT_EQ(MakeHeader(f, c.next, h), c.ok) << c.name;
  }
}

TEST(PageChain, RecordPartsConcatenateToTheStream) {
  const std::vector<std::uint8_t> records = GridRecords();
  // With more than 100 bytes the cuts 5, 77 and n - 3 are sure to ascend. The row with 250 needs a
  // longer stream still, or MakeChain refuses it.
  ASSERT_GT(records.size(), 100u);
  const std::size_t n = records.size();
  struct Case {
    const char* name;
    std::vector<std::size_t> cuts;
  };
  const Case cases[] = {
      {"one file", {}},
      {"inside the first record", {1}},
      {"odd cuts", {5, 77, n - 3}},
      {"an empty middle file", {250, 250}},
      {"the summary alone at the end", {n - 4}},
      {"the summary split", {n - 2}},
      {"empty last file", {n}},
      {"spread over five", SpreadCuts(n, 5)},
  };
  for (const auto& c : cases) {
    std::vector<PageFile> files;
    std::string error;
    ASSERT_TRUE(MakeChain({}, records, "page.spl", c.cuts, files, error)) << c.name << ": " << error;
    // Has to be an ASSERT, because the loop below uses the number of files to decide which is
    // last.
    ASSERT_EQ(files.size(), c.cuts.size() + 1) << c.name;
    std::vector<std::uint8_t> joined;
    for (std::size_t i = 0; i < files.size(); ++i) {
      const auto& b = files[i].bytes;
      ASSERT_GE(b.size(), kHeader) << c.name;
      EXPECT_EQ(files[i].name, i == 0 ? "page.spl" : "page.spl." + std::to_string(i + 1)) << c.name;
      // Each header names the next file; the last names none.
      const std::string next = i + 1 < files.size() ? files[i + 1].name : "";
      EXPECT_EQ(NameAt(b, 32, 32), std::u16string(next.begin(), next.end())) << c.name << " file " << i;
      // Leaves out each header, so that what remains must be the original stream byte for byte.
      joined.insert(joined.end(), b.begin() + kHeader, b.end());
    }
    EXPECT_EQ(joined, records) << c.name;
    // The summary ends the last non-empty part.
    ASSERT_GE(joined.size(), 4u);
    // The four-byte summary record starts with type 20, so this byte shows that the stream's end
    // is intact even where a cut splits the summary.
    EXPECT_EQ(joined[joined.size() - 4], 20) << c.name;
  }
}

TEST(PageChain, FileSizesOfTheThreeFileExample) {
  // Files of 1,000, 748 and 2,000 bytes: 252, 0 and 1,252 record bytes.
  std::vector<std::uint8_t> records(252 + 1252, 0);
  // The equal cuts leave the middle file with its 748-byte header only. The others are 748 + 252 =
  // 1,000 and 748 + 1,252 = 2,000 bytes.
  const std::size_t cuts[] = {252, 252};
  std::vector<PageFile> files;
  std::string error;
  ASSERT_TRUE(MakeChain({}, records, "p", cuts, files, error)) << error;
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].bytes.size(), 1000u);
  EXPECT_EQ(files[1].bytes.size(), 748u);
  EXPECT_EQ(files[2].bytes.size(), 2000u);
}

TEST(PageChain, BadCutsAndNames) {
  const std::vector<std::uint8_t> records(40, 0);
  struct Case {
    const char* name;
    std::string first;
    std::vector<std::size_t> cuts;
  };
  const Case cases[] = {
      {"cuts descend", "p", {20, 10}},
      {"cut past the end", "p", {41}},
      {"first name with a directory", "dir/p", {}},
      {"empty first name", "", {}},
      {"next name too long", std::string(29, 'x'), {10}},  // "xxx...x.2" is 31 units: fits
      {"next name too long", std::string(30, 'x'), {10}},
  };
  for (const auto& c : cases) {
    std::vector<PageFile> files;
    std::string error;
    const bool ok = MakeChain({}, records, c.first, c.cuts, files, error);
    // The name length singles out the one row that must pass: 29 characters plus ".2" make 31
    // units, while 30 make 32. A new row with a 29-character first name would also be expected to
    // pass.
    if (c.first.size() == 29) {
      EXPECT_TRUE(ok) << c.name << ": " << error;
    } else {
      EXPECT_FALSE(ok) << c.name;
      EXPECT_FALSE(error.empty()) << c.name;
    }
  }
}

TEST(PageChain, SpreadCutsAscendAndLeaveTheGrid) {
  // A count of 1 covers the case without cuts. Counts 2 and 7 each produce a cut on the grid that
  // has to be moved: 2,000 becomes 2,002 and 3,428 becomes 3,429.
  for (std::size_t count : {1u, 2u, 3u, 7u}) {
    const auto cuts = SpreadCuts(4000, count);
    ASSERT_EQ(cuts.size(), count - 1);
    for (std::size_t i = 0; i < cuts.size(); ++i) {
      EXPECT_NE(cuts[i] % 4, 0u) << count;
      if (i > 0) {
        EXPECT_GE(cuts[i], cuts[i - 1]);
      }
    }
  }
  // More files than bytes still gives a valid chain.
  const auto tiny = SpreadCuts(3, 6);
  // Only the upper bound is checked here, since with so few bytes the cuts have to repeat.
  for (std::size_t cut : tiny) EXPECT_LE(cut, 3u);
}

TEST(MemoryPage, HeaderThenRecords) {
  const std::vector<std::uint8_t> records = GridRecords();
  std::vector<std::uint8_t> page;
  PageHeaderFields fields;
  fields.physical_page = 3;
  ASSERT_TRUE(MakeMemoryPage(fields, records, page));
  // Must hold before the comparison at the end, which reads as many bytes after the header as
  // there are records.
  ASSERT_EQ(page.size(), kHeader + records.size());
  // A memory block has no following file, so its next-file name must be empty.
  EXPECT_EQ(NameAt(page, 32, 32), u"");
  EXPECT_EQ(U32(page, 716), 3u);
  EXPECT_TRUE(std::equal(records.begin(), records.end(), page.begin() + kHeader));
}

}  // namespace
}  // namespace vrx::pagemaker
