/*
 * Feeds small hand-built replies to the parser and compares the record and the error code with
 * what the bytes say. The ASCII cases are written as text bodies, the binary ones as a run of
 * blocks, each an id byte, a length byte and that many data bytes; the helpers below turn both
 * into full replies. Most tests go through ParseStatusReply, which picks the form by the header,
 * while the last ones use the CStatusInfo entry points on a pointer and a size.
 */
#include "monitor/status/status_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "monitor/status/status_reply.h"

#include "monitor/status/status_info.h"

namespace vrx {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Ascii(const std::string& body) { return MakeAsciiReply(body); }
Bytes Binary(const Bytes& blocks) { return MakeBinaryReply(blocks); }

ReplyError Parse(const Bytes& reply, StatusRecord& record) { return ParseStatusReply(reply, record); }

// These values mean "not reported". The other tests rely on them to tell a field that the reply
// left out from one it set to 0.
TEST(StatusRecord, InitialValues) {
  const StatusRecord r = InitialStatusRecord();
  EXPECT_EQ(r.Status, 0xFF);
  EXPECT_EQ(r.Error, 0xFF);
  EXPECT_EQ(r.RC, 0xFF);
  EXPECT_EQ(r.Reserved2, 0xFFFF);
  EXPECT_EQ(r.Reserved4, 2u);
  EXPECT_EQ(r.LogoResult, -1);
  EXPECT_EQ(r.RCCode, -1);
  EXPECT_EQ(r.Block1FData[19], 0xFF);
  EXPECT_EQ(r.InkExtra[9], 0xFF);
  EXPECT_EQ(r.Reserved6[0], 0xFF);
  EXPECT_EQ(r.InkCount, 0);
  EXPECT_EQ(r.Cancel, 0);
  EXPECT_EQ(r.JobName[0], 0);
}

// The memcmp covers the whole record, so a parser that touched any field besides Status would fail
// here.
TEST(AsciiReply, StatusOnlyLeavesEverythingElseInitial) {
  StatusRecord r;
  ASSERT_EQ(Parse(Ascii("ST:04;\x0C"), r), ReplyError::kOk);
  StatusRecord expected = InitialStatusRecord();
  expected.Status = 4;
  EXPECT_EQ(std::memcmp(&r, &expected, sizeof r), 0);
}

TEST(AsciiReply, AllFields) {
  StatusRecord r;
  // The ink list is read two characters at a time: NA gives 255, 05 gives 5, CI gives 253, 7F is
  // 127 and is limited to 100, RE gives 254 and 00 gives 0. Hex digits may be lower case, as in
  // 0a, and 0xFF ends the body as well as 0x0C does.
  ASSERT_EQ(Parse(Ascii("ST:01;ER:0a;IQ:NA05CI7FRE00;WR:10,11;RC:3F;INK:0102,A0B0;CA:81;\xFF"), r),
            ReplyError::kOk);
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Error, 0x0A);
  ASSERT_EQ(r.InkCount, 6);
  const uint8_t ink[] = {255, 5, 253, 100, 254, 0};
  EXPECT_EQ(std::memcmp(r.Ink, ink, 6), 0);
  ASSERT_EQ(r.WarningCount, 2);
  EXPECT_EQ(r.Warning[0], 0x10);
  EXPECT_EQ(r.Warning[1], 0x11);
  EXPECT_EQ(r.RC, 0x3F);
  ASSERT_EQ(r.InkCodeCount, 2);
  EXPECT_EQ(r.InkCode[0], 0x0102);
  EXPECT_EQ(r.InkCode[1], 0xA0B0);
  // The value 81 is stored as 1, not as 0x81; the binary cancel block gives the same result.
  EXPECT_EQ(r.Cancel, 1);
}

// A warning code is always two digits, so commas carry no information: they may be missing, or
// follow the last code.
TEST(AsciiReply, WarningsWithOrWithoutCommas) {
  for (const char* body : {"ST:00;WR:10,11;\x0C", "ST:00;WR:1011;\x0C", "ST:00;WR:10,11,;\x0C"}) {
    StatusRecord r;
    ASSERT_EQ(Parse(Ascii(body), r), ReplyError::kOk) << body;
    ASSERT_EQ(r.WarningCount, 2) << body;
    EXPECT_EQ(r.Warning[0], 0x10);
    EXPECT_EQ(r.Warning[1], 0x11);
  }
}

