/*
 * Checks record lengths, the part layout, the pre-scan and both walks on small pages built byte by
 * byte. Tables pair a record with the length, flags and bounds worked out by hand; the walk tests
 * draw a page into a recorder and compare the indices of the objects that arrived. In those index
 * lists 0 is the synthetic clip that Build puts first, so the first record of a page is 1. The
 * pages sit in memory except in the last two tests, which split the records over fake files so
 * that reads cross a boundary or fail.
 */
#include "render/spool/page_objects.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "render/spool/fake_spool_files.h"

namespace vrx::render::spool {
namespace {

using test::Bytes;
using test::Concat;
using test::Header;
using test::Record;

// Works in both directions: a larger size appends zero bytes as further stream, a smaller one cuts
// the record off.
Bytes Padded(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// Type 17/18 with the two length fields.
Bytes Settings(std::uint8_t type, std::uint16_t a, std::uint16_t b, std::size_t size) {
  // The size is given apart from the two fields, so a case can declare a length that its bytes do
  // not have.
  Bytes bytes(size);
  bytes[0] = type;
  test::PutU16(bytes, kSettingsLengthA, a);
  test::PutU16(bytes, kSettingsLengthB, b);
  return bytes;
}

Record Head(std::uint8_t type, std::uint8_t flags, std::size_t head) {
  Record r(type, flags);
  r.Zeros(head - 2);
  return r;
}

struct LengthCase {
  const char* what;
  Bytes record;           // exactly the record (good) or its start (bad)
  std::optional<std::uint32_t> length;
};

std::vector<LengthCase> GoodLengths() {
  // Each length adds up from the pieces of its row. The shapes row is an 8-byte head, a group of 8
  // + 2 * 2 = 12 bytes and an empty group of 8, together 28. The poly-polygon row is 8, two counts
  // of 4 bytes and 1 + 2 = 3 points of 4 bytes, also 28. The masked image with Transform1 is 20 +
  // 16 + 8 = 44.
  return {
      {"settings A", Settings(kSettingsBlockA, 1, 0, 1232), 1232},
      {"settings B rounded down", Settings(kSettingsBlockB, 3, 4, 1236), 1236},
      {"marker 19", Record(19).U16(0), 4},
      {"summary", Record(kSummary, 2).U16(0), 4},
      {"marker 22", Record(22).U16(0), 4},
      {"glyph run, no parts", Head(kGlyphRun, 0, 16), 16},
      {"glyph run, part 1", Head(kGlyphRun, 1, 16).U32(4).U32(0), 24},
      {"glyph run, part 2", Head(kGlyphRun, 2, 16).Zeros(12), 28},
      {"glyph run, part 3 c=0", Head(kGlyphRun, 4, 16).I32(0).Zeros(8), 28},
      {"glyph run, part 3 c=-1", Head(kGlyphRun, 4, 16).I32(-1).Zeros(16), 36},
      {"glyph run, part 3 c=1", Head(kGlyphRun, 4, 16).I32(1).Zeros(12), 32},
      {"glyph run, part 3 c=2", Head(kGlyphRun, 4, 16).I32(2).Zeros(12), 32},
      {"glyph run, all parts", Head(kGlyphRun, 7, 16).U32(4).U32(0).Zeros(12).I32(0).Zeros(8), 48},
      {"glyph definition, no parts", Head(kGlyphDefinition, 0, 28), 28},
      {"glyph definition, part 2", Head(kGlyphDefinition, 2, 28).Zeros(20), 48},
      {"glyph definition, part 3 c=0", Head(kGlyphDefinition, 4, 28).I32(0).Zeros(12), 44},
      {"glyph definition, part 3 c=5", Head(kGlyphDefinition, 4, 28).I32(5).Zeros(24), 56},
      {"raster op", Record(kRasterOp).I16(13).U32(0), 8},
      {"fill rule", Record(kFillRule).U16(0).U32(1).Zeros(8), 16},
      {"begin path", Record(kBeginPath).U16(0), 4},
      {"begin path, wide flag alone", Record(kBeginPath, 0x80).U16(0), 4},
      {"begin path, rectangle", Record(kBeginPath, 0x01).U16(0).Zeros(8), 12},
      {"begin path, wide rectangle", Record(kBeginPath, 0x81).U16(0).Zeros(16), 20},
      {"polyline", Record(kPathSegments).U16(kSegmentPolyline).U32(3).Zeros(12), 20},
      {"wide polyline", Record(kPathSegments, 0x80).U16(kSegmentPolyline).U32(3).Zeros(24), 32},
      {"no points", Record(kPathSegments).U16(kSegmentPolygon).U32(0), 8},
      {"shapes", Record(kPathSegments).U16(kSegmentShapes).U32(2).I16(2).Zeros(10).I16(0).Zeros(6), 28},
      {"poly-polygon", Record(kPathSegments).U16(kSegmentPolyPolygon).U32(2).U32(1).U32(2).Zeros(12), 28},
      {"wide poly-polyline", Record(kPathSegments, 0x80).U16(kSegmentPolyPolyline).U32(2).U32(1).U32(0).Zeros(8),
       24},
      {"end path", Record(kEndPath, kModeFill).U16(0), 4},
      {"image", Record(kImage).U16(24).U32(16).U32(0).Zeros(16), 28},
      {"image, Transform1", Record(kImage, kFlagTransform1).U16(24).U32(16).U32(0).Zeros(24), 36},
      {"masked image", Record(kMaskedImage).U16(24).U32(8).U32(4).Zeros(8).Zeros(8), 28},
      {"masked image, Transform1", Record(kMaskedImage, kFlagTransform1).U16(24).U32(8).U32(4).Zeros(8).Zeros(24),
       44},
      {"clip reset", Record(kClipRect).U16(0), 4},
      {"clip rectangle", Record(kClipRect, 0x01).U16(0).Zeros(8), 12},
      {"wide clip rectangle", Record(kClipRect, 0x81).U16(0).Zeros(16), 20},
      {"drawing reset", Record(kDrawReset).U16(0), 4},
      {"pen", Record(kPen).U8(kPenSolid).U8(0).U32(3).Zeros(8), 16},
      {"dashed pen", Record(kPen).U8(kPenDashed).U8(0).U32(3).Zeros(8).U32(2).U32(5).U32(5), 28},
      {"brush", Record(kBrush).U8(kBrushSolid).U8(0).Zeros(8), 12},
      {"pattern brush", Record(kBrush).U8(kBrushPatterned).U8(0).Zeros(8).U32(4).Zeros(4), 20},
      {"colour managed", Record(kColorManaged).U16(0), 4},
      {"always", Record(kAlwaysMarker).U16(0), 4},
  };
}

TEST(RecordLength, EveryTypeOfTheTable) {
  for (const LengthCase& c : GoodLengths()) {
    SCOPED_TRACE(c.what);
    // Guards the table itself, since a row whose bytes do not match its length would make the
    // checks below meaningless. The length is dereferenced untested, so every good row needs one.
    ASSERT_EQ(c.record.size(), *c.length);
    // Exactly the record, with more stream after it, and one word short.
    EXPECT_EQ(RecordLength(c.record), c.length);
    EXPECT_EQ(RecordLength(Padded(c.record, c.record.size() + 64)), c.length);
    EXPECT_EQ(RecordLength(Padded(c.record, c.record.size() - 4)), std::nullopt);
  }
}

TEST(RecordLength, BadRecordsAreRefused) {
  // The rows padded to 64 bytes keep their fields readable, so the refusal has to come from the
  // length itself. Some counts would wrap in 32 bits: 0x20000000 wide points of 8 bytes and
  // 0x40000000 counts of 4 bytes both come to 2^32, which would shrink to 0 and leave a plausible
  // short record. The image size 0xFFFFFFF0 plus a 12-byte head is 0xFFFFFFFC, aligned and within
  // 32 bits, so only the end of the stream rules it out.
  const LengthCase cases[] = {
      {"empty", {}, std::nullopt},
      {"shorter than a word", {19, 0, 0}, std::nullopt},
      {"settings length field past the end", Padded(Settings(kSettingsBlockA, 0, 0, 1232), 1229), std::nullopt},
      {"settings longer than the stream", Settings(kSettingsBlockA, 100, 0, 1232), std::nullopt},
      {"part 1 past the end", Padded(Head(kGlyphRun, 1, 16).U32(0xFFFFFFFF), 64), std::nullopt},
      {"part 1 unaligned", Padded(Head(kGlyphRun, 1, 16).U32(1), 64), std::nullopt},
      {"part 3 most negative count", Padded(Head(kGlyphRun, 4, 16).I32(INT32_MIN), 64), std::nullopt},
      {"part 3 largest count", Padded(Head(kGlyphDefinition, 4, 28).I32(INT32_MAX), 64), std::nullopt},
      {"part 3 count field past the end", Head(kGlyphRun, 4, 16).U16(0), std::nullopt},
      {"rectangle past the end", Record(kBeginPath, 1).U16(0).Zeros(4), std::nullopt},
      {"points past the end", Padded(Record(kPathSegments).U16(1).U32(0xFFFFFFFF), 64), std::nullopt},
      {"wide points past the end", Padded(Record(kPathSegments, 0x80).U16(1).U32(0x20000000), 64), std::nullopt},
      {"negative shape value count", Padded(Record(kPathSegments).U16(kSegmentShapes).U32(1).I16(-1), 64),
       std::nullopt},
      {"shape groups past the end", Padded(Record(kPathSegments).U16(kSegmentShapes).U32(0xFFFFFFFF), 64),
       std::nullopt},
      {"point counts past the end", Padded(Record(kPathSegments).U16(kSegmentPolyPolygon).U32(0x40000000), 64),
       std::nullopt},
      {"point count sum overflows",
       Padded(Record(kPathSegments, 0x80).U16(kSegmentPolyPolygon).U32(3).U32(0xFFFFFFFF).U32(0xFFFFFFFF).U32(
                  0xFFFFFFFF),
              64),
       std::nullopt},
      {"segment count field past the end", Record(kPathSegments).U16(1), std::nullopt},
      {"image data past the end", Padded(Record(kImage).U16(24).U32(0xFFFFFFF0).U32(0), 64), std::nullopt},
      {"image unaligned", Padded(Record(kImage).U16(24).U32(2).U32(0), 64), std::nullopt},
      {"dash count past 32 bits", Padded(Record(kPen).U8(kPenDashed).U8(0).U32(0).Zeros(8).U32(0x40000000), 64),
       std::nullopt},
      {"dash count field past the end", Record(kPen).U8(kPenDashed).U8(0).U32(0).Zeros(8), std::nullopt},
      {"pattern unaligned", Padded(Record(kBrush).U8(kBrushPatterned).U8(0).Zeros(8).U32(3), 64), std::nullopt},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RecordLength(c.record), std::nullopt);
  }
  for (int type = 0; type < 256; ++type) {
    // Has to match the cases of RawLength: a type added there but not here fails this loop if its
    // zero-filled record is accepted.
    static const std::vector<int> known = {17, 18, 19, 20, 21, 22, 33, 34, 35, 36, 49, 50, 51,
                                           65, 66, 81, 82, 97, 98, 99, 100};
    if (std::find(known.begin(), known.end(), type) != known.end()) continue;
    SCOPED_TRACE(type);
    // 2048 bytes leave room even for a 1232-byte settings block, so a lack of data cannot explain
    // the refusal.
    EXPECT_EQ(RecordLength(Padded(Bytes{static_cast<std::uint8_t>(type)}, 2048)), std::nullopt);
  }
}

TEST(SplitParts, PartsStartWithTheirLeadingField) {
  // After 16 bytes of head come 4 + 4, 12 and 4 + 8 bytes, so the parts start at 16, 24 and 36 and
  // end at 48. The data pointers are compared because the spans have to be views into the record,
  // not copies.
  const Bytes run = Head(kGlyphRun, 7, 16).U32(4).U32(0x01020304).Zeros(12).I32(0).Zeros(8);
  const auto parts = SplitParts(run);
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->part1.data(), run.data() + 16);
  EXPECT_EQ(parts->part1.size(), 8u);
  EXPECT_EQ(parts->part2.data(), run.data() + 24);
  EXPECT_EQ(parts->part2.size(), 12u);
  EXPECT_EQ(parts->part3.data(), run.data() + 36);
  EXPECT_EQ(parts->part3.size(), 12u);

