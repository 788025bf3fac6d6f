/*
 * Turns version facts read elsewhere into the texts of the dialog, without touching files or the
 * registry. FormVersionTexts reduces the library to its file name first, because that name decides
 * whether the receiver's version and the notice appear. Versions pass through ShownVersion, which
 * cleans and bounds them and leaves out the prefix when nothing remains.
 */
#include "monitor/session/version_info.h"

#include "common/text/text.h"

namespace vrx {
namespace {

constexpr wchar_t kBaseLibrary[] = L"KXAPI.DLL";

bool IsLibrary(std::wstring_view library, std::wstring_view name) { return EqualsIgnoreAsciiCase(library, name); }

}  // namespace

// The directory is cut before cleaning: "dir/KXAPI3.DLL " gives "KXAPI3.DLL", and "dir/" leaves
// nothing and so gives the base library.
std::wstring LibraryFileName(std::wstring_view configured) {
  const size_t slash = configured.find_last_of(L"\\/");
  if (slash != std::wstring_view::npos) configured.remove_prefix(slash + 1);
  const std::wstring name = CleanVersionText(configured);
  return name.empty() ? std::wstring(kBaseLibrary) : name;
}

std::vector<std::wstring> LibraryVersionValueNames(std::wstring_view library) {
  if (IsLibrary(library, L"KXAPI4.DLL")) return {L"KXAPI4Version"};
  if (IsLibrary(library, L"KXAPI2.DLL")) return {L"KXAPI2Version"};
  return {L"KXAPIVersion", L"Version"};
}

bool UsesReceiverProgram(std::wstring_view library) { return IsLibrary(library, L"KXAPI3.DLL"); }

std::wstring CleanVersionText(std::wstring_view text) {
  size_t end = 0;
  while (end < text.size() && text[end] >= L' ' && text[end] != 0x7F) ++end;
  text = text.substr(0, end);
  while (!text.empty() && text.front() == L' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == L' ') text.remove_suffix(1);
  // Cut after trimming, so leading blanks do not use up the allowed length.
  return std::wstring(text.substr(0, kMaxVersionChars));
}

std::wstring ShownVersion(const std::optional<std::wstring>& version) {
  if (!version) return {};
  const std::wstring text = CleanVersionText(*version);
  return text.empty() ? std::wstring() : L"Ver. " + text;
}

VersionTexts FormVersionTexts(const VersionFacts& facts) {
  VersionTexts texts;
  texts.environment = ShownVersion(facts.environment);
  texts.own = ShownVersion(facts.own);
  const std::wstring profile = CleanVersionText(facts.profile);
  // Compared after cleaning, so "N/A" with blanks around it is hidden too.
  if (profile != L"N/A") texts.profile = ShownVersion(profile);
  texts.library = LibraryFileName(facts.library);
  texts.library_version = ShownVersion(facts.library_version);
  if (UsesReceiverProgram(texts.library)) texts.receiver_version = ShownVersion(facts.receiver_version);
  texts.env_info_notice = !IsLibrary(texts.library, kBaseLibrary) && !facts.library_has_env_info;
  return texts;
}

}  // namespace vrx
