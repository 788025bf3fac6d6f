/*
 * Runs the parser on files built in memory by the photoparam helpers: intact samples in both byte
 * orders, damaged ones with the error each should give, and all shorter prefixes of a sample.
 * EntryAccepted and ValueCount are also called directly, with values on both sides of their
 * limits.
 */
#include "render/photo/parameter_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "render/photo/correction_parameters.h"
#include "tools/photoparam/photo_param_writer.h"

namespace vrx::render::photo {
namespace {

using photoparam::Damage;

TEST(ParameterFile, SampleReadsAlikeInBothByteOrders) {
  ParameterFile little, big;
  ASSERT_EQ(ParseParameterFile(photoparam::WriteFile(photoparam::SampleContent(false)), little), kErrorNone);
  ASSERT_EQ(ParseParameterFile(photoparam::WriteFile(photoparam::SampleContent(true)), big), kErrorNone);
  EXPECT_EQ(little.byte_order, kLittleEndianMark);
  EXPECT_EQ(big.byte_order, kBigEndianMark);
  for (const ParameterFile* file : {&little, &big}) {
    EXPECT_EQ(file->version, 0x00010000u);
    EXPECT_EQ(file->tag1101, 0x20240101u);
    EXPECT_EQ(file->tag1103_word, 7u);
    ASSERT_EQ(file->entries.size(), 8u);
    // Exactly one table of each kind, so the sample holds one 0x130F and one 0x1310 entry among
    // its eight.
    EXPECT_EQ(file->sub_entries.size(), kSubEntryTableSize);
    EXPECT_EQ(file->pairs.size(), kPairTableSize);
  }
  ASSERT_EQ(little.entries.size(), big.entries.size());
  // Comparing raw bytes works because the fields of EntrySlot fill its 48 bytes without padding
  // and the reserved bytes are zeroed.
  EXPECT_EQ(std::memcmp(little.entries.data(), big.entries.data(), little.entries.size() * sizeof(EntrySlot)), 0);
  EXPECT_EQ(little.sub_entries, big.sub_entries);
  EXPECT_EQ(little.pairs, big.pairs);

  const EntrySlot& nine = little.entries[3];
  EXPECT_EQ(nine.tag, 0x1220);
  EXPECT_EQ(nine.value_count, 9);
  EXPECT_EQ(nine.values[8], 34);
  EXPECT_EQ(little.entries[4].values[0], 300);
  // The 0x130F table: count 2, then the sub-entries in host order.
  std::uint16_t count = 0, last = 0;
  std::memcpy(&count, little.sub_entries.data(), 2);
  // Offset 2 + 20 + 16 = 38: past the count and the first sub-entry, at the u16 that follows the
  // second one's raw bytes.
  std::memcpy(&last, little.sub_entries.data() + 2 + kSubEntrySize + 16, 2);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(last, 0x4321);
  // The 0x1310 table: counts 3, 0, 1, then ten pairs for each count.
  EXPECT_EQ(little.pairs[0], 3);
  EXPECT_EQ(little.pairs[1], 0);
  EXPECT_EQ(little.pairs[2], 1);
  // The first byte of the second pair in the first group.
  EXPECT_EQ(little.pairs[3 + 2], 128);
  // The third group starts 40 bytes after the counts although the second is empty, since each
  // group keeps room for ten pairs.
  EXPECT_EQ(little.pairs[3 + 40], 16);
  // The acceptance test marks a slot, it does not refuse the file.
  EXPECT_EQ(little.entries[0].valid, 1);
  EXPECT_EQ(little.entries[7].valid, 0);
}

TEST(ParameterFile, EveryDamageHasItsError) {
  for (const bool big : {false, true}) {
    for (const Damage damage : photoparam::kAllDamages) {
      ParameterFile file;
      EXPECT_EQ(ParseParameterFile(photoparam::DamagedFile(damage, big), file), photoparam::ExpectedError(damage))
          << photoparam::DamageName(damage) << (big ? " big-endian" : " little-endian");
    }
  }
}

TEST(ParameterFile, EveryTruncationIsRefusedWithoutReadingPast) {
  // Each prefix of the sample is short somewhere: 290 (or 256 when empty).
  const std::vector<std::uint8_t> whole = photoparam::WriteFile(photoparam::SampleContent(true));
  for (std::size_t size = 0; size < whole.size(); ++size) {
    // A copy of exactly |size| bytes, so that a read past the prefix leaves the vector's contents
    // instead of finding the rest of the sample.
    const std::vector<std::uint8_t> prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    ParameterFile file;
    EXPECT_EQ(ParseParameterFile(prefix, file), size == 0 ? kErrorBadArgument : kErrorFileTruncated) << size;
  }
}

TEST(ParameterFile, AcceptanceTest) {
  struct Case {
    std::uint16_t a, b, c;
    std::uint8_t e;
    std::uint16_t f;
    bool accepted;
  };
  // The second case holds the largest ordinary values and the third the exempt ones; each refused
  // case breaks a single field. 254 is refused because only 255 is exempt for |e|.
  const Case cases[] = {
      {0, 0, 0, 0, 0, true},          {511, 511, 255, 1, 255, true}, {0xFFFF, 0xFFFF, 0xFFFF, 255, 0xFFFF, true},
      {512, 0, 0, 0, 0, false},       {0, 512, 0, 0, 0, false},      {0, 0, 256, 0, 0, false},
      {0, 0, 0, 2, 0, false},         {0, 0, 0, 254, 0, false},      {0, 0, 0, 0, 256, false},
  };
  for (const Case& c : cases) EXPECT_EQ(EntryAccepted(c.a, c.b, c.c, c.e, c.f), c.accepted) << c.a << " " << c.e;
}

TEST(ParameterFile, ValueSizesByTag) {
  // Mostly the ends of each tag range, with 0x1200 and 0x1248 just outside to catch a range that
  // is one too wide.
  const std::pair<std::uint16_t, int> cases[] = {
      {0x1201, 1}, {0x1207, 1}, {0x1208, 4}, {0x120B, 4}, {0x120C, 1}, {0x1213, 1}, {0x1214, 4}, {0x1217, 4},
      {0x1218, 8}, {0x121F, 8}, {0x1220, 9}, {0x1247, 9}, {0x1248, 0}, {0x1301, 4}, {0x1303, 1}, {0x1305, 4},
      {0x1308, 1}, {0x130A, 4}, {0x130D, 4}, {0x130E, 1}, {0x130F, 1}, {0x1310, 0}, {0x1311, 3}, {0x1200, 0},
  };
  for (const auto& [tag, count] : cases) EXPECT_EQ(ValueCount(tag), count) << std::hex << tag;
}

}  // namespace
}  // namespace vrx::render::photo
