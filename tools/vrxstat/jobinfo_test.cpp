/*
 * Checks the job information decoder twice: directly on byte blocks, and through the whole command
 * line. Both tests start from the same sample block; the first swaps in altered blocks to reach
 * other results and compares exit code and JSON fragments. The second feeds the sample as hex text
 * and as raw standard input, so both input routes must lead to the same decoded fields.
 */
#include "tools/vrxstat/vrxstat.h"

#include <gtest/gtest.h>

#include <string>

#include "monitor/snmp/snmp_test_packets.h"
#include "tools/vrxstat/vrxstat_test_support.h"

namespace vrx::vrxstat {
namespace {

using snmp::testing::FromHex;
using tool_test::ExpectToolRuns;
using tool_test::ToolCase;

// Header 50 bytes, item table at 24, one job identifier item "12" in 8 bytes,
// flags 7 (prints to a file) and 8 (no dialog change).
constexpr const char* kJobInfoHex =
    "32 00 00 00 18 00 00 00 18 00 00 00 00 00 00 00 01 00 00 00 02 00 00 00 "
    "28 00 00 00 08 00 00 00 0A 00 00 00 00 00 00 00 "
    "31 00 32 00 00 00 00 00 07 08";

// Each fragment is searched for in the JSON, so a case pins member order and spacing only as far
// as its fragment reaches.
TEST(JobInfo, BlocksAsJson) {
  struct Case {
    const char* name;
    std::string hex;
    int exit_code;
    const char* fragment;
  };
  const std::string good = kJobInfoHex;
  // The total is the first little-endian field: 32 00 00 00 is 50, the block's exact length.
  // Replacing "32" by "33" claims 51 bytes with 50 supplied, which must fail, and "prints_to_file"
  // must still be printed as false. A block of 24 bytes is a bare header and is valid with empty
  // arrays.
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
  // Standard input carries the bytes themselves, including zeros, so the string is built from a
  // range and not from a C string.
  const std::string raw(block.begin(), block.end());
  // Exit code 1 means the bytes were read but do not form a block; 2 means the arguments gave no
  // bytes to decode.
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