// The body holds the twelve codes 0000, 0010 up to 00B0. The first ten go to InkCode and the
// eleventh and twelfth to InkColor[0] and [1], while InkCodeCount still says 12. A reader that
// walks InkCode up to InkCodeCount would therefore run past its ten values.
TEST(AsciiReply, InkCodesRunOnIntoInkColours) {
  std::string body = "ST:00;INK:";
  for (int i = 0; i < 12; ++i) body += "00" + std::string(1, "0123456789AB"[i]) + "0,";
  body += ";\x0C";
  StatusRecord r;
  ASSERT_EQ(Parse(Ascii(body), r), ReplyError::kOk);
  EXPECT_EQ(r.InkCodeCount, 12);
  EXPECT_EQ(r.InkCode[9], 0x0090);
  EXPECT_EQ(r.InkColor[0], 0x00A0);
  EXPECT_EQ(r.InkColor[1], 0x00B0);
}

// Neither the complete field XX nor the bare ZZ, which has no semicolon, is an error; only a known
// tag has to be well formed.
TEST(AsciiReply, UnknownTextIsSkipped) {
  StatusRecord r;
  ASSERT_EQ(Parse(Ascii("XX:12;ST:02;ZZ\x0C"), r), ReplyError::kOk);
  EXPECT_EQ(r.Status, 2);
}

TEST(AsciiReply, LastStatusFieldWins) {
  StatusRecord r;
  ASSERT_EQ(Parse(Ascii("ST:02;ST:03;\x0C"), r), ReplyError::kOk);
  EXPECT_EQ(r.Status, 3);
}

// One row of the rejection tables: a label for the failure message, the full reply and the one
// error expected for it.
struct BadReply {
  const char* name;
  Bytes reply;
  ReplyError error;
};

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(AsciiReply, Rejected) {
  // The exact error matters, not just the failure. A value that stops at the end of the bytes
  // ("ST:0") counts as a missing terminator, not as a bad digit; an ink list needs at least one
  // token, so "IQ:;" is a bad digit; and a terminator directly after the header is still reported
  // as kNoTerminator. Each count case lies one above its limit.
  const BadReply cases[] = {
      {"no status field", Ascii("ER:00;\x0C"), ReplyError::kNoStatusField},
      {"no terminator", Ascii("ST:00;"), ReplyError::kNoTerminator},
      {"bad hex", Ascii("ST:0G;\x0C"), ReplyError::kBadHexDigit},
      {"missing semicolon", Ascii("ST:00\x0C"), ReplyError::kMissingSemicolon},
      {"value cut by the end", Ascii("ST:0"), ReplyError::kNoTerminator},
      {"eleven ink tokens", Ascii("ST:00;IQ:" + Repeat("10", 11) + ";\x0C"), ReplyError::kTooManyInks},
      {"31 warnings", Ascii("ST:00;WR:" + Repeat("10,", 31) + ";\x0C"), ReplyError::kTooManyWarnings},
      {"21 ink codes", Ascii("ST:00;INK:" + Repeat("0001", 21) + ";\x0C"), ReplyError::kTooManyInkCodes},
      {"empty ink list", Ascii("ST:00;IQ:;\x0C"), ReplyError::kBadHexDigit},
      {"lower-case tag", Ascii("st:00;\x0C"), ReplyError::kNoStatusField},
      {"terminator only", Ascii("\x0C"), ReplyError::kNoTerminator},
      {"header only", Ascii(""), ReplyError::kNoTerminator},
      {"no header", Bytes{'S', 'T', ':', '0', '0', ';', 0x0C}, ReplyError::kUnknownHeader},
      {"empty", Bytes{}, ReplyError::kUnknownHeader},
  };
  for (const auto& c : cases) {
    StatusRecord r;
    EXPECT_EQ(Parse(c.reply, r), c.error) << c.name;
  }
}

