/*
 * Checks the page engine from two sides: its pure geometry and option functions by value, and its
 * whole life against fake raster and output modules. FakeHost hands the fakes to the engine by
 * ordinal, the engine calls them through plain function pointers, and they write what happened
 * into the Calls record that the global pointer names. EngineTest points that global at its own
 * record, fills a zeroed job context with an A4 page at 600 dpi, and must do both before an engine
 * is created. The tests then create an engine, drive its entry table in page order, and compare
 * the call log, the band rectangles and the counts of loaded modules and UI items. The band sink
 * is caught when the raster device is made, so tests can also push bands through it by hand.
 */
#include "render/engine/render_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "render/layout/job_context_layout.h"
#include "render/layout/output_channel_layout.h"
#include "standins/drvui/drvui_description.h"
#include "standins/drvui/ui_query.h"

namespace vrx::render::engine {
namespace {

namespace s = job::settings;
namespace ctx = job::ctx;

// BandLines divides kBandPixels by the width, then rounds down to units of 64 lines with a floor
// of one unit. For 4960 pixels that is 281 whole lines, so 4 units or 256 lines. Width 21845 sits
// on the edge: 21845 x 64 = 1398080 still fits, while one pixel more leaves 63 lines and the floor
// takes over. A width of 0 has to give 0 instead of dividing.
TEST(BandGeometry, BandHeightFollowsTheRasterWidth) {
  struct Case {
    std::uint32_t width, lines;
  } cases[] = {
      {4800, 256},   // 1398101 / 4800 = 291 -> 256
      {4960, 256},   // A4 at 600 dpi
      {30000, 64},   // 46 < 64: one unit
      {21845, 64},   // exactly 64 lines of pixels
      {1, 1398080},  // rounded down to whole units
      {0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(BandLines(c.width), c.lines) << c.width;
}

// Rotate mode 0 turns orientation 2 and rotate mode 1 turns orientation 1, and the alternate
// direction means the opposite turn in the two modes: without it they give kRightLeft and
// kLeftRight respectively. The direction names the page edge that reaches the top of the raster
// first.
TEST(BandGeometry, TransformAndDirectionForEveryOrientation) {
  struct Case {
    std::uint32_t rotate;
    std::int16_t orientation;
    bool alt;
    std::array<std::int32_t, 6> matrix;
    BandDirection direction;
  } cases[] = {
      {0, 1, false, {1, 0, 0, 1, 8, 8}, BandDirection::kTopDown},
      {0, 1, true, {-1, 0, 0, -1, 100 + 8 - 1, 200 + 8 - 1}, BandDirection::kBottomUp},
      {1, 2, false, {1, 0, 0, 1, 8, 8}, BandDirection::kTopDown},
      {0, 2, false, {0, -1, 1, 0, 8, 8 + 200 - 1}, BandDirection::kRightLeft},
      {1, 1, true, {0, -1, 1, 0, 8, 8 + 200 - 1}, BandDirection::kRightLeft},
      {1, 1, false, {0, 1, -1, 0, 100 + 8 - 1, 8}, BandDirection::kLeftRight},
      {0, 2, true, {0, 1, -1, 0, 100 + 8 - 1, 8}, BandDirection::kLeftRight},
  };
  for (const Case& c : cases) {
    const PageTransform t = ComputeTransform(c.rotate, c.orientation, c.alt, 100, 200, 8);
    EXPECT_EQ(std::vector<std::int32_t>(t.matrix, t.matrix + 6), std::vector<std::int32_t>(c.matrix.begin(), c.matrix.end()))
        << c.rotate << " " << c.orientation << " " << c.alt;
    EXPECT_EQ(t.direction, c.direction);
  }
}

TEST(BandGeometry, RollTrimCutsTheFirstLines) {
  EXPECT_FALSE(TrimUnit(0, 64, 70));  // ends above the cut: dropped
  const auto second = TrimUnit(1, 64, 70);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->first_line, 0);
  EXPECT_EQ(second->skip_lines, 6u);
  EXPECT_EQ(second->lines, 58u);
  // The start is reckoned from the unit index times 64, not from the unit's own line count: 3 x 64
  // - 70 = 122, even though this unit has 20 lines.
  const auto partial = TrimUnit(3, 20, 70);  // a short last unit keeps its real count
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->first_line, 3 * 64 - 70);
  EXPECT_EQ(partial->lines, 20u);
  const auto untrimmed = TrimUnit(2, 64, 0);
  ASSERT_TRUE(untrimmed);
  EXPECT_EQ(untrimmed->first_line, 128);
  EXPECT_EQ(untrimmed->skip_lines, 0u);
}

// The job's option bits are not passed through as they stand. The low four keep their places,
// while the next four are packed down into 0x10 to 0x80. Together these are the rows that apply at
// the start of a page.
TEST(UiQueryOptions, TranslatedWord) {
  EXPECT_EQ(TranslateOptions(0xF, 0, true), 0xFu);
  EXPECT_EQ(TranslateOptions(0x800 | 0x1000 | 0x4000 | 0x10000, 0, true), 0x10u | 0x20 | 0x40 | 0x80);
  // Rows after the eighth apply only after the start of page.
  EXPECT_EQ(TranslateOptions(0x100000 | 0x20000 | 0x40000 | 0x80000 | 0x400000, 0, true), 0u);
  EXPECT_EQ(TranslateOptions(0x20000 | 0x40000 | 0x80000, 0, false), 0x100u | 0x200 | 0x400);
  // Bit 0x800 comes from the second argument, the job info flags, and like the other late rows it
  // stays clear at the start of a page.
  EXPECT_EQ(TranslateOptions(0, 0x4, false), 0x800u);
  EXPECT_EQ(TranslateOptions(0, 0x4, true), 0u);
}

// ---- The engine against recording fake modules ----------------------------------------

struct Calls {
  // Holds one line per logged call in call order, so tests can check the first and last call as
  // well as how often a call was made.
  std::vector<std::string> log;
  std::map<std::uint16_t, int> fail;  // ordinal -> result to answer
  bool null_device = false;
  int bands_to_fail = -1;
  std::vector<std::uint32_t> band_units;
  std::vector<output_module::BandPosition> positions;
  std::vector<std::uint8_t> rows;  // the rows of the last band handed over
  raster::BandSinkFn sink = nullptr;
  void* sink_engine = nullptr;
};
// The module entries are bare function pointers with no room for a test object, so the fakes reach
// the running test's record through this global. It is null outside a test, and a fake called then
// would dereference null.
Calls* calls = nullptr;

// An ordinal without an entry in the fail map answers 0, which the engine takes as success from
// the entries that use this function. A test makes one call fail by storing a nonzero result under
// its ordinal.
int Answer(std::uint16_t ordinal) {
  const auto it = calls->fail.find(ordinal);
  return it == calls->fail.end() ? 0 : it->second;
}

void* FakeCreate(const raster::CreateParams* params, const raster::RasterSize* size) {
  calls->log.push_back("create " + std::to_string(size->width) + "x" + std::to_string(size->height) + " variant=" +
                       std::to_string(params->output_variant));
  // Keeps the sink and the engine argument so that a test can later call the sink the way the
  // raster module would. Both are set when the device is made, so a test has to start a page
  // first.
  calls->sink = params->band_sink;
  calls->sink_engine = params->engine;
  // The address serves as a device handle that is not null. Nothing is stored in it, and every
  // device made here shares it.
  static int device;
  return calls->null_device ? nullptr : &device;
}
int FakeDestroy(void*, void*) {
  calls->log.push_back("destroy");
  return Answer(1001);
}
std::uint32_t FakeStartPage(std::uint32_t kind, void*) {
  calls->log.push_back("start-page kind=" + std::to_string(kind));
  return static_cast<std::uint32_t>(Answer(1100));
}
int FakeEndPage(void*) {
  calls->log.push_back("end-page");
  return Answer(1101);
}
int FakeAbortPage(void*, void*) {
  calls->log.push_back("abort-page");
  return 0;
}
int FakeStartBand(std::uint32_t units, void*) {
  calls->band_units.push_back(units);
  return Answer(1103);
}
int FakePrologue(std::uint32_t, void*) { return 0; }
int FakeTransform(const std::int32_t*, void*) { return Answer(1400); }
int FakeOrigin(std::int32_t x, std::int32_t y, void*) {
  calls->log.push_back("origin " + std::to_string(x) + "," + std::to_string(y));
  return 0;
}
int FakeRestore(void*) { return 0; }

int OutOpen(void** context, void*, void* job_data) {
  // The log line tells whether job data arrived, so expecting "out-open" also checks that the
  // engine fetched the data and passed it on.
  calls->log.push_back(job_data ? "out-open" : "out-open-null");
  static int out;
  *context = &out;
  return Answer(10);
}
void OutClose(void*) { calls->log.push_back("out-close"); }
int OutStart(void*, const void* params, std::uint32_t height) {
  calls->log.push_back("out-start h=" + std::to_string(height) + (params ? "" : " no-params"));
  return Answer(11);
}
int OutEnd(void*) {
  calls->log.push_back("out-end");
  return 0;
}
int OutEndInfo(void*, const output_module::EndPageInfo* info) {
  calls->log.push_back("out-end-info cancelled=" + std::to_string(info->cancelled));
  return 0;
}
int OutBand8(void*, const output_module::BandPosition* position, const output_module::LineFormat* format, void*,
             std::uint32_t*, std::uint32_t, std::uint32_t*, void*) {
  calls->positions.push_back(*position);
  const std::size_t size = std::size_t{format->line_count} * format->bytes_per_line;
  // The rows are copied so that a test can look at them after the sink has returned. Each call
  // replaces the last band, whereas the positions pile up.
  calls->rows.assign(format->pixels, format->pixels + size);
  return Answer(17);
}

// Each function is returned as an untyped pointer and called through the type its ordinal has in
// the raster contract. The compiler can't check that match, so a fake's signature must change
// together with the contract. An ordinal not listed here counts as not exported.
const void* FullRaster(std::uint16_t ordinal) {
  switch (ordinal) {
    case 1000: return reinterpret_cast<const void*>(&FakeCreate);
    case 1001: return reinterpret_cast<const void*>(&FakeDestroy);
    case 1100: return reinterpret_cast<const void*>(&FakeStartPage);
    case 1101: return reinterpret_cast<const void*>(&FakeEndPage);
    case 1102: return reinterpret_cast<const void*>(&FakeAbortPage);
    case 1103: return reinterpret_cast<const void*>(&FakeStartBand);
    case 1104: return reinterpret_cast<const void*>(&FakePrologue);
    case 1400: return reinterpret_cast<const void*>(&FakeTransform);
    case 1401: return reinterpret_cast<const void*>(&FakeOrigin);
    case 1503: return reinterpret_cast<const void*>(&FakeRestore);
    default: return nullptr;
  }
}
const void* NoTransformRaster(std::uint16_t ordinal) { return ordinal == 1400 ? nullptr : FullRaster(ordinal); }

const void* FullOutput(std::uint16_t ordinal) {
  switch (ordinal) {
    case 10: return reinterpret_cast<const void*>(&OutOpen);
    case 11: return reinterpret_cast<const void*>(&OutStart);
    case 13: return reinterpret_cast<const void*>(&OutEnd);
    case 14: return reinterpret_cast<const void*>(&OutClose);
    case 16: return reinterpret_cast<const void*>(&OutEndInfo);
    case 17: return reinterpret_cast<const void*>(&OutBand8);
    default: return nullptr;
  }
}
// Offers the end-page-info entry 16 but neither 17 nor 12, a combination the engine refuses when
// it is created.
const void* EndInfoWithoutBands(std::uint16_t ordinal) {
  return ordinal == 17 || ordinal == 12 ? nullptr : FullOutput(ordinal);
}
// The smallest set the engine accepts: open, start page, end page and close. Without entry 16 the
// page has to be ended through entry 13.
const void* MinimalOutput(std::uint16_t ordinal) {
  return (ordinal == 10 || ordinal == 11 || ordinal == 13 || ordinal == 14) ? FullOutput(ordinal) : nullptr;
}
const void* UiEntries(std::uint16_t ordinal) { return standin::drvui::QueryEntry(ordinal); }

using Table = const void* (*)(std::uint16_t);

// Modules are named tables in a map, and a test swaps one by adding a table and pointing raster or
// output at its name before it creates an engine.
class FakeHost : public ModuleHost {
 public:
  std::map<std::u16string, Table> modules{
      {u"RAS", FullRaster}, {u"OUT", FullOutput}, {u"UI", UiEntries}};
  std::u16string raster = u"RAS", output = u"OUT";
  std::map<std::u16string, int> loaded;
  int flushes = 0;

