/*
 * Feeds raw replies to DecodeReply and checks the exit code and the JSON text that come back.
 * Ascii and Binary wrap a body or a list of blocks into a whole reply, and JobBlock builds a block
 * whose size depends on the job name. The first two tests compare the full document; the later
 * decode tests look for fragments of it, so a row states just the values it is about. The last
 * test goes through the command line instead, with arguments and standard input.
 */
#include "tools/vrxstat/vrxstat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/status/status_reply.h"
#include "tools/vrxstat/vrxstat_test_support.h"

namespace vrx::vrxstat {
namespace {

using tool_test::Bytes;
using tool_test::ExpectToolRuns;
using tool_test::ToolCase;

// The body brings its own terminator, the \x0C at its end, so a test can leave it out to get an
// unfinished reply.
Bytes Ascii(const std::string& body) { return MakeAsciiReply(body); }
Bytes Binary(const Bytes& blocks) { return MakeBinaryReply(blocks); }

// Layout: tag 0x19, length, type, four bytes of job number with the lowest byte first, then the
// name without a terminator. 78 56 34 12 reads as 0x12345678, the 305419896 that BinaryReply
// expects.
Bytes JobBlock(uint8_t type, const std::string& name) {
  Bytes block(7 + name.size());
  // The length counts what follows it: one type byte, four number bytes and the name, so 5 + 4 = 9
  // for "Doc1". It has to fit one byte, which limits a name to 250 characters.
  const uint8_t head[] = {0x19, static_cast<uint8_t>(5 + name.size()), type, 0x78, 0x56, 0x34, 0x12};
  std::copy(std::begin(head), std::end(head), block.begin());
  std::copy(name.begin(), name.end(), block.begin() + 7);
  return block;
}

// A field missing from the reply keeps its starting value: Error and RC print 255, LogoResult and
// RCCode print -1, and JobName stays empty.
TEST(Decode, AsciiReply) {
  // IQ is read two characters per slot: NA gives 255, 05 gives 5, CI gives 253, and 7F, which is
  // 127, comes out as 100. WR holds hex numbers, so 10,11 becomes 16 and 17. The body has 28 bytes
  // and the header 9, which makes the length of 37 below.
  const DecodeResult result = DecodeReply(Ascii("ST:01;IQ:NA05CI7F;WR:10,11;\x0C"), {});
  EXPECT_EQ(result.exit_code, kExitValid);
  // Comparing the whole text also fixes key order, indentation and the final newline. With empty
  // options the channel prints as null and the ink count as 4.
  EXPECT_EQ(result.json,
            "{\n"
            "  \"valid\": true,\n"
            "  \"format\": \"ascii\",\n"
            "  \"length\": 37,\n"
            "  \"record\": {\n"
            "    \"Status\": 1,\n"
            "    \"Error\": 255,\n"
            "    \"InkCount\": 4,\n"
            "    \"Ink\": [255, 5, 253, 100],\n"
            "    \"InkCodeCount\": 0,\n"
            "    \"InkCode\": [],\n"
            "    \"InkColor\": [],\n"
            "    \"ConditionError\": 2052,\n"
            "    \"ConditionWarning\": 17,\n"
            "    \"WarningCount\": 2,\n"
            "    \"Warning\": [16, 17],\n"
            "    \"RC\": 255,\n"
            "    \"Cancel\": 0,\n"
            "    \"JobId\": 0,\n"
            "    \"JobName\": \"\",\n"
            "    \"LogoResult\": -1,\n"
            "    \"RCCode\": -1,\n"
            "    \"Block1FLength\": 0,\n"
            "    \"Block1FData\": [],\n"
            "    \"InkExtra\": []\n"
            "  },\n"
            "  \"channel\": null,\n"
            "  \"inks\": 4,\n"
            "  \"kind\": 1,\n"
            "  \"status\": {\n"
            "    \"RealStatusNo\": 20,\n"
            "    \"SimpleStatusNo\": 9,\n"
            "    \"NotifyNo\": 9,\n"
            "    \"MessageId\": 3555,\n"
            "    \"DetailId\": 3051,\n"
            "    \"DisplayType\": 5,\n"
            "    \"SoundId\": 16007,\n"
            "    \"ButtonType\": 1601,\n"
            "    \"ButtonType2\": 0\n"
            "  }\n"
            "}\n");
}

// A block is a tag, a length and that many payload bytes. Byte order differs between blocks: the
// RC code 00 00 01 00 is 256, high byte first, while the job number starts with its low byte.
TEST(Decode, BinaryReply) {
  // The ink block's 9 bytes are the entry size, 4, and two entries of code, colour, level and
  // extra byte. The first gives code 1, colour 0, level 'i', printed as 253 like CI in the ASCII
  // form, and extra 0x42, printed as 66. The second gives 5, 3, 7 and 67. The cancel byte 0x81 is
  // reported as 1, not as 129.
  Bytes blocks = {
      0x01, 1, 0x03,                                // status
      0x02, 1, 0x06,                                // error
      0x04, 2, 0x10, 0x20,                          // warnings
      0x0F, 9, 4, 0x01, 0x00, 'i', 0x42, 0x05, 0x03, 0x07, 0x43,  // two four-byte ink entries
      0x0E, 4, 0x00, 0x00, 0x01, 0x00,              // RC code, big-endian
      0x24, 4, 0xFF, 0xFF, 0xFF, 0xFE,              // logo result -2
      0x1F, 3, 0xAA, 0xBB, 0xCC,
      0x13, 1, 0x81,                                // cancel
  };
  const Bytes job = JobBlock(0x01, "Doc1");
  blocks.insert(blocks.end(), job.begin(), job.end());
  const Bytes reply = Binary(blocks);

  // Both options are echoed in decimal, 0x10 as 16. The record is still filled from the reply
  // although this channel yields no status, and the exit code stays valid.
  DecodeOptions options;
  options.channel = 0x10;
  options.inks = 6;
  const DecodeResult result = DecodeReply(reply, options);
  EXPECT_EQ(result.exit_code, kExitValid);
  // The expected length is taken from the built reply, so the size of the header that Binary adds
  // need not be known here.
  EXPECT_EQ(result.json,
            "{\n"
            "  \"valid\": true,\n"
            "  \"format\": \"binary\",\n"
            "  \"length\": " + std::to_string(reply.size()) + ",\n"
            "  \"record\": {\n"
            "    \"Status\": 3,\n"
            "    \"Error\": 6,\n"
            "    \"InkCount\": 2,\n"
            "    \"Ink\": [253, 7],\n"
            "    \"InkCodeCount\": 2,\n"
            "    \"InkCode\": [1, 5],\n"
            "    \"InkColor\": [0, 3],\n"
            "    \"ConditionError\": 0,\n"
            "    \"ConditionWarning\": 0,\n"
            "    \"WarningCount\": 2,\n"
            "    \"Warning\": [16, 32],\n"
            "    \"RC\": 255,\n"
            "    \"Cancel\": 1,\n"
            "    \"JobId\": 305419896,\n"
            "    \"JobName\": \"Doc1\",\n"
            "    \"LogoResult\": -2,\n"
            "    \"RCCode\": 256,\n"
            "    \"Block1FLength\": 3,\n"
            "    \"Block1FData\": [170, 187, 204],\n"
            "    \"InkExtra\": [66, 67]\n"
            "  },\n"
            "  \"channel\": 16,\n"
            "  \"inks\": 6,\n"
            "  \"kind\": 0,\n"  // channel 0x10 delivers no status: the end row
            "  \"status\": {\n"
            "    \"RealStatusNo\": -1,\n"
            "    \"SimpleStatusNo\": 11,\n"
            "    \"NotifyNo\": 11,\n"
            "    \"MessageId\": 3528,\n"
            "    \"DetailId\": 2002,\n"
            "    \"DisplayType\": 6,\n"
            "    \"SoundId\": 16009,\n"
            "    \"ButtonType\": 1600,\n"
            "    \"ButtonType2\": 0\n"
            "  }\n"
            "}\n");
}

// Which slots of the arrays the JSON shows depends on the reply's form.
TEST(Decode, FilledSlotsOnly) {
  // In the ASCII form one list holds codes and colours. With twelve values InkCodeCount is 12, the
  // first ten go to InkCode, and the last two, 0B0C and 0D0E, print as the colours 2828 and 3342.
  // In the binary rows an entry size of 3 means code, colour and level: 0x03, 0x01, 50 fills 3, 1
  // and 50 and leaves nothing for InkExtra.
  const struct {
    const char* name;
    Bytes reply;
    // Fragments that span several keys include the line breaks and indentation, so they also hold
    // the order of those keys.
    const char* fragment;
  } cases[] = {
      {"ASCII INK: values past the tenth are colours",
       Ascii("ST:00;INK:0001,0002,0003,0004,0005,0006,0007,0008,0009,000A,0B0C,0D0E;\x0C"),
       "\"InkCodeCount\": 12,\n    \"InkCode\": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10],\n"
       "    \"InkColor\": [2828, 3342],"},
      {"ASCII ten INK: values leave no colours", Ascii("ST:00;INK:0001,0002,0003,0004,0005,0006,0007,0008,0009,000A;\x0C"),
       "\"InkColor\": [],"},
      {"three-byte ink entries leave InkExtra empty",
       Binary({0x01, 1, 0x00, 0x0F, 7, 3, 0x03, 0x01, 50, 0x04, 0x02, 'n'}),
       "\"Ink\": [50, 255],\n    \"InkCodeCount\": 2,\n    \"InkCode\": [3, 4],\n    \"InkColor\": [1, 2],"},
      {"three-byte ink entries leave InkExtra empty (tail)",
       Binary({0x01, 1, 0x00, 0x0F, 7, 3, 0x03, 0x01, 50, 0x04, 0x02, 'n'}), "\"InkExtra\": []\n"},
      {"Block1FData stops at 20 bytes", Binary([] {
         // The block really carries the 25 bytes it announces. Block1FLength must keep 25 while
         // the data shown ends with the twentieth byte, value 19.
         Bytes b = {0x01, 1, 0x00, 0x1F, 25};
         for (uint8_t i = 0; i < 25; ++i) b.push_back(i);
         return b;
       }()),
       "\"Block1FLength\": 25,\n    \"Block1FData\": [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, "
       "18, 19],"},
      {"job name cut at 32 bytes", Binary([] {
         Bytes b = {0x01, 1, 0x00};
         // Forty characters make the length byte 45. The block is well formed, so the cut comes
         // from the limit on the stored name and the reply stays valid.
         const Bytes job = JobBlock(0x00, std::string(40, 'N'));
         b.insert(b.end(), job.begin(), job.end());
         return b;
       }()),
       "\"JobName\": \"NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN\","},
  };
  for (const auto& c : cases) {
    const DecodeResult result = DecodeReply(c.reply, {});
    EXPECT_EQ(result.exit_code, kExitValid) << c.name << "\n" << result.json;
    EXPECT_NE(result.json.find(c.fragment), std::string::npos) << c.name << "\n" << result.json;
  }
}

// A job name can hold quotes, backslashes, control characters and bytes above 0x7F; unescaped, a
// quote would end the JSON string early.
TEST(Decode, JobNameEscaping) {
  Bytes blocks = {0x01, 1, 0x03};
  // The explicit length of 27 is needed because the name has a zero byte inside; built from the
  // bare literal it would end there. At 27 characters it also stays below the cut at 32.
  const Bytes job = JobBlock(0x02, std::string("\"Q3\" C:\\tmp\\r\xE9sum\xE9\t\x01\x00hidden", 27));
  blocks.insert(blocks.end(), job.begin(), job.end());
  const DecodeResult result = DecodeReply(Binary(blocks), {});
  EXPECT_EQ(result.exit_code, kExitValid);
  EXPECT_NE(result.json.find("\"JobName\": \"\\\"Q3\\\" C:\\\\tmp\\\\r\\u00e9sum\\u00e9\\t\\u0001\",\n"),
            std::string::npos)
      << result.json;
}

// A reply that fails still shows what the parser had filled, and why it failed.
TEST(Decode, InvalidReplies) {
  // Fields read before the failure survive: IQ:0506 gives levels 5 and 6 before the G in WR:1G
  // stops the parse. The cut ink block announces 8 bytes: the entry size 4, one complete entry
  // with level 50, and three bytes of a second one, so a single level is kept.
  const struct {
    const char* name;
    Bytes reply;
    // A reply with a known header keeps its format even when its contents fail. Without one the
    // format is unknown and Status keeps its starting 255.
    const char* format;
    const char* error;
    const char* fragment;
  } cases[] = {
      {"bad warning digit", Ascii("ST:01;IQ:0506;WR:1G;\x0C"), "ascii", "invalid hex digit in a field",
       "\"Status\": 1,\n    \"Error\": 255,\n    \"InkCount\": 2,\n    \"Ink\": [5, 6],"},
      {"no status", Ascii("ER:04;\x0C"), "ascii", "reply holds no status field", "\"Error\": 4,"},
      {"no terminator", Ascii("ST:01;"), "ascii", "reply ends before its terminator", "\"Status\": 1,"},
      {"not a reply", Bytes{'h', 'e', 'l', 'l', 'o'}, "unknown", "not a status reply (unknown header)",
       "\"Status\": 255,"},
      {"empty", Bytes{}, "unknown", "not a status reply (unknown header)", "\"length\": 0,"},
      {"cut ink entry", Binary({0x01, 1, 0x02, 0x0F, 8, 4, 0x03, 0x01, 50, 0x09, 0x04, 0x02, 60}), "binary",
       "ink entry cut by the end of its block", "\"Ink\": [50],"},
  };
  for (const auto& c : cases) {
    const DecodeResult result = DecodeReply(c.reply, {});
    EXPECT_EQ(result.exit_code, kExitInvalidReply) << c.name;
    // A failed reply has an error key between format and length; in a valid document, as in
    // AsciiReply, length follows format directly.
    const std::string head = std::string("{\n  \"valid\": false,\n  \"format\": \"") + c.format +
                             "\",\n  \"error\": \"" + c.error + "\",\n  \"length\": ";
    // A backward search from position 0 can match at the start alone, so rfind serves as a prefix
    // test.
    EXPECT_EQ(result.json.rfind(head, 0), 0u) << c.name << "\n" << result.json;
    EXPECT_NE(result.json.find(c.fragment), std::string::npos) << c.name << "\n" << result.json;
  }
}

// The status the monitor's tables make of a reply, by channel and ink count.
TEST(Decode, StatusOfTheReply) {
  // The same reply can lead to different results. IQ:3232 holds two levels of 50: with 2 inks it
  // gives RealStatusNo 57, with 4 the two slots it leaves unfilled show up in ConditionError.
  // ER:06 gives buttons 1606 and 1608 without a channel, but 1601 alone on 0x10010003. In IQ:3200
  // the second level is 0, which gives RealStatusNo 2.
  const struct {
    const char* name;
    Bytes reply;
    // No value means the status channel, as in a run without --channel.
    std::optional<uint32_t> channel;
    int inks;
    // The comma or line break after a number belongs to the fragment: without it RealStatusNo 5
    // would also match 57.
    const char* fragment;
  } cases[] = {
      {"ready", Ascii("ST:04;\x0C"), std::nullopt, 4,
       "\"kind\": 1,\n  \"status\": {\n    \"RealStatusNo\": 1,\n    \"SimpleStatusNo\": 1,\n"
       "    \"NotifyNo\": 1,\n    \"MessageId\": 3504,\n    \"DetailId\": 3004,\n    \"DisplayType\": 1,\n"
       "    \"SoundId\": 0,\n    \"ButtonType\": 1600,\n    \"ButtonType2\": 0\n  }\n}\n"},
      {"cover open on the status channel", Ascii("ST:00;ER:06;\x0C"), std::nullopt, 4,
       "\"RealStatusNo\": 5,\n    \"SimpleStatusNo\": 3,\n    \"NotifyNo\": 12,\n    \"MessageId\": 3512,\n"
       "    \"DetailId\": 3012,\n    \"DisplayType\": 10,\n    \"SoundId\": 16001,\n    \"ButtonType\": 1606,\n"
       "    \"ButtonType2\": 1608\n"},
      {"cover open elsewhere: one button", Ascii("ST:00;ER:06;\x0C"), 0x10010003, 4,
       "\"ButtonType\": 1601,\n    \"ButtonType2\": 0\n"},
      {"network channel", Ascii("ST:04;\x0C"), 0x00000004, 4, "\"kind\": 1,\n  \"status\": {\n    \"RealStatusNo\": 1,"},
      {"slot 1 unreadable", Ascii("ST:00;ER:05;IQ:32RE3232;\x0C"), std::nullopt, 4, "\"RealStatusNo\": 57,"},
      {"slot 1 empty", Ascii("ST:00;ER:05;IQ:3200;\x0C"), std::nullopt, 2, "\"RealStatusNo\": 2,"},
      {"two inks of four: empty slots", Ascii("ST:00;ER:05;IQ:3232;\x0C"), std::nullopt, 4,
       "\"ConditionError\": 4352,"},
      {"two inks of two", Ascii("ST:00;ER:05;IQ:3232;\x0C"), std::nullopt, 2, "\"RealStatusNo\": 57,"},
      {"warnings: group 2 decides", Ascii("ST:04;WR:30,20;\x0C"), std::nullopt, 4,
       "\"ConditionWarning\": 2,"},
      {"warnings: group 2 decides (status)", Ascii("ST:04;WR:30,20;\x0C"), std::nullopt, 4,
       "\"RealStatusNo\": 32,\n    \"SimpleStatusNo\": 13,\n    \"NotifyNo\": 501,"},
      {"binary paper out", Binary({0x01, 1, 0x00, 0x02, 1, 0x04}), std::nullopt, 4, "\"RealStatusNo\": 6,"},
  };
  for (const auto& c : cases) {
    // Built anew for each row, so no channel or ink count carries over from the row before.
    DecodeOptions options;
    options.channel = c.channel;
    options.inks = c.inks;
    const DecodeResult result = DecodeReply(c.reply, options);
    EXPECT_EQ(result.exit_code, kExitValid) << c.name << "\n" << result.json;
    EXPECT_NE(result.json.find(c.fragment), std::string::npos) << c.name << "\n" << result.json;
  }
}

// "hbm" replies count on the hbm channel only, and only with a status block.
TEST(Decode, HbmReplies) {
  // After the three letters come blocks of tag, length and payload. Tag 0xFE holds the status: 22
  // is passed on as RealStatusNo, while 7 falls to the default row with -1. That second row puts
  // another block first, which must be stepped over. A 0xFE block of length 0, or of length 4 with
  // one byte left, makes the reply invalid.
  const struct {
    const char* name;
    Bytes reply;
    // The channel decides how the bytes are read. Those of the first row are valid on 0x02000001
    // but an unknown header without a channel, and an ASCII reply is refused on 0x02000001.
    std::optional<uint32_t> channel;
    int exit_code;
    const char* fragment;
  } cases[] = {
      {"communication error", Bytes{'h', 'b', 'm', 0xFE, 1, 22}, 0x02000001, kExitValid,
       "\"kind\": 2,\n  \"status\": {\n    \"RealStatusNo\": 22,\n    \"SimpleStatusNo\": 11,"},
      {"other number: default row", Bytes{'h', 'b', 'm', 0x01, 1, 0, 0xFE, 1, 7}, 0x02000001, kExitValid,
       "\"RealStatusNo\": -1,\n    \"SimpleStatusNo\": 11,\n    \"NotifyNo\": 11,\n    \"MessageId\": 3530,"},
      {"format", Bytes{'h', 'b', 'm', 0xFE, 1, 22}, 0x02000001, kExitValid, "\"format\": \"hbm\","},
      {"end block", Bytes{'h', 'b', 'm', 0xFF, 0}, 0x02000001, kExitInvalidReply,
       "\"error\": \"hbm reply holds no status block\","},
      {"empty status block", Bytes{'h', 'b', 'm', 0xFE, 0}, 0x02000001, kExitInvalidReply,
       "\"status\": null\n"},
      {"block past the reply", Bytes{'h', 'b', 'm', 0xFE, 4, 22}, 0x02000001, kExitInvalidReply,
       "\"error\": \"hbm reply holds no status block\","},
      {"printer reply on the hbm channel", Ascii("ST:04;\x0C"), 0x02000001, kExitInvalidReply,
       "\"error\": \"not an hbm reply\","},
      {"hbm reply on the status channel", Bytes{'h', 'b', 'm', 0xFE, 1, 22}, std::nullopt, kExitInvalidReply,
       "\"error\": \"not a status reply (unknown header)\","},
  };
  for (const auto& c : cases) {
    DecodeOptions options;
    options.channel = c.channel;
    const DecodeResult result = DecodeReply(c.reply, options);
    EXPECT_EQ(result.exit_code, c.exit_code) << c.name << "\n" << result.json;
    EXPECT_NE(result.json.find(c.fragment), std::string::npos) << c.name << "\n" << result.json;
  }
}

// Sixteen bytes: the nine of the header, then ST:04; and the terminator. ready_raw below spells
// the same bytes for standard input, so both ways in must decode alike.
constexpr const char* kReadyHex = "40 42 44 43 20 53 54 0D 0A 53 54 3A 30 34 3B 0C";

// Exit code 0 is a valid reply or a request for help, 1 a reply that was read but does not decode,
// 2 arguments or input that cannot be used. So 40 42 44 43 0D 0A ends with 1, being proper hex
// with an unknown header, and 40 42 4 ends with 2.
TEST(CommandLine, ExitCodesAndStreams) {
  const std::string ready_raw = "@BDC ST\r\nST:04;\x0C";
  // A row gives the arguments, standard input, the exit code, then the text expected on the output
  // and error streams. Hex split over two arguments counts as one reply. Channel ABCDEF01 lies
  // above the signed 32-bit range and must still print as the positive 2882400001.
  const ToolCase cases[] = {
      {{}, "", 2, "", "usage: vrxstat decode"},
      {{"--help"}, "", 0, "usage: vrxstat decode", ""},
      {{"decode", "--help"}, "", 0, "Exit status", ""},
      {{"decode"}, "", 2, "", "missing REPLY"},
      {{"status", kReadyHex}, "", 2, "", "unknown command 'status'"},
      {{"decode", kReadyHex}, "", 0, "\"valid\": true", ""},
      {{"decode", "40 42 44 43 20 53 54 0D 0A", "53 54 3A 30 34 3B 0C"}, "", 0, "\"Status\": 4,", ""},
      {{"decode", "--channel", "0x0000001F", "--inks", "6", kReadyHex}, "", 0, "\"channel\": 31,\n  \"inks\": 6,\n  \"kind\": 0,\n", ""},
      {{"decode", kReadyHex, "--channel=ABCDEF01", "--inks=10"}, "", 0, "\"channel\": 2882400001,", ""},
      {{"decode", "-"}, ready_raw, 0, "\"length\": 16,", ""},
      {{"decode", "--", "-"}, ready_raw, 0, "\"valid\": true", ""},
      {{"decode", "40 42 44 43 0D 0A"}, "", 1, "\"error\": \"not a status reply (unknown header)\"", ""},
      {{"decode", "40 42 4"}, "", 2, "", "odd number of hex digits"},
      {{"decode", "zz"}, "", 2, "", "not a hex digit"},
      {{"decode", "@/nonexistent/reply.bin"}, "", 2, "", "cannot open"},
      {{"decode", "-", kReadyHex}, ready_raw, 2, "", "'-' must be the only REPLY"},
      {{"decode", "--channel", "0x1FFFFFFFF", kReadyHex}, "", 2, "", "--channel wants a 32-bit hex number"},
      {{"decode", "--channel"}, "", 2, "", "--channel needs a value"},
      {{"decode", "--inks", "0", kReadyHex}, "", 2, "", "--inks wants a number from 1 to 10"},
      {{"decode", "--inks", "11", kReadyHex}, "", 2, "", "--inks wants"},
      {{"decode", "--verbose", kReadyHex}, "", 2, "", "unknown option '--verbose'"},
  };
  ExpectToolRuns(cases);
}

}  // namespace
}  // namespace vrx::vrxstat