  // Without parts 1 and 2, part 3 follows the 28-byte head directly: 4 bytes of count and 24 more.
  const Bytes definition = Head(kGlyphDefinition, 4, 28).I32(5).Zeros(24);
  const auto only3 = SplitParts(definition);
  ASSERT_TRUE(only3);
  EXPECT_TRUE(only3->part1.empty());
  EXPECT_TRUE(only3->part2.empty());
  EXPECT_EQ(only3->part3.size(), 28u);

  // 16 bytes would be enough for a glyph run's head, so only the type can be the reason here.
  EXPECT_FALSE(SplitParts(Bytes(Record(kPen).Zeros(14))));
  EXPECT_FALSE(SplitParts(Bytes{kGlyphRun, 0, 0, 0}));                      // shorter than its head
  EXPECT_FALSE(SplitParts(Bytes(Head(kGlyphRun, 2, 16).Zeros(8))));         // part 2 past the record
  EXPECT_FALSE(SplitParts(Bytes(Head(kGlyphRun, 1, 16).U32(100).Zeros(4))));  // part 1 past the record
}

// ---- Pre-scan -----------------------------------------------------------------

Bytes Page(std::initializer_list<Bytes> records) { return Concat({Header(), Concat(records)}); }

// A 16-byte run without parts, its bounds starting at byte 4.
Record Glyphs(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom) {
  return std::move(Record(kGlyphRun).U16(0).I16(left).I16(top).I16(right).I16(bottom).U32(0));
}
Record Path(std::uint8_t flags, std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom) {
  return std::move(Record(kBeginPath, flags | kFlagHasRect).U16(0).I16(left).I16(top).I16(right).I16(bottom));
}
Record Line(std::int16_t x0, std::int16_t y0, std::int16_t x1, std::int16_t y1) {
  return std::move(Record(kPathSegments).U16(kSegmentPolyline).U32(2).I16(x0).I16(y0).I16(x1).I16(y1));
}
// 40 bytes: a 12-byte head and 28 of data, of which the first 16 are the destination rectangle.
Record Image(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
  return std::move(
      Record(kImage).U16(24).U32(28).U32(0).I32(left).I32(top).I32(right).I32(bottom).U32(0).U32(0).U32(0));
}
Record Pen(std::uint32_t width) { return std::move(Record(kPen).U8(kPenSolid).U8(0).U32(width).Zeros(8)); }
Bytes Short(std::uint8_t type, std::uint8_t flags = 0) { return {type, flags, 0, 0}; }

constexpr Bounds kClip{0, 0, 1000, 1000};

TEST(ObjectListBuild, KindsFlagsAndBounds) {
  struct Expect {
    const char* what;
    Bytes record;
    std::uint32_t flags;
    Bounds bounds;
  };
  // The rows form a single page, so their order is part of the test: the pen of width 5 gives a
  // half width of 3 to the paths after it, and the begin and end rows decide whether segments
  // count as grouped. The line from (-5, 0) to (5, 0) becomes -8, -3, 9, 4: the low edges minus 3,
  // the high edges plus 1 for the exclusive side and plus 3.
  const Expect expected[] = {
      {"settings block", Settings(kSettingsBlockA, 1, 0, 1232), kObjectNeverDrawn, {}},
      {"marker", Short(19), kObjectNeverDrawn, {}},
      {"pen of width 5", Pen(5), kObjectAnyBand, kUnbounded},
      {"path growing by the pen", Path(kFlagPenGrow, 10, 20, 30, 40), kObjectGroupMember, {7, 17, 33, 43}},
      {"segments in the group", Line(10, 20, 30, 40), kObjectGroupMember, {7, 17, 34, 44}},
      {"end of the group", Short(kEndPath, kModeFill), kObjectGroupMember | kObjectGroupEnd, {}},
      {"segments outside a group", Line(-5, 0, 5, 0), 0, {-8, -3, 9, 4}},
      {"end without a group", Short(kEndPath), kObjectNeverDrawn, {}},
      {"wide path without pen growth",
       Record(kBeginPath, 0x81).U16(0).I32(-100000).I32(1).I32(100000).I32(2),
       kObjectGroupMember,
       {-100000, 1, 100000, 2}},
      {"second end", Short(kEndPath), kObjectGroupMember | kObjectGroupEnd, {}},
      {"clip path without rectangle", Short(kBeginPath, kFlagClipPath), kObjectGroupMember | kObjectClipPath,
       kUnbounded},
      {"empty segments in the group", Record(kPathSegments).U16(kSegmentPolygon).U32(0), kObjectGroupMember, {}},
      {"clip path end", Short(kEndPath), kObjectGroupMember | kObjectGroupEnd, {}},
      {"empty segments outside", Record(kPathSegments).U16(kSegmentPolygon).U32(0), kObjectLastBand, {}},
      {"glyph run", Glyphs(1, 2, 3, 4), 0, {1, 2, 3, 4}},
      {"glyph definition", Head(kGlyphDefinition, 0, 28), kObjectAnyBand, {}},
      {"raster op", Record(kRasterOp).I16(13).U32(0), kObjectAnyBand, kUnbounded},
      {"fill rule", Record(kFillRule).U16(0).U32(1).Zeros(8), kObjectAnyBand, kUnbounded},
      {"brush", Record(kBrush).U8(0).U8(0).Zeros(8), kObjectAnyBand, kUnbounded},
      {"colour managed", Short(kColorManaged), kObjectAnyBand, kUnbounded},
      {"always", Short(kAlwaysMarker), kObjectAnyBand, kUnbounded},
      {"clip reset", Short(kClipRect), kObjectAnyBand, kUnbounded},
      {"clip rectangle", Record(kClipRect, 1).U16(0).I16(5).I16(6).I16(7).I16(8), kObjectAnyBand | kObjectOpensGate,
       {5, 6, 7, 8}},
      {"drawing reset", Short(kDrawReset), kObjectOpensGate, {}},
      {"image", Image(100, 200, 300, 400), 0, {100, 200, 300, 400}},
      {"image with an empty destination", Image(5, 5, 5, 9), kObjectLastBand, {5, 5, 5, 9}},
      {"image too short for a destination", Record(kImage).U16(24).U32(8).U32(0).Zeros(8), kObjectLastBand, {}},
      {"masked image with Transform1",
       Record(kMaskedImage, kFlagTransform1).U16(24).U32(28).U32(0).Zeros(8).Zeros(16).I32(1).I32(2).I32(3).I32(4).Zeros(
           12),
       0,
       {1, 2, 3, 4}},
      {"summary", test::SummaryRecord(), kObjectNeverDrawn, {}},
  };
  Bytes records;
  for (const Expect& e : expected) records.insert(records.end(), e.record.begin(), e.record.end());
  const Bytes page = Concat({Header(), records});
  auto spool = PageSpool::OpenMemory(page);
  ASSERT_NE(spool, nullptr);
  std::uint32_t error = 0;
  ObjectList list = ObjectList::Build(*spool, kClip, error);
  EXPECT_EQ(error, 0u);
  EXPECT_FALSE(list.bad_spool());
  ASSERT_EQ(list.objects().size(), std::size(expected) + 1);

  const PageObject& clip = list.objects()[0];
  EXPECT_EQ(clip.type, kClipRect);
  EXPECT_EQ(clip.flags, kObjectOpensGate | kObjectAnyBand | kObjectPrivateCopy);
  EXPECT_EQ(clip.bounds, kClip);
  std::vector<std::uint8_t> scratch;
  // RecordOf is called once for begin and once for end. That works because the clip is a private
  // copy, so both spans refer to the same vector.
  EXPECT_EQ(Bytes(list.RecordOf(*spool, clip, scratch).begin(), list.RecordOf(*spool, clip, scratch).end()),
            Bytes(Record(kClipRect, kSyntheticClipFlags).U16(0).I32(0).I32(0).I32(1000).I32(1000)));

  // The clip takes up none of the stream, so the offsets start at 0 with the first row, which is
  // object 1.
  std::uint64_t offset = 0;
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const Expect& e = expected[i];
    SCOPED_TRACE(e.what);
    const PageObject& object = list.objects()[i + 1];
    EXPECT_EQ(object.offset, offset);
    EXPECT_EQ(object.length, e.record.size());
    EXPECT_EQ(object.type, e.record[0]);
    EXPECT_EQ(object.flags, e.flags);
    // No walk reads the bounds of the objects skipped here, so they are not part of what this test
    // fixes.
    if ((e.flags & (kObjectNeverDrawn | kObjectGroupEnd)) == 0 && e.record[0] != kGlyphDefinition &&
        e.record[0] != kDrawReset) {
      EXPECT_EQ(object.bounds, e.bounds);
    }
    offset += e.record.size();
  }
}