  std::optional<std::u16string> ModulePath(int key) override {
    if (key == 27) return raster;
    if (key == 34) return output;
    if (key == 35) return std::u16string(u"UI");
    return std::nullopt;
  }
  void* Load(const std::u16string& path) override {
    const auto it = modules.find(path);
    if (it == modules.end()) return nullptr;
    ++loaded[path];
    // The handle is the address of the map key. Nodes of a std::map don't move, so handles stay
    // valid when a test adds more modules, but erasing a loaded module's entry would leave its
    // handle dangling.
    return const_cast<std::u16string*>(&it->first);
  }
  void* Entry(void* module, std::uint16_t ordinal) override {
    return const_cast<void*>(modules.at(*static_cast<std::u16string*>(module))(ordinal));
  }
  void Unload(void* module) override {
    // The entry goes away when the count reaches 0, so an empty map means loads and unloads
    // balance. One unload too many leaves a count of -1 behind, which keeps the map from being
    // empty and so shows up as well.
    if (--loaded[*static_cast<std::u16string*>(module)] == 0) loaded.erase(*static_cast<std::u16string*>(module));
  }
  bool FlushChannel(void*) override {
    ++flushes;
    return true;
  }
};

class EngineTest : public ::testing::Test {
 protected:
  // The print engine flag is needed for creation to succeed at all. The context keeps bare
  // pointers to description_ and channel_, which works because all three are members of the same
  // fixture and the vectors are not resized.
  void SetUp() override {
    calls = &calls_;
    void* j = job();
    job::Write<s::SettingsFlags>(j, job::kSettingsPrintEngine);
    job::Write<s::Orientation>(j, 1);
    job::Write<s::PageWidth>(j, 4960);
    job::Write<s::PageHeight>(j, 7016);
    job::Write<s::ResolutionX>(j, 600);
    job::Write<s::ResolutionY>(j, 600);
    job::Write<ctx::JobFlags>(j, job::kJobBanding);
    job::Write<ctx::CurrentEngine>(j, kPrintSlot);  // the entries act on the current slot's engine
    job::WritePointer<ctx::DriverData>(j, static_cast<void*>(&description_));
    job::WritePointer<ctx::OutputChannel>(j, static_cast<void*>(channel_.data()));
    description_.raster_width = 4960;
    description_.raster_height = 7016;
  }
  void TearDown() override { calls = nullptr; }
  void* job() { return context_.data(); }

