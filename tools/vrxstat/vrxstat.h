// vrxstat: decodes a printer status reply, as captured from a support case,
// into JSON. Everything except process start-up lives here so that tests can
// drive the whole command line without running the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/contract/kxapi_contract.h"
#include "monitor/status/status_parser.h"
#include "monitor/status/status_record.h"

namespace vrx::vrxstat {

// Real replies are a few hundred bytes; anything larger is the wrong file.
inline constexpr size_t kMaxReplyBytes = size_t{1} << 20;

inline constexpr int kExitValid = 0;
inline constexpr int kExitInvalidReply = 1;
inline constexpr int kExitUsage = 2;

inline constexpr int kDefaultInks = 4;
inline constexpr int kMaxInks = kMaxInkSlots;
// The status object is made for this channel when none is given.
inline constexpr uint32_t kDefaultChannel = kxapi::kChannelStatus;

// Hex digits with optional whitespace anywhere ("40 42 44 43", "4042 4443").
// Fails on a non-hex character, an odd digit count, no digits at all or more
// than kMaxReplyBytes bytes; |error| then says why.
[[nodiscard]] std::optional<std::vector<uint8_t>> ParseHexBytes(std::string_view text, std::string& error);

// Reads at most kMaxReplyBytes raw bytes from |in|; fails if there are more or
// the stream breaks.
[[nodiscard]] std::optional<std::vector<uint8_t>> ReadReplyStream(std::istream& in, std::string& error);

// Reads the whole file |path| as raw bytes, with the same bound.
[[nodiscard]] std::optional<std::vector<uint8_t>> ReadReplyFile(const std::string& path, std::string& error);

// The REPLY argument: "@FILE", "-" (bytes from |stdin_stream|) or hex text.
[[nodiscard]] std::optional<std::vector<uint8_t>> ReadReplyArgument(std::string_view arg, std::istream& stdin_stream,
                                                                    std::string& error);

// "--channel": a 32-bit hex number, "0x" optional.
[[nodiscard]] std::optional<uint32_t> ParseChannel(std::string_view text);
// "--inks": a decimal count from 1 to kMaxInks.
[[nodiscard]] std::optional<int> ParseInks(std::string_view text);

struct DecodeOptions {
  std::optional<uint32_t> channel;  // null in the JSON when not given
  int inks = kDefaultInks;          // the model's "INKCOLORNUM"
};

// Text with JSON string escaping (no surrounding quotes). Bytes from 0x80 up
// are written as \u00XX, each standing for itself, so that any byte sequence
// gives valid JSON and can be read back exactly.
[[nodiscard]] std::string JsonEscape(std::string_view bytes);

// The record as one JSON object. Arrays hold only the slots the reply filled;
// |format| decides which InkColor and InkExtra slots those are. |depth| is the
// indentation level of the object's own members.
[[nodiscard]] std::string RenderRecordJson(const StatusRecord& record, ReplyFormat format, int depth = 1);

struct DecodeResult {
  int exit_code;     // kExitValid or kExitInvalidReply
  std::string json;  // ends with a newline
};

// Parses |reply| and renders the whole answer, also for a reply that fails:
// the record, and the status object the monitor would make of it on the
// channel (no forced number, no remote connection, no detail view). On the
// "hbm" channel the reply is valid when it yields a status; on the others
// when it parses.
[[nodiscard]] DecodeResult DecodeReply(std::span<const uint8_t> reply, const DecodeOptions& options);

// The live one-shot query of an installed printer, supplied by the Windows
// build: the reply and its channel, or a result <= 0 with its meaning.
struct QueryAnswer {
  int result = 0;
  std::vector<uint8_t> reply;
  uint32_t channel = 0;
  std::string meaning;
};
using PrinterQuery = std::function<QueryAnswer(std::string_view printer)>;

// "query PRINTER": the decoded reply plus the raw reply in hex (exit 0 for a
// status), or the query's result and meaning (exit 1).
[[nodiscard]] int RunQuery(std::string_view printer, const DecodeOptions& options, const PrinterQuery& query,
                           std::ostream& out);

// Bytes as upper-case hex pairs separated by blanks ("30 32 02").
[[nodiscard]] std::string HexBytes(std::span<const uint8_t> bytes);

struct SnmpOptions {
  bool show_community = false;  // otherwise only its length is shown
};

// Reads one network command packet (SNMP version 1) through the monitor's
// BER reader and renders it: the message's fields, the first binding, what
// the network reply steps make of it and, for a GetRequest, the command the
// identifier carries. Valid when the BER and the message structure hold.
[[nodiscard]] DecodeResult DecodeSnmpPacket(std::span<const uint8_t> packet, const SnmpOptions& options);

// Reads a job information block (as the driver hands it to the monitor)
// through the monitor's parser and renders it: "valid", "total", the items in
// use ("type", "data_offset", "size", "number"), the flag bytes, the numbers
// of the job identifier and option items ("job_id", "option"; null when
// absent), what IsPrintingPortFile answers ("prints_to_file") and whether the
// sender asks for no dialog change. An invalid block gives "error" instead.
[[nodiscard]] DecodeResult DecodeJobInfoBlock(std::span<const uint8_t> block);

// Reads a cartridge reply: an "IR:" reply through the remaining-amount
// parser ("kind": "remaining", the record "Black" and "Color"), anything else
// as cartridge information for one slot ("kind": "information", "result",
// "error" with the log's number or null, the record and its "LogoError").
// Valid when the parser answers 1.
[[nodiscard]] DecodeResult DecodeCartridgeReply(std::span<const uint8_t> reply);

// The whole command line without the program name. Writes JSON or help to
// |out| and diagnostics to |err|; returns the exit status. Without |query|
// the "query" command is not available.
[[nodiscard]] int RunVrxstat(std::span<const std::string_view> args, std::istream& in, std::ostream& out,
                             std::ostream& err, const PrinterQuery& query = {});

}  // namespace vrx::vrxstat
