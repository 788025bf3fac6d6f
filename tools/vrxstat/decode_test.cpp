#include "tools/vrxstat/decode.h"

#include <gtest/gtest.h>

#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "monitor/snmp/snmp_test_packets.h"
#include "monitor/status/status_reply.h"

namespace vrx::vrxstat {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Ascii(const std::string& body) { return MakeAsciiReply(body); }
Bytes Binary(const Bytes& blocks) { return MakeBinaryReply(blocks); }

Bytes JobBlock(uint8_t type, const std::string& name) {
  Bytes block(7 + name.size());
  const uint8_t head[] = {0x19, static_cast<uint8_t>(5 + name.size()), type, 0x78, 0x56, 0x34, 0x12};
  std::copy(std::begin(head), std::end(head), block.begin());
  std::copy(name.begin(), name.end(), block.begin() + 7);
  return block;
}

TEST(HexInput, Table) {
  struct Case {
    const char* text;
    Bytes bytes;            // expected on success
    const char* error;      // expected fragment of the error, or null
  };
  const Case cases[] = {
      {"40 42 44 43", {0x40, 0x42, 0x44, 0x43}, nullptr},
      {"40424443", {0x40, 0x42, 0x44, 0x43}, nullptr},
      {"  0d0A\t\r\nfF  ", {0x0D, 0x0A, 0xFF}, nullptr},
      {"4 0 4 2", {0x40, 0x42}, nullptr},  // blanks may split a byte
      {"404", {}, "odd number of hex digits"},
      {"40 4", {}, "odd number of hex digits"},
      {"40 4G", {}, "not a hex digit in REPLY: 'G' at offset 4"},
      {"0x40", {}, "'x' at offset 1"},
      {"40,42", {}, "',' at offset 2"},
      {"40\x01", {}, "byte 0x01 at offset 2"},
      {"", {}, "no hex digits"},
      {" \t ", {}, "no hex digits"},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto bytes = ParseHexBytes(c.text, error);
    if (c.error) {
      EXPECT_FALSE(bytes) << c.text;
      EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
    } else {
      ASSERT_TRUE(bytes) << c.text << " -> " << error;
      EXPECT_EQ(*bytes, c.bytes) << c.text;
    }
  }
}

TEST(HexInput, SizeIsBounded) {
  std::string error;
  std::string text(2 * kMaxReplyBytes, '0');
  const auto at_limit = ParseHexBytes(text, error);
  ASSERT_TRUE(at_limit) << error;
  EXPECT_EQ(at_limit->size(), kMaxReplyBytes);
  text += "00";
  EXPECT_FALSE(ParseHexBytes(text, error));
  EXPECT_NE(error.find("longer than 1048576 bytes"), std::string::npos) << error;
}

TEST(RawInput, StreamKeepsEveryByteAndIsBounded) {
  std::string error;
  const std::string raw("\x40\x0D\x0A\x1A\x00\xFF", 6);
  std::istringstream small(raw);
  const auto bytes = ReadReplyStream(small, error);
  ASSERT_TRUE(bytes) << error;
  EXPECT_EQ(*bytes, Bytes({0x40, 0x0D, 0x0A, 0x1A, 0x00, 0xFF}));

  std::istringstream at_limit(std::string(kMaxReplyBytes, 'x'));
  EXPECT_TRUE(ReadReplyStream(at_limit, error));
  std::istringstream over(std::string(kMaxReplyBytes + 1, 'x'));
  EXPECT_FALSE(ReadReplyStream(over, error));
  EXPECT_NE(error.find("longer than"), std::string::npos) << error;
}

TEST(RawInput, MissingFile) {
  std::string error;
  std::istringstream no_stdin;
  EXPECT_FALSE(ReadReplyArgument("@/nonexistent/vrxstat/reply.bin", no_stdin, error));
  EXPECT_NE(error.find("cannot open /nonexistent/vrxstat/reply.bin"), std::string::npos) << error;
  EXPECT_FALSE(ReadReplyArgument("@", no_stdin, error));
}

TEST(Options, ChannelAndInks) {
  EXPECT_EQ(ParseChannel("0x0000000A"), 10u);
  EXPECT_EQ(ParseChannel("0XffffFFFF"), 0xFFFFFFFFu);
  EXPECT_EQ(ParseChannel("1f"), 0x1Fu);
  EXPECT_EQ(ParseChannel("000000000001"), 1u);
  for (const char* bad : {"", "0x", "0x100000000", "12g", "-1", " 1", "0x 1"}) {
    EXPECT_FALSE(ParseChannel(bad)) << bad;
  }
  EXPECT_EQ(ParseInks("1"), 1);
  EXPECT_EQ(ParseInks("10"), 10);
  EXPECT_EQ(ParseInks("04"), 4);
  for (const char* bad : {"", "0", "11", "100", "-4", "4x", "99999999999"}) {
    EXPECT_FALSE(ParseInks(bad)) << bad;
  }
}

TEST(Json, Escaping) {
  const struct {
    std::string in;
    const char* out;
  } cases[] = {
      {"Doc1.pdf", "Doc1.pdf"},
      {"a\"b\\c/d", "a\\\"b\\\\c/d"},
      {"\t\n\r\b\f", "\\t\\n\\r\\b\\f"},
      {std::string("\x01\x1f\x7f", 3), "\\u0001\\u001f\\u007f"},
      {"caf\xC3\xA9 \xFF", "caf\\u00c3\\u00a9 \\u00ff"},  // bytes, not decoded UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(JsonEscape(c.in), c.out) << c.in;
}

TEST(Decode, AsciiReply) {
  const DecodeResult result = DecodeReply(Ascii("ST:01;IQ:NA05CI7F;WR:10,11;\x0C"), {});
  EXPECT_EQ(result.exit_code, kExitValid);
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

TEST(Decode, BinaryReply) {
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

  DecodeOptions options;
  options.channel = 0x10;
  options.inks = 6;
  const DecodeResult result = DecodeReply(reply, options);
  EXPECT_EQ(result.exit_code, kExitValid);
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
  const struct {
    const char* name;
    Bytes reply;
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
         Bytes b = {0x01, 1, 0x00, 0x1F, 25};
         for (uint8_t i = 0; i < 25; ++i) b.push_back(i);
         return b;
       }()),
       "\"Block1FLength\": 25,\n    \"Block1FData\": [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, "
       "18, 19],"},
      {"job name cut at 32 bytes", Binary([] {
         Bytes b = {0x01, 1, 0x00};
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

TEST(Decode, JobNameEscaping) {
  Bytes blocks = {0x01, 1, 0x03};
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
  const struct {
    const char* name;
    Bytes reply;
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
    const std::string head = std::string("{\n  \"valid\": false,\n  \"format\": \"") + c.format +
                             "\",\n  \"error\": \"" + c.error + "\",\n  \"length\": ";
    EXPECT_EQ(result.json.rfind(head, 0), 0u) << c.name << "\n" << result.json;
    EXPECT_NE(result.json.find(c.fragment), std::string::npos) << c.name << "\n" << result.json;
  }
}

// The status the monitor's tables make of a reply, by channel and ink count.
TEST(Decode, StatusOfTheReply) {
  const struct {
    const char* name;
    Bytes reply;
    std::optional<uint32_t> channel;
    int inks;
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
  const struct {
    const char* name;
    Bytes reply;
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

struct RunOutcome {
  int code;
  std::string out;
  std::string err;
};

RunOutcome RunTool(std::vector<std::string_view> args, const std::string& stdin_bytes = {}) {
  std::istringstream in(stdin_bytes);
  std::ostringstream out, err;
  const int code = RunVrxstat(args, in, out, err);
  return {code, out.str(), err.str()};
}

// One run of the tool: its arguments and standard input, the exit code, and
// fragments of what it prints ("" for nothing at all on that stream).
struct ToolCase {
  std::vector<std::string_view> args;
  std::string stdin_bytes;
  int code;
  const char* out;
  const char* err;
};

void ExpectToolRuns(std::span<const ToolCase> cases) {
  for (const ToolCase& c : cases) {
    std::string label;
    for (const auto a : c.args) label += std::string(a) + " ";
    const RunOutcome r = RunTool(c.args, c.stdin_bytes);
    EXPECT_EQ(r.code, c.code) << label << "\n" << r.out << r.err;
    if (*c.out) {
      EXPECT_NE(r.out.find(c.out), std::string::npos) << label << "\n" << r.out;
    } else {
      EXPECT_EQ(r.out, "") << label;
    }
    if (*c.err) {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << label << "\n" << r.err;
      // A usage error is a single line.
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << label << "\n" << r.err;
    } else {
      EXPECT_EQ(r.err, "") << label;
    }
  }
}

constexpr const char* kReadyHex = "40 42 44 43 20 53 54 0D 0A 53 54 3A 30 34 3B 0C";

TEST(CommandLine, ExitCodesAndStreams) {
  const std::string ready_raw = "@BDC ST\r\nST:04;\x0C";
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

namespace vrx::vrxstat {
namespace {

TEST(Query, PrintsTheDecodedReplyWithItsBytesOrTheResult) {
  const PrinterQuery ready = [](std::string_view printer) {
    EXPECT_EQ(printer, "ORVEK VRX-7");
    return QueryAnswer{16, MakeAsciiReply("ST:04;IQ:4B3C;\f"), 0x10000005, "status reply"};
  };
  std::ostringstream out, err;
  std::istringstream in;
  const std::string_view args[] = {"query", "ORVEK VRX-7"};
  EXPECT_EQ(RunVrxstat(args, in, out, err, ready), kExitValid);
  const std::string json = out.str();
  EXPECT_NE(json.find("\"valid\": true"), std::string::npos) << json;
  EXPECT_NE(json.find("\"channel\": 268435461"), std::string::npos) << json;
  EXPECT_NE(json.find("\"printer\": \"ORVEK VRX-7\",\n  \"reply_hex\": \"40 42 44 43 20 53 54 0D 0A 53 54 3A"),
            std::string::npos)
      << json;
  EXPECT_EQ(json.substr(json.size() - 4), "\"\n}\n") << json;

  const PrinterQuery wrong_model = [](std::string_view) {
    return QueryAnswer{-57, {}, 0, "the printer's model differs from the driver's model"};
  };
  std::ostringstream failed;
  EXPECT_EQ(RunVrxstat(args, in, failed, err, wrong_model), kExitInvalidReply);
  EXPECT_NE(failed.str().find("\"result\": -57"), std::string::npos) << failed.str();

  std::ostringstream none;
  EXPECT_EQ(RunVrxstat(args, in, none, err), kExitUsage);  // no live query in this build
  EXPECT_TRUE(none.str().empty());
}

}  // namespace
}  // namespace vrx::vrxstat

namespace vrx::vrxstat {
namespace {

using snmp::testing::FromHex;

TEST(Snmp, PacketsAsJson) {
  const std::string ii3 = std::string(snmp::testing::kCartridgeInfoPacketHead) + " 03 05 00";
  struct Case {
    const char* name;
    Bytes packet;
    int exit_code;
    std::vector<const char*> fragments;
    std::vector<const char*> absent;
  };
  const Case cases[] = {
      {"st request",
       FromHex(snmp::testing::kStatusPacket),
       kExitValid,
       {"{\n  \"valid\": true,\n  \"length\": 52,\n  \"message_length\": 52,\n  \"version\": 0,\n"
        "  \"community_length\": 6,\n  \"pdu_tag\": 160,\n  \"request_id\": 1,\n  \"error_status\": 0,\n"
        "  \"error_index\": 0,\n  \"binding_count\": 1,\n"
        "  \"oid\": \"1.3.6.1.4.1.4242.1.2.2.44.1.1.2.1.115.116.1.0.1\",\n  \"value_tag\": 5,\n"
        "  \"value_hex\": \"\",\n  \"result\": 0,\n  \"command_form\": \"management\",\n"
        "  \"command_hex\": \"73 74 01 00 01\"\n}\n"},
       {"public", "reply_hex"}},
      {"ii 3 request", FromHex(ii3), kExitValid, {"\"command_hex\": \"69 69 02 00 01 03\""}, {}},
      {"rj plain request",
       FromHex(snmp::testing::kJobResetPlainPacket),
       kExitValid,
       {"\"command_form\": \"plain\"", "\"command_hex\": \"72 6A 10 00 00 01 9A 56 34 12 52 65 70 6F 72 74 2E 70 64 66\""},
       {}},
      {"status response",
       FromHex(snmp::testing::kStatusResponse),
       kExitValid,
       {"\"pdu_tag\": 162,", "\"value_tag\": 4,", "\"result\": 16,\n  \"reply_hex\": \"40 42 44 43 20 53 54 0D 0A 53 54 3A 30 34 3B 0C\"\n}"},
       {"command_hex", "public"}},
      {"request with a foreign identifier",
       FromHex("30 1A 02 01 00 04 01 63 A0 12 02 01 01 02 01 00 02 01 00 30 07 30 05 06 01 2B 05 00"),
       kExitValid,
       {"\"oid\": \"1.3\",", "\"command_hex\": null,\n  \"command_error\": \"identifier has neither command prefix\""},
       {}},
      {"no binding", FromHex("30 13 02 01 00 04 01 63 A2 0B 02 01 01 02 01 00 02 01 00 30 00"), kExitValid,
       {"\"binding_count\": 0,\n  \"oid\": null,\n  \"value_tag\": null,\n  \"value_hex\": null,\n  \"result\": 0\n}"}, {}},
      {"length byte 0x85", FromHex("30 85 00 00 00 00 10"), kExitInvalidReply,
       {"{\n  \"valid\": false,\n  \"error\": \"not BER: length form with 0 or more than 4 length bytes\",\n"
        "  \"length\": 7,\n  \"result\": 0\n}\n"},
       {}},
      {"cut short", FromHex("30 32 02 01 00 04 06 70 75 62"), kExitInvalidReply, {"not BER: content longer than"}, {}},
      {"two parts", FromHex("30 06 02 01 00 04 01 63"), kExitInvalidReply,
       {"\"error\": \"message is not a SEQUENCE of version, community and PDU\""}, {}},
  };
  for (const auto& c : cases) {
    const DecodeResult result = DecodeSnmpPacket(c.packet, SnmpOptions{});
    EXPECT_EQ(result.exit_code, c.exit_code) << c.name << "\n" << result.json;
    for (const char* fragment : c.fragments) {
      EXPECT_NE(result.json.find(fragment), std::string::npos) << c.name << "\n" << fragment << "\n" << result.json;
    }
    for (const char* fragment : c.absent) {
      EXPECT_EQ(result.json.find(fragment), std::string::npos) << c.name << "\n" << fragment << "\n" << result.json;
    }
  }
}

TEST(Snmp, CommunityOnlyWhenAsked) {
  const auto packet = FromHex(snmp::testing::kStatusPacket);
  SnmpOptions options;
  options.show_community = true;
  const DecodeResult shown = DecodeSnmpPacket(packet, options);
  EXPECT_NE(shown.json.find("\"community_length\": 6,\n  \"community\": \"public\",\n"), std::string::npos)
      << shown.json;
}

TEST(Snmp, CommandLine) {
  const std::string st_hex(snmp::testing::kStatusPacket);
  const auto st = FromHex(st_hex);
  const std::string st_raw(st.begin(), st.end());
  const ToolCase cases[] = {
      {{"snmp", st_hex}, "", 0, "\"command_hex\": \"73 74 01 00 01\"", ""},
      {{"snmp", "30 32 02 01 00 04 06 70 75 62 6C 69 63", "A0 25 02 01 01 02 01 00 02 01 00 30 1A 30 18 06 14",
        "2B 06 01 04 01 A1 12 01 02 02 2C 01 01 02 01 73 74 01 00 01 05 00"},
       "", 0, "\"valid\": true", ""},
      {{"snmp", "-"}, st_raw, 0, "\"length\": 52,", ""},
      {{"snmp", "--show-community", "--", "-"}, st_raw, 0, "\"community\": \"public\"", ""},
      {{"snmp", "30 85 00"}, "", 1, "\"valid\": false", ""},
      {{"snmp"}, "", 2, "", "missing PACKET"},
      {{"snmp", "--community", st_hex}, "", 2, "", "unknown option '--community'"},
      {{"snmp", "30 3"}, "", 2, "", "odd number of hex digits"},
      {{"snmp", "-", st_hex}, st_raw, 2, "", "'-' must be the only PACKET"},
      {{"snmp", "@/nonexistent/packet.bin"}, "", 2, "", "cannot open"},
      {{"snmp", "--help"}, "", 0, "usage: vrxstat snmp [--show-community] PACKET", ""},
      {{}, "", 2, "", "vrxstat snmp [--show-community] PACKET"},
  };
  ExpectToolRuns(cases);
}

TEST(Snmp, HexBytes) {
  EXPECT_EQ(HexBytes({}), "");
  const uint8_t bytes[] = {0x00, 0x9A, 0xFF};
  EXPECT_EQ(HexBytes(bytes), "00 9A FF");
}

// Header 50 bytes, item table at 24, one job identifier item "12" in 8 bytes,
// flags 7 (prints to a file) and 8 (no dialog change).
constexpr const char* kJobInfoHex =
    "32 00 00 00 18 00 00 00 18 00 00 00 00 00 00 00 01 00 00 00 02 00 00 00 "
    "28 00 00 00 08 00 00 00 0A 00 00 00 00 00 00 00 "
    "31 00 32 00 00 00 00 00 07 08";

TEST(JobInfo, BlocksAsJson) {
  struct Case {
    const char* name;
    std::string hex;
    int exit_code;
    const char* fragment;
  };
  const std::string good = kJobInfoHex;
  const Case cases[] = {
      {"print to file", good, kExitValid,
       "{\n  \"valid\": true,\n  \"total\": 50,\n  \"items\": [\n"
       "    {\"type\": 10, \"data_offset\": 40, \"size\": 8, \"number\": 12}\n  ],\n"
       "  \"flags\": [7, 8],\n  \"job_id\": 12,\n  \"option\": null,\n"
       "  \"prints_to_file\": true,\n  \"no_dialog_change\": true\n}\n"},
      // Item type 11 instead of 10, flag 8 only.
      {"option only",
       "32 00 00 00 18 00 00 00 18 00 00 00 00 00 00 00 01 00 00 00 02 00 00 00 "
       "28 00 00 00 08 00 00 00 0B 00 00 00 00 00 00 00 31 00 32 00 00 00 00 00 08 01",
       kExitValid, "\"job_id\": null,\n  \"option\": 12,\n  \"prints_to_file\": false,\n  \"no_dialog_change\": true\n}"},
      {"no items", "18 00 00 00 18 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", kExitValid,
       "\"total\": 24,\n  \"items\": [],\n  \"flags\": [],\n  \"job_id\": null,"},
      {"total past the bytes", "33" + good.substr(2), kExitInvalidReply,
       "{\n  \"valid\": false,\n  \"error\": \"total size beyond the bytes supplied\",\n  \"length\": 50,\n"
       "  \"prints_to_file\": false\n}\n"},
      {"short", "32 00 00", kExitInvalidReply, "\"error\": \"block shorter than its header\""},
  };
  for (const auto& c : cases) {
    const DecodeResult result = DecodeJobInfoBlock(FromHex(c.hex));
    EXPECT_EQ(result.exit_code, c.exit_code) << c.name << "\n" << result.json;
    EXPECT_NE(result.json.find(c.fragment), std::string::npos) << c.name << "\n" << c.fragment << "\n" << result.json;
  }
}

TEST(JobInfo, CommandLine) {
  const auto block = FromHex(kJobInfoHex);
  const std::string raw(block.begin(), block.end());
  const ToolCase cases[] = {
      {{"jobinfo", kJobInfoHex}, "", 0, "\"job_id\": 12,", ""},
      {{"jobinfo", "-"}, raw, 0, "\"prints_to_file\": true,", ""},
      {{"jobinfo", "--", "-"}, raw, 0, "\"total\": 50,", ""},
      {{"jobinfo", "32 00 00"}, "", 1, "\"valid\": false", ""},
      {{"jobinfo"}, "", 2, "", "missing BLOCK"},
      {{"jobinfo", "--all", kJobInfoHex}, "", 2, "", "unknown option '--all'"},
      {{"jobinfo", "3"}, "", 2, "", "odd number of hex digits"},
      {{"jobinfo", "--help"}, "", 0, "usage: vrxstat jobinfo BLOCK", ""},
  };
  ExpectToolRuns(cases);
}

}  // namespace
}  // namespace vrx::vrxstat