  Calls calls_;
  FakeHost host_;
  standin::drvui::Description description_;
  std::vector<std::uint8_t> context_ = std::vector<std::uint8_t>(job::kJobContextSize, 0);
  std::vector<std::uint8_t> channel_ = std::vector<std::uint8_t>(output::kOutputChannelSize, 0);
};

// The raster is 7016 page lines plus the margin of 8, and 7024 / 256 = 27.4 gives 28 bands.
TEST_F(EngineTest, A4At600DpiHas28BandsAndEndsCleanly) {
  RenderEngine* engine = CreatePrintEngine(job(), host_);
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(EngineOf(job(), kPrintSlot), engine);
  EXPECT_EQ(engine->raster_width, 4960u);
  EXPECT_EQ(engine->margin, 8u);
  BandReport report;
  EXPECT_EQ(engine->entries.start_page(job(), &report), 28);
  EXPECT_EQ(report.unit, 64u);
  // (7016 + 8) / 28 = 250.9 -> 256 lines, 4 units.
  EXPECT_EQ(report.default_units, 4u);
  Rect32 band;
  std::vector<Rect32> bands;
  int result = 1;
  while (result == 1) {
    // A request of 0 units asks for the default band height. The loop also stops on an error
    // result of 0, hence the check for 2 after it.
    result = engine->entries.next_band(job(), &band, 0);
    bands.push_back(band);
  }
  EXPECT_EQ(result, 2);
  ASSERT_EQ(bands.size(), 28u);
  EXPECT_EQ(bands[0].top, 0);
  // The first band takes 256 raster lines, of which 8 are the top margin, so in page coordinates
  // it ends at 248. Each later band starts 8 lines before a multiple of 256.
  EXPECT_EQ(bands[0].bottom, 256 - 8);
  EXPECT_EQ(bands[1].top, 248);
  // The last band starts at 27 x 256 - 8 = 6904 and is cut to the page, leaving 112 lines instead
  // of 256.
  EXPECT_EQ(bands.back().bottom, 7016);
  for (std::size_t i = 1; i < bands.size(); ++i) EXPECT_EQ(bands[i].top, bands[i - 1].bottom);
  EXPECT_EQ(calls_.band_units.front(), 4u);  // the first band also covers the top margin
  EXPECT_EQ(engine->entries.next_band(job(), &band, 0), 1);  // after the last: empty
  EXPECT_EQ(band.bottom - band.top, 0);
  EXPECT_EQ(engine->entries.end_page(job(), 0), 1);
  // Ending the document gives back the last reference and frees the engine, so the pointer must
  // not be used after this line. The checks below go through the job, the host and the log
  // instead.
  EXPECT_EQ(engine->entries.end_document(job()), 1);
  EXPECT_EQ(EngineOf(job(), kPrintSlot), nullptr);
  EXPECT_TRUE(host_.loaded.empty());
  EXPECT_EQ(description_.open_queries, 0);
  EXPECT_EQ(description_.items_out, 0);
  EXPECT_EQ(calls_.log.front(), "out-open");
  EXPECT_EQ(calls_.log.back(), "out-close");
}

// The same 256-line bands cut the page into vertical strips. The first runs from 7024 - 256 = 6768
// to the right edge at 7016, so it is 248 wide because of the margin, and the next one begins
// where it stops.
TEST_F(EngineTest, LandscapeBandsRunFromTheRight) {
  job::Write<s::Orientation>(job(), 2);
  job::Write<s::PageWidth>(job(), 7016);
  job::Write<s::PageHeight>(job(), 4960);
  RenderEngine* engine = CreatePrintEngine(job(), host_);
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->raster_width, 4960u);  // the raster stays portrait
  ASSERT_EQ(engine->entries.start_page(job(), nullptr), 28);
  EXPECT_EQ(engine->band_direction, BandDirection::kRightLeft);
  Rect32 first, second;
  EXPECT_EQ(engine->entries.next_band(job(), &first, 0), 1);
  EXPECT_EQ(engine->entries.next_band(job(), &second, 0), 1);
  EXPECT_EQ(first.right, 7016);
  EXPECT_EQ(first.left, 7016 + 8 - 256);
  EXPECT_EQ(second.right, first.left);
  // The page is still open here, so aborting the document must also abort the page in the raster
  // module.
  EXPECT_EQ(engine->entries.abort_document(job()), 1);
  EXPECT_NE(std::find(calls_.log.begin(), calls_.log.end(), "abort-page"), calls_.log.end());
  EXPECT_TRUE(host_.loaded.empty());
}

TEST_F(EngineTest, OutputModulesAcceptedOrRefusedByTheirEntries) {
  host_.modules[u"NOBAND"] = EndInfoWithoutBands;
  host_.modules[u"MIN"] = MinimalOutput;
  host_.output = u"NOBAND";
  // A refusal has to undo everything done before it, so the slot, the loaded modules, the open UI
  // queries and the UI items are each checked.
  EXPECT_EQ(CreatePrintEngine(job(), host_), nullptr);
  EXPECT_EQ(EngineOf(job(), kPrintSlot), nullptr);
  EXPECT_TRUE(host_.loaded.empty());
  EXPECT_EQ(description_.open_queries, 0);
  EXPECT_EQ(description_.items_out, 0);
  host_.output = u"MIN";
  RenderEngine* engine = CreatePrintEngine(job(), host_);
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->entries.start_page(job(), nullptr), 28);
  EXPECT_EQ(engine->entries.end_page(job(), 1), 1);
  EXPECT_NE(std::find(calls_.log.begin(), calls_.log.end(), "out-end"), calls_.log.end());
  EXPECT_EQ(engine->entries.end_document(job()), 1);
}

