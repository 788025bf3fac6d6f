/*
 * Converts between option text and a CommandLineInfo record, driven in both directions by
 * kOptionTable. ApplyText lets ScanOption cut the text into names and arguments, and ApplyOption
 * looks up each name and stores its argument according to the entry's kind. BuildOptionText walks
 * the same table and writes set fields as lines that ApplyText can read back. Both directions hold
 * text values to the limit in FitsOptionValue.
 */
#include "common/options/command_line_info.h"

#include <string>

#include "common/log/scope_log.h"
#include "common/options/option_grammar.h"
#include "common/text/text.h"

namespace vrx {
namespace {

// Decides how an argument is stored and how a field is written. kIconFrom and kHwnd go to fixed
// members, so their entries carry no member pointer.
enum class Kind { kText, kFlag, kIconFrom, kHwnd };

// |text| is set only for kText and |flag| only for kFlag; the other pointer is null and must not
// be followed, so check |kind| first.
struct OptionField {
  std::u16string_view name;
  Kind kind;
  std::u16string CommandLineInfo::*text;
  bool CommandLineInfo::*flag;
  bool written;  // part of a built options file
};

constexpr OptionField Text(std::u16string_view name, std::u16string CommandLineInfo::*field, bool written = true) {
  return {name, Kind::kText, field, nullptr, written};
}
constexpr OptionField Flag(std::u16string_view name, bool CommandLineInfo::*field) {
  return {name, Kind::kFlag, nullptr, field, true};
}

// The one table of options; its order is the line order of a built file.
constexpr OptionField kOptionTable[] = {
    Text(u"P", &CommandLineInfo::m_szPrinterName),
    Text(u"D", &CommandLineInfo::m_szDriverName),
    Text(u"O", &CommandLineInfo::m_szPortName),
    Text(u"M", &CommandLineInfo::m_szModelID),
    Text(u"J", &CommandLineInfo::m_szJobName),
    Flag(u"S", &CommandLineInfo::m_fStartHidden),
    Flag(u"R", &CommandLineInfo::m_fRemove),
    Flag(u"E", &CommandLineInfo::m_fOpenPreferences),
    Flag(u"U", &CommandLineInfo::m_fOpenUtility),
    Flag(u"C", &CommandLineInfo::m_fCartridgeCheck),
    Text(u"OVM", &CommandLineInfo::m_szOverrideModel),
    Flag(u"I", &CommandLineInfo::m_fIconInstall),
    {u"EF", Kind::kIconFrom, nullptr, nullptr, false},  // only Run entries carry it
    {u"HWND", Kind::kHwnd, nullptr, nullptr, true},
    Flag(u"SPL", &CommandLineInfo::m_fFromSpooler),
    Flag(u"DP", &CommandLineInfo::m_fDocumentProperties),
    Flag(u"A", &CommandLineInfo::m_fInkOrder),
    Text(u"T", &CommandLineInfo::m_szInkOrderMode),
    Text(u"L", &CommandLineInfo::m_szInkLevels),
    Text(u"N", &CommandLineInfo::m_szInkKinds),
    Text(u"IC", &CommandLineInfo::m_szInkCodes),
    Text(u"CN", &CommandLineInfo::m_szCartridgeNumbers),
    Flag(u"ASMRT", &CommandLineInfo::m_fInkOrderSmartLibrary),
    Text(u"TC", &CommandLineInfo::m_szTypeCode),
    Flag(u"PPOP", &CommandLineInfo::m_fPackagePopup),
    Text(u"X", &CommandLineInfo::m_szPopupInkSlot),
    Text(u"PS", &CommandLineInfo::m_szPopupKind),
    Flag(u"BSR", &CommandLineInfo::m_fBackgroundStatusRead),
    Text(u"RP", &CommandLineInfo::m_szRegistryPath),
    Flag(u"TD", &CommandLineInfo::m_fEntryIconDialog),
    Text(u"FU", &CommandLineInfo::m_szOptionFile, false),  // the builder's caller passes it
};

// Maps ASCII letters only and ignores the locale, so option names compare the same way on every
// system.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool SameIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

// The result points into the constant table and stays valid for the whole run. Names must match in
// full: "P" does not find "PS" or "PPOP".
const OptionField* FindOption(std::u16string_view name) {
  for (const auto& field : kOptionTable) {
    if (SameIgnoringCase(field.name, name)) return &field;
  }
  return nullptr;
}

std::u16string Decimal(int64_t value) {
  const std::string digits = std::to_string(value);
  return {digits.begin(), digits.end()};
}

// "/NAME<count> \"value\"\n"
std::u16string CountedLine(std::u16string_view name, std::u16string_view value) {
  // The count is the number of UTF-16 units between the outer quotes. It lets a value hold quotes,
  // slashes or line breaks unescaped: a"b becomes /P3 "a"b", and the reader takes three units
  // instead of stopping at the inner quote.
  std::u16string line = u"/";
  line.append(name);
  line.append(Decimal(static_cast<int64_t>(value.size())));
  line.append(u" \"");
  line.append(value);
  line.append(u"\"\n");
  return line;
}

}  // namespace

bool FitsOptionValue(std::u16string_view value) {
  // At most 259 units pass, which leaves one for the terminator. An inner zero is refused because
  // a reader of zero-terminated text would see a shortened value.
  return value.size() < kMaxOptionValue && value.find(u'\0') == std::u16string_view::npos;
}

bool SetOptionValue(std::u16string& field, std::u16string_view value) {
  if (!FitsOptionValue(value)) return false;
  field.assign(value);
  return true;
}

void CommandLineInfo::Reset() {
  LogScope log(L"CommandLineInfo::Reset");
  *this = CommandLineInfo();
}

bool CommandLineInfo::ApplyOption(std::u16string_view name, std::u16string_view argument) {
  LogScope log(L"CommandLineInfo::ApplyOption");
  const OptionField* field = FindOption(name);
  // An unknown name changes nothing, and ApplyText leaves it out of its count.
  if (!field) return false;
  // The check saves the two string conversions when the log is off.
  if (ScopeLogEnabled()) {
    log.Print(L"cmdInfo /%ls \"%ls\"\n", FromU16(field->name).c_str(), FromU16(argument).c_str());
  }
  switch (field->kind) {
    case Kind::kText:
      // A value that does not fit keeps the field's former content, yet the option still counts as
      // applied because its name is in the table.
      if (!SetOptionValue(this->*(field->text), argument)) log.Print(L"value does not fit, ignored\n");
      break;
    case Kind::kFlag:
      // Any argument is ignored. An option can only switch a flag on; Reset is what clears it.
      this->*(field->flag) = true;
      break;
    case Kind::kIconFrom:
      // An unknown argument stores kIconFromNone, so a later /EF "HKXX" undoes an earlier /EF
      // "HKLM".
      m_IconFrom = ParseIconFrom(argument);
      break;
    case Kind::kHwnd:
      m_nHWND = ParseHwndText(argument);
      break;
  }
  return true;
}

int CommandLineInfo::ApplyText(std::u16string_view text, bool* named_option_file) {
  LogScope log(L"CommandLineInfo::ApplyText");
  // Cleared before scanning, so a caller that passes the same variable for several texts learns
  // about the latest one only.
  if (named_option_file) *named_option_file = false;
  OptionCursor cursor;
  std::u16string name;
  std::u16string argument;
  int applied = 0;
  // A negative result from ScanOption ends the loop; the cursor carries the position from one call
  // to the next.
  while (ScanOption(text, cursor, name, argument) >= 0) {
    if (!ApplyOption(name, argument)) continue;
    ++applied;
    if (named_option_file && SameIgnoringCase(name, u"FU")) *named_option_file = true;
  }
  log.Print(L"%d options applied\n", applied);
  return applied;
}

std::optional<std::u16string> BuildOptionText(const CommandLineInfo& info) {
  std::u16string text;
  for (const auto& field : kOptionTable) {
    if (!field.written) continue;
    std::u16string line;
    switch (field.kind) {
      case Kind::kText: {
        const std::u16string& value = info.*(field.text);
        // Empty text, unset flags and a zero handle get no line. A reader that starts from a fresh
        // record ends up with the same defaults.
        if (value.empty()) continue;
        // Fields can be assigned directly, without SetOptionValue, so the limit is checked again.
        // One bad value refuses the whole text rather than dropping an option.
        if (!FitsOptionValue(value)) return std::nullopt;
        line = CountedLine(field.name, value);
        break;
      }
      case Kind::kFlag:
        if (!(info.*(field.flag))) continue;
        line = u"/" + std::u16string(field.name) + u"\n";
        break;
      case Kind::kHwnd:
        if (info.m_nHWND == 0) continue;
        // A minus sign is part of the counted value: -2 becomes /HWND2 "-2".
        line = CountedLine(field.name, Decimal(info.m_nHWND));
        break;
      case Kind::kIconFrom:
        // The table's only entry of this kind is not |written| and was skipped above; the case
        // keeps the switch complete.
        continue;
    }
    // The limit includes the terminator, so 275 units pass. The longest text name, OVM, with a
    // 259-unit value makes 1 + 3 + 3 + 2 + 259 + 2 = 270.
    if (line.size() >= kMaxOptionLine) return std::nullopt;
    text += line;
  }
  return text;
}

int ParseIconFrom(std::u16string_view argument) {
  if (SameIgnoringCase(argument, u"HKCU")) return kIconFromHkcu;
  if (SameIgnoringCase(argument, u"HKLM")) return kIconFromHklm;
  return kIconFromNone;
}

int64_t ParseHwndText(std::u16string_view argument) {
  size_t i = 0;
  while (i < argument.size() && (argument[i] == u' ' || argument[i] == u'\t')) ++i;
  bool negative = false;
  // One sign at most is taken; a second one leaves no digits and gives 0.
  if (i < argument.size() && (argument[i] == u'-' || argument[i] == u'+')) negative = argument[i++] == u'-';
  // The magnitude may reach 2^63 for the most negative value.
  constexpr uint64_t kLimit = static_cast<uint64_t>(INT64_MAX) + 1;
  uint64_t magnitude = 0;
  size_t digits = 0;
  for (; i < argument.size() && argument[i] >= u'0' && argument[i] <= u'9'; ++i, ++digits) {
    const uint64_t digit = argument[i] - u'0';
    // Tests before multiplying, so the product cannot wrap. After 922337203685477580 a digit 8
    // just reaches 2^63, while a 9 lowers the bound to 922337203685477579 and is refused.
    if (magnitude > (kLimit - digit) / 10) return 0;
    magnitude = magnitude * 10 + digit;
  }
  // Characters after the digits are ignored, but without any digit the result is 0, the same as
  // for a written zero.
  if (digits == 0) return 0;
  // 2^63 has no positive int64_t counterpart to negate, so INT64_MIN is returned directly.
  if (negative) return magnitude == kLimit ? INT64_MIN : -static_cast<int64_t>(magnitude);
  return magnitude == kLimit ? 0 : static_cast<int64_t>(magnitude);
}

}  // namespace vrx
