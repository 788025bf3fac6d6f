/*
 * Tests the printer reply parsers, the logo checks, the dialog texts and the model file lookup,
 * largely through tables of inputs and expected answers walked by one loop that prints the row's
 * name or input on a mismatch. Printer replies are written as string literals and turned into byte
 * vectors, so a position in the text is the byte offset the parser sees. Expected cartridge
 * records start from the "not read" defaults and are compared whole, so a field changed by mistake
 * fails the row. Several outputs are preset to a wrong value to prove that the call writes them.
 * The model file is replaced by an in-memory map behind the reader callback, which also counts the
 * keys asked for.
 */
#include "monitor/ink/cartridge_info.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vrx {
namespace {

// Each char is converted to uint8_t, so '\xFF' arrives as the byte 0xFF even where char is signed.
std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The frame, then |body|.
std::vector<uint8_t> Reply(std::string_view body) { return Bytes(std::string(kReplyFrame) + std::string(body)); }

// Reserved and Reserved2 are not parameters and keep their 0xFF defaults. The defaulted operator==
// compares them too, so a parser that wrote to them would fail the comparison. For a field the
// reply omits, pass 0xFF or 0xFFFF.
CartridgeInfo Record(uint8_t version, uint8_t year, uint8_t month, uint16_t ic1, uint16_t ic2, uint8_t ik1,
                     uint8_t ik2, std::string logo) {
  CartridgeInfo r;
  r.FormatVersion = version;
  r.ProductionYear = year;
  r.ProductionMonth = month;
  r.IC1 = ic1;
  r.IC2 = ic2;
  r.IK1 = ik1;
  r.IK2 = ik2;
  r.Logo = std::move(logo);
  return r;
}

TEST(CartridgeInfo, GoodReplies) {
  const CartridgeInfo unread;
  // Digits are hexadecimal: PDM:0B is 11 and PDY:19 is 0x19, not 19. A four-digit value behaves as
  // two separate bytes, and a bad digit spoils only its own byte: in "Z0C2" the first byte keeps
  // 0xFF and the second reads C2, giving 0xFFC2, while "1Z2Z" keeps the high nibbles and gives
  // 0x1020.
  const struct {
    const char* name;
    // A \x escape takes as many hexadecimal digits as follow it, so keep the terminator last or
    // split the literal. A zero byte cannot be written here, because the conversion from a literal
    // stops at it.
    std::string body;
    CartridgeInfo record;
  } cases[] = {
      {"the example", "ii:01;PDY:07;PDM:0B;IC1:0C2A;LOG:ABC;\x0C", Record(1, 7, 11, 0x0C2A, 0xFFFF, 0xFF, 0xFF, "ABC")},
      {"every field, upper marker, 0xFF end",
       "II:1f;PDY:19;PDM:0c;IC1:ABCD;IC2:0102;IK1:7F;IK2:80;LOG:ORVEK;\xFF",
       Record(0x1F, 0x19, 12, 0xABCD, 0x0102, 0x7F, 0x80, "ORVEK")},
      {"fields in any order", "ii:02;LOG:TrustORVEK;IK2:01;PDY:20;\x0C", Record(2, 0x20, 0xFF, 0xFFFF, 0xFFFF, 0xFF, 1, "TrustORVEK")},
      {"text that starts no key is skipped", "ii:01;XY:12;PDY:07;zz;\x0C", Record(1, 7, 0xFF, 0xFFFF, 0xFFFF, 0xFF, 0xFF, "")},
      {"empty logo, scanning goes on", "ii:01;LOG:;PDM:03;\x0C", Record(1, 0xFF, 3, 0xFFFF, 0xFFFF, 0xFF, 0xFF, "")},
      {"no fields at all", "ii:01;\x0C", Record(1, 0xFF, 0xFF, 0xFFFF, 0xFFFF, 0xFF, 0xFF, "")},
      {"bad first digit keeps the value", "ii:01;PDY:G7;IC1:Z0C2;\x0C", Record(1, 0xFF, 0xFF, 0xFFC2, 0xFFFF, 0xFF, 0xFF, "")},
      {"bad second digit keeps the high nibble", "ii:0x;PDY:7G;IC1:1Z2Z;\x0C", Record(0, 0x70, 0xFF, 0x1020, 0xFFFF, 0xFF, 0xFF, "")},
      {"terminator after skipped text", "ii:01;abc\xFF", Record(1, 0xFF, 0xFF, 0xFFFF, 0xFFFF, 0xFF, 0xFF, "")},
  };
  for (const auto& c : cases) {
    std::vector<CartridgeInfo> records(kCartridgeSlots);
    const auto reply = Reply(c.body);
    // Preset to a failure so that the check for kNone below proves success writes the error too.
    CartridgeError error = CartridgeError::kBadArguments;
    EXPECT_EQ(AnalyzeInfomationData(reply, records, 2, &error), 1) << c.name;
    EXPECT_EQ(error, CartridgeError::kNone) << c.name;
    EXPECT_EQ(records[2], c.record) << c.name;
    EXPECT_EQ(records[0], unread) << c.name;  // other slots untouched
  }
}

TEST(CartridgeInfo, BadReplies) {
  // The frame fills bytes 0-8, the marker 9-11, the version 12-13 and the ';' byte 14. Hence
  // "ii:0", 13 bytes in total, gives error 2 and "ii:01", 14 bytes, gives error 3. A frame cut to
  // 8 bytes is kNoFrame rather than too short, so the frame is judged before the lengths. A logo
  // is searched for its ';' straight past 0x0C, which is why an unclosed one is an overrun and not
  // a missing terminator.
  const struct {
    const char* name;
    std::string reply;  // whole, with the frame when wanted
    CartridgeError error;
    int number;  // the log's "error N"
  } cases[] = {
      {"empty", "", CartridgeError::kBadArguments, 0},
      {"no frame", "@BDC ST\r\nii:01;\x0C", CartridgeError::kNoFrame, 0},
      {"frame cut", "@BDC PS\r", CartridgeError::kNoFrame, 0},
      {"frame only", "@BDC PS\r\n", CartridgeError::kTooShortForMarker, 1},
      {"marker cut", "@BDC PS\r\nii", CartridgeError::kTooShortForMarker, 1},
      {"other marker", "@BDC PS\r\nIR:00010002;", CartridgeError::kNotInformation, 6},
      {"no version", "@BDC PS\r\nii:", CartridgeError::kTooShortForVersion, 2},
      {"half a version", "@BDC PS\r\nii:0", CartridgeError::kTooShortForVersion, 2},
      {"version then end", "@BDC PS\r\nii:01", CartridgeError::kTooShortForFields, 3},
      {"no ';' after version", "@BDC PS\r\nii:01,PDY:07;\x0C", CartridgeError::kNoSemicolon, 4},
      {"last ';' is the last byte", "@BDC PS\r\nii:01;PDY:07;", CartridgeError::kNoTerminator, 0},
      {"ends in skipped text", "@BDC PS\r\nii:01;abc", CartridgeError::kNoTerminator, 0},
      {"only the ';'", "@BDC PS\r\nii:01;", CartridgeError::kNoTerminator, 0},
      {"value cut", "@BDC PS\r\nii:01;PDY:0", CartridgeError::kFieldOverrun, 0},
      {"word cut", "@BDC PS\r\nii:01;IC1:0C2", CartridgeError::kFieldOverrun, 0},
      {"';' missing at the end", "@BDC PS\r\nii:01;PDY:07", CartridgeError::kFieldOverrun, 0},
      {"logo never closed", "@BDC PS\r\nii:01;LOG:ORVEK\x0C", CartridgeError::kFieldOverrun, 0},
      {"value not closed", "@BDC PS\r\nii:01;PDY:071;\x0C", CartridgeError::kFieldNotClosed, 0},
  };
  for (const auto& c : cases) {
    std::vector<CartridgeInfo> records(kCartridgeSlots);
    CartridgeError error = CartridgeError::kNone;
    // The temporary vector lives until the full expression ends, so the span stays valid during
    // the call. Do not store a span made from Bytes() this way.
    EXPECT_EQ(AnalyzeInfomationData(Bytes(c.reply), records, 0, &error), -1) << c.name;
    EXPECT_EQ(error, c.error) << c.name << ": " << CartridgeErrorName(error);
    EXPECT_EQ(CartridgeErrorNumber(error), c.number) << c.name;
  }
}

TEST(CartridgeInfo, SlotMustIndexTheRecords) {
  const auto reply = Reply("ii:01;\x0C");
  std::vector<CartridgeInfo> records(kCartridgeSlots);
  CartridgeError error = CartridgeError::kNone;
  // One below the range, one just past it and one far outside; with four records the last valid
  // slot is 3.
  for (const int slot : {-1, 4, 1000}) {
    EXPECT_EQ(AnalyzeInfomationData(reply, records, slot, &error), -1) << slot;
    EXPECT_EQ(error, CartridgeError::kBadArguments);
  }
  // Slot 0 is refused here, so the limit is the size of the span passed in, not kCartridgeSlots.
  EXPECT_EQ(AnalyzeInfomationData(reply, std::span<CartridgeInfo>(), 0, &error), -1);
  // Leaves out |error|, which must be accepted as a null pointer.
  EXPECT_EQ(AnalyzeInfomationData(reply, records, 3), 1);
}

TEST(CartridgeInfo, FailedReplyResetsTheRecord) {
  std::vector<CartridgeInfo> records(kCartridgeSlots);
  // Fills the year with 7 first; without this the record would still hold its defaults and the
  // reset below would prove nothing.
  ASSERT_EQ(AnalyzeInfomationData(Reply("ii:01;PDY:07;\x0C"), records, 1), 1);
  // The frame is right and the marker wrong, so the reset has to happen before the marker is
  // examined.
  EXPECT_EQ(AnalyzeInfomationData(Reply("XX:01;\x0C"), records, 1), -1);
  EXPECT_EQ(records[1], CartridgeInfo{});
}

TEST(CartridgeInfo, ReplyLengthIsTheReplysOwn) {
  // A terminator just past the end must not be seen: the parser reads only
  // the span it was given.
  const auto full = Reply("ii:01;PDY:07;\x0C");
  std::vector<CartridgeInfo> records(kCartridgeSlots);
  EXPECT_EQ(AnalyzeInfomationData(std::span(full).first(full.size() - 1), records, 0), -1);
  // The same buffer with its last byte included succeeds, so the shortened span alone caused the
  // failure above.
  EXPECT_EQ(AnalyzeInfomationData(full, records, 0), 1);
}

TEST(CartridgeInfo, Requests) {
  // In both kinds of request the third byte equals the number of bytes after the fourth: 2 here, 1
  // for "ir". The last byte here is the slot, counted from 1, unlike the 0-based slot of the
  // parser.
  EXPECT_EQ(CartridgeInfoRequest(1), (std::vector<uint8_t>{'i', 'i', 2, 0, 1, 1}));
  EXPECT_EQ(CartridgeInfoRequest(4), (std::vector<uint8_t>{'i', 'i', 2, 0, 1, 4}));
  EXPECT_TRUE(CartridgeInfoRequest(0).empty());
  EXPECT_TRUE(CartridgeInfoRequest(5).empty());
  EXPECT_EQ(RemainingAmountRequest(), (std::vector<uint8_t>{'i', 'r', 1, 0, 0x80}));
}

TEST(RemainingAmounts, Replies) {
  // Black is bytes 12-15, colour 16-19 and the ';' byte 20: 01F4 is 500 and 00C8 is 200.
  // "BUSYBUSY" without a ';' still answers 0, so those words are recognised before byte 20 is
  // required, and another marker answers 0 even though that reply is only 16 bytes long. One
  // unavailable amount discards the other as well.
  const struct {
    const char* name;
    std::string reply;
    int result, black, color;
  } cases[] = {
      {"both amounts", "@BDC PS\r\nIR:01F400C8;", 1, 500, 200},
      {"lower case digits and more text", "@BDC PS\r\nIR:ffff0000;xx", 1, 0xFFFF, 0},
      {"black busy", "@BDC PS\r\nIR:BUSY00C8;", 0, -1, -1},
      {"colour not available", "@BDC PS\r\nIR:01F4NAVL;", 0, -1, -1},
      {"busy without ';'", "@BDC PS\r\nIR:BUSYBUSY", 0, -1, -1},
      {"other marker", "@BDC PS\r\nII:01;\x0C", 0, -1, -1},
      {"no frame", "@BDC ST\r\nIR:01F400C8;", -1, -1, -1},
      {"frame and two bytes", "@BDC PS\r\nIR", -1, -1, -1},
      {"too short for the amounts", "@BDC PS\r\nIR:01F400C", -1, -1, -1},
      {"no ';' byte", "@BDC PS\r\nIR:01F400C8", -1, -1, -1},
      {"other byte at 20", "@BDC PS\r\nIR:01F400C8,", -1, -1, -1},
      {"not hexadecimal", "@BDC PS\r\nIR:01G400C8;", -1, -1, -1},
  };
  for (const auto& c : cases) {
    const RemainingAmounts r = ParseRemainingAmounts(Bytes(c.reply));
    EXPECT_EQ(r.result, c.result) << c.name;
    EXPECT_EQ(r.black, c.black) << c.name;
    EXPECT_EQ(r.color, c.color) << c.name;
  }
}

TEST(RemainingAmounts, PercentIsClamped) {
  // With INT64_MAX, value * 100 would overflow 64 bits, so large inputs need another order of
  // arithmetic. INT64_MAX / 2 is a hair under half and 50 is still expected, while INT32_MAX over
  // INT32_MAX + 1 must truncate to 99, not round up to 100.
  const struct {
    int64_t value, total;
    int percent;
  } cases[] = {
      {0, 100, 0},   {8, 100, 8},   {50, 200, 25},          {300, 200, 100},
      {-5, 100, 0},  {5, 0, 0},     {5, -1, 0},             {INT64_MAX, INT64_MAX, 100},
      {INT64_MAX / 2, INT64_MAX, 50}, {INT32_MAX, INT32_MAX + 1LL, 99}, {1, INT64_MAX, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ClampedPercent(c.value, c.total), c.percent) << c.value << "/" << c.total;
}

TEST(LogoTest, StringCheck) {
  std::array<CartridgeInfo, kCartridgeSlots> records;
  records[0] = Record(1, 0, 0, 0, 0, 0, 0, "ORVEK");
  records[1] = Record(1, 0, 0, 0, 0, 0, 0, "TrustORVEK");
  records[2] = Record(1, 0, 0, 0, 0, 0, 0, "orvek");           // case counts
  records[3] = Record(0, 0, 0, 0, 0, 0, 0, "anything at all");  // version 0: no check
  const std::array<int, kCartridgeSlots> parsed = {1, 1, 1, 1};
  // Slot 2 is the one failing record, so a row shows an error exactly when slot 2 is tested. Slot
  // 3 has version 0 and still counts as tested, hence 4 for mask 0. Mask 0xF0 has no slot bit but
  // is not zero, so it selects nothing instead of falling back to all four.
  const struct {
    uint32_t mask;
    std::array<int, kCartridgeSlots> parsed;
    int tested;
    SlotResults results;
  } cases[] = {
      {0, parsed, 4, {0, 0, 1, 0}},
      {0xF, parsed, 4, {0, 0, 1, 0}},
      {0x3, parsed, 2, {0, 0, 0, 0}},
      {0x4, parsed, 1, {0, 0, 1, 0}},
      {0, {1, 1, -1, 1}, 3, {0, 0, 0, 0}},  // a failed reply is not tested
      {0xF0, parsed, 0, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    // The 9s show that slots left untested are written as 0 rather than left alone.
    SlotResults results = {9, 9, 9, 9};
    EXPECT_EQ(CheckLOGOstringErr(records, c.parsed, c.mask, results), c.tested) << c.mask;
    EXPECT_EQ(results, c.results) << c.mask;
  }
  records[0].Logo = std::string("ORVEK\0", 6);  // the terminator is part of the comparison
  SlotResults results{};
  (void)CheckLOGOstringErr(records, parsed, 1, results);
  EXPECT_EQ(results[0], 1);
  // A maker's text with something after it fails, so the comparison is of the whole text and not
  // of a prefix.
  records[0].Logo = "ORVEKX";
  (void)CheckLOGOstringErr(records, parsed, 1, results);
  EXPECT_EQ(results[0], 1);
}

TEST(LogoTest, FlagCheck) {
  // For 0x0502 the high byte gives 5 and the low byte 2, together 7, so slots 0, 1 and 2 fail;
  // mask 0x2 leaves slot 1. Bits 4-7 alone (0x00F0) count for nothing. Mask 0 selects no slot
  // here, whereas in the string check it selects all four.
  const struct {
    uint32_t flags, mask, combined;
    SlotResults results;
  } cases[] = {
      {0x0000, 0xF, 0x0, {0, 0, 0, 0}}, {0x0001, 0xF, 0x1, {1, 0, 0, 0}}, {0x0800, 0xF, 0x8, {0, 0, 0, 1}},
      {0x0502, 0xF, 0x7, {1, 1, 1, 0}}, {0x0502, 0x2, 0x2, {0, 1, 0, 0}}, {0xFFF0, 0xF, 0xF, {1, 1, 1, 1}},
      {0x00F0, 0xF, 0x0, {0, 0, 0, 0}}, {0x000F, 0x0, 0x0, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SlotResults results = {9, 9, 9, 9};
    EXPECT_EQ(CheckLOGOflagErr(c.flags, c.mask, results), c.combined) << c.flags;
    EXPECT_EQ(results, c.results) << c.flags;
  }
}

TEST(InkInfoDialog, LogoLine) {
  const CartridgeInfo genuine = Record(1, 0, 0, 0, 0, 0, 0, "TrustORVEK");
  const CartridgeInfo other = Record(1, 0, 0, 0, 0, 0, 0, "ABC");
  EXPECT_EQ(LogoLineFor(genuine, std::nullopt, 0), LogoLine::kGenuine);
  EXPECT_EQ(LogoLineFor(other, std::nullopt, 0), LogoLine::kText);
  // 0x0200 shifted down by 8 is 2, which is bit 1, so slot 1 is in error although its text is
  // genuine.
  EXPECT_EQ(LogoLineFor(genuine, 0x0200u, 1), LogoLine::kError);
  // The same word leaves bit 0 clear, so a foreign text is shown as genuine: once a check result
  // exists, the text no longer matters.
  EXPECT_EQ(LogoLineFor(other, 0x0200u, 0), LogoLine::kGenuine);
  EXPECT_EQ(LogoLineFor(other, 0x0008u, 3), LogoLine::kError);
  EXPECT_EQ(LogoLineFor(other, 0x0010u, 0), LogoLine::kGenuine);
}

TEST(InkInfoDialog, ProductionDate) {
  EXPECT_EQ(FormatProductionDate(L"%02d/%02d", Record(1, 7, 11, 0, 0, 0, 0, "")), L"07/11");
  // 0xC8 is 200 and 0xFE is 254, so mod 100 they become 0 and 54; the "20" belongs to the pattern.
  EXPECT_EQ(FormatProductionDate(L"20%02d-%d", Record(1, 0xC8, 0xFE, 0, 0, 0, 0, "")), L"2000-54");
  EXPECT_EQ(FormatProductionDate(L"%02d/%02d", CartridgeInfo{}), L"");
  // Conversions other than the number form come out unchanged, so a pattern cannot make the
  // formatter read arguments that are not there.
  EXPECT_EQ(FormatProductionDate(L"%s %n %x", Record(1, 7, 11, 0, 0, 0, 0, "")), L"%s %n %x");
}

TEST(InkInfoDialog, SlotIcons) {
  // Codes come in two forms, a plain number or a word whose top nibble is that number: 0x1101
  // shares its icon with 1, 0xA140 with 10 and 0xB101 with 11.
  const struct {
    uint32_t code;
    int icon;
  } cases[] = {
      {1, 779},  {11, 779},  {0x1101, 779}, {0x1140, 779}, {0xB101, 779}, {10, 780},  {0xA140, 780},
      {3, 781},  {0x3202, 781}, {4, 782},   {0x4304, 782}, {6, 783},     {0x6210, 783}, {7, 784},
      {0x7320, 784}, {5, 785}, {0x5408, 785}, {9, 786},    {12, 787},    {13, 788},  {14, 789},
      {15, 790}, {16, 791},
  };
  for (const auto& c : cases) EXPECT_EQ(SlotIconForInkCode(c.code), c.icon) << c.code;
  for (const uint32_t code : {0u, 2u, 8u, 17u, 0xFFFFu}) EXPECT_FALSE(SlotIconForInkCode(code)) << code;
  EXPECT_EQ(InkInfoIconId(3), 423);
  EXPECT_EQ(InkInfoDateId(1), 30620);
  EXPECT_EQ(InkInfoLogoId(3), 30634);
}

// "3112,3113,ORV-@1 Black" as the model file writes it.
std::string Hex(std::string_view text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // The cast comes before the shift because a negative char would give a negative index into
    // kDigits. '3' is 0x33 and becomes "33".
    out.push_back(kDigits[static_cast<uint8_t>(c) >> 4]);
    out.push_back(kDigits[static_cast<uint8_t>(c) & 0xF]);
  }
  return out;
}

TEST(Csic, DecodeValues) {
  // Only the first two commas separate, so "1,2,a,b" keeps "a,b" as its name. An empty name is
  // accepted after the second comma ("0,65535,"), but leaving that comma out is an error. The '@'
  // is replaced after decoding, turning "ORV-@1" into "ORV-Genuine1".
  const struct {
    std::string value;
    std::optional<CsicEntry> entry;
  } cases[] = {
      {Hex("3112,3113,ORV-@1 Black"), CsicEntry{3112, 3113, L"ORV-Genuine1 Black"}},
      {Hex("0,65535,"), CsicEntry{0, 65535, L""}},
      {Hex("1,2,a,b"), CsicEntry{1, 2, L"a,b"}},
      {"3132", std::nullopt},                   // "12": no commas
      {Hex("1,2"), std::nullopt},               // no name part
      {Hex("65536,1,x"), std::nullopt},         // above 16 bits
      {Hex("1x,2,x"), std::nullopt},            // not decimal
      {Hex(",2,x"), std::nullopt},              // empty code
      {Hex("1,2,x") + "3", std::nullopt},       // odd length
      {"3G2C322C78", std::nullopt},             // not hexadecimal
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeCsicValue(c.value, L"Genuine"), c.entry) << c.value;
}

TEST(Csic, KeyNames) {
  EXPECT_EQ(CsicKeyName(CsicFamily::kBlack, 0), L"BLACK00");
  EXPECT_EQ(CsicKeyName(CsicFamily::kColor, 7), L"COLOR07");
  EXPECT_EQ(CsicKeyName(CsicFamily::kColor, 19), L"COLOR19");
}

TEST(Csic, FindName) {
  // BLACK02 is left out and COLOR01 is empty on purpose: each stops the search of its family, so
  // BLACK03 and COLOR02 exist but are out of reach.
  std::map<std::wstring, std::string> file = {
      {L"BLACK00", Hex("10,11,B0")}, {L"BLACK01", Hex("12,13,B1")}, {L"BLACK03", Hex("14,15,B3")},
      {L"COLOR00", Hex("20,21,C0")}, {L"COLOR01", Hex("")},         {L"COLOR02", Hex("22,23,C2")},
  };
  int reads = 0;
  // Captures by reference, so refilling |file| and resetting |reads| further down take effect
  // without building a new reader.
  const CsicReader read = [&](std::wstring_view key) -> std::optional<std::string> {
    ++reads;
    // The map's default ordering looks up by std::wstring only, so the view has to be copied into
    // a key.
    const auto it = file.find(std::wstring(key));
    if (it == file.end()) return std::nullopt;
    return it->second;
  };
  const struct {
    uint16_t ic1, ic2;
    std::optional<std::wstring> name;
    int string_id;
  } cases[] = {
      {10, 11, L"B0", 30780}, {12, 13, L"B1", 30781}, {20, 21, L"C0", 30800},
      {14, 15, std::nullopt, 0},  // after the gap at BLACK02
      {22, 23, std::nullopt, 0},  // after the empty COLOR01
      {10, 12, std::nullopt, 0},  // both codes must match
  };
  for (const auto& c : cases) {
    const auto found = FindCartridgeName(read, L"@", c.ic1, c.ic2);
    // An ASSERT, so a wrong presence ends the test before *c.name is read from an empty optional.
    ASSERT_EQ(found.has_value(), c.name.has_value()) << c.ic1;
    if (found) {
      EXPECT_EQ(found->name, *c.name);
      EXPECT_EQ(found->number_string, c.string_id);
    }
  }
  // A family of keys without a gap ends before the next string range.
  file.clear();
  // Twice as many keys as may be read, none matching 9,9. BLACK20 would need string 30780 + 20 =
  // 30800, which already belongs to COLOR00, so the search has to stop after BLACK19.
  for (int k = 0; k < 40; ++k) file[CsicKeyName(CsicFamily::kBlack, k)] = Hex("1,1,x");
  // The earlier searches also counted, so the counter restarts before the one being measured.
  reads = 0;
  EXPECT_FALSE(FindCartridgeName(read, L"@", 9, 9));
  EXPECT_EQ(reads, kMaxCsicKeys + 1);  // 20 black keys, then COLOR00
}

TEST(InkInfoText, KeysAndVerticalForm) {
  EXPECT_EQ(InkInfoKey(0), L"BK");
  EXPECT_EQ(InkInfoKey(4), L"YE");
  EXPECT_EQ(InkInfoKey(13), L"LLK");
  EXPECT_EQ(InkInfoKey(15), L"OR");
  EXPECT_FALSE(InkInfoKey(-1));
  EXPECT_FALSE(InkInfoKey(16));
  EXPECT_EQ(VerticalInkText(L"ORV/212"), L"ORV\r\n212");
  EXPECT_EQ(VerticalInkText(L"a/b/c"), L"a\r\nb\r\nc");
  EXPECT_EQ(VerticalInkText(L"plain"), L"plain");
  // 127 characters and the terminator fill the 128 exactly; one more character is refused.
  EXPECT_EQ(VerticalInkText(std::wstring(127, L'x'))->size(), 127u);
  EXPECT_FALSE(VerticalInkText(std::wstring(128, L'x')));
  // The input is 127 characters, the length accepted above, so the limit applies to the text after
  // the replacement.
  EXPECT_FALSE(VerticalInkText(std::wstring(126, L'x') + L"/"));  // 128 after the CR LF
}

}  // namespace
}  // namespace vrx