// Binding succeeds and the device is made only at the start of the page, so that is where this
// failure appears. The failed start frees the engine and empties its slot, which is why the test
// makes no end call and leaves the pointer alone.
TEST_F(EngineTest, FailedDeviceCreationLeavesNoEngineAndNoModules) {
  calls_.null_device = true;
  RenderEngine* engine = CreatePrintEngine(job(), host_);
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->entries.start_page(job(), nullptr), 0);
  EXPECT_EQ(EngineOf(job(), kPrintSlot), nullptr);
  EXPECT_TRUE(host_.loaded.empty());
  EXPECT_EQ(calls_.log.back(), "out-close");
}

// A result of 0 from the end entry reports the error but doesn't mean the engine survived. The
// slot is empty and the modules are gone, so a caller can't try again.
TEST_F(EngineTest, FailedDestroyStillUnloadsAndReports) {
  calls_.fail[1001] = 5;
  RenderEngine* engine = CreatePrintEngine(job(), host_);
  ASSERT_NE(engine, nullptr);
  ASSERT_EQ(engine->entries.start_page(job(), nullptr), 28);
  EXPECT_EQ(engine->entries.end_page(job(), 0), 1);
  EXPECT_EQ(engine->entries.end_document(job()), 0);
  EXPECT_EQ(EngineOf(job(), kPrintSlot), nullptr);
  EXPECT_TRUE(host_.loaded.empty());
}

