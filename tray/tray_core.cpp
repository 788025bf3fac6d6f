/*
 * Works out start conditions, menu layout and command texts from plain strings and numbers. The
 * functions keep no state between calls, and facts from outside, such as whether a file exists,
 * arrive as arguments or callbacks. For the menu, ParseSeparators yields the position list that
 * BuildDriverMenu consumes in step with the items it accepts. For commands, the Is...Command tests
 * classify the text, the split and parse functions take it apart, and the Build functions compose
 * new texts. Input that cannot be used comes back as an empty optional, null, false or 0, so
 * callers must check before going on.
 */
#include "tray/tray_core.h"

#include <limits>

#include "common/text/text.h"

namespace vrx::tray {

namespace {

// Digits come out lowest first, so each is inserted at the front. The do-while runs once even for
// 0, which gives "0" rather than an empty text.
std::u16string Decimal(size_t value) {
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value != 0);
  return digits;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

// The waits add up: 100 ms normally, 100 + 1500 = 1600 ms beside another tray. The machine-wide
// entry returns first, so its 2000 ms never grows.
int StartWaitMs(const CommandLineInfo& info, bool other_tray_running) {
  if (info.m_IconFrom == kIconFromHklm) return kWaitMachineRunEntry;
  int wait = kWaitDefault;
  if (!info.m_fRemove && other_tray_running) wait += kWaitOtherInstance;
  return wait;
}

// A port is required either way; a printer name adds the need for a driver. After a true result,
// PrinterOrPort is therefore never empty.
bool ShouldStart(const CommandLineInfo& info) {
  if (!info.m_szPrinterName.empty()) return !info.m_szDriverName.empty() && !info.m_szPortName.empty();
  return !info.m_szPortName.empty();
}

std::u16string PrinterOrPort(const CommandLineInfo& info) {
  return info.m_szPrinterName.empty() ? info.m_szPortName : info.m_szPrinterName;
}

// The range is tested on the 64-bit value before narrowing; otherwise 4294967297 could be cut down
// to 1 and pass.
int IconIndex(int64_t value) { return value >= 0 && value <= 2 ? static_cast<int>(value) : 0; }

// Counts UTF-16 units, so a character outside the basic plane takes two of the 127.
bool TipFits(std::u16string_view tip) { return tip.size() <= kMaxTipChars; }

std::vector<int> ParseSeparators(std::u16string_view text) {
  std::vector<int> numbers;
  size_t pos = 0;
  // An empty item still takes a place as 0, but a trailing comma adds nothing: "3,,5" gives 3, 0,
  // 5 and "3," gives only 3.
  while (pos < text.size() && numbers.size() < static_cast<size_t>(kDriverItemCount)) {
    size_t end = text.find(u',', pos);
    if (end == std::u16string_view::npos) end = text.size();
    std::u16string_view item = text.substr(pos, end - pos);
    // Base-10 conversion up to the comma: leading blanks and a sign, then
    // digits; what follows them is ignored; overflow gives 0.
    size_t i = 0;
    while (i < item.size() && IsBlank(item[i])) ++i;
    bool negative = false;
    if (i < item.size() && (item[i] == u'+' || item[i] == u'-')) negative = item[i++] == u'-';
    int64_t value = 0;
    bool overflow = false;
    for (; i < item.size() && item[i] >= u'0' && item[i] <= u'9'; ++i) {
      value = value * 10 + (item[i] - u'0');
      // Checking after each digit keeps the 64-bit value far from its own limit, however long the
      // digit run is.
      if (value > std::numeric_limits<int>::max()) {
        overflow = true;
        break;
      }
    }
    numbers.push_back(overflow ? 0 : static_cast<int>(negative ? -value : value));
    if (end == text.size()) break;
    pos = end + 1;
  }
  return numbers;
}

// Candidates keep the order given; nothing is sorted here. With separators 1, 3 and items 920,
// 921, 922 all shown, the result is 0, 920, 921, 0, 922.
std::vector<MenuEntry> BuildDriverMenu(const std::vector<MenuCandidate>& candidates,
                                       const std::vector<int>& separators) {
  std::vector<MenuEntry> entries;
  size_t next_separator = 0;
  int appended = 0;
  for (const MenuCandidate& candidate : candidates) {
    if (candidate.id < kFirstDriverItem || candidate.id > kLastDriverItem) continue;
    if (!candidate.has_command || candidate.caption.empty()) continue;
    // Positions count only items already accepted, so skipped candidates do not shift a separator.
    // Positions start at 1 and only grow, so a 0, a repeated number or a smaller one after a
    // larger never matches and blocks those behind it.
    if (next_separator < separators.size() && separators[next_separator] == appended + 1) {
      // Added only once an accepted item is certain to follow, so the list never ends with a
      // separator.
      entries.push_back({0});
      ++next_separator;
    }
    entries.push_back({candidate.id});
    ++appended;
  }
  return entries;
}

std::u16string UpperAscii(std::u16string_view text) {
  std::u16string upper(text);
  for (char16_t& c : upper) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return upper;
}

std::u16string UpperFileName(std::u16string_view path) {
  // The colon counts as a delimiter too, so "C:tool.exe" gives "TOOL.EXE". A path ending in a
  // delimiter gives an empty name.
  const size_t slash = path.find_last_of(u"\\/:");
  return UpperAscii(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

bool IsInkOrderCommand(std::u16string_view command, std::u16string_view dep_exe_upper_name) {
  // An empty search text is found in every string, so without this test an unknown program name
  // would match any command containing "MENU".
  if (dep_exe_upper_name.empty()) return false;
  const std::u16string upper = UpperAscii(command);
  return upper.find(dep_exe_upper_name) != std::u16string::npos && upper.find(u"MENU") != std::u16string::npos;
}

bool IsDriverUpdateCommand(std::u16string_view command, std::u16string_view updater_upper_name) {
  return !updater_upper_name.empty() && command.find(updater_upper_name) != std::u16string_view::npos;
}

bool IsUtilityCommand(std::u16string_view printer, std::u16string_view command, std::u16string_view utility) {
  return !printer.empty() && !command.empty() && !utility.empty() &&
         command.find(utility) != std::u16string_view::npos;
}

PrinterState ReadPrinterCheck(bool opened, uint32_t error) {
  if (opened) return PrinterState::kPresent;
  return error == kErrorInvalidPrinterName ? PrinterState::kGone : PrinterState::kUnknown;
}

// Each value is preceded by its length in UTF-16 units, without the quotes: printer "Ink A"
// becomes /P5 "Ink A" and a line break. Empty values are still written, with count 0.
std::u16string BuildLauncherOptions(std::u16string_view printer, std::u16string_view port,
                                    std::u16string_view model, bool preferences) {
  std::u16string text;
  auto add = [&text](std::u16string_view name, std::u16string_view value) {
    text += name;
    text += Decimal(value.size());
    text += u" \"";
    text += value;
    text += u"\"\n";
  };
  add(u"/P", printer);
  add(u"/O", port);
  add(u"/M", model);
  if (preferences) text += u"/E";
  return text;
}

std::u16string Quote(std::u16string_view text) { return u"\"" + std::u16string(text) + u"\""; }

std::u16string BuildOptionFileCommand(std::u16string_view program, std::u16string_view option_file) {
  return Quote(program) + u" /FU " + Quote(option_file);
}

// Each option starts with its own line break, so the arguments stay alone on the first line, even
// when empty, and the text ends without a break.
std::u16string BuildProgramOptions(std::u16string_view arguments, std::u16string_view printer,
                                   std::u16string_view model, std::u16string_view driver, std::u16string_view port) {
  std::u16string text(arguments);
  text += u"\n/P " + Quote(printer);
  text += u"\n/M " + Quote(model);
  text += u"\n/D " + Quote(driver);
  text += u"\n/O " + Quote(port);
  return text;
}

// Returns nothing for a blank command, an unclosed or empty quoted program, or text directly after
// the closing quote.
std::optional<ProgramCommand> SplitProgramCommand(std::u16string_view command, const ProgramExists& exists) {
  size_t start = 0;
  while (start < command.size() && IsBlank(command[start])) ++start;
  command = command.substr(start);
  if (command.empty()) return std::nullopt;
  ProgramCommand result;
  size_t rest = std::u16string_view::npos;
  if (command[0] == u'"') {
    const size_t close = command.find(u'"', 1);
    if (close == std::u16string_view::npos || close == 1) return std::nullopt;
    result.program = command.substr(1, close - 1);
    rest = close + 1;
    if (rest < command.size() && !IsBlank(command[rest])) return std::nullopt;
  } else {
    const size_t first_blank = command.find_first_of(u" \t");
    size_t chosen = first_blank;
    // A program path with blanks, unquoted: the shortest prefix that names
    // an existing program wins; the whole text is the last candidate.
    if (first_blank != std::u16string_view::npos && exists) {
      chosen = std::u16string_view::npos;
      // For C:\My App\a.exe -x, "C:\My" is tried first, then "C:\My App\a.exe"; if that one
      // exists, "-x" is left as arguments.
      for (size_t blank = first_blank; blank != std::u16string_view::npos;
           blank = command.find_first_of(u" \t", blank + 1)) {
        if (exists(command.substr(0, blank))) {
          chosen = blank;
          break;
        }
      }
      // Here npos means the whole text is the program, which leaves no arguments. It is kept only
      // if that whole text exists.
      if (chosen == std::u16string_view::npos && !exists(command)) chosen = first_blank;
    }
    result.program = command.substr(0, chosen);
    rest = chosen;
  }
  if (rest != std::u16string_view::npos && rest < command.size()) {
    result.has_arguments = true;
    // Drops exactly one blank; further ones stay in the arguments. A command ending in that blank
    // has has_arguments set with empty arguments.
    result.arguments = command.substr(rest + 1);
  }
  return result;
}

std::optional<std::u16string> ResolveProgram(std::u16string_view name, std::u16string_view install_dir,
                                             std::u16string_view system_dir, const FileExists& exists) {
  if (name.empty() || name.size() >= kMaxOptionValue) return std::nullopt;
  // An absolute path is returned without calling exists, so a result does not prove that the file
  // is there.
  if (IsAbsolutePath(name)) return std::u16string(name);
  // A relative name with a drive but no root, or a rooted name without a
  // drive, would depend on the current directory: refused.
  if (name.find(u':') != std::u16string_view::npos || name[0] == u'\\' || name[0] == u'/') return std::nullopt;
  for (std::u16string_view dir : {install_dir, system_dir}) {
    if (dir.empty()) continue;
    std::u16string candidate(dir);
    // Joined without adding a delimiter, which is why both directories must already end with a
    // backslash.
    candidate += name;
    // The length is tested before the disk is asked; a candidate that is too long is skipped and
    // the next directory still gets its turn.
    if (candidate.size() < kMaxOptionValue && exists(candidate)) return candidate;
  }
  return std::nullopt;
}

// The pieces are copied around the directory, so a "%s" inside the directory itself is not
// replaced.
std::u16string SubstituteDirectory(std::u16string_view command, std::u16string_view directory) {
  const size_t at = command.find(u"%s");
  if (at == std::u16string_view::npos) return std::u16string(command);
  std::u16string text(command.substr(0, at));
  text += directory;
  text += command.substr(at + 2);
  return text;
}

// The slash stays with the parameters: "setup.exe /s /q" gives "setup.exe" and "/s /q". Without a
// slash the whole text is the program.
ShellCommand SplitAtSlash(std::u16string_view text) {
  const size_t slash = text.find(u'/');
  ShellCommand result;
  std::u16string_view program = text.substr(0, slash);
  while (!program.empty() && IsBlank(program.back())) program.remove_suffix(1);
  result.program = program;
  if (slash != std::u16string_view::npos) result.parameters = text.substr(slash);
  return result;
}

// "mod.dll /U 3" gives module "mod.dll" and function 3. Blanks before the number are optional, and
// text after the digits is ignored.
std::optional<UtilityCall> ParseUtilityCommand(std::u16string_view command) {
  const size_t at = command.find(u" /U");
  if (at == std::u16string_view::npos || at == 0) return std::nullopt;
  UtilityCall call;
  call.module = command.substr(0, at);
  size_t i = at + 3;
  while (i < command.size() && IsBlank(command[i])) ++i;
  int value = 0;
  bool any = false;
  for (; i < command.size() && command[i] >= u'0' && command[i] <= u'9'; ++i) {
    value = value * 10 + (command[i] - u'0');
    any = true;
    // Stops long digit runs before the int can overflow. Numbers up to 1000 pass, so the range of
    // real functions is left to UtilityExportName.
    if (value > 1000) return std::nullopt;
  }
  if (!any) return std::nullopt;
  call.function = value;
  return call;
}

// The table order is the numbering: function 1 is the first entry, 11 is UtAutoCleanHeadW. A new
// entry also needs the upper limit below raised.
const char* UtilityExportName(int function) {
  static constexpr const char* kNames[] = {
      "UtPrintNozzleTestPatternW", "UtCleanHeadW",   "UtAlignGapW",        "WndInkReplacementW",
      "UtInkReplacementW",         "UtSetupW",       "UtAbsInkRepW",       "UtSetupfromVrxW",
      "UtAlignCutterW",            "UtCleanCutterW", "UtAutoCleanHeadW",   "UtSetupAutoCleanHeadW",
      "WndMaintenanceTankReplacementW"};
  if (function < 1 || function > 13) return nullptr;
  return kNames[function - 1];
}

bool IsCalledUtility(int function) { return function == 1 || function == 2 || function == 3 || function == 11; }

// Windows reserves the backslash in kernel object names for namespace prefixes, so \\srv\ink
// becomes //srv/ink.
std::u16string UtilitySemaphoreName(std::u16string_view printer) {
  std::u16string name(printer);
  for (char16_t& c : name) {
    if (c == u'\\') c = u'/';
  }
  return name;
}

}  // namespace vrx::tray
