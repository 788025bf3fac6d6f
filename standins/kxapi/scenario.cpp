/*
 * Turns scenario text into printers, each with a list of states, and answers lookups on the
 * result. The parser goes line by line: a line is split into tokens, its first word picks a
 * handler, and the handler writes into the newest state of the newest printer. Status and rule
 * lines open a block that the answer lines after them fill, so the order of lines matters. A new
 * state begins as a copy of the printer's first state, and its own lines then replace what was
 * copied. The first failure ends the parse with a line number and a reason.
 */
#include "standins/kxapi/scenario.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>

#include "common/text/text.h"
#include "monitor/status/status_reply.h"

namespace vrx::kxsim {
namespace {

// Whether a word was quoted has to survive tokenizing: a quoted "fault" or "10" is plain text,
// while the bare forms are a keyword and a number.
struct Token {
  std::string text;
  bool quoted = false;
};

// Returns -1 for a non-digit, so callers can test both halves of a pair with a simple sign check.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Hex8(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

// Splits one line into words and quoted texts; '#' at the start of a word
// begins a comment.
bool Tokenize(std::string_view line, std::vector<Token>& tokens, std::string& reason) {
  size_t p = 0;
  while (p < line.size()) {
    const char c = line[p];
    if (c == ' ' || c == '\t') {
      ++p;
      continue;
    }
    // Reached only between tokens, so a '#' inside a word, as in a#b, stays part of that word.
    if (c == '#') break;
    Token token;
    if (c == '"') {
      token.quoted = true;
      ++p;
      bool closed = false;
      while (p < line.size()) {
        const char q = line[p++];
        if (q == '"') {
          closed = true;
          break;
        }
        if (q != '\\') {
          token.text.push_back(q);
          continue;
        }
        // A backslash as the last character leaves the loop with closed still false, so it is
        // reported as unclosed text.
        if (p >= line.size()) break;
        const char e = line[p++];
        switch (e) {
          case '\\': token.text.push_back('\\'); break;
          case '"': token.text.push_back('"'); break;
          case 'n': token.text.push_back('\n'); break;
          case 'r': token.text.push_back('\r'); break;
          case 't': token.text.push_back('\t'); break;
          case 'f': token.text.push_back('\f'); break;
          case 'e': token.text.push_back('\x1B'); break;
          case '0': token.text.push_back('\0'); break;
          case 'x': {
            // Both positions are bounds-checked before reading, since the line may end right after
            // the x. For \x1B, hi is 1 and lo is 11, giving 1 * 16 + 11 = 27.
            const int hi = p < line.size() ? HexValue(line[p]) : -1;
            const int lo = p + 1 < line.size() ? HexValue(line[p + 1]) : -1;
            if (hi < 0 || lo < 0) {
              reason = "\\x needs two hex digits";
              return false;
            }
            token.text.push_back(static_cast<char>(hi * 16 + lo));
            p += 2;
            break;
          }
          default:
            reason = std::string("unknown escape \\") + e;
            return false;
        }
      }
      if (!closed) {
        reason = "quoted text is not closed";
        return false;
      }
      // Two tokens must be separated by a blank, so "ab"cd is refused rather than read as one or
      // two tokens. A comment directly after a closing quote is refused too.
      if (p < line.size() && line[p] != ' ' && line[p] != '\t') {
        reason = "text runs on after a closing quote";
        return false;
      }
    } else {
      while (p < line.size() && line[p] != ' ' && line[p] != '\t') {
        if (line[p] == '"') {
          reason = "a quote inside a word";
          return false;
        }
        token.text.push_back(line[p++]);
      }
    }
    tokens.push_back(std::move(token));
  }
  return true;
}

// Decimal with an optional '-', or hexadecimal after "0x".
bool ParseNumber(const Token& token, int64_t min, int64_t max, int64_t& value) {
  // Quoted digits are text, never a number.
  if (token.quoted || token.text.empty()) return false;
  std::string_view text = token.text;
  bool negative = false;
  int base = 10;
  if (text.front() == '-') {
    negative = true;
    // The sign rules out the hexadecimal branch, so -0x10 is read as decimal and fails at the x. A
    // bare 0x also fails there, because the branch wants at least one character after the prefix.
    text.remove_prefix(1);
  } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return false;
  int64_t magnitude = 0;
  for (const char c : text) {
    const int digit = base == 16 ? HexValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (digit < 0) return false;
    magnitude = magnitude * base + digit;
    // Checking after each digit keeps the sum from overflowing: it is at most 2^32 before the next
    // step, and 2^32 * 16 + 15 fits easily in 64 bits. The limit still lets through the full
    // unsigned 32-bit range, and the caller's min and max do the final narrowing.
    if (magnitude > (int64_t{1} << 32)) return false;
  }
  value = negative ? -magnitude : magnitude;
  return value >= min && value <= max;
}

// Takes pairs from left to right, so 1B40 appends 0x1B and 0x40. An odd length is refused before
// anything is appended, but a bad digit later in the word leaves the earlier pairs in bytes; the
// caller must give up on false.
bool AppendHexWord(std::string_view word, std::vector<uint8_t>& bytes) {
  if (word.size() % 2 != 0) return false;
  for (size_t i = 0; i < word.size(); i += 2) {
    const int hi = HexValue(word[i]);
    const int lo = HexValue(word[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return true;
}

bool IsStateNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.';
}

// Gives the size a copied state is charged against the scenario limit. Each answer counts one byte
// beyond its content, so answers without bytes still add up: a 40-byte device id and one 9-byte
// answer come to 50.
size_t HeldBytes(const PrinterState& state) {
  size_t total = state.device_id.size();
  for (const auto& [channel, script] : state.status) {
    for (const auto& answer : script.answers) total += answer.bytes.size() + 1;
  }
  for (const auto& rule : state.rules) {
    total += rule.prefix.size();
    for (const auto& reply : rule.replies) total += reply.bytes.size() + 1;
  }
  if (state.snmp) total += state.snmp->community.size() + state.snmp->raw.size();
  return total;
}

// Good for one run only, because its fields are not reset between texts. Handlers return false
// after recording a reason, and that false travels straight up to Run.
class Parser {
 public:
  bool Run(std::string_view text, Scenario& scenario, ParseError& error) {
    // The caller's scenario is emptied first and filled only at the end, so a failed parse never
    // leaves it half built.
    scenario = Scenario{};
    if (text.size() > kMaxScenarioBytes) {
      error = {0, "scenario is larger than " + std::to_string(kMaxScenarioBytes) + " bytes"};
      return false;
    }
    // A UTF-8 byte order mark would otherwise become part of the first word and make it an unknown
    // directive.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    int number = 0;
    while (!text.empty()) {
      ++number;
      const size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      // The last line may lack a newline; find then returns npos, and the rest of the text is
      // consumed so that the loop ends.
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      line_ = number;
      if (!Line(line)) {
        // An empty block is noticed only at a later line, so CloseBlock sets error_line_ to the
        // line that opened it. For other failures it is still 0 and the current line is used.
        error = {error_line_ ? error_line_ : number, reason_};
        return false;
      }
    }
    line_ = number;
    // The text may end while a block is open, and no later directive would then check that it has
    // answers. Empty text passes here and gives a scenario without printers.
    if (!CloseBlock()) {
      error = {error_line_, reason_};
      return false;
    }
    scenario = std::move(scenario_);
    return true;
  }

 private:
  enum class Block { kNone, kStatus, kRule };

  // Returns false in every case, so that a handler can record the reason and leave in one
  // statement.
  bool Fail(std::string reason) {
    reason_ = std::move(reason);
    return false;
  }

  bool Line(std::string_view line) {
    if (line.size() > kMaxLineBytes) return Fail("line is longer than " + std::to_string(kMaxLineBytes) + " bytes");
    for (const char c : line) {
      const auto byte = static_cast<unsigned char>(c);
      // The cast matters where char is signed: bytes from 0x80 up would be negative and look like
      // control bytes. Tabs pass because they separate words.
      if (byte < 0x20 && c != '\t') {
        char text[64];
        std::snprintf(text, sizeof text, "control byte 0x%02X; write it as an escape in quotes", byte);
        return Fail(text);
      }
    }
    std::vector<Token> tokens;
    if (!Tokenize(line, tokens, reason_)) return false;
    // Blank and comment lines return before CloseBlock, so they may stand between the answers of a
    // block.
    if (tokens.empty()) return true;
    if (tokens[0].quoted) return Fail("a line must start with a directive");
    const std::string& word = tokens[0].text;
    // Answer words must be tested before CloseBlock, since they continue the open block. Any other
    // directive ends it, even one that goes on to fail.
    if (IsAnswerWord(word)) return AnswerLine(tokens);
    if (!CloseBlock()) return false;
    if (word == "initialize" || word == "release") return LibraryLine(tokens);
    if (word == "printer") return PrinterLine(tokens);
    if (word == "port" || word == "state" || word == "deviceid" || word == "channel" || word == "status" ||
        word == "on" || word == "fail" || word == "snmp") {
      // The handlers below use printer_ and State() without a null check and rely on this one.
      if (!printer_) return Fail(word + " belongs to a printer; start one with: printer NAME");
      if (word == "port") return PortLine(tokens);
      if (word == "state") return StateLine(tokens);
      if (word == "deviceid") return DeviceIdLine(tokens);
      if (word == "channel") return ChannelLine(tokens);
      if (word == "status") return StatusLine(tokens);
      if (word == "on") return RuleLine(tokens);
      if (word == "snmp") return SnmpLine(tokens);
      return FailLine(tokens);
    }
    return Fail("unknown directive " + word);
  }

  static bool IsAnswerWord(const std::string& word) {
    return word == "ascii" || word == "binary" || word == "hbm" || word == "bytes" || word == "none" ||
           word == "unavailable" || word == "error" || word == "fault" || word == "sized";
  }

  // The state that lines currently apply to. Needs a printer; PrinterLine gives each printer a
  // first state, so back() is valid from then on.
  PrinterState& State() { return printer_->states.back(); }

  // The total only grows: bytes copied into a state stay charged even when the state later
  // replaces them. This bounds what many states copying a large first state can add up to.
  bool Hold(size_t bytes) {
    held_ += bytes;
    if (held_ > kMaxHeldBytes) return Fail("scenario holds more than " + std::to_string(kMaxHeldBytes) + " bytes");
    return true;
  }

  // Each thing may be declared once per state.
  bool Declare(const std::string& key, const std::string& what) {
    // The set is cleared for each new printer or state, so a state may declare again what it
    // inherited, but not what it declared itself.
    if (!declared_.insert(key).second) return Fail(what + " is declared twice in state " + State().name);
    return true;
  }

  bool ExpectCount(const std::vector<Token>& tokens, size_t min, size_t max, const char* usage) {
    if (tokens.size() < min || tokens.size() > max) return Fail(std::string("usage: ") + usage);
    return true;
  }

  // Joins the tokens from first onward, and hex words and quoted texts may be mixed: 1B40 "ab"
  // gives 1B 40 61 62. The bytes are charged to the scenario here, so callers must not charge them
  // again.
  bool Bytes(const std::vector<Token>& tokens, size_t first, std::vector<uint8_t>& bytes) {
    if (first >= tokens.size()) return Fail(tokens[0].text + " needs bytes: hex pairs or quoted text");
    for (size_t i = first; i < tokens.size(); ++i) {
      if (tokens[i].quoted) {
        bytes.insert(bytes.end(), tokens[i].text.begin(), tokens[i].text.end());
      } else if (!AppendHexWord(tokens[i].text, bytes)) {
        return Fail("not hex byte pairs: " + tokens[i].text);
      }
    }
    return Hold(bytes.size());
  }

  bool Result(const Token& token, CallResult& result) {
    // Only the bare word means a fault; the number beside it is then set to 0.
    if (!token.quoted && token.text == "fault") {
      result = {0, true};
      return true;
    }
    int64_t value = 0;
    if (!ParseNumber(token, INT32_MIN, INT32_MAX, value)) return Fail("not a result (a number or fault): " + token.text);
    result = {static_cast<int>(value), false};
    return true;
  }

  // Library results belong to the whole scenario, not to a printer. Their duplicates are tracked
  // in a separate set, because declared_ starts afresh with each printer.
  bool LibraryLine(const std::vector<Token>& tokens) {
    const bool initialize = tokens[0].text == "initialize";
    if (!ExpectCount(tokens, 2, 2, initialize ? "initialize RESULT" : "release RESULT")) return false;
    if (printer_) return Fail(tokens[0].text + " must come before the first printer");
    if (!library_declared_.insert(tokens[0].text).second) return Fail(tokens[0].text + " is declared twice");
    return Result(tokens[1], initialize ? scenario_.initialize : scenario_.release);
  }

  bool PrinterLine(const std::vector<Token>& tokens) {
    if (!ExpectCount(tokens, 2, 2, "printer NAME")) return false;
    const std::string& name = tokens[1].text;
    if (name.empty() || name.size() > kMaxNameBytes) {
      return Fail("printer name must have 1 to " + std::to_string(kMaxNameBytes) + " bytes");
    }
    // The lookup ignores ASCII case, so Lab and LAB count as the same printer.
    if (scenario_.FindPrinterByName(name)) return Fail("printer " + name + " is declared twice");
    if (scenario_.printers.size() >= kMaxPrinters) {
      return Fail("more than " + std::to_string(kMaxPrinters) + " printers");
    }
    Printer printer;
    printer.name = name;
    printer.states.emplace_back();
    printer.states.back().name = kDefaultState;
    scenario_.printers.push_back(std::move(printer));
    // Taken after push_back, since growing the vector may move the printers and leave an older
    // pointer dangling.
    printer_ = &scenario_.printers.back();
    declared_.clear();
    // The first state has inherited no channel list, so its first channel line must add to the
    // list instead of clearing it.
    channels_declared_ = true;
    return Hold(name.size());
  }

  bool PortLine(const std::vector<Token>& tokens) {
    if (!ExpectCount(tokens, 2, 2, "port PATH")) return false;
    // A port is stored on the printer and not on a state, so a line after a state directive would
    // misleadingly seem to apply to that state alone.
    if (printer_->states.size() > 1) return Fail("port belongs to the printer, before its first state");
    if (!printer_->port.empty()) return Fail("port is declared twice for printer " + printer_->name);
    const std::string& port = tokens[1].text;
    // An empty port stands for "not declared", so it cannot be given as a value.
    if (port.empty() || port.size() > kMaxNameBytes) {
      return Fail("port must have 1 to " + std::to_string(kMaxNameBytes) + " bytes");
    }
    for (const auto& other : scenario_.printers) {
      if (EqualsIgnoreAsciiCase(other.port, port)) return Fail("port " + port + " is used by printer " + other.name);
    }
    printer_->port = port;
    return true;
  }

  bool StateLine(const std::vector<Token>& tokens) {
    if (!ExpectCount(tokens, 2, 2, "state NAME")) return false;
    const std::string& name = tokens[1].text;
    if (name.empty() || name.size() > kMaxStateNameBytes || !std::all_of(name.begin(), name.end(), IsStateNameChar)) {
      return Fail("state name must have 1 to " + std::to_string(kMaxStateNameBytes) +
                  " letters, digits, '_', '-' or '.'");
    }
    for (const auto& state : printer_->states) {
      // The first state's default name takes part in this check too. Names that differ only in
      // case are refused here, although FindState compares exactly.
      if (EqualsIgnoreAsciiCase(state.name, name)) return Fail("state " + name + " is declared twice");
    }
    if (printer_->states.size() >= kMaxStates) return Fail("more than " + std::to_string(kMaxStates) + " states");
    // Copies the first state, not the previous one: with states A and then B, nothing declared in
    // A reaches B. Everything a new state shares must therefore be declared before the first state
    // line.
    PrinterState state = printer_->states.front();
    state.name = name;
    // The copy is charged before it is stored, so a state that would pass the limit is not added.
    if (!Hold(HeldBytes(state))) return false;
    printer_->states.push_back(std::move(state));
    declared_.clear();
    // Marks the channel list as still the inherited one, so that the first channel line of this
    // state replaces it.
    channels_declared_ = false;
    return true;
  }

  bool DeviceIdLine(const std::vector<Token>& tokens) {
    if (!Declare("deviceid", "deviceid")) return false;
    std::vector<uint8_t> bytes;
    if (!Bytes(tokens, 1, bytes)) return false;
    State().device_id.assign(bytes.begin(), bytes.end());
    return true;
  }

  // A state without channel lines keeps the inherited list, while a single line leaves it with
  // just that channel. To add one channel, a state has to list the others again.
  bool ChannelLine(const std::vector<Token>& tokens) {
    if (!ExpectCount(tokens, 3, 4, "channel CHANNEL MODE [SECOND]")) return false;
    int64_t channel = 0, mode = 0, second = 0;
    if (!ParseNumber(tokens[1], 0, UINT32_MAX, channel)) return Fail("not a 32-bit channel: " + tokens[1].text);
    if (!ParseNumber(tokens[2], 0, UINT16_MAX, mode)) return Fail("not a 16-bit mode: " + tokens[2].text);
    if (tokens.size() == 4 && !ParseNumber(tokens[3], 0, UINT16_MAX, second)) {
      return Fail("not a 16-bit second word: " + tokens[3].text);
    }
    auto& channels = State().channels;
    if (!channels_declared_) {
      channels.clear();  // a state's own list replaces the inherited one
      channels_declared_ = true;
    }
    // Runs after the clearing above, so repeating an inherited channel is fine and only a repeat
    // within the state's own list fails.
    if (State().FindChannel(static_cast<uint32_t>(channel))) {
      return Fail("channel " + Hex8(static_cast<uint32_t>(channel)) + " is listed twice");
    }
    if (channels.size() >= kMaxChannels) return Fail("more than " + std::to_string(kMaxChannels) + " channels");
    channels.push_back({static_cast<uint32_t>(channel), static_cast<uint16_t>(mode), static_cast<uint16_t>(second)});
    return true;
  }

  // Opens a status block for one channel. Leaving out the mode is the same as repeat: cycle stays
  // false and the period 0. With every, the period must be at least 1 ms, so 0 can stand for "no
  // period".
  bool StatusLine(const std::vector<Token>& tokens) {
    if (!ExpectCount(tokens, 2, 4, "status CHANNEL [repeat|cycle|every MS]")) return false;
    int64_t channel = 0;
    if (!ParseNumber(tokens[1], 0, UINT32_MAX, channel)) return Fail("not a 32-bit channel: " + tokens[1].text);
    bool cycle = false;
    int64_t every_ms = 0;
    if (tokens.size() == 4) {
      if (tokens[2].quoted || tokens[2].text != "every") return Fail("usage: status CHANNEL [repeat|cycle|every MS]");
      if (!ParseNumber(tokens[3], 1, kMaxClockPeriodMs, every_ms)) {
        return Fail("not a period of 1 to " + std::to_string(kMaxClockPeriodMs) + " ms: " + tokens[3].text);
      }
    } else if (tokens.size() == 3) {
      if (tokens[2].quoted || (tokens[2].text != "repeat" && tokens[2].text != "cycle")) {
        return Fail("a status script either repeats its last answer or cycles: " + tokens[2].text);
      }
      cycle = tokens[2].text == "cycle";
    }
    const auto id = static_cast<uint32_t>(channel);
    if (!Declare("status " + Hex8(id), "status " + Hex8(id))) return false;
    auto& scripts = State().status;
    // The limit applies only to a new channel; replacing an inherited script does not add to the
    // count.
    if (!scripts.count(id) && scripts.size() >= kMaxScripts) {
      return Fail("more than " + std::to_string(kMaxScripts) + " status scripts");
    }
    // Assigns a fresh script, which drops all inherited answers and timing for this channel.
    scripts[id] = StatusScript{{}, cycle, static_cast<uint32_t>(every_ms)};
    block_ = Block::kStatus;
    block_channel_ = id;
    block_line_ = line_;
    return true;
  }

  // Takes its tokens by value because a trailing stepwise is removed before the rest is read as
  // the prefix. The word must be unquoted and follow at least one prefix token; on "stepwise" is a
  // rule for those eight characters.
  bool RuleLine(std::vector<Token> tokens) {
    const bool stepwise = tokens.size() > 2 && !tokens.back().quoted && tokens.back().text == "stepwise";
    if (stepwise) tokens.pop_back();
    std::vector<uint8_t> prefix;
    if (!Bytes(tokens, 1, prefix)) return false;
    // The key spells the prefix in hex, so different spellings of the same bytes collide: 1B40 and
    // "\x1B@" both give "on 1B40".
    std::string key = "on ";
    for (const uint8_t b : prefix) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X", b);
      key += hex;
    }
    if (!Declare(key, "rule " + key)) return false;
    auto& rules = State().rules;
    auto found = std::find_if(rules.begin(), rules.end(), [&](const CommandRule& r) { return r.prefix == prefix; });
    if (found == rules.end()) {
      if (rules.size() >= kMaxRules) return Fail("more than " + std::to_string(kMaxRules) + " command rules");
      rules.push_back({std::move(prefix), {}, stepwise});
      // An index is kept instead of a pointer, because it stays right if the vector grows.
      block_rule_ = rules.size() - 1;
    } else {
      found->replies.clear();  // the state's own rule replaces the inherited one
      found->stepwise = stepwise;
      block_rule_ = static_cast<size_t>(found - rules.begin());
    }
    block_ = Block::kRule;
    block_line_ = line_;
    return true;
  }

  bool FailLine(const std::vector<Token>& tokens) {
    if (!ExpectCount(tokens, 3, 3, "fail deviceid|channels|open|close|send RESULT")) return false;
    const std::string& what = tokens[1].text;
    Failures& fail = State().fail;
    // Stays null when no name matches, which is how an unknown word is told apart. A state
    // overrides only the calls it names and keeps the other inherited failures.
    std::optional<CallResult>* target = nullptr;
    if (what == "deviceid") target = &fail.device_id;
    if (what == "channels") target = &fail.channels;
    if (what == "open") target = &fail.open;
    if (what == "close") target = &fail.close;
    if (what == "send") target = &fail.send;
    if (!target || tokens[1].quoted) return Fail("fail takes deviceid, channels, open, close or send: " + what);
    if (!Declare("fail " + what, "fail " + what)) return false;
    CallResult result;
    if (!Result(tokens[2], result)) return false;
    *target = result;
    return true;
  }

  // snmp community TEXT, then at most one of: normal, error STATUS [INDEX],
  // bindings N, raw BYTES, silent.
  bool SnmpLine(const std::vector<Token>& tokens) {
    constexpr char kUsage[] = "snmp community TEXT | normal | error STATUS [INDEX] | bindings N | raw BYTES | silent";
    if (tokens.size() < 2 || tokens[1].quoted) return Fail(std::string("usage: ") + kUsage);
    const std::string& what = tokens[1].text;
    if (what == "community") {
      if (!ExpectCount(tokens, 3, 3, "snmp community TEXT")) return false;
      const std::string& community = tokens[2].text;
      if (community.empty() || community.size() > kMaxCommunityBytes) {
        return Fail("community must have 1 to " + std::to_string(kMaxCommunityBytes) + " bytes");
      }
      if (!Declare("snmp community", "snmp community")) return false;
      // A later state usually has an inherited agent; then only the community changes and the
      // answer mode stays.
      if (!State().snmp) State().snmp.emplace();
      State().snmp->community = community;
      return Hold(community.size());
    }
    if (what != "normal" && what != "error" && what != "bindings" && what != "raw" && what != "silent") {
      return Fail(std::string("usage: ") + kUsage);
    }
    // An inherited agent satisfies this, so a later state can change the mode without repeating
    // the community.
    if (!State().snmp) return Fail("snmp " + what + " needs the printer's agent first: snmp community TEXT");
    if (!Declare("snmp mode", "the snmp answer mode")) return false;
    SnmpAgent& agent = *State().snmp;
    // Saved as a copy before the reset, which would otherwise wipe it. The reset keeps an
    // inherited error status or raw reply from lingering under the new mode.
    const std::string community = agent.community;
    agent = SnmpAgent{};  // a state's mode replaces the inherited one as a whole
    agent.community = community;
    if (what == "normal" || what == "silent") {
      if (!ExpectCount(tokens, 2, 2, what == "normal" ? "snmp normal" : "snmp silent")) return false;
      agent.mode = what == "normal" ? SnmpAgent::Mode::kNormal : SnmpAgent::Mode::kSilent;
      return true;
    }
    if (what == "error") {
      if (!ExpectCount(tokens, 3, 4, "snmp error STATUS [INDEX]")) return false;
      // The index is 1 when the line gives only a status.
      int64_t status = 0, index = 1;
      if (!ParseNumber(tokens[2], 0, kMaxSnmpErrorValue, status)) {
        return Fail("not an error status from 0 to " + std::to_string(kMaxSnmpErrorValue) + ": " + tokens[2].text);
      }
      if (tokens.size() == 4 && !ParseNumber(tokens[3], 0, kMaxSnmpErrorValue, index)) {
        return Fail("not an error index from 0 to " + std::to_string(kMaxSnmpErrorValue) + ": " + tokens[3].text);
      }
      agent.mode = SnmpAgent::Mode::kError;
      agent.error_status = static_cast<int>(status);
      agent.error_index = static_cast<int>(index);
      return true;
    }
    if (what == "bindings") {
      if (!ExpectCount(tokens, 3, 3, "snmp bindings N")) return false;
      int64_t count = 0;
      if (!ParseNumber(tokens[2], 0, static_cast<int64_t>(kMaxSnmpBindings), count)) {
        return Fail("not a binding count from 0 to " + std::to_string(kMaxSnmpBindings) + ": " + tokens[2].text);
      }
      agent.mode = SnmpAgent::Mode::kBindings;
      agent.bindings = static_cast<size_t>(count);
      return true;
    }
    // The checks above leave raw as the only remaining word.
    agent.mode = SnmpAgent::Mode::kRaw;
    if (tokens.size() < 3) return Fail("snmp raw needs bytes: hex pairs or quoted text");
    std::vector<uint8_t> raw;
    if (!Bytes(tokens, 2, raw)) return false;
    agent.raw = std::move(raw);
    return true;
  }

  // Adds one answer to the open block. The target is found again from the block's channel or rule
  // index on each call, and the entry exists because the opening line created it.
  bool AnswerLine(const std::vector<Token>& tokens) {
    const std::string& word = tokens[0].text;
    if (block_ == Block::kNone) return Fail(word + " answers a status script or a command rule; none is open");
    std::vector<Answer>& answers =
        block_ == Block::kStatus ? State().status[block_channel_].answers : State().rules[block_rule_].replies;
    if (answers.size() >= kMaxAnswers) return Fail("more than " + std::to_string(kMaxAnswers) + " answers");
    if (word == "sized") {
      if (tokens.size() < 3) return Fail("sized SIZE none|unavailable|error N|fault");
      int64_t size = 0;
      if (!ParseNumber(tokens[1], 1, kMaxSizedAnswer, size)) return Fail("not a size: " + tokens[1].text);
      const std::string& inner = tokens[2].text;
      // Byte answers and a nested sized are refused, so the recursion below goes one level deep at
      // most.
      if (tokens[2].quoted || (inner != "none" && inner != "unavailable" && inner != "error" && inner != "fault")) {
        return Fail("sized takes none, unavailable, error or fault: " + inner);
      }
      // Reuses the normal handling for the inner answer and then marks the entry it just appended.
      // With sized 64 error -5, the inner call sees error -5 and stores it, after which its sized
      // becomes 64.
      if (!AnswerLine(std::vector<Token>(tokens.begin() + 2, tokens.end()))) return false;
      answers.back().sized = static_cast<int>(size);
      return true;
    }
    Answer answer;
    if (word == "none" || word == "unavailable" || word == "fault") {
      if (!ExpectCount(tokens, 1, 1, word.c_str())) return false;
      if (word == "none") answer.kind = Answer::Kind::kNone;
      if (word == "fault") answer.kind = Answer::Kind::kFault;
      if (word == "unavailable") {
        answer.kind = Answer::Kind::kError;
        answer.error = kxapi::kStatusNotAvailable;
      }
    } else if (word == "error") {
      if (!ExpectCount(tokens, 2, 2, "error NEGATIVE-NUMBER")) return false;
      int64_t value = 0;
      // The upper bound of -1 keeps zero and positive numbers from being given as errors.
      if (!ParseNumber(tokens[1], INT32_MIN, -1, value)) return Fail("not a negative result: " + tokens[1].text);
      answer.kind = Answer::Kind::kError;
      answer.error = static_cast<int>(value);
    } else {
      std::vector<uint8_t> bytes;
      if (!Bytes(tokens, 1, bytes)) return false;
      // Noted before bytes may be moved away below. Bytes has already charged this many, so only
      // the growth is charged later: hbm with 5 bytes makes an 8-byte answer and adds 3.
      const size_t given = bytes.size();
      answer.kind = Answer::Kind::kBytes;
      if (word == "ascii") {
        answer.bytes = MakeAsciiReply(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      } else if (word == "binary") {
        answer.bytes = MakeBinaryReply(bytes);
      } else if (word == "hbm") {
        answer.bytes = {'h', 'b', 'm'};
        answer.bytes.insert(answer.bytes.end(), bytes.begin(), bytes.end());
      } else {
        answer.bytes = std::move(bytes);
      }
      if (!Hold(answer.bytes.size() - given)) return false;  // the headers
    }
    answers.push_back(std::move(answer));
    return true;
  }

  // Ends the open block, if there is one, and insists that it got at least one answer. The block
  // kind is copied first because block_ is reset before the message is chosen.
  bool CloseBlock() {
    if (block_ == Block::kNone) return true;
    const bool empty = block_ == Block::kStatus ? State().status[block_channel_].answers.empty()
                                                : State().rules[block_rule_].replies.empty();
    const Block block = block_;
    block_ = Block::kNone;
    if (!empty) return true;
    error_line_ = block_line_;
    return Fail(block == Block::kStatus ? "status " + Hex8(block_channel_) + " has no answers"
                                        : std::string("command rule has no replies"));
  }

  // Built up privately and moved to the caller only on success.
  Scenario scenario_;
  Printer* printer_ = nullptr;  // the last printer; the vector holds at most kMaxPrinters
  // Keys such as "status 0x00000001" or "on 1B40" for the current state.
  std::set<std::string> declared_;
  std::set<std::string> library_declared_;
  // False only between a state line and that state's first channel line.
  bool channels_declared_ = true;
  Block block_ = Block::kNone;
  // Meaningful only while block_ is kStatus, as block_rule_ is only for kRule.
  uint32_t block_channel_ = 0;
  size_t block_rule_ = 0;
  int block_line_ = 0;
  int line_ = 0;
  int error_line_ = 0;
  // Running total for the whole scenario, not for one printer or state.
  size_t held_ = 0;
  std::string reason_;
};

}  // namespace

// Gives null for an unlisted channel. The pointer goes into the vector, so it must not be kept
// across a change to the list.
const kxapi::ChannelEntry* PrinterState::FindChannel(uint32_t channel) const {
  for (const auto& entry : channels) {
    if (entry.channel == channel) return &entry;
  }
  return nullptr;
}

// The longest matching prefix wins, whatever the order of the rules. With rules 1B and 1B40,
// sending 1B 40 01 picks the second, while 1B 41 picks the first. Null when nothing matches.
const CommandRule* PrinterState::MatchRule(const uint8_t* sent, size_t length) const {
  const CommandRule* best = nullptr;
  for (const auto& rule : rules) {
    if (rule.prefix.size() > length) continue;
    // An empty prefix matches every command and serves as the fallback. Skipping the comparison
    // for it also means sent is not read when length is 0.
    if (!rule.prefix.empty() && !std::equal(rule.prefix.begin(), rule.prefix.end(), sent)) continue;
    if (!best || rule.prefix.size() > best->prefix.size()) best = &rule;
  }
  return best;
}

const PrinterState* Printer::FindState(std::string_view state_name) const {
  for (const auto& state : states) {
    if (state.name == state_name) return &state;
  }
  return nullptr;
}

const PrinterState& Printer::StateOrDefault(std::string_view state_name) const {
  const PrinterState* state = FindState(state_name);
  // An unknown name falls back to the first state. This needs a printer with at least one state,
  // which the parser guarantees.
  return state ? *state : states.front();
}

const Printer* Scenario::FindPrinter(int name_kind, std::string_view name) const {
  if (name_kind == kxapi::kNameByPrinter) return FindPrinterByName(name);
  // Printers without a port hold an empty string, so an empty name would match the first of them
  // if it got past this check. An unknown name kind finds nothing.
  if (name_kind != kxapi::kNameByPort || name.empty()) return nullptr;
  for (const auto& printer : printers) {
    if (EqualsIgnoreAsciiCase(printer.port, name)) return &printer;
  }
  return nullptr;
}

const Printer* Scenario::FindPrinterByName(std::string_view name) const {
  for (const auto& printer : printers) {
    if (EqualsIgnoreAsciiCase(printer.name, name)) return &printer;
  }
  return nullptr;
}

std::string ParseError::ToString() const {
  return line > 0 ? "line " + std::to_string(line) + ": " + reason : reason;
}

bool ParseScenario(std::string_view text, Scenario& scenario, ParseError& error) {
  // A new parser for each call, so no blocks, totals or declarations carry over from an earlier
  // text.
  return Parser().Run(text, scenario, error);
}

}  // namespace vrx::kxsim