// The counterpart of the count cases in the table above: exactly 10 ink tokens, 30 warnings and 20
// ink codes still pass. The twentieth code ends up in InkColor[9].
TEST(AsciiReply, LimitsAreAccepted) {
  StatusRecord r;
  ASSERT_EQ(Parse(Ascii("ST:00;IQ:" + Repeat("64", 10) + ";WR:" + Repeat("20", 30) + ";INK:" +
                        Repeat("FFFF", 20) + ";\x0C"),
                  r),
            ReplyError::kOk);
  EXPECT_EQ(r.InkCount, 10);
  EXPECT_EQ(r.WarningCount, 30);
  EXPECT_EQ(r.InkCodeCount, 20);
  EXPECT_EQ(r.InkColor[9], 0xFFFF);
}

// The length byte of block 0x04 is also the number of warnings: 3 bytes give 3 codes. Status,
// error and cancel blocks must have length 1.
TEST(BinaryReply, StatusErrorWarningsCancel) {
  StatusRecord r;
  ASSERT_EQ(Parse(Binary({0x01, 1, 0x00, 0x02, 1, 0x06, 0x04, 3, 0x10, 0x20, 0x30, 0x13, 1, 0x81}), r),
            ReplyError::kOk);
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Error, 6);
  ASSERT_EQ(r.WarningCount, 3);
  EXPECT_EQ(r.Warning[2], 0x30);
  EXPECT_EQ(r.Cancel, 1);
}

TEST(BinaryReply, InkEntriesByCodeOrColour) {
  // E = 3: (code 3, colour 1, 50%), (code 2 → by colour 2 → code 4), ('n'), (amount 200 → 100).
  StatusRecord r;
  // The block length 13 is the entry size byte plus four entries of 3 bytes. A known code is kept;
  // an unknown one is replaced through the colour, so code 2 with colour 2 becomes 4 and code 9
  // with colour 3 becomes 5. The letters 'r' and 'n' give 254 and 255, the same values as RE and
  // NA in an ASCII reply.
  ASSERT_EQ(Parse(Binary({0x01, 1, 0x04, 0x0F, 13, 3, 3, 1, 50, 2, 2, 'r', 0x09, 3, 'n', 1, 0, 200}), r),
            ReplyError::kOk);
  ASSERT_EQ(r.InkCount, 4);
  EXPECT_EQ(r.InkCodeCount, 4);
  EXPECT_EQ(r.InkCode[0], 3);
  EXPECT_EQ(r.InkCode[1], 4);
  EXPECT_EQ(r.InkColor[1], 2);
  EXPECT_EQ(r.InkCode[2], 5);
  EXPECT_EQ(r.InkCode[3], 1);
  const uint8_t ink[] = {50, 254, 255, 100};
  EXPECT_EQ(std::memcmp(r.Ink, ink, 4), 0);
  // Three-byte entries have no extra byte, so InkExtra keeps its initial value.
  EXPECT_EQ(r.InkExtra[0], 0xFF);
}

TEST(BinaryReply, FourByteInkEntriesFillInkExtra) {
  StatusRecord r;
  // Length 9 is the size byte plus two entries of 4 bytes. The fourth byte of an entry goes to
  // InkExtra at the same index as its level, and 'i' gives 253.
  ASSERT_EQ(Parse(Binary({0x01, 1, 0x00, 0x0F, 9, 4, 1, 0, 'i', 0x42, 5, 3, 7, 0x43}), r), ReplyError::kOk);
  ASSERT_EQ(r.InkCount, 2);
  EXPECT_EQ(r.Ink[0], 253);
  EXPECT_EQ(r.InkExtra[0], 0x42);
  EXPECT_EQ(r.InkExtra[1], 0x43);
  EXPECT_EQ(r.InkExtra[2], 0xFF);
}

TEST(BinaryReply, JobBlock) {
  StatusRecord r;
  // The job identifier is sent low byte first: 78 56 34 12 is 0x12345678. The remaining 9 - 5 = 4
  // bytes are the name, sent without a terminator.
  ASSERT_EQ(Parse(Binary({0x01, 1, 0x03, 0x19, 9, 0x01, 0x78, 0x56, 0x34, 0x12, 'D', 'o', 'c', '1'}), r),
            ReplyError::kOk);
  EXPECT_EQ(r.JobId, 0x12345678u);
  EXPECT_STREQ(r.JobName, "Doc1");

  // A job block of type 5 is accepted but not stored. The record is reused on purpose: the id and
  // name of the first parse must be gone.
  ASSERT_EQ(Parse(Binary({0x01, 1, 0x03, 0x19, 9, 0x05, 0x78, 0x56, 0x34, 0x12, 'D', 'o', 'c', '1'}), r),
            ReplyError::kOk);
  EXPECT_EQ(r.JobId, 0u);
  EXPECT_STREQ(r.JobName, "");
}