TEST_F(EngineTest, MissingRequiredRasterEntryFailsTheStartPage) {
  host_.modules[u"NOTRANSFORM"] = NoTransformRaster;
  host_.raster = u"NOTRANSFORM";
  RenderEngine* engine = CreatePrintEngine(job(), host_);
  ASSERT_NE(engine, nullptr);  // binding does not fail on a missing ordinal
  EXPECT_EQ(engine->entries.start_page(job(), nullptr), 0);
  // Searching backwards from position 0 can match only at the beginning, which makes this a prefix
  // test; the logged line goes on with the page kind. It shows that the missing entry is noticed
  // before the raster module is asked to start a page.
  EXPECT_TRUE(std::none_of(calls_.log.begin(), calls_.log.end(),
                           [](const std::string& line) { return line.rfind("start-page", 0) == 0; }));
  EXPECT_EQ(engine->entries.end_document(job()), 1);
}

// Every kind of engine: a refusal leaves its slot empty and nothing loaded.
TEST_F(EngineTest, RefusalsFailCreationAndFreeEverything) {
  struct Case {
    const char* name;
    std::uint32_t refuse_items;
    int open_result;
  } cases[] = {{"no job string", 1u << 1, 0}, {"no job data", 1u << 2, 0}, {"open refused", 0, -1}};
  for (const int slot : {kDefaultQualitySlot, kPrintSlot, kMonochromeSlot}) {
    const CreateFn create = CreatorOfSlot(slot);
    for (const Case& c : cases) {
      description_.refuse_items = c.refuse_items;
      calls_.fail[10] = c.open_result;
      EXPECT_EQ(create(job(), host_), nullptr) << c.name << " slot " << slot;
      EXPECT_EQ(EngineOf(job(), slot), nullptr) << c.name << " slot " << slot;
      EXPECT_TRUE(host_.loaded.empty()) << c.name << " slot " << slot;
      EXPECT_EQ(description_.items_out, 0) << c.name << " slot " << slot;
      EXPECT_EQ(description_.open_queries, 0) << c.name << " slot " << slot;
    }
    // The refusals are cleared first, so the missing print engine flag is the one reason left for
    // creation to fail. The flag is then set again for the next slot.
    job::Write<s::SettingsFlags>(job(), 0);
    description_.refuse_items = 0;
    calls_.fail.clear();
    EXPECT_EQ(create(job(), host_), nullptr) << "not the print path, slot " << slot;
    job::Write<s::SettingsFlags>(job(), job::kSettingsPrintEngine);
  }
}

