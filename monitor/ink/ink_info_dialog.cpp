/*
 * Takes the four cartridge slots through one request and one reply at a time, and builds ink texts
 * from the printer driver's data file. Start opens the channel and requests slot 1; OnReply parses
 * a reply, fills that slot's texts and lets Advance request the next slot, until the state is
 * kDone. slot_ counts from 0 while requests count from 1. A bad reply marks its slot as unknown
 * and the run goes on, but a request that cannot be queued ends it. CPrnInkInfo works apart from
 * the dialog model and remembers the last printer's data file between calls.
 */
#include "monitor/ink/ink_info_dialog.h"

#include <string>
#include <utility>

#include "common/log/scope_log.h"

namespace vrx {
namespace {

std::wstring Widen(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  // The step through unsigned char keeps bytes from 0x80 up from being sign-extended: 0xE9 becomes
  // 0x00E9.
  for (const char c : bytes) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

InkInfoDialogModel::InkInfoDialogModel(CartridgeChannel& channel, StringSource strings, CsicReader csic,
                                       Options options)
    : channel_(channel), strings_(std::move(strings)), csic_(std::move(csic)), options_(options) {
  // Seeds all sixteen ids, so texts() has an entry for every control even before Start.
  for (int s = 0; s < kCartridgeSlots; ++s) {
    for (const int id : {InkInfoDateId(s), InkInfoNameId(s), InkInfoNumberId(s), InkInfoLogoId(s)}) texts_[id] = L"";
  }
  parsed_.fill(0);
}

std::wstring InkInfoDialogModel::String(int id) const {
  if (!strings_) return {};
  return strings_(id).value_or(std::wstring());
}

void InkInfoDialogModel::ShowUnknown(int slot) {
  const std::wstring unknown = String(kIdsCartridgeUnknown);
  for (const int id : {InkInfoDateId(slot), InkInfoNameId(slot), InkInfoNumberId(slot), InkInfoLogoId(slot)})
    texts_[id] = unknown;
}

void InkInfoDialogModel::Start(void* receiver) {
  LogScope log(L"CInkInfoDlg::OnInitDialog");
  // The icons depend on the ink codes and not on the channel, so they are set even if the open
  // then fails.
  if (options_.have_ink_codes) {
    for (int s = 0; s < kCartridgeSlots; ++s) {
      if (const auto icon = SlotIconForInkCode(options_.ink_codes[static_cast<size_t>(s)]))
        icons_[InkInfoIconId(s)] = *icon;
    }
  }
  slot_ = 0;
  open_ = channel_.Open(receiver);
  log.Print(L"Channel Open : iRet=%d\n", open_ ? 1 : 0);
  // If only the request fails, open_ stays true, so Close still closes the channel.
  if (!open_ || !channel_.RequestCartridgeInfo(1)) {
    for (int s = 0; s < kCartridgeSlots; ++s) ShowUnknown(s);
    state_ = State::kDone;
    return;
  }
  state_ = State::kWaiting;
}

std::vector<int> InkInfoDialogModel::SetInkIcons(const StatusRecord* record) {
  std::vector<int> changed;
  if (record == nullptr) return changed;
  for (int s = 0; s < kCartridgeSlots; ++s) {
    const int control = InkInfoIconId(s);
    const std::optional<int> icon = SlotIconForInkCode(record->InkCode[s]);
    const auto shown = icons_.find(control);
    // An absent entry becomes nullopt, so "no icon before, none now" compares equal and is not
    // reported as a change.
    const std::optional<int> before = shown == icons_.end() ? std::nullopt : std::optional<int>(shown->second);
    if (icon == before) continue;
    if (icon) {
      icons_[control] = *icon;
    } else {
      icons_.erase(control);
    }
    changed.push_back(control);
  }
  return changed;
}

void InkInfoDialogModel::OnReply(int handle, int length) {
  LogScope log(L"CInkInfoDlg::OnKxSendRev");
  // open_ is false before Start, after Close and after a failed open, so replies are dropped in
  // those states.
  if (!open_ || handle != channel_.Handle()) return;
  if (slot_ > kCartridgeSlots - 1) {
    state_ = State::kDone;
    return;
  }
  if (state_ != State::kWaiting) return;
  // Taken before the length is examined, so a reply announced with length 0 still leaves the queue
  // and cannot be mistaken for the next slot's.
  const auto reply = channel_.TakeReply();
  const std::string shown = reply ? std::string(reply->begin(), reply->end()) : std::string("NULL");
  log.Print(L"CSIC reply : %ls\n", Widen(shown).c_str());
  log.Print(L"CSIC reply length : %d\n", length);
  if (length <= 0 || !reply || reply->empty()) {
    parsed_[static_cast<size_t>(slot_)] = -1;
    ShowUnknown(slot_);
  } else {
    const int result = AnalyzeInfomationData(*reply, records_, slot_);
    parsed_[static_cast<size_t>(slot_)] = result;
    log.Print(L"Analyze CSIC reply result : %d\n", result);
    if (result == 1) ShowSlot(slot_);
    else ShowUnknown(slot_);
  }
  Advance();
}

void InkInfoDialogModel::Advance() {
  ++slot_;
  if (slot_ > kCartridgeSlots - 1) {
    state_ = State::kDone;
    return;
  }
  // slot_ was just raised, so with slot_ at 2 this asks the printer for slot 3. If that fails,
  // indexes 2 and 3 show unknown and keep a parse result of 0, while the texts of 0 and 1 stay.
  if (!channel_.RequestCartridgeInfo(slot_ + 1)) {
    for (int s = slot_; s < kCartridgeSlots; ++s) ShowUnknown(s);
    slot_ = kCartridgeSlots;
    state_ = State::kDone;
    return;
  }
  state_ = State::kWaiting;
}

void InkInfoDialogModel::ShowSlot(int slot) {
  const CartridgeInfo& record = records_[static_cast<size_t>(slot)];
  if (csic_) {
    if (const auto name = FindCartridgeName(csic_, String(kIdsCsicAt), record.IC1, record.IC2)) {
      texts_[InkInfoNameId(slot)] = name->name;
      texts_[InkInfoNumberId(slot)] = String(name->number_string);
    }
  }
  texts_[InkInfoDateId(slot)] = FormatProductionDate(String(kIdsProductionDate), record);
  switch (LogoLineFor(record, options_.logo_check_result, slot)) {
    case LogoLine::kText: texts_[InkInfoLogoId(slot)] = Widen(record.Logo); break;
    case LogoLine::kGenuine: texts_[InkInfoLogoId(slot)] = String(kIdsLogoGenuine); break;
    case LogoLine::kError: texts_[InkInfoLogoId(slot)] = String(kIdsLogoError); break;
  }
  // Catches what the steps above left empty, such as a name without a match or a date that formats
  // to nothing, so one missing field does not blank its control.
  const std::wstring unknown = String(kIdsCartridgeUnknown);
  for (const int id : {InkInfoDateId(slot), InkInfoNameId(slot), InkInfoNumberId(slot), InkInfoLogoId(slot)}) {
    if (texts_[id].empty()) texts_[id] = unknown;
  }
}

void InkInfoDialogModel::Close() {
  // Clearing open_ afterwards keeps a second call from closing the channel again and makes OnReply
  // ignore messages that still arrive.
  if (open_) channel_.Close();
  open_ = false;
  state_ = State::kDone;
}

CPrnInkInfo::CPrnInkInfo(DriverDataFile& data, StringSource strings) : data_(data), strings_(std::move(strings)) {}

std::optional<std::wstring> CPrnInkInfo::InkInfoText(const std::wstring& printer, int cartridge_number) {
  const auto key = InkInfoKey(cartridge_number);
  if (!key) return std::nullopt;
  // A failed lookup is remembered too, so a printer without a data file is not looked up again
  // until another printer has come between.
  if (!looked_up_ || printer != printer_) {
    printer_ = printer;
    data_file_ = data_.DataFileOf(printer);
    looked_up_ = true;
  }
  if (!data_file_) return std::nullopt;
  auto value = data_.InkInfo(*data_file_, *key);
  if (!value || value->empty()) return std::nullopt;
  if (value->size() > kMaxInkInfoValue) value->resize(kMaxInkInfoValue);
  return value;
}

bool CPrnInkInfo::GetVifInkInfoVertical(const std::wstring& printer, int cartridge_number, std::wstring& text) {
  const auto value = InkInfoText(printer, cartridge_number);
  if (!value) return false;
  // Each '/' grows into two characters, so "ORV/213/XL" goes from 10 to 12. |text| is assigned
  // only on success and otherwise keeps what the caller had in it.
  auto vertical = VerticalInkText(*value);
  if (!vertical) return false;
  text = std::move(*vertical);
  return true;
}

bool CPrnInkInfo::GetCardridgeTypeName(int string_id, std::wstring& text) const {
  if (!strings_) return false;
  auto value = strings_(string_id);
  if (!value || value->empty()) return false;
  if (value->size() > kMaxInkInfoValue) value->resize(kMaxInkInfoValue);
  text = std::move(*value);
  return true;
}

std::optional<std::wstring> CPrnInkInfo::GetCardridgeTypeNum(const std::wstring& printer, int string_id,
                                                             int cartridge_number) {
  LogScope log(L"CPrnInkInfo::GetCardridgeTypeNum");
  log.Print(L"lpPrnName = %ls, uiCartNameID = %#x, enCardridgeNum = %d\n", printer.c_str(),
            static_cast<unsigned>(string_id), cartridge_number);
  std::wstring name;
  if (!GetCardridgeTypeName(string_id, name)) return std::nullopt;
  // Has to run before the next log line, since it is what sets data_file_.
  const auto type = InkInfoText(printer, cartridge_number);
  log.Print(L"Vif Name = %ls\n", data_file_ ? data_file_->c_str() : L"");
  log.Print(L"acCardridgeName = %ls\n", name.c_str());
  if (!type) return std::nullopt;
  log.Print(L"acCardridgeType = %ls\n", type->c_str());
  return name + *type;
}

std::wstring CPrnInkInfo::InkLabel(const std::wstring& printer, int cartridge_number) {
  std::wstring text;
  return GetVifInkInfoVertical(printer, cartridge_number, text) ? text : std::wstring();
}

std::wstring CPrnInkInfo::CartridgeTypeLine(const std::wstring& printer, int string_id, int cartridge_number) {
  return GetCardridgeTypeNum(printer, string_id, cartridge_number).value_or(std::wstring());
}

}  // namespace vrx
