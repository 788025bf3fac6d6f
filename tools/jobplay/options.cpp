/*
 * Turns the command line into a filled Options record, or into one error message. ParseOptions
 * walks the arguments once, matching each option name in a long if chain. The helper class reads
 * numbers and lists and stores the failure text in the caller's string. Ranges are tested as each
 * value is read, while rules between options wait until the loop has ended, so options may come in
 * any order. Options is written as parsing proceeds, so after a false return it holds a mix of
 * defaults and values already read. UsageText describes the same options in words and has to be
 * kept in step with the chain.
 */
#include "tools/jobplay/options.h"

#include <limits>

#include "render/frame/job_rules.h"

namespace vrx::jobplay {

namespace {

// Error text is a narrow string, so each wide unit outside printable ASCII becomes one '?'. That
// includes control characters, so a newline inside an argument cannot split the message over two
// lines.
std::string Narrow(const std::wstring& text) {
  std::string out;
  for (const wchar_t c : text) out.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
  return out;
}

// Decimal or 0x-hexadecimal, with an optional minus sign; the whole text must
// be the number. Octal is not recognised: "010" is ten.
bool ParseNumber(const std::wstring& text, std::int64_t min, std::int64_t max, std::int64_t& value) {
  // |at| is the index of the first digit still to be read; it moves past the minus sign and then
  // past the 0x prefix, so "-0x10" is read as 16 and negated to -16.
  std::size_t at = 0;
  const bool negative = !text.empty() && text[0] == L'-';
  if (negative) ++at;
  unsigned base = 10;
  // At least one character must follow the prefix. A bare "0x" therefore stays decimal and fails
  // at the 'x'.
  if (text.size() > at + 2 && text[at] == L'0' && (text[at + 1] == L'x' || text[at + 1] == L'X')) {
    base = 16;
    at += 2;
  }
  // Catches the empty text and a lone "-", which would otherwise come out as 0.
  if (at >= text.size()) return false;
  std::uint64_t magnitude = 0;
  for (; at < text.size(); ++at) {
    const wchar_t c = text[at];
    unsigned digit;
    if (c >= L'0' && c <= L'9') {
      digit = static_cast<unsigned>(c - L'0');
    } else if (base == 16 && c >= L'a' && c <= L'f') {
      digit = static_cast<unsigned>(c - L'a' + 10);
    } else if (base == 16 && c >= L'A' && c <= L'F') {
      digit = static_cast<unsigned>(c - L'A' + 10);
    } else {
      return false;
    }
    if (digit >= base) return false;
    // Anything past 2^63 is out of every range we accept.
    if (magnitude > (std::uint64_t{1} << 63) / base) return false;
    // The test before this keeps the product within 64 bits. In decimal the largest magnitude let
    // through is 922337203685477580, which with a last digit of 9 gives 2^63 + 1; that does not
    // wrap, and the next test refuses it. For hexadecimal the bound is 2^59, so the product is at
    // most 2^63.
    magnitude = magnitude * base + digit;
    if (magnitude > (std::uint64_t{1} << 63)) return false;
  }
  std::int64_t result;
  // The magnitude may be as large as 2^63, which is valid only with a minus sign. It does not fit
  // a signed 64-bit integer, so the minimum is returned directly instead of being negated.
  if (negative) {
    result = magnitude == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                                  : -static_cast<std::int64_t>(magnitude);
  } else {
    // Without a sign, 2^63 itself is one too large. A 64-bit pattern such as 0xFFFFFFFFFFFFFFFF is
    // refused as well; -1 has to be written with its sign.
    if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    result = static_cast<std::int64_t>(magnitude);
  }
  // |value| is assigned only after the range test, so a failed parse leaves the caller's variable
  // as it was.
  if (result < min || result > max) return false;
  value = result;
  return true;
}

// Keeps empty parts: "a,,b" gives "a", "", "b", and a trailing separator gives an empty last part.
// Empty text gives one empty part, so the result has at least one element and callers may read
// parts[0] without a test.
std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator) {
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::wstring::npos ? std::wstring::npos : at - start));
    if (at == std::wstring::npos) return parts;
    start = at + 1;
  }
}

// Holds a reference to the caller's error string, which must outlive the parser. Each method
// returns false on failure with the message already stored, so callers can simply return false
// themselves.
class Parser {
 public:
  explicit Parser(std::string& error) : error_(error) {}

