/*
 * Turns the bytes of a setup-data file into a list of registry paths and a list of values, and
 * answers lookups from them. Load gathers the key=value lines of the install section, then goes
 * over them twice, paths first, so a value line may stand before its path line. Lines are split
 * into fields at commas outside quotes, then unquoted and filtered by platform. A lookup finds the
 * path entry by its registry key, then the value that carries that entry's name. Lookups find
 * nothing until a Load has succeeded.
 */
#include "common/setupdata/setup_data.h"

#include <algorithm>

#include "common/text/text.h"

namespace vrx {
namespace {

constexpr std::string_view kInstallSection = "Install";
constexpr std::string_view kMachineRoot = "HKEY_LOCAL_MACHINE\\";

// Unlike isspace, this does not depend on the locale and accepts bytes above 0x7F, which are
// negative where char is signed.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The result is a view into |s|, so the underlying text must outlive it.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Changes ASCII letters only, one for one, so a position found in an upper-cased copy is also
// valid in the original; StringData relies on that.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string ToUpper(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), Upper);
  return out;
}

// Each byte of the file is one character.
std::u16string Widen(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  // The cast prevents sign extension: byte 0xE9 becomes U+00E9, not 0xFFE9.
  for (char c : s) out.push_back(static_cast<unsigned char>(c));
  return out;
}

// The declaration lines (key, value) of the first "Install" section.
struct Declaration {
  // Both are views into the file bytes passed to Load and must not be kept after it returns.
  std::string_view key;
  std::string_view value;
};

std::vector<Declaration> InstallDeclarations(std::string_view text) {
  std::vector<Declaration> out;
  bool in_section = false;
  bool section_seen = false;
  while (!text.empty()) {
    const size_t eol = text.find('\n');
    // On a last line without a newline |eol| is npos, and substr then takes all the remaining
    // text.
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    // The comment is cut before quotes are considered, so a semicolon inside a quoted field ends
    // the line as well.
    if (const size_t semi = line.find(';'); semi != std::string_view::npos) line = line.substr(0, semi);
    line = Trim(line);
    if (line.empty()) continue;
    // A lone "[" fails the second test, so the line has at least two characters and size() - 2
    // cannot wrap.
    if (line.front() == '[' && line.back() == ']') {
      if (in_section) break;
      if (!section_seen && EqualsIgnoreAsciiCase(Trim(line.substr(1, line.size() - 2)), kInstallSection)) {
        in_section = section_seen = true;
      }
      continue;
    }
    if (!in_section) continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    // Only the first '=' separates key from value; later ones stay in the value.
    out.push_back({Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))});
  }
  return out;
}

// A decimal number, or hexadecimal after 0x; stops at the first other
// character and saturates instead of overflowing.
uint32_t ParseNumber(std::string_view s) {
  // 64 bits hold the largest step, 0xFFFFFFFF * 16 + 15, before it is clamped. For 4294967296 the
  // last digit gives 429496729 * 10 + 6, which is clamped to 4294967295. Text without a leading
  // digit gives 0.
  uint64_t value = 0;
  uint32_t base = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  for (char c : s) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && Upper(c) >= 'A' && Upper(c) <= 'F') {
      digit = Upper(c) - 'A' + 10;
    } else {
      break;
    }
    value = std::min<uint64_t>(value * base + static_cast<uint32_t>(digit), 0xFFFFFFFFu);
  }
  return static_cast<uint32_t>(value);
}

