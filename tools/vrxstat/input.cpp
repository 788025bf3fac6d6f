// The input of every command: hex text, a file or standard input, read
// within kMaxReplyBytes; the decode command's option values; the operands of
// a command with one input.
#include <fstream>
#include <istream>
#include <ostream>

#include "tools/vrxstat/command_support.h"

namespace vrx::vrxstat {
namespace {

// A result is in the range 0 to 15, so callers can OR it into a shifted value without masking.
std::optional<uint8_t> HexValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

// Replies get pasted from logs and mails, so any whitespace, line ends
// included, separates digits.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Goes through unsigned char because a plain char may be negative, and a negative value shifted
// right would index before kDigits. Visible ASCII is quoted; other bytes are spelled out, 0x01 as
// "byte 0x01", so they don't reach the terminal raw.
std::string Printable(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x21 && u < 0x7F) return std::string("'") + c + "'";
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string("byte 0x") + kDigits[u >> 4] + kDigits[u & 0xF];
}

}  // namespace

// Pairs digits across blanks: "4 0 4 2" gives 0x40 and 0x42. The offset in an error counts blanks
// too, so the G in "40 4G" is at 4.
std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view text, std::string& error) {
  std::vector<uint8_t> bytes;
  bool have_high = false;
  uint8_t high = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (IsBlank(c)) continue;
    const auto nibble = HexValue(c);
    if (!nibble) {
      error = "not a hex digit in REPLY: " + Printable(c) + " at offset " + std::to_string(i);
      return std::nullopt;
    }
    if (!have_high) {
      high = *nibble;
      have_high = true;
      continue;
    }
    // Tested when a second digit completes a byte, so exactly kMaxReplyBytes bytes pass and the
    // next full pair fails.
    if (bytes.size() == kMaxReplyBytes) {
      error = "REPLY is longer than " + std::to_string(kMaxReplyBytes) + " bytes";
      return std::nullopt;
    }
    bytes.push_back(static_cast<uint8_t>(high << 4 | *nibble));
    have_high = false;
  }
  if (have_high) {
    error = "odd number of hex digits in REPLY";
    return std::nullopt;
  }
  // Blank text is an error here, whereas an empty file or stream is returned as zero bytes and
  // left to the decoder.
  if (bytes.empty()) {
    error = "REPLY holds no hex digits";
    return std::nullopt;
  }
  return bytes;
}

// The last read usually comes up short and puts the stream in a failed state, which ends the loop;
// gcount still tells how many bytes of that chunk to keep.
std::optional<std::vector<uint8_t>> ReadReplyStream(std::istream& in, std::string& error) {
  std::vector<uint8_t> bytes;
  char chunk[16 * 1024];
  while (in) {
    in.read(chunk, sizeof chunk);
    const auto got = static_cast<size_t>(in.gcount());
    // The size never exceeds kMaxReplyBytes at this point, so the subtraction cannot wrap, and an
    // oversized chunk is refused before it is stored.
    if (got > kMaxReplyBytes - bytes.size()) {
      error = "reply is longer than " + std::to_string(kMaxReplyBytes) + " bytes";
      return std::nullopt;
    }
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  // Tests bad() and not fail(), since reaching the end normally sets the fail bit as well.
  if (in.bad()) {
    error = "read error";
    return std::nullopt;
  }
  return bytes;
}

std::optional<std::vector<uint8_t>> ReadReplyFile(const std::string& path, std::string& error) {
  // Binary mode keeps line ends as they are; translating 0D 0A would change the reply.
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot open " + path;
    return std::nullopt;
  }
  auto bytes = ReadReplyStream(file, error);
  if (!bytes) error = path + ": " + error;
  return bytes;
}

// "-" reads standard input, "@path" a file, and anything else is hex text. An empty argument ends
// up there too and is reported as holding no digits.
std::optional<std::vector<uint8_t>> ReadReplyArgument(std::string_view arg, std::istream& stdin_stream,
                                                      std::string& error) {
  if (arg == "-") {
    auto bytes = ReadReplyStream(stdin_stream, error);
    if (!bytes) error = "standard input: " + error;
    return bytes;
  }
  if (!arg.empty() && arg.front() == '@') {
    if (arg.size() == 1) {
      error = "no file name after '@'";
      return std::nullopt;
    }
    return ReadReplyFile(std::string(arg.substr(1)), error);
  }
  return ParseHexBytes(arg, error);
}

// Digits are hex with or without the prefix, so "10" is 16. Signs and blanks are refused.
std::optional<uint32_t> ParseChannel(std::string_view text) {
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  if (text.empty()) return std::nullopt;
  // Kept in 64 bits and checked after each digit: a value that passed fits 32 bits, so the next
  // shift needs 36 at most. Leading zeros therefore do no harm, however many there are.
  uint64_t value = 0;
  for (const char c : text) {
    const auto nibble = HexValue(c);
    if (!nibble) return std::nullopt;
    value = value << 4 | *nibble;
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

std::optional<int> ParseInks(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Stopping at the first excess keeps the int from overflowing: "99999999999" ends at its
    // second digit, with 99.
    if (value > kMaxInks) return std::nullopt;
  }
  if (value < 1) return std::nullopt;
  return value;
}

// Several parts are joined with blanks and read as one hex text, so a reply pasted without quotes
// works. Failures are already written to err when this returns nothing.
std::optional<std::vector<uint8_t>> ReadInputArguments(const std::vector<std::string_view>& parts,
                                                       std::string_view name, std::istream& in, std::ostream& err) {
  if (parts.empty()) {
    Usage(err, "missing " + std::string(name));
    return std::nullopt;
  }
  std::string joined;
  // May come to view joined, which is declared outside the if so that it outlives the read below.
  std::string_view input = parts[0];
  if (parts.size() > 1) {
    for (const auto part : parts) {
      if (part == "-" || (!part.empty() && part.front() == '@')) {
        Usage(err, "'" + std::string(part) + "' must be the only " + std::string(name));
        return std::nullopt;
      }
      if (!joined.empty()) joined += ' ';
      joined += part;
    }
    input = joined;
  }
  std::string error;
  auto bytes = ReadReplyArgument(input, in, error);
  if (!bytes) Usage(err, error);
  return bytes;
}

// Starts at index 1, as args[0] is the command's own name. Arguments are handled in order, so
// --help wins over a later unknown option, but not over an earlier one.
int RunOneInput(std::span<const std::string_view> args, std::string_view input_name,
                DecodeResult (*decode)(std::span<const std::uint8_t>), std::istream& in, std::ostream& out,
                std::ostream& err) {
  std::vector<std::string_view> inputs;
  bool options_done = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // The empty test must come before front(), which needs at least one character. A lone "-" is
    // an input, not an option.
    if (options_done || arg == "-" || arg.empty() || arg.front() != '-') {
      inputs.push_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--help" || arg == "-h") {
      out << HelpText();
      return kExitValid;
    } else {
      Usage(err, "unknown option '" + std::string(arg) + "'");
      return kExitUsage;
    }
  }
  const auto bytes = ReadInputArguments(inputs, input_name, in, err);
  if (!bytes) return kExitUsage;
  const DecodeResult result = decode(*bytes);
  out << result.json;
  return result.exit_code;
}

}  // namespace vrx::vrxstat
