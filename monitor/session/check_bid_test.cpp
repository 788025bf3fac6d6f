/*
 * Checks the generation and monitoring rules with tables of plain values, and the router and
 * version path helpers with direct calls. No registry is involved, so the cases run in any order.
 */
#include "monitor/session/check_bid.h"

#include <gtest/gtest.h>

namespace vrx {
namespace {

// The row with version 1 and KXAPI4.DLL expects 1, which pins that a non-zero version beats the
// library name. The rows with version 0 show the name taking over, in either letter case.
TEST(CheckBid, GenerationTable) {
  struct Case {
    std::optional<uint32_t> version;
    const wchar_t* library;
    int expected;
  } cases[] = {
      {7, L"", 4},           {4, L"", 4},          {3, L"KXAPI2.DLL", 3}, {2, L"", 2},
      {1, L"KXAPI4.DLL", 1}, {0, L"KXAPI3.DLL", 3}, {0, L"kxapi4.dll", 4}, {std::nullopt, L"KXAPI2.DLL", 2},
      {0, L"KXAPI.DLL", 1},  {0, L"", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(JudgeGeneration(c.version, c.library), c.expected) << c.library;
}

TEST(CheckBid, AllowMonitoringTable) {
  struct Case {
    const char* name;
    int generation;
    // The braces fill agent_state, agent_library, allow_gen4, allow_gen2 and gen1_key in
    // declaration order, so reordering that struct would change what these rows mean.
    MonitoringAnswers answers;
    bool expected;
  } cases[] = {
      {"gen 4, agent monitors", 4, {1, true, 0, {}, false}, true},
      {"gen 4, agent state 2", 4, {2, true, 0, {}, false}, true},
      {"gen 4, agent state 0", 4, {0, true, 1, {}, false}, false},
      {"gen 4, check failed", 4, {std::nullopt, true, 1, {}, false}, false},
      {"gen 4 without library: registry", 4, {std::nullopt, false, 1, {}, false}, true},
      {"gen 4 without library, not allowed", 4, {std::nullopt, false, 0, {}, false}, false},
      {"gen 3 never", 3, {1, true, 1, 1, true}, false},
      {"gen 2 allowed", 2, {{}, false, {}, 5, false}, true},
      {"gen 2 missing", 2, {{}, false, {}, {}, true}, false},
      {"gen 1 key", 1, {{}, false, {}, {}, true}, true},
      {"gen 1 no key", 1, {}, false},
  };
  // The "gen 2 missing" row sets gen1_key and still expects false: one generation does not fall
  // back to another's key.
  for (const auto& c : cases) EXPECT_EQ(AllowMonitoring(c.generation, c.answers), c.expected) << c.name;
}

// A non-matching entry must not end the search, hence the pair with LOCAL first. One digit, three
// digits, a letter or longer data all fail.
TEST(CheckBid, SharedSetup) {
  EXPECT_TRUE(IsSharedPrinterSetup({{L"KXP01", L"share"}}));
  EXPECT_TRUE(IsSharedPrinterSetup({{L"KXP00", L"LOCAL"}, {L"kxp99", L"SHARE"}}));
  EXPECT_FALSE(IsSharedPrinterSetup({{L"KXP1", L"SHARE"}}));
  EXPECT_FALSE(IsSharedPrinterSetup({{L"KXP001", L"SHARE"}}));
  EXPECT_FALSE(IsSharedPrinterSetup({{L"KXPA1", L"SHARE"}}));
  EXPECT_FALSE(IsSharedPrinterSetup({{L"KXP01", L"SHARED"}}));
  EXPECT_FALSE(IsSharedPrinterSetup({}));
}

TEST(CheckBid, VersionBlockPath) {
  EXPECT_EQ(VersionBlockPath(0x0409, 0x04B0), L"\\StringFileInfo\\040904B0\\");
  EXPECT_EQ(VersionBlockPath(0, 0xFFFF), L"\\StringFileInfo\\0000FFFF\\");
}

}  // namespace
}  // namespace vrx
