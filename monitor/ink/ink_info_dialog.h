// The cartridge information dialog's logic (template 106): it asks the
// printer about the four cartridge slots one after the other over a command
// channel and fills four texts and an icon per slot. The window part
// (ink_info_dialog_win.h) only hands messages in and texts out, so all of
// this runs against a fake channel in the host tests.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "monitor/ink/cartridge_info.h"
#include "monitor/status/status_record.h"
#include "monitor/window/ink_info_lookup.h"

namespace vrx {

// The command channel as the dialog uses it: the real one is a CKxCmdChnl
// whose thread posts its replies to the dialog (message 1044).
class CartridgeChannel {
 public:
  virtual ~CartridgeChannel() = default;
  // Opens the channel for the printer and starts its reply thread, which
  // announces each reply to |receiver| (message 1044: WPARAM the handle,
  // LPARAM the length); false when there is no channel, no print server or
  // the open fails.
  [[nodiscard]] virtual bool Open(void* receiver) = 0;
  // The handle the replies carry (WPARAM of message 1044).
  [[nodiscard]] virtual int Handle() const = 0;
  // Queues the "ii" request for slot 1-4.
  [[nodiscard]] virtual bool RequestCartridgeInfo(int slot) = 0;
  // The oldest reply's bytes (taken off the queue); nullopt when none.
  [[nodiscard]] virtual std::optional<std::vector<uint8_t>> TakeReply() = 0;
  // Stops the reply thread and closes the channel.
  virtual void Close() = 0;
};

// Strings of the UI resource module; nullopt when missing.
using StringSource = std::function<std::optional<std::wstring>(int id)>;

class InkInfoDialogModel {
 public:
  enum class State { kIdle, kWaiting, kDone };

  struct Options {
    std::array<uint32_t, kCartridgeSlots> ink_codes{};
    bool have_ink_codes = false;
    std::optional<uint32_t> logo_check_result;  // from the printer's status
  };

  InkInfoDialogModel(CartridgeChannel& channel, StringSource strings, CsicReader csic, Options options);

  // The dialog opened: icons set, channel opened (replies announced to
  // |receiver|), slot 1 requested. On a failure every text shows "unknown"
  // (30690).
  void Start(void* receiver = nullptr);
  // Message 1044: a reply of |length| for channel |handle|.
  void OnReply(int handle, int length);
  // Cancel or close.
  void Close();
  // The slot icons follow |record|'s ink codes (a code without an icon shows
  // none); with no record (a status substituted without a reply) they keep
  // what they show. Answers the icon controls whose icon changed.
  std::vector<int> SetInkIcons(const StatusRecord* record);

  [[nodiscard]] State state() const { return state_; }
  [[nodiscard]] int slot() const { return slot_; }
  // Text of every control (the sixteen text ids of InkInfo*Id).
  [[nodiscard]] const std::map<int, std::wstring>& texts() const { return texts_; }
  // Icon resource per icon control (420-423) when the ink code has one.
  [[nodiscard]] const std::map<int, int>& icons() const { return icons_; }
  [[nodiscard]] const std::array<CartridgeInfo, kCartridgeSlots>& records() const { return records_; }
  [[nodiscard]] const std::array<int, kCartridgeSlots>& parse_results() const { return parsed_; }

 private:
  void ShowUnknown(int slot);
  void ShowSlot(int slot);
  void Advance();
  [[nodiscard]] std::wstring String(int id) const;

  CartridgeChannel& channel_;
  StringSource strings_;
  CsicReader csic_;
  Options options_;
  State state_ = State::kIdle;
  int slot_ = 0;
  bool open_ = false;
  std::map<int, std::wstring> texts_;
  std::map<int, int> icons_;
  std::array<CartridgeInfo, kCartridgeSlots> records_;
  std::array<int, kCartridgeSlots> parsed_{};
};

// --- Ink texts of the printer driver's data file ---------------------------

// Where the driver's data file is and what its "InkInfo" section holds.
class DriverDataFile {
 public:
  virtual ~DriverDataFile() = default;
  // The data file of the printer's driver; nullopt when the printer cannot
  // be opened or has no level-2 driver information.
  [[nodiscard]] virtual std::optional<std::wstring> DataFileOf(const std::wstring& printer) = 0;
  // Value |key| of section "InkInfo" (cut to 127 characters); nullopt when
  // missing or empty.
  [[nodiscard]] virtual std::optional<std::wstring> InkInfo(const std::wstring& data_file,
                                                            std::wstring_view key) = 0;
};

// The ink texts the status window's views show: labels under the meters
// and the cartridge lines of a message.
class CPrnInkInfo final : public window::InkInfoLookup {
 public:
  CPrnInkInfo(DriverDataFile& data, StringSource strings);

  // The views' lookup: GetVifInkInfoVertical and GetCardridgeTypeNum, empty
  // where those fail.
  [[nodiscard]] std::wstring InkLabel(const std::wstring& printer, int cartridge_number) override;
  [[nodiscard]] std::wstring CartridgeTypeLine(const std::wstring& printer, int string_id,
                                               int cartridge_number) override;

  // The "InkInfo" text of cartridge |cartridge_number| with every '/' as
  // CR LF; false when there is none or it does not fit 128 characters.
  [[nodiscard]] bool GetVifInkInfoVertical(const std::wstring& printer, int cartridge_number, std::wstring& text);
  // Resource string |string_id| (up to 127 characters).
  [[nodiscard]] bool GetCardridgeTypeName(int string_id, std::wstring& text) const;
  // The resource string followed by the "InkInfo" text; nullopt when either
  // is missing.
  [[nodiscard]] std::optional<std::wstring> GetCardridgeTypeNum(const std::wstring& printer, int string_id,
                                                                int cartridge_number);

 private:
  [[nodiscard]] std::optional<std::wstring> InkInfoText(const std::wstring& printer, int cartridge_number);

  DriverDataFile& data_;
  StringSource strings_;
  // The data file is looked up once per object (and printer).
  std::wstring printer_;
  std::optional<std::wstring> data_file_;
  bool looked_up_ = false;
};

}  // namespace vrx
