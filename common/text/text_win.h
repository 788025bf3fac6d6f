// Conversions between UTF-16 and the Windows multi-byte code pages (the ANSI
// code page and UTF-8). Every one fails with nullopt rather than hand out a
// text that names something else: a character the code page cannot hold, or
// bytes that are not valid in it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vrx {

// What to do with a character that the ANSI code page cannot hold.
enum class AnsiUnmapped {
  kFail,     // nullopt: the text names a printer, a file or a key
  kReplace,  // the code page's default character: text only read by people
};

// No best-fit characters: "ﬁle" must not quietly become "file".
[[nodiscard]] std::optional<std::string> ToAnsiCodePage(std::wstring_view text,
                                                        AnsiUnmapped unmapped = AnsiUnmapped::kFail);
[[nodiscard]] std::optional<std::string> ToAnsiCodePage(std::u16string_view text,
                                                        AnsiUnmapped unmapped = AnsiUnmapped::kFail);
[[nodiscard]] std::optional<std::wstring> FromAnsiCodePage(std::string_view text);

[[nodiscard]] std::optional<std::string> ToUtf8(std::wstring_view text);
[[nodiscard]] std::optional<std::wstring> FromUtf8(std::string_view text);

}  // namespace vrx
