/*
 * Builds the ink requests sent to the printer, parses its replies and turns the results into what
 * is shown: amounts, percentages, icons, dates, logo lines and cartridge names. An information
 * reply fills one CartridgeInfo record, and the logo check then reads these records together with
 * their parse results, so parsing has to come first. Names are looked up by a record's two IC
 * numbers in hex-coded values that the caller's reader supplies. Nothing is kept between calls;
 * the caller owns the records and results.
 */
#include "monitor/ink/cartridge_info.h"

#include <algorithm>
#include <limits>

#include "common/log/scope_log.h"
#include "monitor/status/url_format.h"

namespace vrx {
namespace {

// Offsets from the start of the reply. In an information reply the marker fills bytes 9 to 11, the
// version 12 and 13, and the ';' is byte 14. An "IR:" reply has its first amount at byte 12
// instead.
constexpr size_t kMarkerAt = 9;    // "II:" / "IR:"
constexpr size_t kVersionAt = 12;  // two digits
constexpr size_t kFieldsAt = 14;   // ';' then the fields

int HexDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// One pair into |target|: an invalid first digit leaves it unchanged, an
// invalid second digit leaves only the high nibble.
void ReadPair(const uint8_t* p, uint8_t& target) {
  // "A5" gives 0xA5, "Ax" gives 0xA0 and "x5" keeps the old value. The caller must make sure that
  // both bytes exist.
  const int high = HexDigit(p[0]);
  if (high < 0) return;
  const int low = HexDigit(p[1]);
  target = static_cast<uint8_t>(low < 0 ? high << 4 : (high << 4) | low);
}

// Four digits, the first pair the high byte.
void ReadQuad(const uint8_t* p, uint16_t& target) {
  // Split first, so that a bad pair affects only its own byte: "12x4" read into 0 gives 0x1200.
  auto high = static_cast<uint8_t>(target >> 8);
  auto low = static_cast<uint8_t>(target & 0xFF);
  ReadPair(p, high);
  ReadPair(p + 2, low);
  target = static_cast<uint16_t>((high << 8) | low);
}

bool StartsWith(std::span<const uint8_t> bytes, size_t at, std::string_view text) {
  // The first test keeps the unsigned subtraction from wrapping when the position lies past the
  // end.
  if (at > bytes.size() || bytes.size() - at < text.size()) return false;
  return std::equal(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

bool HasFrame(std::span<const uint8_t> reply) { return StartsWith(reply, 0, kReplyFrame); }

// Either byte ends the list of fields. Inside a LOG: text neither has this meaning, since
// ReadField looks only for the ';' there.
bool IsTerminator(uint8_t b) { return b == 0xFF || b == 0x0C; }

// kByte is two hex digits, kWord four, and kText whatever stands before the next ';'.
enum class FieldKind { kByte, kWord, kText };
struct Field {
  std::string_view key;
  FieldKind kind;
};
// A new key also needs its own branch in ReadField, whose last else writes any other number into
// IC2. The order is free, because the keys have equal length and differ. A key that is repeated in
// a reply overwrites the earlier value.
constexpr Field kFields[] = {
    {"PDY:", FieldKind::kByte}, {"PDM:", FieldKind::kByte}, {"IC1:", FieldKind::kWord}, {"IC2:", FieldKind::kWord},
    {"IK1:", FieldKind::kByte}, {"IK2:", FieldKind::kByte}, {"LOG:", FieldKind::kText},
};

// Consumes the field at |i| (key, value and ';'). kNone with |i| moved on, or
// the reason the reply is refused.
CartridgeError ReadField(std::span<const uint8_t> reply, const Field& field, size_t& i, CartridgeInfo& record) {
  // The caller has matched the key here, so this position is at most the reply's size and the
  // subtraction further down cannot wrap.
  size_t at = i + field.key.size();
  if (field.kind == FieldKind::kText) {
    size_t end = at;
    while (end < reply.size() && reply[end] != ';') ++end;
    // A text without a closing ';' is refused, not cut at the end of the reply. "LOG:;" is
    // accepted and gives an empty logo.
    if (end >= reply.size()) return CartridgeError::kFieldOverrun;
    record.Logo.assign(reply.begin() + static_cast<std::ptrdiff_t>(at), reply.begin() + static_cast<std::ptrdiff_t>(end));
    i = end + 1;
    return CartridgeError::kNone;
  }
  const size_t digits = field.kind == FieldKind::kByte ? 2 : 4;
  // The value and the ';' after it must both lie inside the reply.
  if (reply.size() - at < digits + 1) return CartridgeError::kFieldOverrun;
  const uint8_t* p = reply.data() + at;
  // A bad digit is no error here, as ReadPair just keeps what it can. Only a missing ';' or the
  // end of the reply refuses the field.
  if (field.key == "PDY:") ReadPair(p, record.ProductionYear);
  else if (field.key == "PDM:") ReadPair(p, record.ProductionMonth);
  else if (field.key == "IK1:") ReadPair(p, record.IK1);
  else if (field.key == "IK2:") ReadPair(p, record.IK2);
  else if (field.key == "IC1:") ReadQuad(p, record.IC1);
  else ReadQuad(p, record.IC2);
  at += digits;
  if (reply[at] != ';') return CartridgeError::kFieldNotClosed;
  // Moved on only when the field was good. After a refusal the value may already be in the record,
  // and the caller stops.
  i = at + 1;
  return CartridgeError::kNone;
}

int Fail(CartridgeError* out, CartridgeError why) {
  if (out) *out = why;
  return -1;
}

// Words that can stand in place of a four-digit amount. They contain letters that are no hex
// digits, so they must be recognised before ReadAmount, which would treat the reply as malformed.
bool IsAmountWord(std::span<const uint8_t> reply, size_t at) {
  return StartsWith(reply, at, "NAVL") || StartsWith(reply, at, "BUSY");
}

std::optional<int> ReadAmount(std::span<const uint8_t> reply, size_t at) {
  int value = 0;
  // The caller must have checked that four bytes follow. "00C8" gives 200, and the largest result
  // is 65535.
  for (size_t k = 0; k < 4; ++k) {
    const int digit = HexDigit(reply[at + k]);
    if (digit < 0) return std::nullopt;
    value = value * 16 + digit;
  }
  return value;
}

}  // namespace

bool IsMakerLogo(std::string_view logo) { return logo == kMakerLogoName || logo == kMakerLogoText; }

int CartridgeErrorNumber(CartridgeError error) {
  // Only 1 to 6 have a number. Anything else becomes 0, which AnalyzeInfomationData takes as
  // nothing to log.
  const int n = static_cast<int>(error);
  return n >= 1 && n <= 6 ? n : 0;
}

std::string_view CartridgeErrorName(CartridgeError error) {
  switch (error) {
    case CartridgeError::kNone: return "none";
    case CartridgeError::kTooShortForMarker: return "too short for the marker";
    case CartridgeError::kTooShortForVersion: return "too short for the format version";
    case CartridgeError::kTooShortForFields: return "too short for the fields";
    case CartridgeError::kNoSemicolon: return "no ';' after the format version";
    case CartridgeError::kNotInformation: return "not a cartridge information reply";
    case CartridgeError::kBadArguments: return "no reply or a slot outside the records";
    case CartridgeError::kNoFrame: return "no reply frame";
    case CartridgeError::kFieldOverrun: return "a field runs past the end";
    case CartridgeError::kFieldNotClosed: return "a value not followed by ';'";
    case CartridgeError::kNoTerminator: return "no terminator";
  }
  return "unknown";
}

namespace {

int AnalyzeReply(std::span<const uint8_t> reply, std::span<CartridgeInfo> records, int slot, CartridgeError* error) {
  if (error) *error = CartridgeError::kNone;
  // The slot is an index from 0 here, while CartridgeInfoRequest counts slots from 1.
  if (reply.empty() || slot < 0 || static_cast<size_t>(slot) >= records.size())
    return Fail(error, CartridgeError::kBadArguments);
  if (!HasFrame(reply)) return Fail(error, CartridgeError::kNoFrame);
  CartridgeInfo& record = records[static_cast<size_t>(slot)];
  // From here on a failure leaves the record empty or partly filled. The two checks above come
  // earlier, so a reply without a frame leaves the slot's former data as it was.
  record = CartridgeInfo{};
  if (reply.size() < 12) return Fail(error, CartridgeError::kTooShortForMarker);
  if (!StartsWith(reply, kMarkerAt, "II:") && !StartsWith(reply, kMarkerAt, "ii:"))
    return Fail(error, CartridgeError::kNotInformation);
  if (reply.size() < 14) return Fail(error, CartridgeError::kTooShortForVersion);
  // Read as hexadecimal like the other values, so the digits "10" mean version 16.
  ReadPair(reply.data() + kVersionAt, record.FormatVersion);
  if (reply.size() < 15) return Fail(error, CartridgeError::kTooShortForFields);
  if (reply[kFieldsAt] != ';') return Fail(error, CartridgeError::kNoSemicolon);

  // Starts on the ';' itself, which matches no key and is stepped over in the first turn.
  size_t i = kFieldsAt;
  // Each turn consumes either a known field or a single byte, so the index always grows and the
  // loop ends. Bytes that start no known key are skipped, and fields that do not occur keep their
  // reset values. A terminator right after the version's ';' is therefore a success with no
  // fields.
  for (;;) {
    const Field* field = nullptr;
    for (const Field& f : kFields) {
      if (StartsWith(reply, i, f.key)) {
        field = &f;
        break;
      }
    }
    if (field) {
      const CartridgeError why = ReadField(reply, *field, i, record);
      if (why != CartridgeError::kNone) return Fail(error, why);
    } else {
      ++i;
    }
    // Must come before the read of reply[i], because a field or a skipped byte may have moved the
    // index to the very end.
    if (i + 1 > reply.size()) return Fail(error, CartridgeError::kNoTerminator);
    if (IsTerminator(reply[i])) return 1;
  }
}

// One slot's logo outcome, as the log shows it.
void LogSlotResult(LogScope& log, size_t slot, int error) {
  log.Print(L"*** Bit %d   ink : %ls\n", static_cast<int>(slot), error ? L"Error ***" : L"Ok    ***");
}

}  // namespace

int AnalyzeInfomationData(std::span<const uint8_t> reply, std::span<CartridgeInfo> records, int slot,
                          CartridgeError* error) {
  LogScope log(L"CInkInfoDlg::AnalyzeInfomationData");
  // A local reason, so that the number is logged even when the caller passes no error pointer.
  CartridgeError why = CartridgeError::kNone;
  const int result = AnalyzeReply(reply, records, slot, &why);
  if (const int number = CartridgeErrorNumber(why); number != 0) log.Print(L"error %d\n", number);
  if (error) *error = why;
  return result;
}

RemainingAmounts ParseRemainingAmounts(std::span<const uint8_t> reply) {
  // Three outcomes: the default record for a short or malformed reply, result 0 for a framed reply
  // that holds no amounts, and result 1 with both amounts.
  RemainingAmounts out;
  if (!HasFrame(reply) || reply.size() <= 11) return out;
  if (!StartsWith(reply, kMarkerAt, "IR:")) {
    out.result = 0;
    return out;
  }
  // Twelve bytes up to the end of the marker and two amounts of four digits each make 20, which
  // keeps both ReadAmount calls inside the reply.
  if (reply.size() < 20) return out;
  if (IsAmountWord(reply, 12) || IsAmountWord(reply, 16)) {
    out.result = 0;
    return out;
  }
  const auto black = ReadAmount(reply, 12);
  const auto color = ReadAmount(reply, 16);
  // A value that is not four hexadecimal digits makes the reply malformed.
  if (!black || !color) return out;
  // After "IR:", the text "00C80190;" gives 200 for black and 400 for color. Without the ';' at
  // byte 20 the default record is returned, even if both amounts were readable.
  if (reply.size() > 20 && reply[20] == ';') {
    out = {1, *black, *color};
  }
  return out;
}

// Both requests have the same shape: two letters, a count with the low byte first, then that many
// bytes. Here one byte follows, in CartridgeInfoRequest two. Whoever adds data must raise the
// count.
std::vector<uint8_t> RemainingAmountRequest() { return {'i', 'r', 0x01, 0x00, 0x80}; }

std::vector<uint8_t> CartridgeInfoRequest(int slot) {
  // Slots count from 1. A number outside the range gives an empty request, which the caller has to
  // recognise.
  if (slot < 1 || slot > kCartridgeSlots) return {};
  return {'i', 'i', 0x02, 0x00, 0x01, static_cast<uint8_t>(slot)};
}

int ClampedPercent(int64_t value, int64_t total) {
  // Also keeps a zero total out of the divisions below.
  if (total <= 0 || value <= 0) return 0;
  if (value >= total) return 100;
  // value < total here, so value * 100 stays far inside 64 bits only when
  // total does; divide first for the huge ones.
  const int64_t percent = total > std::numeric_limits<int64_t>::max() / 100 ? value / (total / 100)
                                                                             : value * 100 / total;
  // Both divisions drop the fraction, so 1 of 3 gives 33 and 199 of 200 gives 99. For huge totals
  // the divisor is itself rounded down, so a value just below the total can already give 100.
  return static_cast<int>(std::clamp<int64_t>(percent, 0, 100));
}

int CheckLOGOstringErr(std::span<const CartridgeInfo, kCartridgeSlots> records,
                       std::span<const int, kCartridgeSlots> parse_results, uint32_t mask, SlotResults& results) {
  LogScope log(L"CsicIIStatusCheck::CheckLOGOstringErr");
  // A slot that is not tested keeps 0, the same as one that passed. The returned count shows
  // whether anything was tested at all; it is not a number of errors.
  results.fill(0);
  // No mask means all four slots. A mask of 0x5 tests slots 0 and 2.
  if (mask == 0) mask = 0xF;
  int tested = 0;
  for (size_t s = 0; s < kCartridgeSlots; ++s) {
    if (parse_results[s] != 1 || (mask & (1u << s)) == 0) continue;
    ++tested;
    log.Print(L"%d, Format version = %d\n", static_cast<int>(s), records[s].FormatVersion);
    // Format version 0 passes without a look at the logo. For other versions a logo that
    // IsMakerLogo does not know sets 1, the error.
    if (records[s].FormatVersion != 0) results[s] = IsMakerLogo(records[s].Logo) ? 0 : 1;
    LogSlotResult(log, s, results[s]);
  }
  return tested;
}

uint32_t CheckLOGOflagErr(uint32_t flags, uint32_t mask, SlotResults& results) {
  LogScope log(L"CsicWrDlg::CheckLOGOflagErr");
  // Folds bits 8 to 11 onto bits 0 to 3, so an error in either group counts. Flags 0x0201 with
  // mask 0xF give 0x3, an error for slots 0 and 1. Unlike in CheckLOGOstringErr, a mask of 0
  // selects no slot here.
  const uint32_t combined = mask & 0xF & (flags >> 8 | flags);
  log.Print(L"Logo check Result & RC flag = %#x\n", combined);
  for (size_t s = 0; s < kCartridgeSlots; ++s) {
    results[s] = (combined >> s) & 1 ? 1 : 0;
    LogSlotResult(log, s, results[s]);
  }
  return combined;
}

// Several codes can share one icon, as the small numbers and the four-digit hex codes do in the
// first case. A code not listed, such as 2 or 8, has no icon, and the caller must handle that.
std::optional<int> SlotIconForInkCode(uint32_t ink_code) {
  switch (ink_code) {
    case 1: case 11: case 0x1101: case 0x1140: case 0xB101: return 779;
    case 10: case 0xA140: return 780;
    case 3: case 0x3202: return 781;
    case 4: case 0x4304: return 782;
    case 6: case 0x6210: return 783;
    case 7: case 0x7320: return 784;
    case 5: case 0x5408: return 785;
    case 9: return 786;
    case 12: return 787;
    case 13: return 788;
    case 14: return 789;
    case 15: return 790;
    case 16: return 791;
    default: return std::nullopt;
  }
}

std::wstring FormatProductionDate(std::wstring_view pattern, const CartridgeInfo& record) {
  // A year of 0xFF yields no date at all. Otherwise the remainder by 100 keeps each number to two
  // digits, and a pattern that cannot be formatted also gives an empty text.
  if (record.ProductionYear == 0xFF) return {};
  const int32_t numbers[] = {record.ProductionYear % 100, record.ProductionMonth % 100};
  return FormatPattern(pattern, numbers, {}, 127).value_or(std::wstring());
}

LogoLine LogoLineFor(const CartridgeInfo& record, std::optional<uint32_t> check_result, int slot) {
  // Without a check result the logo text alone decides. With one, the text is ignored and only the
  // slot's bit counts.
  if (!check_result) return IsMakerLogo(record.Logo) ? LogoLine::kGenuine : LogoLine::kText;
  const uint32_t bits = ((*check_result >> 8) | *check_result) & 0xF;
  // Tested before the shift, which is undefined for a negative slot. With a result of 0x0200 the
  // folded bits are 0x2, so slot 1 shows the error and the others do not.
  if (slot < 0 || slot >= kCartridgeSlots) return LogoLine::kGenuine;
  return (bits >> slot) & 1 ? LogoLine::kError : LogoLine::kGenuine;
}

std::optional<CsicEntry> DecodeCsicValue(std::string_view value, std::wstring_view at_text) {
  // Two hex digits make one character, so an odd length cannot be decoded.
  if (value.empty() || value.size() % 2 != 0) return std::nullopt;
  std::wstring text;
  for (size_t k = 0; k < value.size(); k += 2) {
    const int high = HexDigit(static_cast<uint8_t>(value[k]));
    const int low = HexDigit(static_cast<uint8_t>(value[k + 1]));
    if (high < 0 || low < 0) return std::nullopt;
    const auto c = static_cast<wchar_t>((high << 4) | low);
    // "312C322C4140" decodes to "1,2,A@" and gives the numbers 1 and 2 and the name "A" followed
    // by at_text.
    if (c == L'@') text.append(at_text);
    else text.push_back(c);
  }
  const size_t first = text.find(L',');
  if (first == std::wstring::npos) return std::nullopt;
  // Only the first two commas separate. Later ones stay in the name, which may also be empty.
  const size_t second = text.find(L',', first + 1);
  if (second == std::wstring::npos) return std::nullopt;
  const auto number = [](std::wstring_view digits) -> std::optional<uint16_t> {
    // Five digits at most keep the sum below 100000, so it cannot overflow before the 16-bit limit
    // is tested: 65535 passes, 65536 is refused. These numbers are decimal while the reply's are
    // hexadecimal, so "16" here matches "0010" there.
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    uint32_t v = 0;
    for (const wchar_t c : digits) {
      if (c < L'0' || c > L'9') return std::nullopt;
      v = v * 10 + static_cast<uint32_t>(c - L'0');
    }
    if (v > 0xFFFF) return std::nullopt;
    return static_cast<uint16_t>(v);
  };
  const std::wstring_view view(text);
  const auto ic1 = number(view.substr(0, first));
  const auto ic2 = number(view.substr(first + 1, second - first - 1));
  if (!ic1 || !ic2) return std::nullopt;
  return CsicEntry{*ic1, *ic2, std::wstring(view.substr(second + 1))};
}

std::wstring CsicKeyName(CsicFamily family, int k) {
  const int32_t numbers[] = {k};
  // Number 7 gives BLACK07 or COLOR07.
  return FormatPattern(family == CsicFamily::kBlack ? L"BLACK%02d" : L"COLOR%02d", numbers, {}, 32)
      .value_or(std::wstring());
}

std::optional<CartridgeName> FindCartridgeName(const CsicReader& read, std::wstring_view at_text, uint16_t ic1,
                                               uint16_t ic2) {
  // Black keys are searched before color ones and the first match wins, so a pair listed in both
  // families gets the black number.
  for (const CsicFamily family : {CsicFamily::kBlack, CsicFamily::kColor}) {
    const int base = family == CsicFamily::kBlack ? kIdsBlackNumberBase : kIdsColorNumberBase;
    for (int k = 0; k < kMaxCsicKeys; ++k) {
      const auto value = read(CsicKeyName(family, k));
      // The first missing or empty key ends its family, and so does an undecodable value below.
      // The keys must therefore be numbered from 0 without a gap: with BLACK02 missing, BLACK03 is
      // never read and the search goes on with COLOR00.
      if (!value || value->empty()) break;
      const auto entry = DecodeCsicValue(*value, at_text);
      if (!entry) break;
      if (entry->IC1 == ic1 && entry->IC2 == ic2) return CartridgeName{entry->name, base + k};
    }
  }
  return std::nullopt;
}

std::optional<std::wstring_view> InkInfoKey(int number) {
  // The position is the ink number, so 0 is BK, and reordering would change the meaning of stored
  // numbers. The views point to literals and stay valid after the call.
  static constexpr std::wstring_view kKeys[kInkInfoKeyCount] = {L"BK", L"CL", L"CY", L"MA", L"YE", L"LC",
                                                                L"LM", L"DY", L"PK", L"LK", L"MK", L"RD",
                                                                L"BL", L"LLK", L"CB", L"OR"};
  if (number < 0 || number >= kInkInfoKeyCount) return std::nullopt;
  return kKeys[number];
}

std::optional<std::wstring> VerticalInkText(std::wstring_view value) {
  std::wstring out;
  for (const wchar_t c : value) {
    // One '/' becomes two characters, so "A/B" grows from three to four.
    if (c == L'/') out.append(L"\r\n");
    else out.push_back(c);
  }
  // Measured after the expansion and with room for a terminator, so 127 characters still fit. A
  // longer text is refused, not cut.
  if (out.size() + 1 > 128) return std::nullopt;
  return out;
}

}  // namespace vrx
