#include "tools/vrxstat/decode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>

#include "monitor/ink/cartridge_info.h"
#include "monitor/progress/job_info_block.h"
#include "monitor/snmp/snmp_reader.h"
#include "monitor/status/status_info.h"

namespace vrx::vrxstat {
namespace {

constexpr const char* kUsageLine =
    "vrxstat decode [--channel 0xNNNNNNNN] [--inks N] REPLY | vrxstat query PRINTER"
    " | vrxstat snmp [--show-community] PACKET | vrxstat jobinfo BLOCK | vrxstat cartridge REPLY";

constexpr const char* kHelpText =
    "usage: vrxstat decode [--channel 0xNNNNNNNN] [--inks N] REPLY\n"
    "\n"
    "Decodes one printer status reply and prints it as a JSON object: the\n"
    "status record and the status the monitor makes of it on the channel.\n"
    "\n"
    "  REPLY           hex digits, blanks allowed (\"40 42 44 43 20 53 54 0D 0A ...\"),\n"
    "                  or @FILE for the raw bytes of a file,\n"
    "                  or - for raw bytes on standard input\n"
    "  --channel HEX   channel number, 32-bit hex with optional 0x\n"
    "                  (default 0x10000005; 0x02000001 takes \"hbm\" replies)\n"
    "  --inks N        ink slots of the model, 1 to 10 (default 4)\n"
    "\n"
    "Exit status: 0 the reply parses (on 0x02000001: yields a status), 1 it\n"
    "does not, 2 usage error.\n"
    "\n"
    "usage: vrxstat query PRINTER        (Windows)\n"
    "\n"
    "Asks an installed printer for its status once, through the driver's\n"
    "communication library, and prints the decoded reply with its raw bytes,\n"
    "or the query's result and meaning. Exit status 0 on a status, 1 otherwise.\n"
    "\n"
    "usage: vrxstat snmp [--show-community] PACKET\n"
    "\n"
    "Reads one network command packet (SNMP version 1, request or response)\n"
    "as the monitor does and prints its fields, its first binding, the reply\n"
    "the monitor would take from it (\"result\", \"reply_hex\") and, for a\n"
    "GetRequest, the command carried in the identifier (\"command_hex\").\n"
    "PACKET takes the same forms as REPLY. The community is shown only with\n"
    "--show-community. Exit status: 0 valid, 1 not valid, 2 usage error.\n"
    "\n"
    "usage: vrxstat jobinfo BLOCK\n"
    "\n"
    "Reads one job information block, as the printer driver hands it to the\n"
    "monitor, and prints its total size, the items in use (type, data offset,\n"
    "size, number), the flag bytes, the job identifier and option numbers, and\n"
    "whether the job prints to a file port and asks for no dialog change.\n"
    "BLOCK takes the same forms as REPLY. Exit status: 0 valid, 1 not valid,\n"
    "2 usage error.\n"
    "\n"
    "usage: vrxstat cartridge REPLY\n"
    "\n"
    "Reads one cartridge information reply (\"II:\") or, for an \"IR:\" reply,\n"
    "one remaining-amount reply, as the monitor does, and prints the parser's\n"
    "result (1, 0 or -1, with the error number when it has one) and the\n"
    "record: format version, production date, ink codes and amounts, the logo\n"
    "text and whether the logo test fails for it; or the black and colour\n"
    "amounts. REPLY takes the same forms as for decode. Exit status: 0 result\n"
    "1, 1 otherwise, 2 usage error.\n";

std::optional<uint8_t> HexValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

// Replies get pasted from logs and mails, so any whitespace, line ends
// included, separates digits.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string Printable(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x21 && u < 0x7F) return std::string("'") + c + "'";
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string("byte 0x") + kDigits[u >> 4] + kDigits[u & 0xF];
}

constexpr uint8_t kHbmHeader[] = {'h', 'b', 'm'};

bool IsHbmReply(std::span<const uint8_t> reply) {
  return reply.size() >= sizeof kHbmHeader && std::memcmp(reply.data(), kHbmHeader, sizeof kHbmHeader) == 0;
}

const char* FormatName(ReplyFormat format) {
  switch (format) {
    case ReplyFormat::kAscii: return "ascii";
    case ReplyFormat::kBinary: return "binary";
    case ReplyFormat::kUnknown: break;
  }
  return "unknown";
}

std::string Indent(int depth) { return std::string(static_cast<size_t>(depth) * 2, ' '); }

// Pretty-printed object: one member per line, arrays of numbers kept on one
// line so that ink tables stay readable.
class ObjectWriter {
 public:
  explicit ObjectWriter(int depth) : depth_(depth) {}