// The three kinds: each in its own slot, named by its Create field, with
// the same limits and the same entries.
TEST_F(EngineTest, EachKindInItsOwnSlot) {
  struct Case {
    int slot;
    CreateFn create;
    bool grey;
  } const cases[] = {{kDefaultQualitySlot, CreateDefaultQualityEngine, false},
                     {kPrintSlot, CreatePrintEngine, false},
                     {kMonochromeSlot, CreateMonochromeEngine, true}};
  EXPECT_EQ(CreatorOfSlot(3), nullptr);
  RenderEngine* print = CreatePrintEngine(job(), host_);
  ASSERT_NE(print, nullptr);
  // The table is copied by value because the next line frees the engine that holds it.
  const EntryTable entries = print->entries;
  ASSERT_EQ(ClearEngineSlot(job(), kPrintSlot, false), 1);
  for (const Case& c : cases) {
    EXPECT_EQ(CreatorOfSlot(c.slot), c.create);
    RenderEngine* engine = c.create(job(), host_);
    ASSERT_NE(engine, nullptr) << c.slot;
    EXPECT_EQ(engine->create, c.create);
    EXPECT_EQ(engine->grey_bands, c.grey);
    EXPECT_EQ(engine->references, 1u);
    for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(EngineOf(job(), slot), slot == c.slot ? engine : nullptr);
    EXPECT_EQ(engine->cache_entries, 500u);
    EXPECT_EQ(engine->cache_bytes, 0x500000u);
    EXPECT_EQ(engine->limit_a, 248u);
    EXPECT_EQ(engine->limit_b, 248u);
    // The table consists of function pointers alone, so a bytewise comparison checks that all
    // kinds share the same functions.
    EXPECT_EQ(std::memcmp(&engine->entries, &entries, sizeof entries), 0) << c.slot;
    EXPECT_EQ(c.create(job(), host_), nullptr) << "the slot is taken";
    EXPECT_EQ(EngineOf(job(), c.slot), engine);
    // The test leaves CurrentEngine at the print slot set by SetUp, so clearing slots 0 and 2 also
    // shows that the engine in the named slot is the one that ends.
    EXPECT_EQ(ClearEngineSlot(job(), c.slot, false), 1);
    EXPECT_EQ(EngineOf(job(), c.slot), nullptr);
    EXPECT_TRUE(host_.loaded.empty());
  }
  // Four opens are the first print engine plus one per kind. The attempts on a taken slot add
  // none, so they are turned down before the output module is opened.
  EXPECT_EQ(std::count(calls_.log.begin(), calls_.log.end(), "out-open"), 4);
  EXPECT_EQ(std::count(calls_.log.begin(), calls_.log.end(), "out-close"), 4);
}

