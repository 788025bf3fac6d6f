/*
 * Runs the table operations on plain byte vectors, so the tests can check the layout byte by byte
 * without shared memory. The fixture starts with a full-size initialized table, and its liveness
 * callback answers from a set of handle values that a test fills or clears to let windows live or
 * die. The reading helpers compute offsets themselves instead of calling the code under test. The
 * tests on damaged tables skip the fixture and build missing markers, cut-off records and random
 * content by hand.
 */
#include "common/windowtable/window_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace vrx::window_table {
namespace {

// Written as plain numbers on purpose: processes share these bytes, so a changed constant must
// fail here instead of quietly moving the fields.
static_assert(kRecordBytes == 1066 && kTableBytes == 533000);
// Unit 520 lies between the key and the first handle, and the handles follow at units 521, 525 and
// 529, four units apiece.
static_assert(kStatusWindowField == 521 * 2 && kPreferencesField == 525 * 2 && kTrayField == 529 * 2);
// The last handle ends exactly at the record's end: 1058 + 8 = 1066.
static_assert(kTrayField + sizeof(uint64_t) == kRecordBytes);

// A nonzero value that can be registered before the real handle is known. It counts as dead as
// long as live_ does not contain it.
constexpr uint64_t kPlaceholder = ~uint64_t{0};

char16_t UnitAt(const std::vector<uint8_t>& table, size_t record, size_t unit) {
  char16_t value = 0;
  std::memcpy(&value, table.data() + record * kRecordBytes + unit * 2, 2);
  return value;
}

uint64_t FieldAt(const std::vector<uint8_t>& table, size_t record, size_t offset) {
  uint64_t value = 0;
  std::memcpy(&value, table.data() + record * kRecordBytes + offset, 8);
  return value;
}

// Stops after kKeyUnits as well as at a zero, so a key without a terminator does not run on into
// the handle fields.
std::u16string KeyAt(const std::vector<uint8_t>& table, size_t record) {
  std::u16string key;
  for (size_t i = 0; i < kKeyUnits && UnitAt(table, record, i) != 0; ++i) key.push_back(UnitAt(table, record, i));
  return key;
}

// The keys share a prefix, and "Printer 4" is itself the start of "Printer 42", so a comparison
// that ignored the length would mix up records.
std::u16string NumberedKey(int n) {
  std::u16string key = u"Printer ";
  for (char c : std::to_string(n)) key.push_back(static_cast<char16_t>(c));
  return key;
}

class WindowTable : public testing::Test {
 protected:
  // A fatal failure here keeps the test body from running on a table without an end marker.
  void SetUp() override { ASSERT_TRUE(InitializeTable(table_)); }

  // Overwrites existing_ on each call, so a test must look at it before the next Check.
  int Check(std::u16string_view key, int kind, uint64_t own) {
    return CheckMapPrinter(table_, key, kind, own, is_live_, existing_);
  }