  void Raw(std::string_view key, std::string_view json) {
    body_ += first_ ? "\n" : ",\n";
    first_ = false;
    body_ += Indent(depth_);
    body_ += '"';
    body_ += JsonEscape(key);
    body_ += "\": ";
    body_ += json;
  }
  void Number(std::string_view key, long long value) { Raw(key, std::to_string(value)); }
  void Bool(std::string_view key, bool value) { Raw(key, value ? "true" : "false"); }
  void String(std::string_view key, std::string_view bytes) { Raw(key, "\"" + JsonEscape(bytes) + "\""); }

  template <typename T>
  void Array(std::string_view key, const T* values, size_t count) {
    std::string json = "[";
    for (size_t i = 0; i < count; ++i) {
      if (i) json += ", ";
      json += std::to_string(static_cast<long long>(values[i]));
    }
    json += ']';
    Raw(key, json);
  }

  std::string Finish() const {
    if (first_) return "{}";
    return "{" + body_ + "\n" + Indent(depth_ - 1) + "}";
  }

 private:
  int depth_;
  std::string body_;
  bool first_ = true;
};

// A usage error is one line: what was wrong, then the synopsis.
void Usage(std::ostream& err, const std::string& problem) {
  err << "vrxstat: " << problem << "; usage: " << kUsageLine << "\n";
}

}  // namespace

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
  if (bytes.empty()) {
    error = "REPLY holds no hex digits";
    return std::nullopt;
  }
  return bytes;
}

std::optional<std::vector<uint8_t>> ReadReplyStream(std::istream& in, std::string& error) {
  std::vector<uint8_t> bytes;
  char chunk[16 * 1024];
  while (in) {
    in.read(chunk, sizeof chunk);
    const auto got = static_cast<size_t>(in.gcount());
    if (got > kMaxReplyBytes - bytes.size()) {
      error = "reply is longer than " + std::to_string(kMaxReplyBytes) + " bytes";
      return std::nullopt;
    }
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  if (in.bad()) {
    error = "read error";
    return std::nullopt;
  }
  return bytes;
}

std::optional<std::vector<uint8_t>> ReadReplyFile(const std::string& path, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot open " + path;
    return std::nullopt;
  }
  auto bytes = ReadReplyStream(file, error);
  if (!bytes) error = path + ": " + error;
  return bytes;
}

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

std::optional<uint32_t> ParseChannel(std::string_view text) {
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  if (text.empty()) return std::nullopt;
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
    if (value > kMaxInks) return std::nullopt;
  }
  if (value < 1) return std::nullopt;
  return value;
}