// REG_SZ data: a directory keyword, a keyword + "quoted tail", or a quoted string.
std::u16string StringData(std::string_view data, const SetupDataContext& context) {
  // An empty result makes Load drop the entry. With the driver directory C:\d, the data DRIVERDIR
  // + "\a.dat" becomes C:\d\a.dat; the tail brings its own backslash.
  const std::string upper = ToUpper(data);
  if (upper == "DRIVERDIR") return context.driver_dir;
  if (upper == "SYSTEMDIR") return context.system_dir;
  for (const auto& [keyword, dir] : {std::pair<std::string_view, const std::u16string*>{"DRIVERDIR", &context.driver_dir},
                                     {"SYSTEMDIR", &context.system_dir}}) {
    const size_t at = upper.find(keyword);
    if (at == std::string::npos) continue;
    // |at| was found in the upper-cased copy but cuts the original, so the tail keeps its letter
    // case.
    std::string_view rest = Trim(data.substr(at + keyword.size()));
    if (rest.empty() || rest.front() != '+') return {};
    const auto tail = UnquoteSetupField(Trim(rest.substr(1)));
    if (!tail) return {};
    return *dir + Widen(*tail);
  }
  const auto quoted = UnquoteSetupField(data);
  return quoted ? Widen(*quoted) : std::u16string();
}

// Fields from index 3 on are platform filters, up to the first empty one. One match is enough:
// WIN9X,WINNT applies on NT through the second. Without a filter the entry applies everywhere.
bool Applies(const std::vector<std::string>& fields, const PlatformVersion& platform) {
  bool any_filter = false;
  for (size_t i = 3; i < fields.size() && !fields[i].empty(); ++i) {
    any_filter = true;
    if (SetupFilterMatches(fields[i], platform)) return true;
  }
  return !any_filter;
}

}  // namespace

// Quotes stay in the fields, since UnquoteSetupField and the type choice in Load need them:
// A,"b,c",3 gives A, "b,c" and 3. There is always at least one field; an empty value gives one
// empty field.
std::vector<std::string> SplitSetupFields(std::string_view value) {
  std::vector<std::string> fields;
  std::string current;
  bool quoted = false;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '"') {
      // Inside quotes a doubled quote is text, so it is copied whole and does not end the quoted
      // part.
      if (quoted && i + 1 < value.size() && value[i + 1] == '"') {
        current += "\"\"";
        ++i;
        continue;
      }
      quoted = !quoted;
      current += c;
    } else if (c == ',' && !quoted) {
      fields.emplace_back(Trim(current));
      current.clear();
    } else {
      current += c;
    }
  }
  fields.emplace_back(Trim(current));
  return fields;
}

std::optional<std::string> UnquoteSetupField(std::string_view field) {
  // The length test matters for a single quote character, which would otherwise serve as both
  // opening and closing quote.
  if (field.size() < 2 || field.front() != '"' || field.back() != '"') return std::nullopt;
  field = field.substr(1, field.size() - 2);
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    out += field[i];
    // Skips the second quote of a pair, so a""b becomes a"b.
    if (field[i] == '"' && i + 1 < field.size() && field[i + 1] == '"') ++i;
  }
  return out;
}

bool SetupFilterMatches(std::string_view filter, const PlatformVersion& p) {
  if (filter.empty() || EqualsIgnoreAsciiCase(filter, "ALL")) return true;
  if (EqualsIgnoreAsciiCase(filter, "WIN9X")) return !p.is_nt;
  if (EqualsIgnoreAsciiCase(filter, "WINNT")) return p.is_nt;
  if (EqualsIgnoreAsciiCase(filter, "WINNT40")) return p.is_nt && p.major == 4;
  // Matches 5.0 and everything later, while WIN2KLATER below starts at 5.1: version 5.0 matches
  // only the first, 6.1 both.
  if (EqualsIgnoreAsciiCase(filter, "WIN2000")) return p.is_nt && p.major >= 5;
  if (EqualsIgnoreAsciiCase(filter, "WIN2KLATER")) return p.is_nt && ((p.major == 5 && p.minor >= 1) || p.major >= 6);
  if (EqualsIgnoreAsciiCase(filter, "BUILD64")) return true;
  return false;  // BUILD32 and anything unknown
}