  // The value is range-checked as 64 bits and only then cast to T, so |min| and |max| must lie
  // within what T can hold; a wider range would be truncated silently. On failure |out| is left
  // alone.
  template <typename T>
  bool Number(const std::wstring& option, const std::wstring& text, std::int64_t min, std::int64_t max, T& out) {
    std::int64_t value = 0;
    if (!ParseNumber(text, min, max, value)) {
      return Fail(option + L": \"" + text + L"\" is not a number in " + std::to_wstring(min) + L".." +
                  std::to_wstring(max));
    }
    out = static_cast<T>(value);
    return true;
  }

  // A list of exactly |count| numbers separated by commas.
  template <typename T, std::size_t N>
  bool List(const std::wstring& option, const std::wstring& text, std::int64_t min, std::int64_t max,
            std::array<T, N>& out) {
    // The count is checked before any number is read, so a list of the wrong length changes
    // nothing in |out|. A bad number in the middle leaves the earlier elements already written.
    const std::vector<std::wstring> parts = Split(text, L',');
    if (parts.size() != N) {
      return Fail(option + L": expected " + std::to_wstring(N) + L" comma-separated numbers, got \"" + text + L"\"");
    }
    for (std::size_t i = 0; i < N; ++i) {
      if (!Number(option, parts[i], min, max, out[i])) return false;
    }
    return true;
  }

  // Returns false in every case, so that a caller can store the message and leave in one
  // statement: return p.Fail(...). A later call replaces the earlier message.
  bool Fail(const std::wstring& message) {
    error_ = Narrow(message);
    return false;
  }

 private:
  std::string& error_;
};

// The limits are signed 64-bit because ParseNumber compares in that type; the whole unsigned
// 32-bit range fits in it, and negative input is still recognised as below zero.
constexpr std::int64_t kU32Max = 0xFFFFFFFFll;
constexpr std::int64_t kU16Max = 0xFFFF;
constexpr std::int64_t kI16Min = -32768;
constexpr std::int64_t kI16Max = 32767;
// Margins and roll extents: up to 1000 inches.
constexpr std::int64_t kLengthMax = 360000;
// Has to stay within 16 bits, since dpi_x and dpi_y are std::uint16_t.
constexpr std::int64_t kDpiMax = 9600;
constexpr std::int64_t kPageSideMax = 1000000;

// Accepts 1 to 15 characters, which leaves the sixteenth place of the record's field for the
// terminator. Both --transform and --indirect apply it.
bool IsProfileNameOk(const std::wstring& name) { return !name.empty() && name.size() <= kProfileNameChars; }

}  // namespace

// The count comes from the render code's own rule and not from a table here, so the --tiles check
// follows any change to that rule.
std::uint32_t TileCountOf(std::int16_t poster_kind) {
  return static_cast<std::uint32_t>(render::job::PosterTileCount(poster_kind));
}