std::string JsonEscape(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    if (u < 0x20 || u >= 0x7F) {
      out += "\\u00";
      out += kDigits[u >> 4];
      out += kDigits[u & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

std::string RenderRecordJson(const StatusRecord& r, ReplyFormat format, int depth) {
  // Counts come from the parser, which keeps them within the arrays; the
  // clamps only guard against a record from elsewhere.
  const size_t inks = std::min<size_t>(r.InkCount, kMaxInkSlots);
  const size_t codes = std::min<size_t>(r.InkCodeCount, kMaxInkSlots);
  size_t colours = 0;
  if (format == ReplyFormat::kBinary) {
    colours = inks;
  } else if (format == ReplyFormat::kAscii && r.InkCodeCount > kMaxInkSlots) {
    // "INK:" values past the tenth run on into InkColor.
    colours = std::min<size_t>(r.InkCodeCount - kMaxInkSlots, kMaxInkSlots);
  }
  // Only four-byte binary ink entries fill InkExtra; otherwise it keeps 0xFF.
  size_t extras = 0;
  if (format == ReplyFormat::kBinary &&
      std::any_of(r.InkExtra, r.InkExtra + inks, [](uint8_t v) { return v != 0xFF; })) {
    extras = inks;
  }
  const size_t warnings = std::min<size_t>(r.WarningCount, kMaxWarnings);
  const size_t block1f = std::min<size_t>(r.Block1FLength, kBlock1FBytes);
  const auto* name_end = static_cast<const char*>(std::memchr(r.JobName, 0, sizeof r.JobName));
  const size_t name_length = name_end ? static_cast<size_t>(name_end - r.JobName) : sizeof r.JobName;

  ObjectWriter w(depth);
  w.Number("Status", r.Status);
  w.Number("Error", r.Error);
  w.Number("InkCount", r.InkCount);
  w.Array("Ink", r.Ink, inks);
  w.Number("InkCodeCount", r.InkCodeCount);
  w.Array("InkCode", r.InkCode, codes);
  w.Array("InkColor", r.InkColor, colours);
  w.Number("ConditionError", r.Condition.Error);
  w.Number("ConditionWarning", r.Condition.Warning);
  w.Number("WarningCount", r.WarningCount);
  w.Array("Warning", r.Warning, warnings);
  w.Number("RC", r.RC);
  w.Number("Cancel", r.Cancel);
  w.Number("JobId", r.JobId);
  w.String("JobName", std::string_view(r.JobName, name_length));
  w.Number("LogoResult", r.LogoResult);
  w.Number("RCCode", r.RCCode);
  w.Number("Block1FLength", r.Block1FLength);
  w.Array("Block1FData", r.Block1FData, block1f);
  w.Array("InkExtra", r.InkExtra, extras);
  return w.Finish();
}

namespace {

std::string RenderStatusJson(const CPrinterStatus& status, int depth) {
  const StatusInfo& info = status.Info();
  ObjectWriter w(depth);
  w.Number("RealStatusNo", info.RealStatusNo);
  w.Number("SimpleStatusNo", info.SimpleStatusNo);
  w.Number("NotifyNo", info.NotifyNo);
  w.Number("MessageId", info.MessageId);
  w.Number("DetailId", info.DetailId);
  w.Number("DisplayType", info.DisplayType);
  w.Number("SoundId", info.SoundId);
  w.Number("ButtonType", info.ButtonType);
  w.Number("ButtonType2", info.ButtonType2);
  return w.Finish();
}

}  // namespace

DecodeResult DecodeReply(std::span<const uint8_t> reply, const DecodeOptions& options) {
  StatusRecord record = InitialStatusRecord();
  const ReplyError error = ParseStatusReply(reply, record);
  const ReplyFormat format = DetectReplyFormat(reply);

  const uint32_t channel = options.channel.value_or(kDefaultChannel);
  const int32_t kind = ChannelKind(channel);
  StatusObjectRequest request;
  request.channel = channel;
  request.reply = reply;
  request.ink_slots = options.inks;
  const auto status = CStatusInfo::DecideStatusObject(request);
  // The condition bits are the status object's work.
  if (status && status->HasRecord()) record.Condition = status->Record().Condition;

  bool valid = error == ReplyError::kOk;
  std::string why = DescribeReplyError(error);
  if (kind == kKindHbm) {
    valid = status != nullptr;
    why = IsHbmReply(reply) ? "hbm reply holds no status block" : "not an hbm reply";
  }

  ObjectWriter w(1);
  w.Bool("valid", valid);
  w.String("format", IsHbmReply(reply) ? "hbm" : FormatName(format));
  if (!valid) w.String("error", why);
  w.Number("length", static_cast<long long>(reply.size()));
  // Even a failed parse shows what it had filled, which is often the clue.
  w.Raw("record", RenderRecordJson(record, format, 2));
  if (options.channel) {
    w.Number("channel", *options.channel);
  } else {
    w.Raw("channel", "null");
  }
  w.Number("inks", options.inks);
  w.Number("kind", kind);
  w.Raw("status", status ? RenderStatusJson(*status, 2) : "null");
  return {valid ? kExitValid : kExitInvalidReply, w.Finish() + "\n"};
}

std::string HexBytes(std::span<const uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(bytes.size() * 3);
  for (const uint8_t b : bytes) {
    if (!hex.empty()) hex += ' ';
    hex += kHex[b >> 4];
    hex += kHex[b & 0xF];
  }
  return hex;
}

DecodeResult DecodeSnmpPacket(std::span<const uint8_t> packet, const SnmpOptions& options) {
  snmp::SnmpMessage message;
  const snmp::SnmpError error = snmp::ReadSnmpMessage(packet, message);
  const snmp::SnmpReplyOutcome reply = snmp::ReadSnmpReply(packet);

  ObjectWriter w(1);
  w.Bool("valid", error == snmp::SnmpError::kOk);
  if (error != snmp::SnmpError::kOk) {
    w.String("error", error == snmp::SnmpError::kBer ? std::string("not BER: ") + snmp::DescribeBerError(message.ber_error)
                                                     : std::string(DescribeSnmpError(error)));
    w.Number("length", static_cast<long long>(packet.size()));
    w.Number("result", reply.result);
    return {kExitInvalidReply, w.Finish() + "\n"};
  }
  w.Number("length", static_cast<long long>(packet.size()));
  w.Number("message_length", static_cast<long long>(message.length));
  w.Number("version", message.version);
  w.Number("community_length", static_cast<long long>(message.community.size()));
  if (options.show_community) {
    w.String("community", std::string_view(reinterpret_cast<const char*>(message.community.data()),
                                           message.community.size()));
  }
  w.Number("pdu_tag", message.pdu_tag);
  w.Number("request_id", message.request_id);
  w.Number("error_status", message.error_status);
  w.Number("error_index", message.error_index);
  w.Number("binding_count", static_cast<long long>(message.bindings.size()));
  if (message.bindings.empty()) {
    w.Raw("oid", "null");
    w.Raw("value_tag", "null");
    w.Raw("value_hex", "null");
  } else {
    const snmp::SnmpBinding& first = message.bindings.front();
    const auto dotted = snmp::DottedOid(first.oid);
    if (dotted) {
      w.String("oid", *dotted);
    } else {
      w.Raw("oid", "null");
    }
    w.Number("value_tag", first.value_tag);
    w.String("value_hex", HexBytes(first.value));
  }
  w.Number("result", reply.result);
  if (reply.result > 0) w.String("reply_hex", HexBytes(reply.reply));
  if (message.pdu_tag == snmp::kPduGetRequest) {
    snmp::RequestDecode decoded;
    const snmp::RequestError request = snmp::DecodeCommandRequest(message, decoded);
    if (request == snmp::RequestError::kOk) {
      w.String("command_form", decoded.form == snmp::CommandForm::kPlain ? "plain" : "management");
      w.String("command_hex", HexBytes(decoded.command));
    } else {
      w.Raw("command_hex", "null");
      w.String("command_error", snmp::DescribeRequestError(request));
    }
  }
  return {kExitValid, w.Finish() + "\n"};
}

DecodeResult DecodeJobInfoBlock(std::span<const uint8_t> bytes) {
  progress::JobInfoBlock block;
  const progress::JobInfoError error = progress::ParseJobInfoBlock(bytes, block);
  ObjectWriter w(1);
  w.Bool("valid", error == progress::JobInfoError::kOk);
  if (error != progress::JobInfoError::kOk) {
    w.String("error", progress::JobInfoErrorText(error));
    w.Number("length", static_cast<long long>(bytes.size()));
    w.Bool("prints_to_file", false);
    return {kExitInvalidReply, w.Finish() + "\n"};
  }
  auto number_or_null = [](const std::optional<uint32_t>& number) {
    return number ? std::to_string(*number) : std::string("null");
  };
  w.Number("total", block.total);
  std::string items = "[";
  for (size_t i = 0; i < block.items.size(); ++i) {
    const progress::JobInfoItem& item = block.items[i];
    items += i ? ",\n" + Indent(2) : "\n" + Indent(2);
    items += "{\"type\": " + std::to_string(item.type) + ", \"data_offset\": " + std::to_string(item.data_offset) +
             ", \"size\": " + std::to_string(item.data_size) + ", \"number\": " + number_or_null(item.number) + "}";
  }
  items += block.items.empty() ? "]" : "\n" + Indent(1) + "]";
  w.Raw("items", items);
  w.Array("flags", block.flags.data(), block.flags.size());
  w.Raw("job_id", number_or_null(block.NumberOf(progress::kJobInfoItemJobId)));
  w.Raw("option", number_or_null(block.NumberOf(progress::kJobInfoItemOption)));
  uint32_t job_id = 0;
  w.Bool("prints_to_file", progress::IsPrintingPortFile(bytes, job_id));
  w.Bool("no_dialog_change", block.HasFlag(progress::kJobInfoFlagNoDialogChange));
  return {kExitValid, w.Finish() + "\n"};
}

DecodeResult DecodeCartridgeReply(std::span<const uint8_t> reply) {
  ObjectWriter w(1);
  const bool remaining = reply.size() >= 12 && reply[9] == 'I' && reply[10] == 'R' && reply[11] == ':';
  if (remaining) {
    const RemainingAmounts amounts = ParseRemainingAmounts(reply);
    w.String("kind", "remaining");
    w.Number("result", amounts.result);
    ObjectWriter record(2);
    record.Number("Black", amounts.black);
    record.Number("Color", amounts.color);
    w.Raw("record", record.Finish());
    return {amounts.result == 1 ? kExitValid : kExitInvalidReply, w.Finish() + "\n"};
  }
  std::array<CartridgeInfo, kCartridgeSlots> records;
  CartridgeError error = CartridgeError::kNone;
  const int result = AnalyzeInfomationData(reply, records, 0, &error);
  w.String("kind", "information");
  w.Number("result", result);
  const int number = CartridgeErrorNumber(error);
  w.Raw("error", number ? std::to_string(number) : "null");
  if (error != CartridgeError::kNone) w.String("reason", CartridgeErrorName(error));
  const std::array<int, kCartridgeSlots> parsed = {result, 0, 0, 0};
  SlotResults logo{};
  (void)CheckLOGOstringErr(records, parsed, 1, logo);
  const CartridgeInfo& r = records[0];
  ObjectWriter record(2);
  record.Number("FormatVersion", r.FormatVersion);
  record.Number("ProductionYear", r.ProductionYear);
  record.Number("ProductionMonth", r.ProductionMonth);
  record.Number("IC1", r.IC1);
  record.Number("IC2", r.IC2);
  record.Number("IK1", r.IK1);
  record.Number("IK2", r.IK2);
  record.String("Logo", r.Logo);
  record.Bool("LogoError", logo[0] == 1);
  w.Raw("record", record.Finish());
  return {result == 1 ? kExitValid : kExitInvalidReply, w.Finish() + "\n"};
}

int RunQuery(std::string_view printer, const DecodeOptions& options, const PrinterQuery& query, std::ostream& out) {
  const QueryAnswer answer = query(printer);
  if (answer.result <= 0) {
    ObjectWriter w(1);
    w.String("printer", printer);
    w.Number("result", answer.result);
    w.String("meaning", answer.meaning);
    out << w.Finish() << "\n";
    return kExitInvalidReply;
  }
  DecodeOptions with_channel = options;
  with_channel.channel = answer.channel;
  const DecodeResult decoded = DecodeReply(answer.reply, with_channel);
  // The decoded object, with the printer and the raw reply added at its end.
  std::string json = decoded.json;
  const size_t close = json.rfind('}');
  json.insert(close, ",\n  \"printer\": \"" + JsonEscape(printer) + "\",\n  \"reply_hex\": \"" +
                         HexBytes(answer.reply) + "\"\n");
  // Trim the newline that preceded the closing brace of the decoded object.
  if (const size_t before = json.rfind("\n,\n  \"printer\""); before != std::string::npos) json.erase(before, 1);
  out << json;
  return decoded.exit_code;
}

namespace {

// The input operands of a command: hex (unquoted hex split by the shell
// arrives as several arguments and is joined), or one "@FILE" or "-" on its
// own. A problem is reported as a usage error.
std::optional<std::vector<uint8_t>> ReadInputArguments(const std::vector<std::string_view>& parts,
                                                       std::string_view name, std::istream& in, std::ostream& err) {
  if (parts.empty()) {
    Usage(err, "missing " + std::string(name));
    return std::nullopt;
  }
  std::string joined;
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

int RunSnmp(std::span<const std::string_view> args, std::istream& in, std::ostream& out, std::ostream& err) {
  SnmpOptions options;
  std::vector<std::string_view> packets;
  bool options_done = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (options_done || arg == "-" || arg.empty() || arg.front() != '-') {
      packets.push_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--help" || arg == "-h") {
      out << kHelpText;
      return kExitValid;
    } else if (arg == "--show-community") {
      options.show_community = true;
    } else {
      Usage(err, "unknown option '" + std::string(arg) + "'");
      return kExitUsage;
    }
  }
  const auto bytes = ReadInputArguments(packets, "PACKET", in, err);
  if (!bytes) return kExitUsage;
  const DecodeResult result = DecodeSnmpPacket(*bytes, options);
  out << result.json;
  return result.exit_code;
}

// A command whose only arguments are one input (hex, @FILE or -) decoded by |decode|.
int RunOneInput(std::span<const std::string_view> args, std::string_view input_name,
                DecodeResult (*decode)(std::span<const std::uint8_t>), std::istream& in, std::ostream& out,
                std::ostream& err) {
  std::vector<std::string_view> inputs;
  bool options_done = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (options_done || arg == "-" || arg.empty() || arg.front() != '-') {
      inputs.push_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--help" || arg == "-h") {
      out << kHelpText;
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

int RunJobInfo(std::span<const std::string_view> args, std::istream& in, std::ostream& out, std::ostream& err) {
  return RunOneInput(args, "BLOCK", [](std::span<const std::uint8_t> bytes) { return DecodeJobInfoBlock(bytes); }, in,
                     out, err);
}

int RunCartridge(std::span<const std::string_view> args, std::istream& in, std::ostream& out, std::ostream& err) {
  return RunOneInput(args, "REPLY", [](std::span<const std::uint8_t> bytes) { return DecodeCartridgeReply(bytes); },
                     in, out, err);
}

}  // namespace

int RunVrxstat(std::span<const std::string_view> args, std::istream& in, std::ostream& out, std::ostream& err,
               const PrinterQuery& query) {
  if (args.empty()) {
    err << "usage: " << kUsageLine << " (--help for details)\n";
    return kExitUsage;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    out << kHelpText;
    return kExitValid;
  }
  if (args[0] == "query") {
    if (!query) {
      Usage(err, "query needs the Windows build of vrxstat");
      return kExitUsage;
    }
    if (args.size() != 2 || args[1].empty()) {
      Usage(err, "query wants one PRINTER name");
      return kExitUsage;
    }
    return RunQuery(args[1], DecodeOptions{}, query, out);
  }
  if (args[0] == "snmp") return RunSnmp(args, in, out, err);
  if (args[0] == "jobinfo") return RunJobInfo(args, in, out, err);
  if (args[0] == "cartridge") return RunCartridge(args, in, out, err);
  if (args[0] != "decode") {
    Usage(err, "unknown command '" + std::string(args[0]) + "'");
    return kExitUsage;
  }

  DecodeOptions options;
  std::vector<std::string_view> replies;
  bool options_done = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (options_done || arg == "-" || arg.empty() || arg.front() != '-') {
      replies.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      out << kHelpText;
      return kExitValid;
    }
    // "--name value" or "--name=value".
    std::string_view name = arg;
    std::optional<std::string_view> value;
    if (const size_t eq = arg.find('='); eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    if (name != "--channel" && name != "--inks") {
      Usage(err, "unknown option '" + std::string(name) + "'");
      return kExitUsage;
    }
    if (!value) {
      if (i + 1 == args.size()) {
        Usage(err, std::string(name) + " needs a value");
        return kExitUsage;
      }
      value = args[++i];
    }
    if (name == "--channel") {
      options.channel = ParseChannel(*value);
      if (!options.channel) {
        Usage(err, "--channel wants a 32-bit hex number, not '" + std::string(*value) + "'");
        return kExitUsage;
      }
    } else {
      const auto inks = ParseInks(*value);
      if (!inks) {
        Usage(err, "--inks wants a number from 1 to " + std::to_string(kMaxInks) + ", not '" + std::string(*value) +
                       "'");
        return kExitUsage;
      }
      options.inks = *inks;
    }
  }

  const auto bytes = ReadInputArguments(replies, "REPLY", in, err);
  if (!bytes) return kExitUsage;
  const DecodeResult result = DecodeReply(*bytes, options);
  out << result.json;
  return result.exit_code;
}

}  // namespace vrx::vrxstat
