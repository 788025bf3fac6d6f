/*
 * Two helpers do the conversions: each asks the API for the size, allocates, and converts into
 * exactly that many characters. The public functions only choose the code page, the flags and
 * whether a replaced character is a failure.
 */
#include "common/text/text_win.h"

#include <windows.h>

#include <climits>

namespace vrx {
namespace {

// WideCharToMultiByte in the two-call pattern. |check_default| asks whether a
// default character was used, which the API refuses for UTF-8.
std::optional<std::string> Narrow(UINT code_page, DWORD flags, std::wstring_view text, bool fail_on_default) {
  // The API fails on a length of zero, so empty text has to be answered before the call.
  if (text.empty()) return std::string();
  // Leaves room for four bytes per UTF-16 unit, so the needed size still fits in an int.
  if (text.size() > INT_MAX / 4) return std::nullopt;
  const bool check_default = fail_on_default && code_page != CP_UTF8;
  BOOL used_default = FALSE;
  const int length = static_cast<int>(text.size());
  const int needed = WideCharToMultiByte(code_page, flags, text.data(), length, nullptr, 0, nullptr,
                                         check_default ? &used_default : nullptr);
  // The flag is tested after both calls, so a replaced character fails the conversion whichever
  // call reports it.
  if (needed <= 0 || used_default) return std::nullopt;
  std::string out(static_cast<size_t>(needed), '\0');
  const int written = WideCharToMultiByte(code_page, flags, text.data(), length, out.data(), needed, nullptr,
                                          check_default ? &used_default : nullptr);
  if (written != needed || used_default) return std::nullopt;
  return out;
}

std::optional<std::wstring> Widen(UINT code_page, std::string_view text) {
  if (text.empty()) return std::wstring();
  if (text.size() > INT_MAX) return std::nullopt;
  const int length = static_cast<int>(text.size());
  // With this flag invalid bytes make the call return 0; without it they would be replaced or
  // dropped unnoticed.
  const int needed = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  if (needed <= 0) return std::nullopt;
  std::wstring out(static_cast<size_t>(needed), L'\0');
  if (MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(), length, out.data(), needed) != needed) {
    return std::nullopt;
  }
  return out;
}

}  // namespace

std::optional<std::string> ToAnsiCodePage(std::wstring_view text, AnsiUnmapped unmapped) {
  // An ANSI code page of UTF-8 has a mapping for every valid character.
  const UINT code_page = GetACP();
  // |unmapped| has no effect here: a lone surrogate fails even with kReplace.
  if (code_page == CP_UTF8) return Narrow(CP_UTF8, WC_ERR_INVALID_CHARS, text, false);
  return Narrow(code_page, WC_NO_BEST_FIT_CHARS, text, unmapped == AnsiUnmapped::kFail);
}

std::optional<std::string> ToAnsiCodePage(std::u16string_view text, AnsiUnmapped unmapped) {
  // The cast below only reinterprets the units, so both types must have the same size.
  static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is UTF-16");
  return ToAnsiCodePage(std::wstring_view(reinterpret_cast<const wchar_t*>(text.data()), text.size()), unmapped);
}

std::optional<std::wstring> FromAnsiCodePage(std::string_view text) { return Widen(CP_ACP, text); }

std::optional<std::string> ToUtf8(std::wstring_view text) { return Narrow(CP_UTF8, WC_ERR_INVALID_CHARS, text, false); }

std::optional<std::wstring> FromUtf8(std::string_view text) { return Widen(CP_UTF8, text); }

}  // namespace vrx
