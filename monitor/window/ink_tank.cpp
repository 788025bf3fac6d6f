/*
 * Turns one printer status into the commands that four ink meters receive. The model keeps one
 * parameter block and reuses it from send to send, so a word written for one command is still
 * there for the next unless it is overwritten. Initialize comes first, because it sets the
 * resource module and the meter kinds. ApplyStatus then stores the levels and sends them with the
 * condition commands, or fades the meters when there is no matching record. CsicNote reads the
 * levels that the last status left in the block.
 */
#include "monitor/window/ink_tank.h"

#include <algorithm>

#include "common/log/scope_log.h"

namespace vrx::window {

int32_t MeterKind(uint16_t code) {
  switch (code) {
    case 3:
      return 2;  // cyan
    case 4:
      return 3;  // magenta
    case 5:
      return 4;  // yellow
    case 1:
      return 1;  // black
    default:
      return 0;
  }
}

// The table is indexed by slot and pairs the slot's expected code with a cartridge number: code 4
// gives 3 in slot 1 but nothing in slot 0. The range check has to come before the indexing.
std::optional<int> LabelCartridge(uint16_t code, int slot) {
  static constexpr std::array<std::pair<uint16_t, int>, kTankMeters> kItems = {{{3, 2}, {4, 3}, {5, 4}, {1, 0}}};
  if (slot < 0 || slot >= kTankMeters) return std::nullopt;
  const auto& item = kItems[static_cast<size_t>(slot)];
  if (item.first != code) return std::nullopt;
  return item.second;
}

InkTankModel::InkTankModel(MeterSink& sink, int ink_count)
    : sink_(sink), ink_count_(std::clamp(ink_count, 0, kTankMeters)) {}

void InkTankModel::Send(int meter, int command, bool with_block) {
  sink_.Send(meter, command, with_block ? &block_ : nullptr);
}

void InkTankModel::Initialize(uint64_t resource_module) {
  block_.module = resource_module;
  codes_ = kDefaultInkCodes;
  SetInkCodes(codes_);
  // SetInkCodes leaves the last meter's kind in count, 1 for the default codes, so it is cleared
  // before the level commands.
  block_.count = 0;
  for (int m = 0; m < kTankMeters; ++m) Send(m, kMeterSetLevel, true);
}

void InkTankModel::SetInkCodes(const std::array<uint16_t, kTankMeters>& codes) {
  for (int m = 0; m < kTankMeters; ++m) {
    block_.index = m + 1;
    block_.count = MeterKind(codes[static_cast<size_t>(m)]);
    block_.maximum = kMeterMaximum;
    block_.argument_a = 0;
    block_.argument_b = -1;  // no click notification
    // The colour travels in a block of its own, because count in the shared block holds the kind
    // that the init command still needs.
    controls::InkMeterParam white{};
    white.count = 0xFFFFFF;
    sink_.Send(m, kMeterBackground, &white);
    Send(m, kMeterInit, true);
  }
}

void InkTankModel::FadeAll() {
  for (int m = 0; m < kTankMeters; ++m) {
    block_.argument_a = 0;
    Send(m, kMeterFaded, true);
  }
}

void InkTankModel::ShowNoData() {
  display_active_ = false;
  const uint64_t module = block_.module;
  block_ = {};
  block_.module = module;  // the marks still come from the resource module
  block_.count = ink_count_;
  block_.argument_a = 0;
  for (int m = 0; m < kTankMeters; ++m) Send(m, kMeterFaded, true);
}

InkTankModel::StatusResult InkTankModel::ApplyStatus(const StatusRecord* record, bool enabled) {
  StatusResult result;
  if (record == nullptr || record->InkCount != ink_count_) {
    ShowNoData();
    return result;
  }
  block_.count = ink_count_;
  // Meters from ink_count_ up stay false: with three inks, meter 3 is enabled further down but
  // gets no level.
  std::array<bool, kTankMeters> update{};
  for (int m = 0; m < ink_count_; ++m) update[static_cast<size_t>(m)] = true;

  std::array<uint16_t, kTankMeters> codes{};
  for (size_t i = 0; i < codes.size(); ++i) codes[i] = record->InkCode[i];
  if (codes != codes_) {
    SetInkCodes(codes);
    // SetInkCodes does not store the codes itself; without this line the next status would set the
    // meters up again.
    codes_ = codes;
    result.codes_changed = true;
  }
  display_active_ = true;
  result.shown = true;

  for (int i = 0; i < ink_count_; ++i) {
    const uint8_t v = record->Ink[i];
    if (v >= kInkStateCI) {  // 253-255: no level reported
      update[static_cast<size_t>(i)] = false;
      block_.values[i] = kMeterMaximum;
    } else {
      block_.values[i] = std::min<int32_t>(v, kMeterMaximum);
    }
  }
  if (!enabled) return result;

  for (int m = 0; m < kTankMeters; ++m) {
    sink_.Enable(m);
    if (update[static_cast<size_t>(m)]) Send(m, kMeterSetLevel, true);
  }
  LogScope log;
  bool errors_logged = false;
  log.Print(L"Condition.Warning : %lx\n", static_cast<unsigned long>(record->Condition.Warning));
  for (const auto& row : kConditionRows) {
    if (row.error_mask && !errors_logged) {
      log.Print(L"Condition.Error : %lx\n", static_cast<unsigned long>(record->Condition.Error));
      errors_logged = true;
    }
    const uint32_t mask = row.error_mask ? record->Condition.Error : record->Condition.Warning;
    for (int m = 0; m < kTankMeters; ++m) {
      // Each meter has four bits: error 0x4000 is bit 14, 4 * 3 + 2, so meter 3 matches the row
      // with bit 2. Bits above 15 are not tested.
      if (((mask >> (4 * m + row.bit)) & 1U) == 0) continue;
      if (row.with_block) {
        block_.argument_a = row.argument_a;
        block_.argument_b = row.argument_b;
      }
      log.Print(L"Send to ctrl message : %d\n", row.command);
      Send(m, row.command, row.with_block);
    }
  }
  return result;
}

std::optional<TankNote> InkTankModel::CsicNote(int32_t black, int32_t color) const {
  if (black == -1 || color == -1) return std::nullopt;
  bool low = false;
  for (int i = 0; i < ink_count_; ++i) low = low || block_.values[i] <= 50;
  if (!low) return std::nullopt;
  // The smaller amount picks the note and a tie goes to black: black 40 with colour 60 reports
  // black 40.
  if (black <= color) {
    if (black >= 100) return TankNote{kNoteBlackFull, std::nullopt};
    if (black >= 1) return TankNote{kNoteBlackAmount, black};
    return TankNote{kNoteBlackEmpty, std::nullopt};
  }
  if (color >= 100) return TankNote{kNoteColorFull, std::nullopt};
  if (color >= 1) return TankNote{kNoteColorAmount, color};
  return TankNote{kNoteColorEmpty, std::nullopt};
}

}  // namespace vrx::window
