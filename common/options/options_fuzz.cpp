// libFuzzer target: any text through the option grammar and the record, and
// the round trip of fuzzed printer identities through an options file text.
//
// Input: the bytes as UTF-16LE text for the grammar; for the round trip the
// first 8 bytes give the lengths (modulo 260) of printer, driver, port and
// model ID, taken one after another from the text behind them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/options/command_line_info.h"
#include "common/options/option_file_text.h"
#include "common/options/option_grammar.h"

namespace {

std::u16string RawText(const uint8_t* data, size_t size) {
  std::u16string text;
  text.reserve(size / 2);
  for (size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  return text;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

void Grammar(std::u16string_view text) {
  vrx::OptionCursor cursor;
  std::u16string name;
  std::u16string argument;
  std::u16string by_index_name;
  std::u16string by_index_argument;
  for (int index = 0;; ++index) {
    const int result = vrx::NextOption(text, index, by_index_name, by_index_argument);
    Check(vrx::ScanOption(text, cursor, name, argument) == result);
    if (result < 0) break;
    Check(name == by_index_name && argument == by_index_argument);
    Check(static_cast<size_t>(result) == argument.size() && argument.size() <= vrx::kMaxOptionArgument);
    Check(name.size() <= vrx::kMaxOptionName);
  }
  vrx::CommandLineInfo info;
  (void)info.ApplyText(text);
  for (const auto* field :
       {&info.m_szPrinterName, &info.m_szDriverName, &info.m_szPortName, &info.m_szModelID, &info.m_szOptionFile}) {
    Check(vrx::FitsOptionValue(*field));
  }
  (void)vrx::RunEntryOptionFile(text);
}

void RoundTrip(const uint8_t* data, size_t size) {
  if (size < 8) return;
  const std::u16string text = RawText(data + 8, size - 8);
  vrx::CommandLineInfo built;
  size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t wanted = static_cast<size_t>(data[2 * i] | (data[2 * i + 1] << 8)) % vrx::kMaxOptionValue;
    const size_t length = std::min(wanted, text.size() - pos);
    std::u16string* fields[] = {&built.m_szPrinterName, &built.m_szDriverName, &built.m_szPortName, &built.m_szModelID};
    fields[i]->assign(text, pos, length);
    pos += length;
  }
  built.m_fRemove = data[0] & 1;
  built.m_fIconInstall = data[1] & 1;
  built.m_nHWND = static_cast<int8_t>(data[2]);
  const auto options = vrx::BuildOptionText(built);
  const bool fits = vrx::FitsOptionValue(built.m_szPrinterName) && vrx::FitsOptionValue(built.m_szDriverName) &&
                    vrx::FitsOptionValue(built.m_szPortName) && vrx::FitsOptionValue(built.m_szModelID);
  Check(options.has_value() == fits);
  if (!options) return;
  // Through the bytes of a file, as the reading program sees them.
  const std::u16string read_back = vrx::DecodeUtf16Le(vrx::EncodeUtf16Le(*options));
  vrx::CommandLineInfo parsed;
  bool named_file = true;
  (void)parsed.ApplyText(read_back, &named_file);
  Check(!named_file);
  Check(parsed == built);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Grammar(RawText(data, size));
  (void)vrx::DecodeUtf16Le({data, size});
  RoundTrip(data, size);
  return 0;
}
