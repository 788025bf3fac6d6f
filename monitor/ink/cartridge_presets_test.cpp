// The simulator's presets answer the cartridge information and remaining
// amount requests with replies that the monitor's readers take as meant.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "monitor/ink/cartridge_info.h"
#include "standins/kxapi/presets.h"
#include "standins/kxapi/scenario.h"

namespace vrx::kxsim {
namespace {

// What a preset answers to "ii" for slots 1-4 and to "ir", read by the
// monitor's parsers.
struct CartridgeAnswers {
  std::array<int, kCartridgeSlots> parsed{};
  std::array<CartridgeInfo, kCartridgeSlots> records;
  RemainingAmounts remaining;
};

CartridgeAnswers Cartridges(const char* preset) {
  Scenario s;
  ParseError error;
  EXPECT_TRUE(ParseScenario(FindPreset(preset)->text, s, error));
  const PrinterState& state = s.printers.at(0).states.at(0);
  CartridgeAnswers out;
  for (int slot = 1; slot <= kCartridgeSlots; ++slot) {
    const std::vector<uint8_t> request = CartridgeInfoRequest(slot);
    const CommandRule* rule = state.MatchRule(request.data(), request.size());
    EXPECT_NE(rule, nullptr) << preset << " slot " << slot;
    if (!rule) continue;
    out.parsed[static_cast<size_t>(slot - 1)] = AnalyzeInfomationData(rule->replies.at(0).bytes, out.records, slot - 1);
  }
  const std::vector<uint8_t> ir = RemainingAmountRequest();
  const CommandRule* rule = state.MatchRule(ir.data(), ir.size());
  EXPECT_NE(rule, nullptr) << preset;
  if (rule) out.remaining = ParseRemainingAmounts(rule->replies.at(0).bytes);
  return out;
}

TEST(Presets, CartridgeReplies) {
  const struct {
    const char* preset;
    std::array<int, kCartridgeSlots> parsed;
    SlotResults logo_errors;
    int remaining;
  } cases[] = {
      {"ready", {1, 1, 1, 1}, {0, 0, 0, 0}, 1},
      {"ink_low", {1, 1, 1, 1}, {0, 0, 0, 0}, 1},
      {"bad_logo", {1, 1, 1, 1}, {0, 1, 0, 0}, 1},
      {"bad_cartridge_reply", {1, -1, 1, 1}, {0, 0, 0, 0}, -1},
      {"busy", {-1, -1, -1, -1}, {0, 0, 0, 0}, 0},
      {"ink_low_bad_logo", {1, 1, 1, 1}, {0, 1, 0, 0}, 1},
  };
  for (const auto& c : cases) {
    const CartridgeAnswers answers = Cartridges(c.preset);
    EXPECT_EQ(answers.parsed, c.parsed) << c.preset;
    SlotResults logo{};
    (void)CheckLOGOstringErr(answers.records, answers.parsed, 0, logo);
    EXPECT_EQ(logo, c.logo_errors) << c.preset;
    EXPECT_EQ(answers.remaining.result, c.remaining) << c.preset;
  }
  // A genuine cartridge of the simulator carries the maker's text the
  // monitor checks for.
  EXPECT_EQ(Cartridges("ready").records[0].Logo, kMakerLogoName);
  const RemainingAmounts ready = Cartridges("ready").remaining;
  EXPECT_EQ(ready.black, 0x0C80);
  EXPECT_EQ(ready.color, 0x0A28);
}

}  // namespace
}  // namespace vrx::kxsim
