// vrxstat query: the one-shot status query of an installed printer (the
// Windows build supplies the query), decoded like a reply.
#include <ostream>

#include "tools/vrxstat/command_support.h"

namespace vrx::vrxstat {

const char* const kQueryHelp =
    "usage: vrxstat query PRINTER        (Windows)\n"
    "\n"
    "Asks an installed printer for its status once, through the driver's\n"
    "communication library, and prints the decoded reply with its raw bytes,\n"
    "or the query's result and meaning. Exit status 0 on a status, 1 otherwise.\n";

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

int RunQueryCommand(std::span<const std::string_view> args, const PrinterQuery& query, std::ostream& out,
                    std::ostream& err) {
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

}  // namespace vrx::vrxstat