bool SetupData::Load(std::span<const uint8_t> file, const SetupDataContext& context) {
  paths_.clear();
  values_.clear();
  const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
  const auto declarations = InstallDeclarations(text);

  for (const auto& d : declarations) {
    if (!EqualsIgnoreAsciiCase(d.key, "REGPATH")) continue;
    const auto fields = SplitSetupFields(d.value);
    if (fields.size() < 2) continue;
    // An unquoted field becomes an empty string, in which the root is not found, so the line is
    // skipped.
    const std::string key = UnquoteSetupField(fields[1]).value_or(std::string());
    const size_t root = key.find(kMachineRoot);
    if (fields[0].empty() || root == std::string::npos) continue;
    // Keeps what follows the root: HKEY_LOCAL_MACHINE\Software\X gives Software\X. Callers pass
    // key paths in this form.
    const std::string_view key_path = std::string_view(key).substr(root + kMachineRoot.size());
    if (key_path.empty()) continue;
    paths_.push_back({Widen(fields[0]), Widen(key_path)});
  }

  // Without a path no lookup could reach a value, so the second pass is skipped.
  if (!paths_.empty()) {
    for (const auto& d : declarations) {
      if (!EqualsIgnoreAsciiCase(d.key, "REGENTER")) continue;
      const auto fields = SplitSetupFields(d.value);
      if (fields.size() < 3 || fields[0].empty()) continue;
      const auto value_name = UnquoteSetupField(fields[1]);
      if (!value_name || value_name->empty()) continue;
      SetupValue entry;
      entry.path_name = Widen(fields[0]);
      entry.value_name = Widen(*value_name);
      const std::string_view data = fields[2];
      const std::string upper = ToUpper(data);
      const bool quoted = data.size() >= 2 && data.front() == '"' && data.back() == '"';
      // The form of the data decides the type: "3" in quotes is a string, a bare 30 is a number,
      // and a directory keyword anywhere makes it a string.
      if (upper.find("DRIVERDIR") != std::string::npos || upper.find("SYSTEMDIR") != std::string::npos || quoted) {
        entry.type = SetupValueType::kString;
        entry.text = StringData(data, context);
        if (entry.text.empty()) continue;
      } else {
        entry.type = SetupValueType::kDword;
        entry.number = ParseNumber(data);
      }
      // Filtering comes before the duplicate check, so an entry for another platform cannot
      // displace one already kept.
      if (!Applies(fields, context.platform)) continue;
      // An entry with the same names as the last one kept replaces it. Duplicates further apart
      // both stay, and Find returns the first.
      if (!values_.empty() && values_.back().path_name == entry.path_name &&
          values_.back().value_name == entry.value_name) {
        values_.pop_back();
      }
      values_.push_back(std::move(entry));
    }
  }

  if (paths_.empty() || values_.empty()) {
    paths_.clear();
    values_.clear();
    return false;
  }
  return true;
}

const SetupValue* SetupData::Find(std::u16string_view key_path, std::u16string_view value_name,
                                  SetupValueType type) const {
  // The first path with this key supplies the name; values refer to paths by that name, not by
  // key.
  const auto path = std::find_if(paths_.begin(), paths_.end(),
                                 [&](const SetupPath& p) { return EqualsIgnoreAsciiCase(p.key_path, key_path); });
  if (path == paths_.end()) return nullptr;
  const auto value = std::find_if(values_.begin(), values_.end(), [&](const SetupValue& v) {
    return EqualsIgnoreAsciiCase(v.path_name, path->name) && EqualsIgnoreAsciiCase(v.value_name, value_name);
  });
  // The type is checked only on the first value with a matching name; a later one of the right
  // type is not searched for.
  if (value == values_.end() || value->type != type) return nullptr;
  // Points into values_, so it is valid only until the next Load; FindString and FindDword return
  // copies.
  return &*value;
}

std::optional<std::u16string> SetupData::FindString(std::u16string_view key_path,
                                                    std::u16string_view value_name) const {
  const SetupValue* value = Find(key_path, value_name, SetupValueType::kString);
  if (!value) return std::nullopt;
  return value->text;
}

std::optional<uint32_t> SetupData::FindDword(std::u16string_view key_path, std::u16string_view value_name) const {
  const SetupValue* value = Find(key_path, value_name, SetupValueType::kDword);
  if (!value) return std::nullopt;
  return value->number;
}

}  // namespace vrx