// One engine in several slots (as the preview places its engine) ends once,
// with the last slot that holds it; an engine of its own ends beside it.
// Clearing a slot while another holds the engine leaves it alive.
TEST_F(EngineTest, EndEnginesEndsEachDistinctEngineOnce) {
  for (const bool abort : {false, true}) {
    calls_.log.clear();
    // EndEngines leaves CurrentEngine at -1, so the second round has to set it again before it
    // uses any entry.
    job::Write<ctx::CurrentEngine>(job(), kPrintSlot);
    RenderEngine* shared = CreatePrintEngine(job(), host_);
    ASSERT_NE(shared, nullptr);
    ASSERT_TRUE(PlaceEngine(kDefaultQualitySlot, *shared));
    ASSERT_TRUE(PlaceEngine(kMonochromeSlot, *shared));
    EXPECT_FALSE(PlaceEngine(kMonochromeSlot, *shared));  // taken
    EXPECT_EQ(shared->references, 3u);
    ASSERT_EQ(shared->entries.start_page(job(), nullptr), 28);
    // Two other slots still hold the engine, so the abort flag has no effect here: the reference
    // count drops from 3 to 2 and the device stays.
    EXPECT_EQ(ClearEngineSlot(job(), kPrintSlot, abort), 1);
    EXPECT_EQ(EngineOf(job(), kPrintSlot), nullptr);
    EXPECT_EQ(EngineOf(job(), kDefaultQualitySlot), shared);
    EXPECT_EQ(EngineOf(job(), kMonochromeSlot), shared);
    EXPECT_EQ(shared->references, 2u);
    EXPECT_EQ(std::count(calls_.log.begin(), calls_.log.end(), "destroy"), 0);
    // Another slot still reaches it, page open.
    job::Write<ctx::CurrentEngine>(job(), kMonochromeSlot);
    Rect32 band;
    EXPECT_EQ(shared->entries.next_band(job(), &band, 0), 1);
    // An engine of its own in slots 1 and 3.
    job::Write<ctx::CurrentEngine>(job(), kPrintSlot);
    RenderEngine* other = CreatePrintEngine(job(), host_);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other, shared);
    ASSERT_TRUE(PlaceEngine(3, *other));
    ASSERT_EQ(other->entries.start_page(job(), nullptr), 28);

    // Four taken slots now hold two engines, so exactly two devices are destroyed and two outputs
    // closed. Both pages are open, and their pages are aborted only in the abort round.
    EXPECT_EQ(EndEngines(job(), abort), 1);
    EXPECT_EQ(std::count(calls_.log.begin(), calls_.log.end(), "destroy"), 2) << abort;
    EXPECT_EQ(std::count(calls_.log.begin(), calls_.log.end(), "out-close"), 2) << abort;
    EXPECT_EQ(std::count(calls_.log.begin(), calls_.log.end(), "abort-page"), abort ? 2 : 0);
    for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(EngineOf(job(), slot), nullptr);
    EXPECT_EQ(job::Read<ctx::CurrentEngine>(job()), -1);
    EXPECT_TRUE(host_.loaded.empty());
    EXPECT_EQ(EndEngines(job(), abort), 1);  // nothing left to end
    EXPECT_EQ(std::count(calls_.log.begin(), calls_.log.end(), "destroy"), 2);
  }
}