bool ParseOptions(int argc, const wchar_t* const* argv, Options& o, std::string& error) {
  Parser p(error);
  // Starts at 1 because argv[0] is the program. take() also advances |i| when it uses up the next
  // argument, so the loop does not see that value as an option.
  for (int i = 1; i < argc; ++i) {
    std::wstring option = argv[i];
    std::optional<std::wstring> inline_value;
    // Only names starting with "--" are split, and only at the first '='. "--indirect=NAME=FILE"
    // thus becomes the option "--indirect" with the value "NAME=FILE", while "-h=1" stays whole
    // and ends as an unknown option.
    if (option.rfind(L"--", 0) == 0) {
      const std::size_t equals = option.find(L'=');
      if (equals != std::wstring::npos) {
        inline_value = option.substr(equals + 1);
        option.erase(equals);
      }
    }
    // The option's value: after "=" or the next argument.
    std::wstring value;
    // An inline value wins, even an empty one: "--save=" yields an empty string, which that option
    // then refuses. Otherwise the next argument is taken whatever it looks like, so "--order -2"
    // works, and "--save --abort" names a file "--abort".
    auto take = [&]() -> bool {
      if (inline_value) {
        value = *inline_value;
        return true;
      }
      if (i + 1 >= argc) return p.Fail(option + L" needs a value");
      value = argv[++i];
      return true;
    };
    // For options without a value: something like "--memory=1" is refused instead of being
    // silently accepted.
    auto flag = [&]() -> bool {
      if (inline_value) return p.Fail(option + L" takes no value");
      return true;
    };

    // Does not end the parsing. A bad option or a forbidden combination elsewhere on the line
    // still makes the call return false.
    if (option == L"--help" || option == L"-h") {
      if (!flag()) return false;
      o.help = true;
    } else if (option == L"--printer") {
      if (!take()) return false;
      if (value.empty()) return p.Fail(L"--printer: empty name");
      o.printer = value;
    } else if (option == L"--driver-info") {
      if (!take()) return false;
      if (value.empty() || value.size() > kDriverInfoChars) {
        return p.Fail(L"--driver-info: the path must have 1.." + std::to_wstring(kDriverInfoChars) + L" characters");
      }
      o.driver_info = value;
    } else if (option == L"--pages") {
      // In this pattern take() has to come first: it fills |value|, and the short circuit keeps
      // Number from reading it when the argument is absent.
      if (!take() || !p.Number(option, value, 0, kMaxPages, o.pages)) return false;
    } else if (option == L"--page-file") {
      if (!take()) return false;
      if (value.empty() || value.size() >= 260) return p.Fail(L"--page-file: the path must have 1..259 characters");
      // Tested before the append, so the list stops at kMaxPages entries. The page count derived
      // from it after the loop therefore respects the same limit as --pages.
      if (o.page_files.size() >= kMaxPages) return p.Fail(L"--page-file: too many pages");
      o.page_files.push_back(value);
    } else if (option == L"--page-kind") {
      if (!take()) return false;
      // Drops the default "grid" as well as the kinds of an earlier --page-kind, so the last list
      // given counts. Split returns at least one part and each part must be a known kind, so the
      // list cannot end up empty.
      o.page_kinds.clear();
      for (const std::wstring& kind : Split(value, L',')) {
        if (kind != L"grid" && kind != L"text" && kind != L"photo" && kind != L"lowres" && kind != L"one" &&
            kind != L"black") {
          return p.Fail(L"--page-kind: expected grid, text, photo, lowres, one or black (or a comma-separated list), got \"" +
                        value + L"\"");
        }
        o.page_kinds.push_back(Narrow(kind));
      }
    } else if (option == L"--mode") {
      if (!take()) return false;
      // Comparing whole strings guarantees a single character, which the digit subtraction below
      // relies on; "02" is refused.
      if (value != L"1" && value != L"2" && value != L"3") return p.Fail(L"--mode: expected 1, 2 or 3, got \"" + value + L"\"");
      o.mode = static_cast<std::uint32_t>(value[0] - L'0');
    } else if (option == L"--black-check") {
      if (!flag()) return false;
      o.black_check = true;
    } else if (option == L"--output-module") {
      if (!take()) return false;
      // Path separators and the drive colon are refused, so the value cannot point into another
      // directory.
      if (value.empty() || value.size() > 64 || value.find_first_of(L"\\/:") != std::wstring::npos) {
        return p.Fail(L"--output-module: expected a bare file name of the driver package");
      }
      o.output_module = value;
    } else if (option == L"--install-profile") {
      if (!take()) return false;
      if (value.empty() || value.size() >= 260) return p.Fail(L"--install-profile: the path must have 1..259 characters");
      // Repeating the option adds another file, as --page-file does, whereas a repeated
      // single-value option overwrites its earlier value.
      o.install_profiles.push_back(value);
    } else if (option == L"--save") {
      if (!take()) return false;
      if (value.empty()) return p.Fail(L"--save: empty file name");
      o.save_file = value;
    } else if (option == L"--memory") {
      if (!flag()) return false;
      o.memory = true;
    } else if (option == L"--nup") {
      if (!take()) return false;
      if (value != L"2" && value != L"4") return p.Fail(L"--nup: expected 2 or 4, got \"" + value + L"\"");
      o.nup = value == L"2" ? 2 : 4;
    } else if (option == L"--order") {
      // Read into a local because nup_order is optional. An explicit "--order 0" thus counts as
      // given and needs --nup, whereas "--page-order-mode 0" cannot be told from its default.
      std::int16_t order = 0;
      if (!take() || !p.Number(option, value, kI16Min, kI16Max, order)) return false;
      o.nup_order = order;
    } else if (option == L"--page-order-mode") {
      if (!take() || !p.Number(option, value, kI16Min, kI16Max, o.page_order_mode)) return false;
    } else if (option == L"--poster") {
      if (!take()) return false;
      // The layouts are stored as the negative kind codes that TileCountOf takes; 0 stays reserved
      // for no poster.
      if (value == L"2x2") {
        o.poster_kind = -1;
      } else if (value == L"3x3") {
        o.poster_kind = -2;
      } else if (value == L"4x4") {
        o.poster_kind = -3;
      } else if (value == L"2x1") {
        o.poster_kind = -4;
      } else {
        return p.Fail(L"--poster: expected 2x2, 3x3, 4x4 or 2x1, got \"" + value + L"\"");
      }
    } else if (option == L"--tiles") {
      // Only the 32-bit range is checked here. Whether the bits match the poster has to wait until
      // the loop is done, since --poster may come later on the line.
      std::uint32_t mask = 0;
      if (!take() || !p.Number(option, value, 0, kU32Max, mask)) return false;
      o.tile_mask = mask;
    } else if (option == L"--reverse") {
      if (!flag()) return false;
      o.reverse = true;
    } else if (option == L"--poster-flags") {
      if (!take() || !p.Number(option, value, 0, kU32Max, o.poster_flags)) return false;
    } else if (option == L"--banding") {
      if (!take()) return false;
      if (value == L"on") {
        o.banding = Banding::on;
      } else if (value == L"off") {
        o.banding = Banding::off;
      } else {
        return p.Fail(L"--banding: expected on or off, got \"" + value + L"\"");
      }
    } else if (option == L"--no-driver-data") {
      if (!flag()) return false;
      o.driver_data = false;
    } else if (option == L"--transform") {
      if (!take()) return false;
      // Exactly four parts are needed, so a profile name cannot contain a colon. "2:a.icc:b.icc:1"
      // gives index 2, source a.icc, target b.icc and intent 1, and is stored in transforms[1].
      const std::vector<std::wstring> parts = Split(value, L':');
      if (parts.size() != 4) return p.Fail(L"--transform: expected I:SOURCE:TARGET:INTENT, got \"" + value + L"\"");
      std::uint32_t index = 0;
      TransformRequest request;
      request.set = true;
      request.source = parts[1];
      request.target = parts[2];
      // The range 1..3 is what keeps index - 1 inside the three-element array below.
      if (!p.Number(option, parts[0], 1, 3, index) || !p.Number(option, parts[3], 0, 255, request.intent)) return false;
      if (!IsProfileNameOk(request.source) || !IsProfileNameOk(request.target)) {
        return p.Fail(L"--transform: profile names must have 1.." + std::to_wstring(kProfileNameChars) +
                      L" characters; use --indirect for longer file names");
      }
      // Each transform may be given once. The |set| mark put on the request above is what reveals
      // the duplicate.
      if (o.transforms[index - 1].set) return p.Fail(L"--transform: transform " + parts[0] + L" given twice");
      o.transforms[index - 1] = request;
    } else if (option == L"--indirect") {
      if (!take()) return false;
      // Splits at the first '=', so the file part may contain further ones but the name cannot.
      const std::size_t equals = value.find(L'=');
      if (equals == std::wstring::npos) return p.Fail(L"--indirect: expected NAME=FILE, got \"" + value + L"\"");
      IndirectEntry request{value.substr(0, equals), value.substr(equals + 1)};
      if (!IsProfileNameOk(request.name)) {
        return p.Fail(L"--indirect: the name must have 1.." + std::to_wstring(kProfileNameChars) + L" characters");
      }
      if (request.file.empty() || request.file.size() > kIndirectFileChars) {
        return p.Fail(L"--indirect: the file name must have 1.." + std::to_wstring(kIndirectFileChars) +
                      L" characters");
      }
      // Checked before the append, so the list holds at most kIndirectEntries items.
      if (o.indirect.size() == kIndirectEntries) {
        return p.Fail(L"--indirect: at most " + std::to_wstring(kIndirectEntries) + L" entries");
      }
      o.indirect.push_back(request);
    } else if (option == L"--profile-context") {
      // The whole signed 64-bit range is allowed, so only text that is not a number or does not
      // fit can fail here.
      if (!take() || !p.Number(option, value, std::numeric_limits<std::int64_t>::min(),
                               std::numeric_limits<std::int64_t>::max(), o.profile_context)) {
        return false;
      }
    } else if (option == L"--margins") {
      // Parsed into a local so that the optional is set only when all four numbers are good. Zeros
      // are valid: "--margins 0,0,0,0" still counts as given in the combination checks.
      std::array<std::int32_t, 4> margins{};
      if (!take() || !p.List(option, value, 0, kLengthMax, margins)) return false;
      o.margins = margins;
    } else if (option == L"--roll") {
      std::array<std::int32_t, 2> roll{};
      if (!take() || !p.List(option, value, 0, kLengthMax, roll)) return false;
      o.roll = roll;
    } else if (option == L"--refuse-ui-data") {
      if (!flag()) return false;
      o.refuse_ui_data = true;
    } else if (option == L"--photo-correction") {
      if (!flag()) return false;
      o.photo_correction = true;
    } else if (option == L"--correction-word") {
      if (!take() || !p.Number(option, value, 0, 0x7FFF, o.correction_word)) return false;
    } else if (option == L"--photo-settings") {
      // Each number is limited to the signed 16-bit range although the array elements are 32-bit.
      if (!take() || !p.List(option, value, -0x8000, 0x7FFF, o.photo_settings)) return false;
    } else if (option == L"--photo-file-words") {
      if (!take() || !p.List(option, value, -0x8000, 0x7FFF, o.photo_file_words)) return false;
    } else if (option == L"--photo-file-mode") {
      if (!take() || !p.Number(option, value, 0, kU16Max, o.photo_file_mode)) return false;
    } else if (option == L"--feature-flags") {
      if (!take() || !p.Number(option, value, 0, kU32Max, o.feature_flags)) return false;
    } else if (option == L"--device-flags") {
      if (!take() || !p.Number(option, value, 0, kU32Max, o.device_flags)) return false;
    } else if (option == L"--watermark") {
      // Starts at 1 because 0 is the field's default, meaning that no stamp was asked for.
      if (!take() || !p.Number(option, value, 1, kU16Max, o.watermark_stamp)) return false;
    } else if (option == L"--watermark-file") {
      if (!take()) return false;
      if (value.empty() || value.size() >= 260) return p.Fail(L"--watermark-file: the path must have 1..259 characters");
      o.watermark_file = value;
    } else if (option == L"--watermark-behind") {
      o.watermark_behind = true;
    } else if (option == L"--disc") {
      if (!take()) return false;
      const std::vector<std::wstring> parts = Split(value, L',');
      if (parts.size() != 4) return p.Fail(L"--disc: expected OUTER,INNER,X,Y, got \"" + value + L"\"");
      std::array<std::int32_t, 4> disc{};
      // All four values must be at least 1, unlike the margins, where 0 is accepted.
      for (std::size_t k = 0; k < 4; ++k) {
        if (!p.Number(option, parts[k], 1, 0x7FFFFFFF, disc[k])) return false;
      }
      o.disc = disc;
    } else if (option == L"--layout-flags") {
      if (!take() || !p.Number(option, value, 0, kU16Max, o.layout_flags)) return false;
    } else if (option == L"--dpi") {
      if (!take()) return false;
      const std::vector<std::wstring> parts = Split(value, L',');
      if (parts.size() > 2) return p.Fail(L"--dpi: expected X or X,Y, got \"" + value + L"\"");
      if (!p.Number(option, parts[0], 1, kDpiMax, o.dpi_x)) return false;
      // The vertical resolution first copies the horizontal one, then a second part replaces it:
      // "600" gives 600 by 600 and "600,300" gives 600 by 300. "600," fails, because its empty
      // second part is not a number.
      o.dpi_y = o.dpi_x;
      if (parts.size() == 2 && !p.Number(option, parts[1], 1, kDpiMax, o.dpi_y)) return false;
    } else if (option == L"--page-size") {
      std::array<std::uint32_t, 2> size{};
      if (!take() || !p.List(option, value, 1, kPageSideMax, size)) return false;
      o.page_size = size;
    } else if (option == L"--orientation") {
      if (!take()) return false;
      if (value != L"1" && value != L"2") return p.Fail(L"--orientation: expected 1 or 2, got \"" + value + L"\"");
      o.orientation = value == L"1" ? 1 : 2;
    } else if (option == L"--options") {
      if (!take() || !p.Number(option, value, 0, kU32Max, o.options)) return false;
    } else if (option == L"--output") {
      if (!take()) return false;
      if (value.empty()) return p.Fail(L"--output: empty file name");
      o.output_file = value;
    } else if (option == L"--framed") {
      if (!flag()) return false;
      o.framed = true;
    } else if (option == L"--refuse-output") {
      if (!flag()) return false;
      o.refuse_output = true;
    } else if (option == L"--abort") {
      if (!flag()) return false;
      o.abort = true;
    } else {
      return p.Fail(L"unknown option \"" + option + L"\"");
    }
  }

  // Combinations.
  if (o.banding == Banding::on && !o.driver_data) {
    return p.Fail(L"--banding on needs the driver data; drop --no-driver-data");
  }
  if (o.nup != 0 && o.poster_kind != 0) return p.Fail(L"--nup and --poster exclude each other");
  if ((o.nup_order || o.page_order_mode != 0) && o.nup == 0) {
    return p.Fail(L"--order and --page-order-mode need --nup");
  }
  const std::uint32_t tiles = TileCountOf(o.poster_kind);
  // Shifting a 32-bit value by 32 or more is undefined, hence the test on |tiles| first; with 32
  // tiles or more no mask bit could be out of range anyway. For a count of 4, mask 0xF shifts to 0
  // and passes, while 0x10 shifts to 1 and is refused.
  if (o.tile_mask && tiles < 32 && (*o.tile_mask >> tiles) != 0) {
    return p.Fail(L"--tiles: the mask selects tiles beyond the " + std::to_wstring(tiles) + L" of this " +
                  (o.poster_kind != 0 ? L"poster" : L"job (no --poster)"));
  }
  if (o.reverse && o.poster_kind == 0) return p.Fail(L"--reverse needs --poster");
  if (o.framed && o.output_file.empty()) return p.Fail(L"--framed needs --output");
  if (o.refuse_output && !o.output_file.empty()) return p.Fail(L"--refuse-output applies to the hook, not --output");
  // These options would have no effect without the driver data, so the combination is reported
  // instead of being ignored.
  if (!o.driver_data && (!o.indirect.empty() || o.margins || o.roll || o.refuse_ui_data)) {
    return p.Fail(L"--indirect, --margins, --roll and --refuse-ui-data describe the driver data; drop --no-driver-data");
  }
  if (o.printer.size() > 260) return p.Fail(L"--printer: the name is too long");
  // Page files decide the count whatever --pages said and wherever it stood: three --page-file
  // options with "--pages 10" give 3 pages.
  if (!o.page_files.empty()) o.pages = static_cast<std::uint32_t>(o.page_files.size());
  if (!o.save_file.empty() && !o.output_file.empty()) return p.Fail(L"--save keeps what the hook captured; drop --output");
  return true;
}

