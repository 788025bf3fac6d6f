/*
 * Turns the raw bytes of a status reply into a StatusRecord, from either a text form or a binary
 * form. ParseStatusReply resets the record, picks the form by its header and hands over to the
 * matching parser. The text parser walks tagged fields up to a terminator byte, while the binary
 * one walks type-length-data blocks up to a stated length. Both write straight into the record and
 * stop at the first error, so values stored before a failure remain there. Either form must
 * contain a status value to count as kOk.
 */
#include "monitor/status/status_parser.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "common/log/scope_log.h"

namespace vrx {
namespace {

constexpr uint8_t kAsciiHeader[] = {'@', 'B', 'D', 'C', ' ', 'S', 'T', '\r', '\n'};
constexpr uint8_t kBinaryHeader[] = {'@', 'B', 'D', 'C', ' ', 'S', 'T', '2', '\r', '\n'};
constexpr size_t kAsciiBodyStart = sizeof kAsciiHeader;
constexpr size_t kBinaryBodyStart = sizeof kBinaryHeader + 2;  // + length word

// N is taken from the array, so the whole header is compared. The size test comes first and keeps
// memcmp from reading past a short reply.
template <size_t N>
bool StartsWith(std::span<const uint8_t> bytes, const uint8_t (&prefix)[N]) {
  return bytes.size() >= N && std::memcmp(bytes.data(), prefix, N) == 0;
}

// An empty result marks a bad character, which a plain 0 could not do because '0' is a valid
// digit.
std::optional<uint8_t> HexNibble(uint8_t c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

// These are single raw bytes, not hex text: the characters "0C" inside a field do not end the
// reply.
bool IsAsciiTerminator(uint8_t c) { return c == 0xFF || c == 0x0C; }

// Reads the ASCII body field by field; |p| is always the next unread byte.
class AsciiReader {
 public:
  AsciiReader(std::span<const uint8_t> reply, StatusRecord& record, LogScope& log)
      : reply_(reply), record_(record), log_(log) {}

  // Each successful Field call moves p forward by at least one byte, so the loop must end in a
  // terminator, an error or the end of the reply. Bytes after the terminator are not looked at.
  ReplyError Run() {
    size_t p = kAsciiBodyStart;
    bool saw_status = false;
    for (;;) {
      if (const auto error = Field(p, saw_status); error != ReplyError::kOk) return error;
      if (p >= reply_.size()) return ReplyError::kNoTerminator;
      if (IsAsciiTerminator(reply_[p])) return saw_status ? ReplyError::kOk : ReplyError::kNoStatusField;
    }
  }

 private:
  bool TagAt(size_t p, const char* tag) const {
    const size_t n = std::strlen(tag);
    return p + n <= reply_.size() && std::memcmp(reply_.data() + p, tag, n) == 0;
  }

  // Reads two hex digits, so "3C" gives 3 << 4 | 12 = 60. On failure both p and value stay as they
  // were.
  ReplyError Hex2(size_t& p, uint8_t& value) const {
    if (p + 2 > reply_.size()) return ReplyError::kNoTerminator;
    const auto hi = HexNibble(reply_[p]);
    const auto lo = HexNibble(reply_[p + 1]);
    if (!hi || !lo) return ReplyError::kBadHexDigit;
    value = static_cast<uint8_t>(*hi << 4 | *lo);
    p += 2;
    return ReplyError::kOk;
  }

  ReplyError Semicolon(size_t& p) const {
    if (p >= reply_.size()) return ReplyError::kNoTerminator;
    if (reply_[p] != ';') return ReplyError::kMissingSemicolon;
    ++p;
    return ReplyError::kOk;
  }

  bool At(size_t p, uint8_t c) const { return p < reply_.size() && reply_[p] == c; }

  ReplyError Single(size_t& p, uint8_t& value) {
    if (const auto e = Hex2(p, value); e != ReplyError::kOk) return e;
    return Semicolon(p);
  }

  // Reads two-character entries with no separator until ';'. The letter markers cannot be mistaken
  // for numbers, since each holds at least one character that is not a hex digit. An empty list
  // fails, because ';' is then read as a digit. A repeated field starts again at slot 0 and
  // overwrites the earlier levels.
  ReplyError InkLevels(size_t& p) {
    int count = 0;
    for (;;) {
      // Tested before an entry is read, so a list that fills every slot and then closes is still
      // accepted.
      if (count == kMaxInkSlots) return ReplyError::kTooManyInks;
      if (p + 2 > reply_.size()) return ReplyError::kNoTerminator;
      const uint8_t a = reply_[p], b = reply_[p + 1];
      uint8_t level;
      if (a == 'N' && b == 'A') {
        level = kInkNotAvailable;
        p += 2;
      } else if ((a == 'R' || a == 'W') && b == 'E') {
        level = kInkReadWriteError;
        p += 2;
      } else if (a == 'C' && b == 'I') {
        level = kInkStateCI;
        p += 2;
      } else {
        if (const auto e = Hex2(p, level); e != ReplyError::kOk) return e;
        level = std::min(level, kInkPercentMax);
      }
      record_.Ink[count++] = level;
      record_.InkCount = static_cast<uint8_t>(count);
      if (At(p, ';')) return Semicolon(p);
    }
  }

  // Reads two-digit codes until ';'. The comma is optional, so "1012;" and "10,12;" both give 0x10
  // and 0x12, and a trailing comma before ';' is accepted.
  ReplyError Warnings(size_t& p) {
    int count = 0;
    for (;;) {
      if (count == kMaxWarnings) return ReplyError::kTooManyWarnings;
      uint8_t code;
      if (const auto e = Hex2(p, code); e != ReplyError::kOk) return e;
      record_.Warning[count++] = code;
      record_.WarningCount = static_cast<uint8_t>(count);
      if (At(p, ',')) ++p;
      if (At(p, ';')) return Semicolon(p);
    }
  }

  // "INK:" values fill the InkCode words and continue into the InkColor words.
  ReplyError InkCodes(size_t& p) {
    int count = 0;
    for (;;) {
      // The limit covers both arrays together. With 10 slots, the eleventh value has count 10 and
      // lands in InkColor[0].
      if (count == kMaxInkCodeValues) return ReplyError::kTooManyInkCodes;
      uint8_t hi, lo;
      if (const auto e = Hex2(p, hi); e != ReplyError::kOk) return e;
      if (const auto e = Hex2(p, lo); e != ReplyError::kOk) return e;
      // Four digits make one word, high byte first: "0C59" gives 0x0C << 8 | 0x59 = 0x0C59.
      const uint16_t value = static_cast<uint16_t>(hi << 8 | lo);
      if (count < kMaxInkSlots) {
        record_.InkCode[count] = value;
      } else {
        record_.InkColor[count - kMaxInkSlots] = value;
      }
      record_.InkCodeCount = static_cast<uint8_t>(++count);
      if (At(p, ',')) ++p;
      if (At(p, ';')) return Semicolon(p);
    }
  }

  // Handles one field, or one byte of unknown text. Tags are matched at whatever byte p has
  // reached, not just after a ';', so in "XER:" the X is skipped and the error field is then read.
  ReplyError Field(size_t& p, bool& saw_status) {
    uint8_t value = 0;
    if (TagAt(p, "ST:")) {
      p += 3;
      saw_status = true;
      const auto e = Single(p, value);
      // Stored only once the closing ';' has been seen, so a broken field leaves the earlier value
      // in place.
      if (e == ReplyError::kOk) record_.Status = value;
      return e;
    }
    if (TagAt(p, "ER:")) {
      p += 3;
      const auto e = Single(p, value);
      if (e == ReplyError::kOk) record_.Error = value;
      return e;
    }
    if (TagAt(p, "IQ:")) {
      p += 3;
      return InkLevels(p);
    }
    if (TagAt(p, "WR:")) {
      p += 3;
      return Warnings(p);
    }
    if (TagAt(p, "RC:")) {
      p += 3;
      const auto e = Single(p, value);
      if (e == ReplyError::kOk) record_.RC = value;
      return e;
    }
    if (TagAt(p, "INK:")) {
      p += 4;
      return InkCodes(p);
    }
    if (TagAt(p, "CA:")) {
      p += 3;
      const auto e = Single(p, value);
      if (e == ReplyError::kOk) {
        log_.Print(L"byCancel = %x\n", value);
        record_.Cancel = value == kCancelByte ? 1 : 0;
      }
      return e;
    }
    ++p;  // unknown text is skipped byte by byte
    return ReplyError::kOk;
  }

  std::span<const uint8_t> reply_;
  StatusRecord& record_;
  LogScope& log_;
};

// Empty input gives 0, and 00 00 01 02 gives 258. The shifts are done unsigned; FF FF FF FF
// becomes -1 in the final cast.
int32_t BigEndian(std::span<const uint8_t> bytes) {
  uint32_t value = 0;
  for (uint8_t b : bytes) value = value << 8 | b;  // only the last four bytes survive
  return static_cast<int32_t>(value);
}

// The marker letters are numbers too ('n' is 110), so they must be picked out before the clamp
// treats the byte as a percentage.
uint8_t InkRemaining(uint8_t amount) {
  switch (amount) {
    case 'n': return kInkNotAvailable;
    case 'r':
    case 'w': return kInkReadWriteError;
    case 'i': return kInkStateCI;
    default: return std::min(amount, kInkPercentMax);
  }
}

// Appends entries from record.InkCount onwards, so several ink blocks in one reply add up; this
// relies on the counts having been reset beforehand. The first byte selects the entry width: 4
// means four bytes, any other value three. A block holding just that byte is valid and adds
// nothing.
ReplyError InkBlock(std::span<const uint8_t> data, StatusRecord& record, LogScope& log) {
  static constexpr uint8_t kCodes[] = {3, 4, 5, 1};
  // Paired with kCodes by position, so the two tables must keep the same length and order. An
  // entry with code 9 and colour 2 matches index 1 here and is stored with code 4.
  static constexpr uint8_t kColours[] = {1, 2, 3, 0};
  if (data.empty()) return ReplyError::kInkEntryCut;
  const uint8_t entry_size = data[0];
  const size_t entry_bytes = entry_size == 4 ? 4 : 3;
  size_t pos = 1;
  while (pos < data.size()) {
    if (data.size() - pos < entry_bytes) return ReplyError::kInkEntryCut;
    const int k = record.InkCount;
    if (k >= kMaxInkSlots) return ReplyError::kTooManyInks;
    const uint8_t code = data[pos], colour = data[pos + 1], amount = data[pos + 2];
    log.Print(L"iInkCount = %d, index = %d, ink code = %02X\n", k, k, code);
    const auto* code_hit = std::find(std::begin(kCodes), std::end(kCodes), code);
    if (code_hit != std::end(kCodes)) {
      log.Print(L"m1Idx = %d\n", static_cast<int>(code_hit - std::begin(kCodes)));
      record.InkCode[k] = code;
    } else {
      log.Print(L"iInkCount = %d, index = %d, ink color = %02X\n", k, k, colour);
      const auto* colour_hit = std::find(std::begin(kColours), std::end(kColours), colour);
      if (colour_hit == std::end(kColours)) return ReplyError::kUnknownInkColour;
      const auto index = colour_hit - std::begin(kColours);
      log.Print(L"m2Idx = %d\n", static_cast<int>(index));
      record.InkCode[k] = kCodes[index];
    }
    record.InkColor[k] = colour;
    record.Ink[k] = InkRemaining(amount);
    log.Print(L"ink remain = %d(%02Xh)\n", record.Ink[k], amount);
    if (entry_bytes == 4) record.InkExtra[k] = data[pos + 3];
    // Raised only after the slot is filled, so an entry rejected for its colour is not counted.
    record.InkCount = static_cast<uint8_t>(k + 1);
    record.InkCodeCount = static_cast<uint8_t>(record.InkCodeCount + 1);
    pos += entry_bytes;
  }
  return ReplyError::kOk;
}

// The length is checked before the type, so a short block fails even for a type that would be
// ignored.
ReplyError JobBlock(std::span<const uint8_t> data, StatusRecord& record) {
  if (data.size() < 5) return ReplyError::kShortJobBlock;
  if (data[0] > 3) return ReplyError::kOk;  // other job types carry nothing for us
  // Low byte first, unlike BigEndian: 39 30 00 00 gives 0x3039 = 12345.
  record.JobId = static_cast<uint32_t>(data[1]) | static_cast<uint32_t>(data[2]) << 8 |
                 static_cast<uint32_t>(data[3]) << 16 | static_cast<uint32_t>(data[4]) << 24;
  // Over-long names are cut so that the field always keeps a terminating zero.
  const auto name = data.subspan(5);
  const size_t n = std::min(name.size(), sizeof record.JobName - 1);
  std::memset(record.JobName, 0, sizeof record.JobName);
  std::memcpy(record.JobName, name.data(), n);
  return ReplyError::kOk;
}

}  // namespace

// Returns string literals, which the caller must not free. The limits quoted in the texts are
// typed by hand and must be changed together with the constants.
const char* DescribeReplyError(ReplyError error) {
  switch (error) {
    case ReplyError::kOk: return "ok";
    case ReplyError::kUnknownHeader: return "not a status reply (unknown header)";
    case ReplyError::kNoStatusField: return "reply holds no status field";
    case ReplyError::kNoTerminator: return "reply ends before its terminator";
    case ReplyError::kBadHexDigit: return "invalid hex digit in a field";
    case ReplyError::kMissingSemicolon: return "field not closed by ';'";
    case ReplyError::kTooManyInks: return "more than 10 ink slots";
    case ReplyError::kTooManyWarnings: return "more than 30 warnings";
    case ReplyError::kTooManyInkCodes: return "more than 20 ink code values";
    case ReplyError::kTooShort: return "binary reply too short";
    case ReplyError::kZeroLength: return "binary reply length is zero";
    case ReplyError::kBlockOverrun: return "block runs past the received bytes";
    case ReplyError::kBadBlockLength: return "status, error or cancel block not one byte long";
    case ReplyError::kUnknownInkColour: return "ink entry with unknown code and colour";
    case ReplyError::kInkEntryCut: return "ink entry cut by the end of its block";
    case ReplyError::kShortJobBlock: return "job block shorter than 5 bytes";
  }
  return "unknown";
}

// The headers differ at their eighth byte, '\r' against '2', so at most one can match and the
// order of the tests does not matter.
ReplyFormat DetectReplyFormat(std::span<const uint8_t> reply) {
  if (StartsWith(reply, kBinaryHeader)) return ReplyFormat::kBinary;
  if (StartsWith(reply, kAsciiHeader)) return ReplyFormat::kAscii;
  return ReplyFormat::kUnknown;
}

// Does not reset the record itself; a direct caller must do that first or old values survive.
ReplyError ParseAsciiStatus(std::span<const uint8_t> reply, StatusRecord& record) {
  LogScope log(L"CStatusInfo::ConvertAsciiStatus");
  log.Print(L"iBuffSize = %d\n", static_cast<int>(reply.size()));
  if (!StartsWith(reply, kAsciiHeader)) return ReplyError::kUnknownHeader;
  return AsciiReader(reply, record, log).Run();
}

ReplyError ParseBinaryStatus(std::span<const uint8_t> reply, StatusRecord& record) {
  LogScope log(L"CStatusInfo::ConvertBinaryStatus");
  log.Print(L"iBuffSize = %d\n", static_cast<int>(reply.size()));
  LogDump(log, reply.data(), static_cast<int>(reply.size()), L"Binary Status Reply:");
  if (reply.size() < kBinaryBodyStart) return ReplyError::kTooShort;
  if (!StartsWith(reply, kBinaryHeader)) return ReplyError::kUnknownHeader;
  // Low byte first: 05 01 gives 5 + 256 = 261. It counts body bytes only, without the header or
  // the length word. Bytes 10 and 11 are known to exist from the size check above.
  const size_t length = reply[10] | static_cast<size_t>(reply[11]) << 8;
  if (length == 0) return ReplyError::kZeroLength;
  const auto body = reply.subspan(kBinaryBodyStart);
  bool saw_status = false;
  size_t pos = 0;
  // The stated length only decides whether another block starts. Block bounds are checked
  // separately against the bytes received, so a length larger than the reply ends in
  // kBlockOverrun.
  while (pos < length) {
    if (body.size() - std::min(pos, body.size()) < 2) return ReplyError::kBlockOverrun;
    const uint8_t type = body[pos];
    const size_t n = body[pos + 1];
    // The check above guarantees two bytes at pos, so this unsigned subtraction cannot wrap.
    if (body.size() - pos - 2 < n) return ReplyError::kBlockOverrun;
    const auto data = body.subspan(pos + 2, n);
    switch (type) {
      case 0x01:
        if (n != 1) return ReplyError::kBadBlockLength;
        record.Status = data[0];
        saw_status = true;
        break;
      case 0x02:
        if (n != 1) return ReplyError::kBadBlockLength;
        record.Error = data[0];
        break;
      case 0x04:
        // n can be as large as 255, so it has to be checked before the copy. An empty block sets
        // the count to 0.
        if (n > kMaxWarnings) return ReplyError::kTooManyWarnings;
        std::copy(data.begin(), data.end(), record.Warning);
        record.WarningCount = static_cast<uint8_t>(n);
        break;
      case 0x0E: record.RCCode = BigEndian(data); break;
      case 0x0F:
        if (const auto e = InkBlock(data, record, log); e != ReplyError::kOk) return e;
        break;
      case 0x13:
        if (n != 1) return ReplyError::kBadBlockLength;
        record.Cancel = data[0] == kCancelByte ? 1 : 0;
        break;
      case 0x19:
        if (const auto e = JobBlock(data, record); e != ReplyError::kOk) return e;
        break;
      case 0x1F:
        // Keeps the full block length even when the copy below is cut to kBlock1FBytes, so it must
        // not be used as the number of valid bytes in Block1FData.
        record.Block1FLength = static_cast<uint32_t>(n);
        std::copy_n(data.begin(), std::min<size_t>(n, kBlock1FBytes), record.Block1FData);
        break;
      case 0x24: record.LogoResult = BigEndian(data); break;
      // Unknown types are stepped over by their length.
      default: break;
    }
    pos += 2 + n;
  }
  return saw_status ? ReplyError::kOk : ReplyError::kNoStatusField;
}

ReplyError ParseStatusReply(std::span<const uint8_t> reply, StatusRecord& record) {
  // Runs before the header is examined, so an unknown reply also leaves a reset record instead of
  // values from an earlier one.
  ResetStatusRecord(record);
  switch (DetectReplyFormat(reply)) {
    case ReplyFormat::kBinary: return ParseBinaryStatus(reply, record);
    case ReplyFormat::kAscii: return ParseAsciiStatus(reply, record);
    case ReplyFormat::kUnknown: break;
  }
  return ReplyError::kUnknownHeader;
}

}  // namespace vrx
