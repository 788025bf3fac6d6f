/*
 * Writes and reads a line-based call log. LogLine builds a line field by field and quotes a value
 * only where the reader would otherwise misread it; ParseCallLog splits a text into lines, and
 * ParseLine undoes the quoting and decodes the pid, result and bytes fields. A line that breaks a
 * rule is counted and dropped whole. The balance methods then add up the records per process, so
 * writer and reader must agree on the escapes.
 */
#include "standins/kxapi/call_log.h"

#include <cstdio>

namespace vrx::kxsim {
namespace {

// An empty value is quoted so that it stays visible as key="". Bytes are compared unsigned, so
// those from 0x80 up, such as UTF-8 letters, do not count as control bytes and need no quotes.
bool NeedsQuotes(std::string_view value) {
  if (value.empty()) return true;
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || c == '"' || c == '\\' || c == '=') return true;
  }
  return false;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes an optional minus and one to ten digits. Ten digits are enough for 4294967295 and keep the
// sum far from overflowing 64 bits, so the range can be tested at the end. A plus sign, blanks or
// trailing letters fail.
bool ParseInt(std::string_view text, int64_t min, int64_t max, int64_t& value) {
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  if (text.empty() || text.size() > 10) return false;
  int64_t magnitude = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    magnitude = magnitude * 10 + (c - '0');
  }
  value = negative ? -magnitude : magnitude;
  return value >= min && value <= max;
}

// One line into |record|; false when it is not "ENTRY key=value ...".
bool ParseLine(std::string_view line, CallLogRecord& record) {
  size_t p = line.find(' ');
  // With no blank in the line, p is npos and the whole line is the entry. A line that starts with
  // a blank gives an empty entry and is refused.
  record.entry = std::string(line.substr(0, p));
  if (record.entry.empty()) return false;
  for (const char c : record.entry) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  while (p != std::string_view::npos && p < line.size()) {
    while (p < line.size() && line[p] == ' ') ++p;
    if (p >= line.size()) break;
    const size_t equals = line.find('=', p);
    if (equals == std::string_view::npos || equals == p) return false;
    std::string key(line.substr(p, equals - p));
    // A word without '=' makes the search run on into the next field: "handle length=5" gives the
    // key "handle length", and the blank gives it away.
    if (key.find(' ') != std::string::npos) return false;
    p = equals + 1;
    std::string value;
    if (p < line.size() && line[p] == '"') {
      ++p;
      bool closed = false;
      while (p < line.size()) {
        const char c = line[p++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c != '\\') {
          value.push_back(c);
          continue;
        }
        if (p >= line.size()) return false;
        const char e = line[p++];
        if (e == '\\' || e == '"') {
          value.push_back(e);
        } else if (e == 'x' && p + 1 < line.size() && HexValue(line[p]) >= 0 && HexValue(line[p + 1]) >= 0) {
          // The two digits make one byte: \x1F gives 1 * 16 + 15 = 31.
          value.push_back(static_cast<char>(HexValue(line[p]) * 16 + HexValue(line[p + 1])));
          p += 2;
        } else {
          return false;
        }
      }
      // A closing quote must end the value, so "a"b is refused rather than read as two pieces.
      if (!closed || (p < line.size() && line[p] != ' ')) return false;
    } else {
      // A bare value runs to the next blank and may hold '=' itself: loaded=printers=1 gives
      // "printers=1".
      const size_t end = line.find(' ', p);
      value = std::string(line.substr(p, end == std::string_view::npos ? std::string_view::npos : end - p));
      // At the last field this is npos, which ends the outer loop.
      p = end;
    }
    // emplace does not replace an existing key, so a repeated key makes the line malformed.
    if (!record.fields.emplace(std::move(key), std::move(value)).second) return false;
  }
  if (const auto pid = record.Field("pid")) {
    int64_t value = 0;
    if (!ParseInt(*pid, 0, UINT32_MAX, value)) return false;
    record.pid = static_cast<uint32_t>(value);
  }
  if (const auto result = record.Field("result")) {
    int64_t value = 0;
    if (*result == "fault") {
      // The result stays empty here, so a faulted call never counts as a success in the balances.
      record.faulted = true;
    } else if (ParseInt(*result, INT32_MIN, INT32_MAX, value)) {
      record.result = static_cast<int>(value);
    } else {
      return false;
    }
  }
  if (const auto bytes = record.Field("bytes")) {
    if (bytes->size() % 2 != 0) return false;
    for (size_t i = 0; i < bytes->size(); i += 2) {
      const int hi = HexValue((*bytes)[i]);
      const int lo = HexValue((*bytes)[i + 1]);
      if (hi < 0 || lo < 0) return false;
      record.bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
  }
  return true;
}

}  // namespace

