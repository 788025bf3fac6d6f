/*
 * Converts between characters and little-endian byte pairs, and cuts the quoted file path out of a
 * start entry's command.
 */
#include "common/options/option_file_text.h"

#include "common/options/command_line_info.h"

namespace vrx {

std::u16string DecodeUtf16Le(std::span<const uint8_t> bytes) {
  std::u16string text;
  text.reserve(bytes.size() / 2);
  // Testing i + 1 keeps the second byte of the pair in range; with three bytes the loop runs once.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // The low byte comes first: 0x3A, 0x30 gives 0x303A.
    const char16_t c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (c == u'\0') break;
    text.push_back(c);
  }
  return text;
}

std::vector<uint8_t> EncodeUtf16Le(std::u16string_view text) {
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}

std::optional<std::u16string> RunEntryOptionFile(std::u16string_view command) {
  const size_t option = command.find(u"/F");
  if (option == std::u16string_view::npos) return std::nullopt;
  const size_t open = command.find(u'"', option + 2);
  if (open == std::u16string_view::npos) return std::nullopt;
  const size_t close = command.find(u'"', open + 1);
  if (close == std::u16string_view::npos) return std::nullopt;
  const std::u16string_view path = command.substr(open + 1, close - open - 1);
  // A missing path and one that is too long give the same nullopt, so callers cannot tell them
  // apart.
  if (path.empty() || !FitsOptionValue(path)) return std::nullopt;
  return std::u16string(path);
}

}  // namespace vrx
