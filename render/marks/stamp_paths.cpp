/*
 * Builds the registry key names and the file path for a driver's language-specific stamp module.
 * It works on strings alone: the caller reads the keys, passes the values in and checks that the
 * file exists.
 */
#include "render/marks/stamp_paths.h"

#include <cstdio>

namespace vrx::render::marks {

namespace {

constexpr char16_t kPrinterKey[] = u"SOFTWARE\\ORVEK\\PRINTER\\";

std::u16string_view FileName(std::u16string_view path) {
  // A bare name comes back whole, "C:\a\b.dll" gives "b.dll", and a path ending in a separator
  // gives an empty name, which the candidate refuses.
  const std::size_t slash = path.find_last_of(u"\\/:");
  return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::u16string LanguageKey(std::u16string_view driver) {
  std::u16string key = kPrinterKey;
  key += driver;
  key += u"\\Lang";
  return key;
}

std::u16string LanguageIdKey(std::u16string_view driver) { return LanguageKey(driver) + u"\\LangID"; }

std::optional<std::u16string> LocalisedStampCandidate(std::u16string_view program_files, std::u16string_view driver,
                                                      std::uint32_t select, std::uint32_t fallback,
                                                      std::u16string_view stamp_module) {
  if (select == 0 || fallback == 0 || select == fallback) return std::nullopt;
  const std::u16string_view file = FileName(stamp_module);
  if (program_files.empty() || driver.empty() || file.empty()) return std::nullopt;
  char language[16];
  // Pads to four lower-case hex digits: 0x407 becomes 0407.
  std::snprintf(language, sizeof language, "%04x", select);
  std::u16string path(program_files);
  if (path.back() != u'\\') path += u'\\';
  path += u"ORVEK\\";
  path += driver;
  path += u"\\Lang\\";
  for (const char* c = language; *c != 0; ++c) path.push_back(static_cast<char16_t>(*c));
  path += u'\\';
  path += file;
  // The limit includes the terminating zero, hence the + 1.
  if (path.size() + 1 > kStampPathUnits) return std::nullopt;
  return path;
}

}  // namespace vrx::render::marks
