// The ink tank view's decisions: what each of the four ink meters is sent
// for a status (levels, then the warning and error rows in their fixed
// order), the meter kind of an ink code, the label of a slot, and the note
// about the cartridges' remaining amounts. The meters are reached through
// MeterSink, so a test records exactly what each meter receives.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "monitor/controls/ink_meter.h"
#include "monitor/status/status_record.h"

namespace vrx::window {

inline constexpr int kTankMeters = 4;
inline constexpr int kDefaultInkCount = 4;

// Meter commands the view sends.
inline constexpr int kMeterInit = 21;
inline constexpr int kMeterSetLevel = 22;
inline constexpr int kMeterWarning = 23;
inline constexpr int kMeterErrorLevel = 24;
inline constexpr int kMeterFaded = 25;
inline constexpr int kMeterBackground = 26;
inline constexpr int kMeterMaximum = 100;

// Note strings: black's (100 or more, 1-99 with the amount, none left), then
// the colour cartridge's.
inline constexpr int kNoteBlackFull = 30650;
inline constexpr int kNoteBlackAmount = 30651;
inline constexpr int kNoteBlackEmpty = 30652;
inline constexpr int kNoteColorFull = 30653;
inline constexpr int kNoteColorAmount = 30654;
inline constexpr int kNoteColorEmpty = 30655;

inline constexpr std::array<uint16_t, kTankMeters> kDefaultInkCodes = {3, 4, 5, 1};

// Meter kind (fill colour) of an ink code; 0 (black) for a code not listed.
[[nodiscard]] int32_t MeterKind(uint16_t code);
// The cartridge number a slot's label asks for; nullopt when |code| is not
// the slot's own.
[[nodiscard]] std::optional<int> LabelCartridge(uint16_t code, int slot);

// What one meter receives.
class MeterSink {
 public:
  virtual ~MeterSink() = default;
  // |meter| 0...3; |block| null for a command sent without one.
  virtual void Send(int meter, int command, const controls::InkMeterParam* block) = 0;
  // The view enables meter control |meter| before its level update.
  virtual void Enable(int meter) = 0;
};

// One condition row: mask bit k of each meter, the command and its block.
struct ConditionRow {
  bool error_mask;
  int bit;
  int command;
  bool with_block;
  int32_t argument_a;
  int32_t argument_b;
};
inline constexpr std::array<ConditionRow, 6> kConditionRows = {{
    {false, 1, kMeterWarning, true, 0, 0},
    {false, 0, kMeterWarning, true, 0, 0},
    {true, 1, kMeterFaded, true, 1, 1},
    {true, 2, kMeterFaded, true, 1, 1},
    {true, 0, kMeterErrorLevel, false, 0, 0},
    {true, 3, kMeterFaded, true, 0, 1},
}};

// The remaining-amount note: a string id and, for the two "amount" strings,
// the number it takes.
struct TankNote {
  int string_id = 0;
  std::optional<int32_t> amount;
  friend bool operator==(const TankNote&, const TankNote&) = default;
};

class InkTankModel {
 public:
  InkTankModel(MeterSink& sink, int ink_count);

  // Module word, default codes (init of all four meters), all meters empty.
  void Initialize(uint64_t resource_module);
  // Re-initialises the four meters for |codes|: kind, maximum, no click
  // notification, white background, then the init command.
  void SetInkCodes(const std::array<uint16_t, kTankMeters>& codes);
  // Every meter faded without marks, keeping its level (SetEnable(0)).
  void FadeAll();

  struct StatusResult {
    bool shown = false;          // levels are valid: display active
    bool codes_changed = false;  // relabel
  };
  // One status (null: no valid block). |enabled|: the view's enabled flag.
  StatusResult ApplyStatus(const StatusRecord* record, bool enabled);

  // The note for the remaining amounts (−1: not reported); nullopt: empty.
  [[nodiscard]] std::optional<TankNote> CsicNote(int32_t black, int32_t color) const;

  [[nodiscard]] const controls::InkMeterParam& block() const { return block_; }
  [[nodiscard]] const std::array<uint16_t, kTankMeters>& codes() const { return codes_; }
  [[nodiscard]] int ink_count() const { return ink_count_; }
  [[nodiscard]] bool display_active() const { return display_active_; }
  void set_display_active(bool active) { display_active_ = active; }

 private:
  void ShowNoData();
  void Send(int meter, int command, bool with_block);

  MeterSink& sink_;
  int ink_count_;
  controls::InkMeterParam block_{};
  std::array<uint16_t, kTankMeters> codes_ = kDefaultInkCodes;
  bool display_active_ = false;
};

}  // namespace vrx::window