LogLine::LogLine(std::string_view entry) : text_(entry) {}

// The key goes out as it is, without escapes, so it must hold no blank or '='.
LogLine& LogLine::Add(std::string_view key, std::string_view value) {
  text_ += ' ';
  text_ += key;
  text_ += '=';
  if (!NeedsQuotes(value)) {
    text_ += value;
    return *this;
  }
  text_ += '"';
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      text_ += '\\';
      text_ += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      // The escape has a fixed width of two digits, which the reader relies on: byte 1 becomes
      // \x01, four characters plus the terminator.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      text_ += hex;
    } else {
      text_ += c;
    }
  }
  text_ += '"';
  return *this;
}

LogLine& LogLine::Add(std::string_view key, int64_t value) { return Add(key, std::to_string(value)); }

LogLine& LogLine::AddHex32(std::string_view key, uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return Add(key, text);
}

LogLine& LogLine::AddBytes(std::string_view key, const uint8_t* bytes, size_t length) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
    // The high half comes first: 0x6A gives "6A".
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 15];
  }
  if (hex.empty()) return Add(key, std::string_view());
  return Add(key, hex);
}

std::optional<std::string> CallLogRecord::Field(std::string_view key) const {
  const auto found = fields.find(key);
  if (found == fields.end()) return std::nullopt;
  return found->second;
}

size_t CallLog::Count(std::string_view entry) const {
  size_t count = 0;
  for (const auto& record : records) count += record.entry == entry;
  return count;
}

std::vector<std::vector<uint8_t>> CallLog::Sent() const {
  std::vector<std::vector<uint8_t>> sent;
  for (const auto& record : records) {
    if (record.entry == "KXSend") sent.push_back(record.bytes);
  }
  return sent;
}

// A start counts only with result 0, a release with any result from 0 up. A failed call still
// creates the process's entry, with 0 added, so every process that tried appears in the map.
std::map<uint32_t, int> CallLog::InitializeBalance() const {
  std::map<uint32_t, int> balance;
  for (const auto& record : records) {
    if (record.entry == "KXInitialize") balance[record.pid] += record.result == 0 ? 1 : 0;
    if (record.entry == "KXRelease") balance[record.pid] -= record.result && *record.result >= 0 ? 1 : 0;
  }
  return balance;
}

std::map<uint32_t, int> CallLog::OpenChannelBalance() const {
  std::map<uint32_t, int> balance;
  for (const auto& record : records) {
    // A positive result is a channel handle, so 0 does not count as an open channel.
    if (record.entry == "KXOpenChannel") balance[record.pid] += record.result && *record.result > 0 ? 1 : 0;
    if (record.entry == "KXCloseChannel") balance[record.pid] -= record.result && *record.result >= 0 ? 1 : 0;
  }
  return balance;
}

CallLog ParseCallLog(std::string_view text) {
  CallLog log;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The newline is removed with its line, and a last line without one takes the rest, so the
    // loop always ends.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    // Made new for each line, because ParseLine may have filled part of a record before it fails.
    CallLogRecord record;
    if (ParseLine(line, record)) {
      log.records.push_back(std::move(record));
    } else {
      ++log.malformed_lines;
    }
  }
  return log;
}

}  // namespace vrx::kxsim