// The monochrome engine's sink hands the output module grey rows (30, 59
// and 11 per 100 of red, green and blue), black and white unchanged, and
// leaves the raster module's band as it was.
TEST_F(EngineTest, MonochromeSinkHandsOverGreyRows) {
  // The start page entry acts on the engine of the current slot, so that slot must be the
  // monochrome one before the page starts.
  job::Write<ctx::CurrentEngine>(job(), kMonochromeSlot);
  RenderEngine* engine = CreateMonochromeEngine(job(), host_);
  ASSERT_NE(engine, nullptr);
  ASSERT_EQ(engine->entries.start_page(job(), nullptr), 28);
  // A line holds the page width plus a margin of 8 on both sides, 4976 pixels of 4 bytes, rounded
  // up to a multiple of 8 bytes: 19904, which needs no padding.
  const std::size_t stride = (4 * (4960 + 16) + 7) & ~std::size_t{7};
  std::vector<std::uint8_t> pixels(64 * stride, 0xFF);
  struct Pixel {
    // Colours are stored blue first. Pure red gives (30 x 255 + 50) / 100 = 77, and the mixed
    // pixel gives (30 x 90 + 59 x 60 + 11 x 30 + 50) / 100 = 66.
    std::uint8_t b, g, r, grey;
  } const cases[] = {{0, 0, 255, 77}, {255, 0, 0, 28}, {0, 255, 0, 150}, {0, 0, 0, 0},
                     {255, 255, 255, 255}, {30, 60, 90, 66}, {128, 128, 128, 128}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::uint8_t* p = pixels.data() + 5 * stride + 4 * (100 + i);
    p[0] = cases[i].b;
    p[1] = cases[i].g;
    p[2] = cases[i].r;
  }
  const std::vector<std::uint8_t> before = pixels;
  // The rectangle includes its right and bottom edges, so 0 to 4975 and 64 to 127 mean 4976 pixels
  // and 64 lines.
  raster::RectL unit{0, 64, 4975, 127};
  ASSERT_EQ(calls_.sink(raster::kBandCommandData, 1, pixels.data(), nullptr, calls_.sink_engine, &unit), 1);
  ASSERT_EQ(calls_.rows.size(), pixels.size());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::uint8_t* p = calls_.rows.data() + 5 * stride + 4 * (100 + i);
    EXPECT_EQ(p[0], cases[i].grey) << i;
    EXPECT_EQ(p[1], cases[i].grey) << i;
    EXPECT_EQ(p[2], cases[i].grey) << i;
    EXPECT_EQ(GreyLevel(cases[i].r, cases[i].g, cases[i].b), cases[i].grey) << i;
  }
  EXPECT_EQ(calls_.rows[0], 0xFF);
  // The grey rows must go into the engine's own buffer, since the band handed in belongs to the
  // raster module.
  EXPECT_EQ(pixels, before);
  EXPECT_EQ(ClearEngineSlot(job(), kMonochromeSlot, true), 1);
  EXPECT_TRUE(host_.loaded.empty());
}

TEST_F(EngineTest, ZeroRasterSizeFailsThePage) {
  // The driver description still says 4960, so the zero comes from the job settings alone. The
  // engine may refuse at creation or at the start of the page, and the test accepts either as long
  // as nothing stays loaded.
  job::Write<s::PageWidth>(job(), 0);
  RenderEngine* engine = CreatePrintEngine(job(), host_);
  if (engine != nullptr) {
    EXPECT_EQ(engine->entries.start_page(job(), nullptr), 0);
    (void)engine->entries.end_document(job());
  }
  EXPECT_TRUE(host_.loaded.empty());
}

TEST_F(EngineTest, SinkTrimsTheRollAndPassesRealLineCounts) {
  job::Write<s::FeatureFlags>(job(), job::kFeatureRollPaper);
  RenderEngine* engine = CreatePrintEngine(job(), host_);
  ASSERT_NE(engine, nullptr);
  ASSERT_EQ(engine->entries.start_page(job(), nullptr), 28);
  ASSERT_NE(calls_.sink, nullptr);
  std::vector<std::uint8_t> pixels(64 * ((4 * (4960 + 16) + 7) & ~7u));
  raster::RectL unit0{0, 0, 4975, 63};
  raster::RectL unit1{0, 64, 4975, 127};
  raster::RectL last{0, 7024 - 48, 4975, 7023};  // a short last unit
  // A unit that lies wholly above the cut still answers 1. Dropping it is a success, and the
  // output module isn't called for it.
  EXPECT_EQ(calls_.sink(raster::kBandCommandData, 0, pixels.data(), nullptr, calls_.sink_engine, &unit0), 1);
  EXPECT_EQ(calls_.sink(raster::kBandCommandData, 1, pixels.data(), nullptr, calls_.sink_engine, &unit1), 1);
  EXPECT_EQ(calls_.sink(raster::kBandCommandLast, 109, pixels.data(), nullptr, calls_.sink_engine, &last), 1);
  ASSERT_EQ(calls_.positions.size(), 2u);  // unit 0 lies above the cut (600 x 42 / 360 = 70 lines)
  EXPECT_EQ(calls_.positions[0].first_line, 0);
  EXPECT_EQ(calls_.positions[0].end_line, 58);
  // The position's right and end line are exclusive, unlike the incoming rectangle, so 4975
  // becomes 4976.
  EXPECT_EQ(calls_.positions[0].right, 4976);
  EXPECT_EQ(calls_.positions[1].first_line, 109 * 64 - 70);
  EXPECT_EQ(calls_.positions[1].end_line - calls_.positions[1].first_line, 48);
  // An error from the output module must come back through the sink as 0, which is how the raster
  // module learns that the band wasn't written.
  calls_.fail[17] = -1;
  EXPECT_EQ(calls_.sink(raster::kBandCommandData, 5, pixels.data(), nullptr, calls_.sink_engine, &unit1), 0);
  EXPECT_EQ(engine->entries.abort_document(job()), 1);
}

}  // namespace
}  // namespace vrx::render::engine
