/*
 * Builds demo pages as record streams, turns them into PostScript and checks the result in two
 * ways. The first way searches the text for the operators and header lines a page must give. The
 * second writes the text to a temporary file, has Ghostscript rasterise it and looks at the size
 * and pixels of the raster. Make joins the two steps before either check: MakeDemoPage fills the
 * records, and PostScriptTwin reads them with the geometry of the same setup. The tests that need
 * Ghostscript skip themselves when it cannot be run.
 */
#include "tools/pagemaker/postscript_twin.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/pagemaker/demo_pages.h"
#include "tools/pagemaker/photo.h"

namespace vrx::pagemaker {
namespace {

// The search resumes one character after each hit, so overlapping matches count too, and a word is
// found inside longer words.
std::size_t Count(const std::string& text, const std::string& word) {
  std::size_t n = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

PageSetup PageAt(std::uint32_t dpi, Paper paper = Paper::kA4, bool landscape = false) {
  PageSetup setup;
  setup.dpi = dpi;
  setup.paper = paper;
  setup.landscape = landscape;
  return setup;
}

struct Twin {
  std::vector<std::uint8_t> records;
  std::string ps;
};

// A failure here is recorded but does not stop the test, because the ASSERT macros cannot be used
// in a function that returns a value.
Twin Make(DemoPage page, const PageSetup& setup) {
  Twin t;
  std::string error;
  EXPECT_TRUE(MakeDemoPage(page, setup, {}, t.records, error)) << error;
  EXPECT_TRUE(PostScriptTwin(t.records, Geometry(setup), t.ps, error)) << error;
  return t;
}

TEST(PostScriptTwin, EveryPageInEverySetup) {
  for (DemoPage page : {DemoPage::kText, DemoPage::kPhoto, DemoPage::kGrid, DemoPage::kOneRecord}) {
    for (Paper paper : {Paper::kA4, Paper::kLetter}) {
      for (bool landscape : {false, true}) {
        const PageSetup setup = PageAt(100, paper, landscape);
        const Twin t = Make(page, setup);
        // On an empty string size() - 6 below would wrap and substr would throw, so the test stops
        // here instead.
        ASSERT_FALSE(t.ps.empty());
        // rfind from position 0 can match only at the very start, which makes this a prefix check.
        EXPECT_EQ(t.ps.rfind("%!PS-Adobe-3.0\n", 0), 0u);
        EXPECT_NE(t.ps.find("%%LanguageLevel: 2\n"), std::string::npos);
        EXPECT_EQ(Count(t.ps, "showpage"), 1u);
        EXPECT_EQ(t.ps.substr(t.ps.size() - 6), "%%EOF\n");
        // Every glyph definition becomes one procedure; gsave and grestore pair up.
        EXPECT_EQ(Count(t.ps, " imagemask } bind def"), Count(t.ps, "/G"));
        EXPECT_EQ(Count(t.ps, "gsave"), Count(t.ps, "grestore"));
      }
    }
  }
}

TEST(PostScriptTwin, PageSizeInPoints) {
  const Twin a4 = Make(DemoPage::kOneRecord, PageAt(300));
  // 2480 x 3508 pixels are 595.2 x 841.92 points.
  EXPECT_NE(a4.ps.find("%%BoundingBox: 0 0 596 842\n%%HiResBoundingBox: 0 0 595.2 841.9\n"), std::string::npos)
      << a4.ps.substr(0, 300);
  const Twin letter = Make(DemoPage::kOneRecord, PageAt(200, Paper::kLetter, true));
  EXPECT_NE(letter.ps.find("%%BoundingBox: 0 0 792 612\n"), std::string::npos) << letter.ps.substr(0, 300);
  // 72 / 200 scales a pixel to 0.36 points, and neg turns the y axis so that rows count downwards.
  EXPECT_NE(letter.ps.find("72 200 div dup neg scale"), std::string::npos);
}

TEST(PostScriptTwin, TextPageShowsItsShapes) {
  const Twin t = Make(DemoPage::kText, PageAt(150));
  EXPECT_NE(t.ps.find(" eofill"), std::string::npos);            // the even-odd star
  // The leading space matters: without it the search would also be met by eofill.
  EXPECT_NE(t.ps.find(" fill"), std::string::npos);              // the non-zero star
  EXPECT_NE(t.ps.find("eoclip newpath"), std::string::npos);     // the clip path
  EXPECT_NE(t.ps.find("makepattern"), std::string::npos);        // its pattern
  EXPECT_NE(t.ps.find(" cv\n"), std::string::npos);              // the curve
  EXPECT_NE(t.ps.find(" ] 0 setdash"), std::string::npos);
  EXPECT_NE(t.ps.find("colorimage"), std::string::npos);
}

TEST(PostScriptTwin, UnreadableStreams) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> records;
  };
  // The pen record stops after 6 of the 16 bytes the writer gives it. The image declares 4 bytes
  // of data, where the writer puts 28 bytes of rectangle, width, height and stride ahead of the
  // pixels.
  const Case cases[] = {
      {"unknown type", {7, 0, 0, 0}},
      {"cut record", {97, 0, 0, 0, 1, 0}},
      {"image whose data head is missing", {65, 0, 24, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    std::string ps, error;
    EXPECT_FALSE(PostScriptTwin(c.records, {100, 100, 72}, ps, error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
  std::string ps, error;
  EXPECT_FALSE(PostScriptTwin({}, {0, 100, 72}, ps, error));
}

// Ghostscript renders the twin; skipped where it is not installed.
bool HaveGhostscript() {
#ifdef _WIN32
  return false;
#else
  return std::system("gs --version >/dev/null 2>&1") == 0;
#endif
}

bool Render(const std::string& ps, int resolution, const std::string& name, Photo& raster) {
  const std::string dir = testing::TempDir();
  const std::string ps_path = dir + name + ".ps", ppm_path = dir + name + ".ppm";
  {
    // The inner block closes the stream, so the whole text is on disk before Ghostscript opens it.
    std::ofstream out(ps_path, std::ios::binary);
    out << ps;
  }
  const std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r" + std::to_string(resolution) +
                              " -sOutputFile=" + ppm_path + " " + ps_path + " >" + dir + name + ".log 2>&1";
  if (std::system(command.c_str()) != 0) return false;
  std::ifstream in(ppm_path, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  return ParsePpm(bytes, raster, error);
}

// Rows are packed without padding, three bytes a pixel: (5, 5) in a raster 595 wide starts at byte
// (5 x 595 + 5) x 3 = 8940. The caller keeps x and y inside the raster.
const std::uint8_t* Pixel(const Photo& p, std::uint32_t x, std::uint32_t y) {
  return &p.rgb[(std::size_t{y} * p.width + x) * 3];
}

TEST(PostScriptTwin, GhostscriptRendersEveryPage) {
  if (!HaveGhostscript()) GTEST_SKIP() << "gs not on PATH";
  for (DemoPage page : {DemoPage::kText, DemoPage::kPhoto, DemoPage::kGrid}) {
    const Twin t = Make(page, PageAt(100, Paper::kA4, page == DemoPage::kGrid));
    Photo raster;
    ASSERT_TRUE(Render(t.ps, 20, "pagemaker_twin_" + std::to_string(static_cast<int>(page)), raster));
    // A4 is about 595 points wide and 842 high, so at 20 dpi the upright page gives 165.3 pixels
    // and the landscape grid page 233.9, rounded to 165 and 234.
    EXPECT_EQ(raster.width, page == DemoPage::kGrid ? 234u : 165u);
  }
}

TEST(PostScriptTwin, GhostscriptPlacesPixelsWhereTheRecordsSay) {
  if (!HaveGhostscript()) GTEST_SKIP() << "gs not on PATH";
  // At the page's own resolution one PostScript unit is one device pixel.
  const Twin t = Make(DemoPage::kOneRecord, PageAt(72));
  Photo raster;
  ASSERT_TRUE(Render(t.ps, 72, "pagemaker_one", raster));
  ASSERT_EQ(raster.width, 595u);
  ASSERT_EQ(raster.height, 842u);
  // The checker spans 148..446 x 210..631 in 4 x 4 cells: cell (0, 0) is red
  // (B, G, R = 0, 0, 255), cell (1, 0) green.
  const std::uint8_t* corner = Pixel(raster, 5, 5);
  EXPECT_EQ(corner[0] + corner[1] + corner[2], 3 * 255);
  const std::uint8_t* red = Pixel(raster, 160, 230);
  // The raster holds R, G, B while the record holds B, G, R, so a twin that kept the record's
  // order would show blue here.
  EXPECT_EQ(red[0], 255);
  EXPECT_EQ(red[1], 0);
  EXPECT_EQ(red[2], 0);
  const std::uint8_t* green = Pixel(raster, 148 + 75 + 20, 230);
  EXPECT_EQ(green[0], 0);
  EXPECT_EQ(green[1], 200);
  // Eight pixels left of the checker's edge at 148 the paper must still be white.
  const std::uint8_t* outside = Pixel(raster, 140, 230);
  EXPECT_EQ(outside[0] + outside[1] + outside[2], 3 * 255);
}

}  // namespace
}  // namespace vrx::pagemaker
