/*
 * Writes record fields through the layout accessors and compares them with the raw bytes and the C
 * struct, including what happens to text that is too long.
 */
#include "monitor/progress/progress_record.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vrx::progress {
namespace {

TEST(ProgressRecord, FieldsLandAtTheirOffsets) {
  ProgressRecord record;
  layout::Write<record::JobId>(record.data(), 0x11223344);
  layout::Write<record::ProgressTotal>(record.data(), 3);
  layout::WriteWide<record::PaperSize>(record.data(), u"A4");
  EXPECT_EQ(record.bytes[0], 0x44);
  EXPECT_EQ(record.bytes[3], 0x11);
  EXPECT_EQ(record.bytes[544], 3);
  // Text units take two bytes, so the second character lies at 398 + 2 = 400.
  EXPECT_EQ(record.bytes[398], 'A');
  EXPECT_EQ(record.bytes[400], '4');

  ProgressRecordStruct as_struct;
  static_assert(sizeof as_struct == kProgressRecordSize);
  std::memcpy(&as_struct, record.data(), sizeof as_struct);
  EXPECT_EQ(as_struct.dwJobId, 0x11223344u);
  EXPECT_EQ(as_struct.dwProgress[1], 3u);
  EXPECT_EQ(as_struct.szPaperSize[1], u'4');
}

TEST(ProgressRecord, TextIsCutAndTerminated) {
  ProgressRecord record;
  // Filling with 0xFF first makes a missing terminator or an overrun visible; a cleared record
  // would hide both.
  record.bytes.fill(0xFF);
  const std::u16string long_name(100, u'd');
  layout::WriteWide<record::Document>(record.data(), long_name);
  // Of 100 units 63 are kept and the 64th is the terminator, so the field ends at 8 + 128 = 136
  // and byte 135 is zero.
  EXPECT_EQ(layout::ReadWide<record::Document>(record.data()), long_name.substr(0, kRecordTextUnits - 1));
  EXPECT_EQ(record.bytes[record::Document::kEnd - 1], 0);
  EXPECT_EQ(record.bytes[record::Document::kEnd], 0xFF);  // the next field is untouched
  record.Clear();
  EXPECT_EQ(layout::ReadWide<record::Document>(record.data()), u"");
  EXPECT_EQ(layout::Read<record::Info104>(record.data()), 0u);
}

}  // namespace
}  // namespace vrx::progress
