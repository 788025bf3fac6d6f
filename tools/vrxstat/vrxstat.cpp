/*
 * Picks the command from the first argument and hands the whole argument list on, so each
 * command's own arguments start at index 1. Results and help go to the output stream, usage
 * problems to the error stream with exit status 2.
 */
#include "tools/vrxstat/vrxstat.h"

#include <ostream>

#include "tools/vrxstat/command_support.h"

namespace vrx::vrxstat {
namespace {

constexpr const char* kUsageLine =
    "vrxstat decode [--channel 0xNNNNNNNN] [--inks N] REPLY | vrxstat query PRINTER"
    " | vrxstat snmp [--show-community] PACKET | vrxstat jobinfo BLOCK | vrxstat cartridge REPLY";

}  // namespace

// Must stay a single line: the command line tests require the only newline to be the last
// character.
void Usage(std::ostream& err, const std::string& problem) {
  err << "vrxstat: " << problem << "; usage: " << kUsageLine << "\n";
}

std::string HelpText() {
  return std::string(kDecodeHelp) + "\n" + kQueryHelp + "\n" + kSnmpHelp + "\n" + kJobInfoHelp + "\n" +
         kCartridgeHelp;
}

// The query function is passed on even when empty; RunQueryCommand is what refuses it.
int RunVrxstat(std::span<const std::string_view> args, std::istream& in, std::ostream& out, std::ostream& err,
               const PrinterQuery& query) {
  if (args.empty()) {
    err << "usage: " << kUsageLine << " (--help for details)\n";
    return kExitUsage;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    out << HelpText();
    return kExitValid;
  }
  if (args[0] == "query") return RunQueryCommand(args, query, out, err);
  if (args[0] == "snmp") return RunSnmp(args, in, out, err);
  if (args[0] == "jobinfo") return RunJobInfo(args, in, out, err);
  if (args[0] == "cartridge") return RunCartridge(args, in, out, err);
  // Every other command has returned by now, so what is not "decode" is unknown.
  if (args[0] != "decode") {
    Usage(err, "unknown command '" + std::string(args[0]) + "'");
    return kExitUsage;
  }
  return RunDecode(args, in, out, err);
}

}  // namespace vrx::vrxstat