TEST(BinaryReply, OverlongJobNameIsCutAndStaysTerminated) {
  // The length is 5 bytes for type and identifier plus 60 for the name. Only 32 characters are
  // kept, so that index 32 can hold the terminating zero.
  Bytes blocks = {0x01, 1, 0x03, 0x19, 5 + 60, 0x00, 1, 0, 0, 0};
  blocks.insert(blocks.end(), 60, 'A');
  StatusRecord r;
  ASSERT_EQ(Parse(Binary(blocks), r), ReplyError::kOk);
  EXPECT_EQ(std::string(r.JobName), std::string(32, 'A'));
  EXPECT_EQ(r.JobName[32], 0);
}

TEST(BinaryReply, NumbersAndBlock1F) {
  // Blocks 0x0E and 0x24 are sent high byte first, unlike the job identifier: 00 0F is 15, and 80
  // 00 00 01 is 0x80000001, which is negative as a signed number.
  Bytes blocks = {0x01, 1, 0x00, 0x0E, 2, 0x00, 0x0F, 0x24, 4, 0x80, 0x00, 0x00, 0x01, 0x1F, 22};
  for (int i = 0; i < 22; ++i) blocks.push_back(static_cast<uint8_t>(i));
  blocks.insert(blocks.end(), {0x77, 2, 0xAA, 0xBB});  // unknown block, skipped
  StatusRecord r;
  ASSERT_EQ(Parse(Binary(blocks), r), ReplyError::kOk);
  EXPECT_EQ(r.RCCode, 0x0F);
  EXPECT_EQ(r.LogoResult, static_cast<int32_t>(0x80000001u));
  EXPECT_EQ(r.Block1FLength, 22u);
  EXPECT_EQ(r.Block1FData[0], 0);
  EXPECT_EQ(r.Block1FData[19], 19);
}

TEST(BinaryReply, Rejected) {
  // One size byte and eleven entries of 3 bytes, 34 in all: the block itself is consistent and
  // only the number of entries is too high.
  Bytes eleven_inks = {0x01, 1, 0x00, 0x0F, 1 + 33, 3};
  for (int i = 0; i < 11; ++i) eleven_inks.insert(eleven_inks.end(), {3, 1, 50});
  Bytes thirty_one_warnings = {0x01, 1, 0x00, 0x04, 31};
  thirty_one_warnings.insert(thirty_one_warnings.end(), 31, 0x10);
  Bytes long_claim = Binary({0x01, 1, 0x00});
  // Index 10 is the low byte of the length word, directly after the ten-byte header.
  long_claim[10] = 40;  // says 40 bytes, has 3
  // Twelve bytes, with both length bytes 0. This passes the size check and fails on the zero
  // length, whereas the eleven-byte reply below lacks half of its length word.
  Bytes header_only = Binary({});
  Bytes eleven = {'@', 'B', 'D', 'C', ' ', 'S', 'T', '2', '\r', '\n', 5};

  const BadReply cases[] = {
      {"unknown colour", Binary({0x01, 1, 0x00, 0x0F, 4, 3, 0x02, 0x07, 50}), ReplyError::kUnknownInkColour},
      {"job type 5 still needs 5 bytes", Binary({0x01, 1, 0x00, 0x19, 4, 5, 1, 2, 3}), ReplyError::kShortJobBlock},
      {"job block of 0 bytes", Binary({0x01, 1, 0x00, 0x19, 0}), ReplyError::kShortJobBlock},
      {"ink entry cut by its block", Binary({0x01, 1, 0x00, 0x0F, 6, 3, 3, 1, 50, 4, 2}), ReplyError::kInkEntryCut},
      {"four-byte entry cut", Binary({0x01, 1, 0x00, 0x0F, 4, 4, 3, 1, 50}), ReplyError::kInkEntryCut},
      {"ink block without size byte", Binary({0x01, 1, 0x00, 0x0F, 0}), ReplyError::kInkEntryCut},
      {"eleven ink entries", Binary(eleven_inks), ReplyError::kTooManyInks},
      {"31 warnings", Binary(thirty_one_warnings), ReplyError::kTooManyWarnings},
      {"status block of 2 bytes", Binary({0x01, 2, 0x00, 0x00}), ReplyError::kBadBlockLength},
      {"cancel block of 0 bytes", Binary({0x01, 1, 0x00, 0x13, 0}), ReplyError::kBadBlockLength},
      {"no status block", Binary({0x02, 1, 0x00}), ReplyError::kNoStatusField},
      {"length beyond the bytes", long_claim, ReplyError::kBlockOverrun},
      {"block header cut", Binary({0x01, 1, 0x00, 0x02}), ReplyError::kBlockOverrun},
      {"zero length", header_only, ReplyError::kZeroLength},
      {"eleven bytes", eleven, ReplyError::kTooShort},
  };
  for (const auto& c : cases) {
    StatusRecord r;
    EXPECT_EQ(Parse(c.reply, r), c.error) << c.name;
  }
}

