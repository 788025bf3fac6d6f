// Parser of the printer's status replies (ASCII "@BDC ST" and binary
// "@BDC ST2" forms) into a StatusRecord. The reply is only read, never
// written: the raw bytes are stored and handed on exactly as received.
#pragma once

#include <cstdint>
#include <span>

#include "monitor/status/status_record.h"

namespace vrx {

enum class ReplyFormat { kUnknown, kAscii, kBinary };

// Why a reply did not yield a status. kOk is the only success.
enum class ReplyError {
  kOk,
  kUnknownHeader,     // neither header
  kNoStatusField,     // read to its end, but no status field
  kNoTerminator,      // ASCII body ran out before 0xFF / 0x0C
  kBadHexDigit,       // ASCII value not two hex digits
  kMissingSemicolon,  // ASCII field not closed by ';'
  kTooManyInks,       // more than 10 ink tokens or slots
  kTooManyWarnings,   // more than 30 warning codes
  kTooManyInkCodes,   // more than 20 "INK:" values
  kTooShort,          // binary reply of 11 bytes or less
  kZeroLength,        // binary length word is 0
  kBlockOverrun,      // a binary block runs past the bytes received
  kBadBlockLength,    // status, error or cancel block not 1 byte long
  kUnknownInkColour,  // ink entry with neither a known code nor colour
  kInkEntryCut,       // ink block without its size byte or with a partial entry
  kShortJobBlock,     // job block shorter than type + identifier
};

[[nodiscard]] const char* DescribeReplyError(ReplyError error);
[[nodiscard]] ReplyFormat DetectReplyFormat(std::span<const uint8_t> reply);

// Sets |record| to its initial state and fills it from |reply|. On an error
// the record may be partly filled and must be discarded.
[[nodiscard]] ReplyError ParseStatusReply(std::span<const uint8_t> reply, StatusRecord& record);
[[nodiscard]] ReplyError ParseAsciiStatus(std::span<const uint8_t> reply, StatusRecord& record);
[[nodiscard]] ReplyError ParseBinaryStatus(std::span<const uint8_t> reply, StatusRecord& record);

}  // namespace vrx