TEST(ObjectListBuild, BadRecordsEndTheScan) {
  struct Case {
    const char* what;
    Bytes records;
    std::size_t objects;  // made before the bad record, the clip included
  };
  // In the first row the reset after type 7 is not reached, which leaves the clip and one reset.
  // The second declares 8 + 5 * 4 = 28 bytes and has 8. The last has 16 bytes for a length of 12 +
  // 2 = 14, so only the rule about multiples of 4 can refuse it.
  const Case cases[] = {
      {"unknown type", Concat({Short(kDrawReset), Short(7), Short(kDrawReset)}), 2},
      {"runs past the end", Concat({Short(kDrawReset), Record(kPathSegments).U16(1).U32(5)}), 2},
      {"shorter than a word at the end", Concat({Short(kDrawReset), Bytes{19, 0}}), 2},
      {"unaligned", Concat({Record(kImage).U16(24).U32(2).U32(0).Zeros(4)}), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes page = Concat({Header(), c.records});
    auto spool = PageSpool::OpenMemory(page);
    ASSERT_NE(spool, nullptr);
    std::uint32_t error = 0;
    ObjectList list = ObjectList::Build(*spool, kClip, error);
    EXPECT_EQ(error, kErrorOpen);
    EXPECT_TRUE(list.bad_spool());
    EXPECT_EQ(list.objects().size(), c.objects);
  }
}

// ---- Walks --------------------------------------------------------------------

class Recorder : public ObjectDrawer {
 public:
  explicit Recorder(const ObjectList& list) : list_(list) {}
  bool Draw(const PageObject& object, std::span<const std::uint8_t> record) override {
    // The index comes from the object's address, so it holds only while the walks pass references
    // into the list's own array; a walk that passed a copy would break it.
    drawn.push_back(static_cast<int>(&object - list_.objects().data()));
    if (record.size() != object.length || record[0] != object.type) ++bad_records;
    records.emplace_back(record.begin(), record.end());
    // The object is recorded before the answer is given, so a failing draw still appears in
    // |drawn|.
    return fail_at == 0 || drawn.size() != fail_at;
  }
  bool Cancelled() override { return cancel_after != 0 && drawn.size() >= cancel_after; }

  std::vector<int> drawn;
  std::vector<Bytes> records;
  int bad_records = 0;
  std::size_t fail_at = 0;       // the n-th draw fails
  std::size_t cancel_after = 0;  // cancelled once n objects are drawn

 private:
  const ObjectList& list_;
};

// Holds one page with its spool and list for several walks. Load accepts only pages that scan
// without error, so the tests of bad pages do their own set-up.
class Walk : public testing::Test {
 protected:
  // A failed ASSERT leaves only this function, and the test body goes on with what is set up by
  // then. page_ is declared before spool_, so its bytes outlive the spool opened on them.
  void Load(Bytes page) {
    page_ = std::move(page);
    spool_ = PageSpool::OpenMemory(page_);
    ASSERT_NE(spool_, nullptr);
    std::uint32_t error = 0;
    list_ = ObjectList::Build(*spool_, kClip, error);
    ASSERT_EQ(error, 0u);
  }
  // Takes a new recorder for each call, while the list is shared: the walks keep gate and group
  // state in locals, so several bands can be drawn from one list.
  std::vector<int> Band(const Bounds& band, bool last = false, WalkResult expect = WalkResult::kDone) {
    Recorder recorder(list_);
    EXPECT_EQ(list_.DrawBand(*spool_, band, last, recorder), expect);
    EXPECT_EQ(recorder.bad_records, 0);
    return recorder.drawn;
  }
  std::vector<int> All(WalkResult expect = WalkResult::kDone) {
    Recorder recorder(list_);
    EXPECT_EQ(list_.DrawAll(*spool_, recorder), expect);
    EXPECT_EQ(recorder.bad_records, 0);
    return recorder.drawn;
  }

  Bytes page_;
  std::unique_ptr<PageSpool> spool_;
  ObjectList list_;
};

using Drawn = std::vector<int>;
constexpr Bounds kTop{0, 0, 1000, 100};
constexpr Bounds kMiddle{0, 500, 1000, 600};

TEST_F(Walk, ObjectsAreDrawnInTheBandsTheyMeet) {
  // Object 3 spans y 90 to 510 and so meets both bands. Object 4 is a reset, which is not handed
  // to the drawer.
  Load(Page({Glyphs(0, 0, 10, 10), Glyphs(0, 550, 10, 560), Glyphs(0, 90, 10, 510), Short(kDrawReset)}));
  EXPECT_EQ(Band(kTop), (Drawn{0, 1, 3}));
  EXPECT_EQ(Band(kMiddle), (Drawn{0, 2, 3}));
  EXPECT_EQ(Band({0, 800, 1000, 900}), (Drawn{0}));
}

TEST_F(Walk, AClipPathThatMissesTheBandClosesTheGate) {
  Load(Page({Path(kFlagClipPath, 0, 500, 100, 600), Line(0, 500, 10, 510), Short(kEndPath), Glyphs(0, 0, 10, 10),
             Glyphs(0, 550, 10, 560), Short(kDrawReset), Glyphs(0, 0, 10, 10)}));
  // 1-3 hidden, 4 behind the closed gate, 6 after the reset.
  EXPECT_EQ(Band(kTop), (Drawn{0, 7}));
  // Here the clip path meets the band and the gate stays open; 4 and 7 are missing only because
  // they end at y 10.
  EXPECT_EQ(Band(kMiddle), (Drawn{0, 1, 2, 3, 5}));
}

TEST_F(Walk, AClipRectangleReopensTheGate) {
  // The clip path closes the gate in the top band. Object 3 carries a rectangle, so it opens the
  // gate again before 4 is tested.
  Load(Page({Path(kFlagClipPath, 0, 500, 100, 600), Short(kEndPath),
             Record(kClipRect, 1).U16(0).I16(0).I16(0).I16(10).I16(10), Glyphs(0, 0, 10, 10)}));
  EXPECT_EQ(Band(kTop), (Drawn{0, 3, 4}));
}

TEST_F(Walk, AGroupThatMissesTheBandIsHiddenButLeavesTheGateOpen) {
  // The rectangle misses the top band, but without the clip flag it does not touch the gate, so 5
  // is drawn right after the hidden group.
  Load(Page({Path(0, 0, 500, 100, 600), Line(0, 500, 10, 510), Pen(3), Short(kEndPath), Glyphs(0, 0, 10, 10)}));
  // The pen applies in every band, hidden group or not.
  EXPECT_EQ(Band(kTop), (Drawn{0, 3, 5}));
  EXPECT_EQ(Band(kMiddle), (Drawn{0, 1, 2, 3, 4}));
}

TEST_F(Walk, AGroupWithoutRectangleIsDrawnInEveryBand) {
  // The line at y 900 meets neither band. It is drawn because the begin record, unbounded here,
  // decides for every member.
  Load(Page({Short(kBeginPath), Line(0, 900, 10, 910), Short(kEndPath)}));
  EXPECT_EQ(Band(kTop), (Drawn{0, 1, 2, 3}));
  EXPECT_EQ(Band(kMiddle), (Drawn{0, 1, 2, 3}));
}

TEST_F(Walk, AnObjectOutsideTheGroupEndsItAndIsSkipped) {
  // The pre-scan does not close the group at the glyph run, so 4 carries the flags of a real group
  // end, and the walk has to notice that the group is gone.
  Load(Page({Path(0, 0, 0, 100, 100), Glyphs(0, 0, 10, 10), Glyphs(0, 0, 10, 10), Short(kEndPath),
             Glyphs(0, 0, 10, 10)}));
  // 2 ends the unfinished group; 3 is an ordinary object; 4, the group's
  // end, has no group left to end and opens none, so 5 is drawn.
  EXPECT_EQ(Band(kTop), (Drawn{0, 1, 3, 5}));
}

TEST_F(Walk, LastBandFlagDrawsEmptyObjectsOnceOnTheLastBand) {
  // Object 3 is empty and has kObjectLastBand. Object 4 overlaps the top band but lacks that flag,
  // so the gate closed by the clip path holds it back even on the last band.
  Load(Page({Path(kFlagClipPath, 0, 500, 100, 600), Short(kEndPath), Image(5, 5, 5, 5), Image(0, 0, 10, 10)}));
  EXPECT_EQ(Band(kTop), (Drawn{0}));
  // Even behind a closed gate.
  EXPECT_EQ(Band(kTop, true), (Drawn{0, 3}));
}

TEST_F(Walk, AnObjectThatClosesTheGateStopsLaterObjectsUntilItReopens) {
  Load(Page({Glyphs(0, 0, 10, 10), Glyphs(0, 0, 10, 10), Short(kAlwaysMarker), Short(kDrawReset),
             Glyphs(0, 0, 10, 10)}));
  // The pre-scan does not set this flag, so the test adds it afterwards. Object 2 is then held
  // back, the marker 3 passes the closed gate, and the reset 4 opens it for 5.
  list_.object(1).flags |= kObjectClosesGate;
  EXPECT_EQ(Band(kTop), (Drawn{0, 1, 3, 5}));
  EXPECT_EQ(All(), (Drawn{0, 1, 3, 5}));
  // The closing object itself must meet the band to close it.
  EXPECT_EQ(Band(kMiddle), (Drawn{0, 3}));
}

TEST_F(Walk, UnbandedDrawsEverythingButNeverDrawnAndTheReset) {
  // Without bands nothing compares the clip path's rectangle, so the gate stays open and 4 is
  // drawn. Object 6 is an end with no group open, which the pre-scan has already marked as never
  // drawn.
  Load(Page({Short(19), Path(kFlagClipPath, 0, 500, 100, 600), Short(kEndPath), Glyphs(0, 900, 10, 910),
             Short(kDrawReset), Short(kEndPath), test::SummaryRecord()}));
  EXPECT_EQ(All(), (Drawn{0, 2, 3, 4}));
}

TEST_F(Walk, CancelStopsTheWalk) {
  Load(Page({Glyphs(0, 0, 10, 10), Glyphs(0, 0, 10, 10), Glyphs(0, 0, 10, 10)}));
  // Cancellation is asked before each object: once the clip and the first glyph run are drawn, the
  // next query stops the walk, with bands or without.
  for (const bool banded : {true, false}) {
    Recorder recorder(list_);
    recorder.cancel_after = 2;
    EXPECT_EQ(banded ? list_.DrawBand(*spool_, kTop, false, recorder) : list_.DrawAll(*spool_, recorder),
              WalkResult::kCancelled);
    EXPECT_EQ(recorder.drawn, (Drawn{0, 1}));
  }
}

TEST_F(Walk, ADrawFailureEndsTheWalk) {
  Load(Page({Glyphs(0, 0, 10, 10), Glyphs(0, 0, 10, 10), Glyphs(0, 0, 10, 10)}));
  for (const bool banded : {true, false}) {
    Recorder recorder(list_);
    // The second draw, object 1, fails. It had already been offered to the drawer, so it is in the
    // list, while object 2 is not.
    recorder.fail_at = 2;
    EXPECT_EQ(banded ? list_.DrawBand(*spool_, kTop, false, recorder) : list_.DrawAll(*spool_, recorder),
              WalkResult::kDrawFailed);
    EXPECT_EQ(recorder.drawn, (Drawn{0, 1}));
  }
}

TEST_F(Walk, APrivateRecordReplacesTheSpoolsBytes) {
  Load(Page({Image(0, 0, 10, 10)}));
  // The extra 4 bytes make the record 44 bytes long against 40 in the spool. Deliver refuses bytes
  // that do not match the object's length, so this also shows that SetPrivateRecord updated it.
  const Bytes changed = Image(0, 0, 10, 10).U32(7);
  list_.SetPrivateRecord(1, changed);
  EXPECT_EQ(list_.objects()[1].flags & kObjectPrivateCopy, kObjectPrivateCopy);
  Recorder recorder(list_);
  ASSERT_EQ(list_.DrawBand(*spool_, kTop, false, recorder), WalkResult::kDone);
  ASSERT_EQ(recorder.records.size(), 2u);
  EXPECT_EQ(recorder.records[1], changed);
}

TEST(WalkBadSpool, MadeObjectsAreDrawnThenTheWalkEnds) {
  // Type 7 is unknown, so Build keeps the clip and the glyph run. Both are drawn before the walk
  // answers kBadSpool.
  const Bytes page = Concat({Header(), Glyphs(0, 0, 10, 10), Short(7)});
  auto spool = PageSpool::OpenMemory(page);
  ASSERT_NE(spool, nullptr);
  std::uint32_t error = 0;
  ObjectList list = ObjectList::Build(*spool, kClip, error);
  Recorder band(list);
  EXPECT_EQ(list.DrawBand(*spool, kTop, false, band), WalkResult::kBadSpool);
  EXPECT_EQ(band.drawn, (Drawn{0, 1}));
  Recorder all(list);
  EXPECT_EQ(list.DrawAll(*spool, all), WalkResult::kBadSpool);
  EXPECT_EQ(all.drawn, (Drawn{0, 1}));
}

// Records that straddle page files reach the drawer whole.
TEST(WalkChain, RecordsAcrossFilesArriveWhole) {
  const Bytes records = Concat({Pen(9), Glyphs(0, 0, 10, 10), Image(0, 0, 10, 10), test::SummaryRecord(0, 3)});
  // The records take 16 + 16 + 40 + 4 = 76 bytes. Steps of 2 put the boundary between records,
  // inside them and in the middle of 4-byte fields; 0 and 76 leave one of the files without
  // records.
  for (std::size_t cut = 0; cut <= records.size(); cut += 2) {
    SCOPED_TRACE(cut);
    test::FakeSpoolFiles files;
    files.files[u"a"] = Concat({Header(u"b"), Bytes(records.begin(), records.begin() + static_cast<long>(cut))});
    files.files[u"b"] = Concat({Header(), Bytes(records.begin() + static_cast<long>(cut), records.end())});
    std::uint32_t error = 0;
    auto spool = PageSpool::OpenChain(files, u"a", {}, error);
    ASSERT_NE(spool, nullptr);
    ObjectList list = ObjectList::Build(*spool, kClip, error);
    ASSERT_EQ(error, 0u);
    ASSERT_EQ(list.objects().size(), 5u);
    Recorder recorder(list);
    ASSERT_EQ(list.DrawBand(*spool, kTop, true, recorder), WalkResult::kDone);
    EXPECT_EQ(recorder.drawn, (Drawn{0, 1, 2, 3}));
    EXPECT_EQ(recorder.bad_records, 0);
    // Draw 0 is the synthetic clip, which is not in the files, and the 4 bytes left off at the end
    // are the summary, which is not drawn.
    EXPECT_EQ(Concat({recorder.records[1], recorder.records[2], recorder.records[3]}),
              Bytes(records.begin(), records.end() - 4));
    EXPECT_EQ(files.misuse, 0);
  }
}

TEST(WalkChain, AFileThatCannotBeMappedAgainEndsTheScan) {
  const Bytes records = Concat({Glyphs(0, 0, 10, 10), Glyphs(0, 0, 10, 10)});
  test::FakeSpoolFiles files;
  // 16 bytes are one whole glyph run, so no record straddles the files and only the refused
  // mapping can stop the scan.
  files.files[u"a"] = Concat({Header(u"b"), Bytes(records.begin(), records.begin() + 16)});
  files.files[u"b"] = Concat({Header(), Bytes(records.begin() + 16, records.end())});
  std::uint32_t error = 0;
  auto spool = PageSpool::OpenChain(files, u"a", {}, error);
  ASSERT_NE(spool, nullptr);
  std::vector<std::uint8_t> scratch;
  // Offset 20 lies in the second file, as the first holds record bytes 0 to 15.
  ASSERT_FALSE(spool->Read(20, 4, scratch).empty());  // unmaps the first file
  files.fail_map.insert(u"a");
  // The scan starts at offset 0 and so needs the first file again. Its first field cannot be
  // fetched, which leaves the clip as the only object and adds kErrorMap to kErrorOpen.
  ObjectList list = ObjectList::Build(*spool, kClip, error);
  EXPECT_EQ(error, kErrorOpen | kErrorMap);
  EXPECT_EQ(list.objects().size(), 1u);
}

}  // namespace
}  // namespace vrx::render::spool