// The length word, not the number of bytes received, ends the parse. The error block lies behind
// it, so Error stays at 0xFF.
TEST(BinaryReply, LengthShorterThanBlocksStopsAtTheLength) {
  Bytes reply = Binary({0x01, 1, 0x02, 0x02, 1, 0x05});
  reply[10] = 3;  // only the status block counts
  StatusRecord r;
  ASSERT_EQ(Parse(reply, r), ReplyError::kOk);
  EXPECT_EQ(r.Status, 2);
  EXPECT_EQ(r.Error, 0xFF);
}

TEST(StatusParser, ReplyBufferIsNeverWritten) {
  // Levels 250 and 180 are limited to 100 in the record. The reply must still hold 250 and 180
  // afterwards, because the raw bytes are handed on as received.
  const Bytes original = Binary({0x01, 1, 0x00, 0x0F, 7, 3, 3, 1, 250, 4, 2, 180});
  Bytes reply = original;
  StatusRecord r;
  ASSERT_TRUE(CStatusInfo::ConvertStatusInfo(&r, reply.data(), static_cast<int>(reply.size())));
  EXPECT_EQ(r.Ink[0], 100);
  EXPECT_EQ(r.Ink[1], 100);
  EXPECT_EQ(reply, original);
}

TEST(StatusParser, ConvertStatusInfoResetsTheRecord) {
  StatusRecord r;
  // The caller need not prepare the record: 0x5A in every byte must not show through.
  std::memset(&r, 0x5A, sizeof r);
  const Bytes reply = Ascii("ST:04;\x0C");
  ASSERT_TRUE(CStatusInfo::ConvertStatusInfo(&r, reply.data(), static_cast<int>(reply.size())));
  StatusRecord expected = InitialStatusRecord();
  expected.Status = 4;
  EXPECT_EQ(std::memcmp(&r, &expected, sizeof r), 0);
  EXPECT_FALSE(CStatusInfo::ConvertStatusInfo(&r, nullptr, 10));
  EXPECT_FALSE(CStatusInfo::ConvertStatusInfo(&r, reply.data(), -1));
  EXPECT_FALSE(CStatusInfo::ConvertStatusInfo(nullptr, reply.data(), static_cast<int>(reply.size())));
}

// The two converters can be called without the format detection, so each must refuse the other's
// header by itself.
TEST(StatusParser, DirectCallsCheckTheirOwnHeader) {
  const Bytes ascii = Ascii("ST:04;\x0C");
  const Bytes binary = Binary({0x01, 1, 0x04});
  StatusRecord r = InitialStatusRecord();
  EXPECT_TRUE(CStatusInfo::ConvertAsciiStatus(&r, ascii.data(), static_cast<int>(ascii.size())));
  EXPECT_TRUE(CStatusInfo::ConvertBinaryStatus(&r, binary.data(), static_cast<int>(binary.size())));
  EXPECT_FALSE(CStatusInfo::ConvertBinaryStatus(&r, ascii.data(), static_cast<int>(ascii.size())));
  EXPECT_FALSE(CStatusInfo::ConvertAsciiStatus(&r, binary.data(), static_cast<int>(binary.size())));
}

}  // namespace
}  // namespace vrx
