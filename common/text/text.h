// Text helpers shared by the whole tree: UTF-16 between the platform's
// wchar_t and char16_t, ASCII-only case folding, file-name and path checks
// and the names of named kernel objects.
// Portable: the Win32 code-page conversions live in text_win.h.
#pragma once

#include <string>
#include <string_view>

namespace vrx {

// wchar_t text as UTF-16 and back. Where wchar_t is 32 bits (the host tree)
// code points above U+FFFF become surrogate pairs and pairs are joined again;
// on Windows both are plain copies.
[[nodiscard]] std::u16string ToU16(std::wstring_view text);
[[nodiscard]] std::wstring FromU16(std::u16string_view text);

// Equal when they differ only in the letter case of ASCII letters. Other
// characters compare exactly: names that the maker's files spell in ASCII
// must not match through a locale's folding rules.
[[nodiscard]] bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);
[[nodiscard]] bool EqualsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b);
[[nodiscard]] bool EqualsIgnoreAsciiCase(std::wstring_view a, std::wstring_view b);

// A file name with no directory part: not empty, not "." or "..", no
// separator, no drive colon, no control character. Only such names may be
// searched for; anything else is a path.
[[nodiscard]] bool IsBareFileName(std::u16string_view name);
[[nodiscard]] bool IsBareFileName(std::wstring_view name);

// A Windows path that names the same file whatever the current drive and
// directory are: a drive letter, colon and separator ("C:\x", "c:/x"), a UNC
// path with a server and a share ("\\server\share\x", either separator),
// or the "\\?\" and "\\.\" forms. Not: "C:x", "\x", "1:\x", "\\server",
// "//x" or anything relative. Only such paths are loaded or started as they are.
[[nodiscard]] bool IsAbsolutePath(std::u16string_view path);
[[nodiscard]] bool IsAbsolutePath(std::wstring_view path);

// The name of a named kernel object (mutex, event, semaphore, file mapping)
// made from |text|, which may hold a printer name such as "\\server\printer":
// Windows and Wine refuse a backslash in such a name, so every backslash
// becomes '/', except the one that ends a leading "Global\" or "Local\"
// namespace (any letter case) followed by more of the name.
[[nodiscard]] std::u16string KernelObjectName(std::u16string_view text);
[[nodiscard]] std::wstring KernelObjectName(std::wstring_view text);

}  // namespace vrx