  std::vector<uint8_t> table_ = std::vector<uint8_t>(kTableBytes);
  std::set<uint64_t> live_;
  // Looks into live_ when it is called, so changing the set between two checks is enough to create
  // or destroy a window.
  IsLiveWindow is_live_ = [this](uint64_t value) { return live_.count(value) != 0; };
  uint64_t existing_ = 0;
};

TEST_F(WindowTable, FirstRegistrationTakesRecordZeroAndMovesTheEndMarker) {
  EXPECT_EQ(UnitAt(table_, 0, 0), kEndMarker);
  ASSERT_EQ(Check(u"ORVEK VRX-7", kKindStatusWindow, 0x1111), kRegistered);
  EXPECT_EQ(existing_, 0u);
  EXPECT_EQ(KeyAt(table_, 0), u"ORVEK VRX-7");
  EXPECT_EQ(UnitAt(table_, 0, kZeroUnit), 0);
  EXPECT_EQ(FieldAt(table_, 0, kStatusWindowField), 0x1111u);
  EXPECT_EQ(FieldAt(table_, 0, kPreferencesField), 0u);
  EXPECT_EQ(FieldAt(table_, 0, kTrayField), 0u);
  // The key took record 0, where the marker stood, and pushed the marker to record 1.
  EXPECT_EQ(UnitAt(table_, 1, 0), kEndMarker);
}

TEST_F(WindowTable, EachKindHasItsField) {
  struct Case {
    int kind;
    size_t field;
  };
  for (const Case c : {Case{0, kPreferencesField}, Case{1, kStatusWindowField}, Case{2, kStatusWindowField},
                       Case{3, kTrayField}}) {
    SCOPED_TRACE(c.kind);
    // A fresh table for each kind, so that the zeros in the other two fields show that exactly one
    // field was written.
    std::vector<uint8_t> table(kTableBytes);
    ASSERT_TRUE(InitializeTable(table));
    uint64_t existing = 0;
    // The eight bytes all differ, so a handle that is cut short, swapped or stored at a shifted
    // offset does not compare equal.
    ASSERT_EQ(CheckMapPrinter(table, u"P", c.kind, 0x0102030405060708, is_live_, existing), kRegistered);
    for (const size_t field : {kPreferencesField, kStatusWindowField, kTrayField}) {
      EXPECT_EQ(FieldAt(table, 0, field), field == c.field ? 0x0102030405060708u : 0u);
    }
    EXPECT_EQ(FieldOffset(c.kind), c.field);
  }
}

TEST_F(WindowTable, KindsOneAndTwoShareAFieldAndOtherKindsAnswerOne) {
  live_ = {0x10};
  ASSERT_EQ(Check(u"P", 1, 0x10), kRegistered);
  // Kind 2 asks with another handle and finds the one that kind 1 stored, because both map to the
  // same field.
  EXPECT_EQ(Check(u"P", 2, 0x20), kInstanceExists);
  EXPECT_EQ(existing_, 0x10u);

  const auto before = table_;
  for (const int kind : {-1, 4, 100}) {
    SCOPED_TRACE(kind);
    for (const std::u16string_view key : {u"P", u"Q"}) {
      // Preset to a value that is neither 0 nor a handle in use, so the 0 checked below must come
      // from the call itself.
      existing_ = 0x99;
      // Key Q has no record, yet the answer is the same as for P: the kind is refused before the
      // key is looked at.
      EXPECT_EQ(Check(key, kind, 0x30), kInstanceExists);
      EXPECT_EQ(existing_, 0u);
      EXPECT_EQ(SethWindow(table_, key, kind, 0x30), kNoRecord);
      EXPECT_EQ(ReleaseMapEntry(table_, key, kind), kNoRecord);
    }
  }
  EXPECT_EQ(table_, before);
}

TEST_F(WindowTable, KeysDifferingInLetterCaseShareARecord) {
  struct Case {
    std::u16string_view registered;
    std::u16string_view asked;
  };
  // Together the pairs reach the special branches of FoldCase: ÿ with its capital outside Latin-1,
  // Extended-A letters with capitals at even and at odd positions, Cyrillic ё with its larger
  // distance, and accented Greek.
  const Case cases[] = {
      {u"ORVEK VRX-7", u"orvek vrx-7"},
      {u"\\\\server\\Vrx Ä ö ÿ", u"\\\\SERVER\\vRX ä Ö Ÿ"},
      {u"Łódź Ĺ ĳ Ž", u"łÓDŹ ĺ Ĳ ž"},
      {u"Принтер Ёж", u"пРИНТЕР ёЖ"},
      {u"Εκτυπωτή ά", u"ΕΚΤΥΠΩΤΉ Ά"},
  };
  uint64_t window = 0x100;
  for (const Case& c : cases) {
    // Yields the index of the case, since |window| is raised only on the next line: 0 for the
    // first case, 1 for the second.
    SCOPED_TRACE(window - 0x100);
    live_.insert(++window);
    ASSERT_EQ(Check(c.registered, kKindTray, window), kRegistered);
    // The answer can only be "exists" if the other spelling found the first record; a separate
    // record would have returned kRegistered.
    EXPECT_EQ(Check(c.asked, kKindTray, 0x1), kInstanceExists);
    EXPECT_EQ(existing_, window);
  }
  // One record per printer, the end marker after them.
  EXPECT_EQ(UnitAt(table_, std::size(cases), 0), kEndMarker);
}

TEST(WindowTableKeys, FoldingCoversCommonScriptsOnly) {
  struct Case {
    std::u16string_view a;
    std::u16string_view b;
    bool equal;
  };
  // The unequal pairs guard the gaps in the folding ranges. The final sigma, for example, is left
  // out of the Greek range and so differs from the capital Σ.
  for (const Case& c : {
           Case{u"abc", u"ABC", true},
           Case{u"abc", u"abcd", false},
           Case{u"", u"", true},
           Case{u"a-1_[", u"A-1_[", true},
           Case{u"@", u"`", false},       // not letters: no folding
           Case{u"×", u"÷", false},       // U+00D7 and U+00F7 are not a pair
           Case{u"ß", u"SS", false},      // no multi-unit folding
           Case{u"ı", u"I", false},       // dotless i stays itself
           Case{u"µ", u"Μ", false},
           Case{u"ς", u"Σ", false},
           Case{u"中文", u"中文", true},
       }) {
    // The message gives the length and the first unit as a number, which identifies a case even
    // where the characters do not print.
    EXPECT_EQ(KeysEqual(c.a, c.b), c.equal) << c.a.size() << " units, first " << int(c.a.empty() ? 0 : c.a[0]);
  }
}

TEST_F(WindowTable, StaleHandleIsOverwritten) {
  live_ = {0x10};
  ASSERT_EQ(Check(u"P", kKindStatusWindow, 0x10), kRegistered);
  live_.clear();  // the window was destroyed without a release
  // The lower-case key still finds record 0, and its handle is no longer in live_, so the field is
  // taken over.
  EXPECT_EQ(Check(u"p", kKindStatusWindow, 0x20), kRegistered);
  EXPECT_EQ(existing_, 0u);
  EXPECT_EQ(FieldAt(table_, 0, kStatusWindowField), 0x20u);
  // The marker is still in record 1, so the takeover used no second record.
  EXPECT_EQ(UnitAt(table_, 1, 0), kEndMarker);
  EXPECT_EQ(UnitAt(table_, 2, 0), 0);
}

TEST_F(WindowTable, TrayPlaceholderIsReplacedBySethWindow) {
  ASSERT_EQ(Check(u"P", kKindTray, kPlaceholder), kRegistered);
  EXPECT_EQ(SethWindow(table_, u"p", kKindTray, 0x4242), kDone);
  EXPECT_EQ(FieldAt(table_, 0, kTrayField), 0x4242u);
  live_ = {0x4242};
  // The placeholder is now only what the second caller offers. The field holds 0x4242, which is
  // live, so that window is reported.
  EXPECT_EQ(Check(u"P", kKindTray, kPlaceholder), kInstanceExists);
  EXPECT_EQ(existing_, 0x4242u);
  // An update does not create a record for an unknown key.
  EXPECT_EQ(SethWindow(table_, u"Q", kKindTray, 0x4242), kNoRecord);
}

TEST_F(WindowTable, ReleaseFreesTheRecordOnlyWhenNoOtherWindowRemains) {
  ASSERT_EQ(Check(u"A", kKindTray, 0xA), kRegistered);
  ASSERT_EQ(Check(u"B", kKindStatusWindow, 0xB1), kRegistered);
  ASSERT_EQ(Check(u"B", kKindTray, 0xB3), kRegistered);
  // A sits in record 0 and both windows of B share record 1, so the marker has moved only twice.
  ASSERT_EQ(UnitAt(table_, 2, 0), kEndMarker);

  EXPECT_EQ(ReleaseMapEntry(table_, u"b", kKindStatusWindow), kDone);
  EXPECT_EQ(KeyAt(table_, 1), u"B");  // the tray still holds it
  EXPECT_EQ(FieldAt(table_, 1, kStatusWindowField), 0u);
  EXPECT_EQ(FieldAt(table_, 1, kTrayField), 0xB3u);
  EXPECT_EQ(ReleaseMapEntry(table_, u"B", kKindTray), kDone);
  // With the tray released, all three fields of B are 0 and the record turns into a hole.
  EXPECT_EQ(UnitAt(table_, 1, 0), kFreeRecord);
  EXPECT_EQ(FieldAt(table_, 1, kTrayField), 0u);
  // A second release finds nothing, because a free record is skipped by the search.
  EXPECT_EQ(ReleaseMapEntry(table_, u"B", kKindTray), kNoRecord);

  // A new printer reuses the free record; the end marker stays.
  ASSERT_EQ(Check(u"C", kKindPreferences, 0xC), kRegistered);
  // The hole in record 1 comes before the marker in record 2, so it is filled first.
  EXPECT_EQ(KeyAt(table_, 1), u"C");
  EXPECT_EQ(FieldAt(table_, 1, kPreferencesField), 0xCu);
  EXPECT_EQ(FieldAt(table_, 1, kStatusWindowField), 0u);
  EXPECT_EQ(UnitAt(table_, 2, 0), kEndMarker);
  EXPECT_EQ(UnitAt(table_, 3, 0), 0);
}

TEST_F(WindowTable, HoldsAtMost499Keys) {
  // Handles start at 1 because 0 means an empty field. Keys 0 to 498 fill records 0 to 498 and
  // push the marker to the last record, 499.
  for (int i = 0; i < 499; ++i) ASSERT_EQ(Check(NumberedKey(i), kKindTray, static_cast<uint64_t>(i + 1)), kRegistered) << i;
  EXPECT_EQ(UnitAt(table_, 499, 0), kEndMarker);

  const auto full = table_;
  EXPECT_EQ(Check(u"One too many", kKindTray, 0x1), kTableFull);
  // A refused registration must leave every byte as it was, the end marker included.
  EXPECT_EQ(table_, full);
  // Keys already in the table still register.
  EXPECT_EQ(Check(NumberedKey(7), kKindPreferences, 0x77), kRegistered);
  EXPECT_EQ(FieldAt(table_, 7, kPreferencesField), 0x77u);
  // The tray field already holds 499, but live_ is empty, so the existing record is reused
  // although the table is full.
  EXPECT_EQ(Check(u"printer 498", kKindTray, 0x498), kRegistered);
  // Once a record is free again a new key fits.
  ASSERT_EQ(ReleaseMapEntry(table_, NumberedKey(42), kKindTray), kDone);
  EXPECT_EQ(Check(u"One too many", kKindTray, 0x1), kRegistered);
  EXPECT_EQ(KeyAt(table_, 42), u"One too many");
}

TEST_F(WindowTable, KeysThatCannotBeStoredFail) {
  const std::u16string longest(kMaxKeyLength, u'k');
  ASSERT_EQ(Check(longest, kKindTray, 0x1), kRegistered);
  EXPECT_EQ(KeyAt(table_, 0), longest);
  // 519 units fill units 0 to 518, and unit 519 keeps the terminator.
  EXPECT_EQ(UnitAt(table_, 0, kMaxKeyLength), 0);
  EXPECT_EQ(SethWindow(table_, longest, kKindTray, 0x2), kDone);

  const auto before = table_;
  // In order: one unit too long, far too long, empty, empty after trimming at the zero unit, and a
  // key whose first unit equals the end marker.
  for (const std::u16string& key : {std::u16string(kKeyUnits, u'k'), std::u16string(5000, u'x'), std::u16string(),
                                    std::u16string(1, u'\0'), std::u16string(u"\u00FFrvek")}) {
    SCOPED_TRACE(key.size());
    EXPECT_EQ(Check(key, kKindTray, 0x1), kTableFull);
    EXPECT_EQ(SethWindow(table_, key, kKindTray, 0x1), kNoRecord);
    EXPECT_EQ(ReleaseMapEntry(table_, key, kKindTray), kNoRecord);
  }
  EXPECT_EQ(table_, before);
}

TEST_F(WindowTable, KeyEndsAtItsFirstZeroUnit) {
  // The explicit length of 6 keeps the part behind the zero, which a plain literal would lose.
  ASSERT_EQ(Check(std::u16string(u"P\0tail", 6), kKindTray, 0x1), kRegistered);
  EXPECT_EQ(KeyAt(table_, 0), u"P");
  // Had the whole string been copied, this unit would hold 't'.
  EXPECT_EQ(UnitAt(table_, 0, 2), 0);
}

// A table that another process damaged: no end marker, keys without a
// terminator, odd sizes. ASan reports any access outside the vector.
TEST(WindowTableDamaged, UnterminatedKeysAndNoEndMarker) {
  std::vector<uint8_t> table(kTableBytes);
  // Only the low byte of each unit is set; the high byte stays 0 from the vector's construction.
  for (size_t i = 0; i < table.size(); i += 2) table[i] = 'X';  // every unit 'X', fields included
  const auto before = table;
  const IsLiveWindow never = [](uint64_t) { return false; };
  uint64_t existing = 0;
  // The first 519 units match, but a stored key without a terminator is 520 units long.
  for (const std::u16string& key : {std::u16string(kMaxKeyLength, u'X'), std::u16string(u"X")}) {
    // The longest key fails at unit 519, where the record still has an X. The walk for a new
    // record then finds neither a hole nor a marker.
    EXPECT_EQ(CheckMapPrinter(table, key, kKindTray, 0x1, never, existing), kTableFull);
    EXPECT_EQ(SethWindow(table, key, kKindTray, 0x1), kNoRecord);
    EXPECT_EQ(ReleaseMapEntry(table, key, kKindTray), kNoRecord);
  }
  EXPECT_EQ(table, before);
}

TEST(WindowTableDamaged, RecordsBeyondTheSpanDoNotExist) {
  const IsLiveWindow never = [](uint64_t) { return false; };
  uint64_t existing = 0;

  // Too small for one record.
  std::vector<uint8_t> tiny(kRecordBytes - 1, 0);
  // 1,065 / 1,066 rounds down to 0 records, so there is nowhere to put a marker.
  EXPECT_FALSE(InitializeTable(tiny));
  EXPECT_EQ(CheckMapPrinter(tiny, u"P", kKindTray, 0x1, never, existing), kTableFull);

  // Three whole records and a stub; the marker cannot leave the last whole record.
  std::vector<uint8_t> table(3 * kRecordBytes + 5, 0xEE);
  for (size_t record = 0; record < 3; ++record) {
    const char16_t first = record == 2 ? kEndMarker : u'A';
    std::memcpy(table.data() + record * kRecordBytes, &first, 2);
  }
  EXPECT_EQ(CheckMapPrinter(table, u"P", kKindTray, 0x1, never, existing), kTableFull);
  // A marker written to a fourth record would land in these five bytes. They belong to the vector,
  // so only the filler can reveal it.
  EXPECT_TRUE(std::all_of(table.end() - 5, table.end(), [](uint8_t b) { return b == 0xEE; }));

  // Larger than the table: only 500 records count.
  std::vector<uint8_t> large(kTableBytes + kRecordBytes, 0);
  // Fills 501 records and puts the marker into record 499, although the vector has room for one
  // more behind it.
  for (size_t record = 0; record <= kRecordCount; ++record) {
    const char16_t first = record == kRecordCount - 1 ? kEndMarker : u'A';
    std::memcpy(large.data() + record * kRecordBytes, &first, 2);
  }
  EXPECT_EQ(CheckMapPrinter(large, u"P", kKindTray, 0x1, never, existing), kTableFull);
  // A marker moved past the cap would have put 0xFF here.
  EXPECT_EQ(large[kTableBytes], 'A');
}

TEST(WindowTableDamaged, RandomTablesStayInBounds) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 random(20240611);
  const char16_t firsts[] = {0, kEndMarker, u'A', u'a', u'B'};
  for (int round = 0; round < 30; ++round) {
    // Sizes run from an empty span to beyond the full table, mostly ending in the middle of a
    // record.
    const size_t size = std::uniform_int_distribution<size_t>(0, kTableBytes + 3000)(random);
    std::vector<uint8_t> table(size);
    // About three bytes in four are 0, so that terminators and empty fields turn up among the
    // noise.
    for (auto& byte : table) byte = static_cast<uint8_t>(random() % 4 == 0 ? random() : 0);
    for (size_t record = 0; (record + 1) * kRecordBytes <= size; ++record) {
      // First units come from a small set, so holes, markers and letters that can begin a matching
      // key are all frequent.
      std::memcpy(table.data() + record * kRecordBytes, &firsts[random() % std::size(firsts)], 2);
    }
    const IsLiveWindow coin = [&](uint64_t) { return random() % 2 == 0; };
    for (int op = 0; op < 40; ++op) {
      // One or two units of 'a' or 'B', short enough to meet stored keys, some of them only
      // through case folding.
      const std::u16string key(1 + random() % 2, random() % 2 ? u'a' : u'B');
      // 0 to 4, so the kind without a field is drawn too.
      const int kind = static_cast<int>(random() % 5);
      uint64_t existing = 0;
      const int result = CheckMapPrinter(table, key, kind, static_cast<uint64_t>(op + 1), coin, existing);
      // Random content allows no exact expectation, so only the range of the result is checked.
      EXPECT_TRUE(result >= 0 && result <= 2);
      EXPECT_EQ(table.size(), size);
      (void)SethWindow(table, key, kind, static_cast<uint64_t>(op + 1));
      (void)ReleaseMapEntry(table, key, kind);
    }
  }
}

}  // namespace
}  // namespace vrx::window_table
