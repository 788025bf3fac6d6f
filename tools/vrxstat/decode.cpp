// vrxstat decode: a printer status reply, its record and the status the
// monitor makes of it on a channel.
#include <algorithm>
#include <cstring>
#include <ostream>

#include "monitor/status/status_info.h"
#include "tools/vrxstat/command_support.h"

namespace vrx::vrxstat {

const char* const kDecodeHelp =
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
    "does not, 2 usage error.\n";

namespace {

// Three separate characters without a terminating zero, so sizeof gives exactly the 3 bytes to
// compare.
constexpr uint8_t kHbmHeader[] = {'h', 'b', 'm'};

// The length is tested first, so a reply shorter than the prefix is not read past its end.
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

// Renders the record as JSON, with array lengths that depend on the reply format. The count
// members show the record's own values while the arrays use clamped ones, so a count can be larger
// than the list printed beside it.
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
  // One entry other than 0xFF is enough to print the whole list, so that positions still match the
  // ink slots; otherwise the array is empty.
  if (format == ReplyFormat::kBinary &&
      std::any_of(r.InkExtra, r.InkExtra + inks, [](uint8_t v) { return v != 0xFF; })) {
    extras = inks;
  }
  const size_t warnings = std::min<size_t>(r.WarningCount, kMaxWarnings);
  const size_t block1f = std::min<size_t>(r.Block1FLength, kBlock1FBytes);
  // A name that fills the field has no terminating zero; memchr then returns null and the full
  // field size is used, which keeps the string view inside the array.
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

// Runs the reply through two paths: the parser fills the record, and the status object is decided
// from the same bytes together with the channel and ink slots. Which of the two decides validity
// depends on the kind of channel.
DecodeResult DecodeReply(std::span<const uint8_t> reply, const DecodeOptions& options) {
  StatusRecord record = InitialStatusRecord();
  const ReplyError error = ParseStatusReply(reply, record);
  const ReplyFormat format = DetectReplyFormat(reply);

  // An omitted channel is decoded as the default one but printed as null further down, so the
  // output shows that the number was not given.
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
  // On this kind of channel the parser's verdict is replaced: the reply is valid if a status
  // object came back. The message then tells a wrong prefix from an hbm reply that gave no status.
  if (kind == kKindHbm) {
    valid = status != nullptr;
    why = IsHbmReply(reply) ? "hbm reply holds no status block" : "not an hbm reply";
  }

  ObjectWriter w(1);
  w.Bool("valid", valid);
  // The label follows the reply's first bytes, not the channel, so an hbm reply sent to another
  // channel is still called hbm.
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

// Sorts the arguments into options and reply operands, then reads the input and decodes it. Index
// 0 is the command's name, so the loop starts at 1. A repeated option overwrites the earlier
// value.
int RunDecode(std::span<const std::string_view> args, std::istream& in, std::ostream& out, std::ostream& err) {
  DecodeOptions options;
  std::vector<std::string_view> replies;
  bool options_done = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // A lone "-" stands for standard input and so counts as an operand, as does an empty argument.
    // After "--", arguments that begin with a dash are operands too.
    if (options_done || arg == "-" || arg.empty() || arg.front() != '-') {
      replies.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    // Help returns at once, before input is read, but an error in an argument before it is
    // reported first.
    if (arg == "--help" || arg == "-h") {
      out << HelpText();
      return kExitValid;
    }
    // "--name value" or "--name=value".
    std::string_view name = arg;
    std::optional<std::string_view> value;
    // Splits at the first equals sign. "--inks=" gives an empty value, which is present and so
    // goes to ParseInks rather than being reported as missing.
    if (const size_t eq = arg.find('='); eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    // The name is checked before a value is looked for, so a mistyped last option is reported as
    // unknown and not as lacking a value.
    if (name != "--channel" && name != "--inks") {
      Usage(err, "unknown option '" + std::string(name) + "'");
      return kExitUsage;
    }
    if (!value) {
      if (i + 1 == args.size()) {
        Usage(err, std::string(name) + " needs a value");
        return kExitUsage;
      }
      // Advancing i consumes the next argument whatever it looks like, so the loop does not take
      // it for an operand or option.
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

  // Input is read after the options have been accepted, so a usage error does not wait on standard
  // input. ReadInputArguments has already reported its own problem when it returns nothing.
  const auto bytes = ReadInputArguments(replies, "REPLY", in, err);
  if (!bytes) return kExitUsage;
  const DecodeResult result = DecodeReply(*bytes, options);
  // The JSON goes out for an invalid reply as well; the exit status and the "valid" member tell
  // the two apart.
  out << result.json;
  return result.exit_code;
}

}  // namespace vrx::vrxstat