// Returns a string literal, so the caller must not free it. The text contains a bare percent sign
// ("80 %"), so it has to be printed as data and not passed as a printf format. The defaults it
// quotes repeat the initialisers in Options and need changing together with them.
const char* UsageText() {
  return "usage: jobplay [OPTION]...\n"
         "Plays a printer driver's document against jobrender.dll (loaded from this\n"
         "program's directory): JCStartDoc, JCSendPage for every page, then JCEndDoc\n"
         "(or JCAbortDoc), and prints what happened as \"key: value\" lines.\n"
         "\n"
         "Driver and pages:\n"
         "  --printer NAME          printer whose driver information file is used and, with\n"
         "                          --output, which prints (default \"ORVEK VRX-7\")\n"
         "  --driver-info PATH      driver information file instead of the printer's\n"
         "  --pages N               pages of the document, 0..1000 (default 3)\n"
         "  --page-file PATH        a page spool file to play (repeatable; sets --pages)\n"
         "  --page-kind KIND[,KIND]...  pages made with the page maker when no --page-file\n"
         "                          is given: grid (default), text, photo, lowres, one or black\n"
         "                          (black and white only); a list is taken page by page,\n"
         "                          from its start again when it runs out\n"
         "  --memory                pages in memory instead of page files\n"
         "  --mode 1|2|3            rendering mode asked for (default 2): 1 monochrome\n"
         "                          (ColorMode 1: every sheet printed grey), 2 quality\n"
         "                          (QualityFlags bit 1, ImageQuality 1), 3 default quality\n"
         "  --black-check           black-only sheets print monochrome until the first\n"
         "                          colour sheet (QualityFlags bit 3, job flag 0x2000); the\n"
         "                          engine changes between them, each time a new stream\n"
         "Layout:\n"
         "  --nup 2|4               pages per sheet (LayoutFlags bit 3, NupKind)\n"
         "  --order N               NupOrder (with --nup)\n"
         "  --page-order-mode N     PageOrderMode (with --nup)\n"
         "  --poster 2x2|3x3|4x4|2x1  poster tiles (FeatureFlags bit 0, PosterKind)\n"
         "  --tiles MASK            tiles to print, bit i = tile i (default all)\n"
         "  --reverse               tiles in reverse order (LayoutFlags bit 11)\n"
         "  --poster-flags N        PosterFlags\n"
         "Driver data (the stand-in driver UI module's description):\n"
         "  --banding on|off        on: DeviceFlags bit 9 clear; off: bit 9 set\n"
         "  --no-driver-data        pass no driver data (no banding, no UI module answers)\n"
         "  --margins L,T,R,B       printable-area margins, 1/360 inch\n"
         "  --roll X,Y              roll-paper extents, 1/360 inch (sets the roll flag)\n"
         "                          The job asks for margins and roll only with e.g.\n"
         "                          --device-flags 0x1 or --feature-flags 0x400000.\n"
         "  --refuse-ui-data        the UI module refuses the printable-area query\n"
         "  --indirect NAME=FILE    an indirect profile name (up to 4; NAME at most 15\n"
         "                          characters, FILE a file of the colour directory)\n"
         "Colour:\n"
         "  --transform I:SOURCE:TARGET:INTENT  colour transform I (1..3; TransformFlags\n"
         "                          bit 2+I); profile names at most 15 characters, an\n"
         "                          indirect OCFN name or a file of the colour directory;\n"
         "                          INTENT 1..4 (other values create no transform)\n"
         "  --profile-context N     ProfileContext handed to DRVUIGetICCName\n"
         "Marks:\n"
         "  --watermark N           stamp N of the stamp module on every made page (red,\n"
         "                          80 %), above the content (LayoutFlags bit 8)\n"
         "  --watermark-file PATH   the bitmap file PATH instead of a stamp (as given: the\n"
         "                          library opens it)\n"
         "  --watermark-behind      the watermark behind the content (MarkFlags bit 0)\n"
         "  --disc OUTER,INNER,X,Y  disc label mask, 1/360 inch (JobInfo offset 96)\n"
         "  (N-up frames: --layout-flags 0x80; cut lines: --poster-flags 1; overlap\n"
         "  marks: --poster-flags 6; dashed outline: --feature-flags 8)\n"
         "Photo correction:\n"
         "  --photo-correction      ImageMode 2 (job flag 0x1000); --feature-flags 0x200\n"
         "                          also sets option 0x20 (conversion stages only)\n"
         "  --correction-word N     the header's correction word of every made page (2)\n"
         "  --photo-settings K,F,T,S  kind (1366), PhotoFlags (1368), table set (1376),\n"
         "                          strength (1380); default 2,0,0,2\n"
         "  --photo-file-words A,B  the parameter file's words (48, 2144); negative: none\n"
         "  --photo-file-mode N     the u16 at 1310 (5, 10: gamma pair; 8, 9: too)\n"
         "Settings:\n"
         "  --feature-flags N       FeatureFlags bits to add\n"
         "  --device-flags N        DeviceFlags bits to add\n"
         "  --layout-flags N        LayoutFlags bits to add\n"
         "  --dpi X[,Y]             resolution, 1..9600 (default 720)\n"
         "  --page-size W,H         page in device pixels (default A4 at the resolution)\n"
         "  --orientation 1|2       1 portrait (default), 2 landscape\n"
         "  --options N             JCStartDoc's options argument\n"
         "Output:\n"
         "  (default)               an output hook captures every write; PWG Raster is\n"
         "                          summarised page by page, text printed as \"data: ...\"\n"
         "  --output FILE           print through the printer into FILE (RAW datatype)\n"
         "  --save FILE             write what the hook captured into FILE\n"
         "  --install-profile FILE  install an ICC profile into the colour directory first\n"
         "  --output-module NAME    the output module the UI module names (item 20)\n"
         "  --framed                with --output: the channel expects a framed stream\n"
         "  --refuse-output         the hook refuses every write (a failing printer)\n"
         "  --abort                 end with JCAbortDoc instead of JCEndDoc\n"
         "\n"
         "Numbers are decimal or 0x-hexadecimal. Exit status: 0 the job ran (start ok,\n"
         "every result 1), 1 a call failed, 2 bad options or no printer or library.\n";
}

}  // namespace vrx::jobplay
