// vrxstat cartridge: a cartridge information or remaining-amount reply
// through the monitor's parsers.
#include <array>

#include "monitor/ink/cartridge_info.h"
#include "tools/vrxstat/command_support.h"

namespace vrx::vrxstat {

const char* const kCartridgeHelp =
    "usage: vrxstat cartridge REPLY\n"
    "\n"
    "Reads one cartridge information reply (\"II:\") or, for an \"IR:\" reply,\n"
    "one remaining-amount reply, as the monitor does, and prints the parser's\n"
    "result (1, 0 or -1, with the error number when it has one) and the\n"
    "record: format version, production date, ink codes and amounts, the logo\n"
    "text and whether the logo test fails for it; or the black and colour\n"
    "amounts. REPLY takes the same forms as for decode. Exit status: 0 result\n"
    "1, 1 otherwise, 2 usage error.\n";

// Chooses the parser by the tag in the reply and returns the JSON text with an exit status. A
// result of 0 or -1 still gives a full object, with the exit status for an invalid reply.
DecodeResult DecodeCartridgeReply(std::span<const uint8_t> reply) {
  ObjectWriter w(1);
  // The tag sits in bytes 9 to 11, so the reply needs at least 12 bytes before they may be looked
  // at. A shorter or differently tagged reply goes to the information parser, which then reports
  // on it.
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
  // Number 0 is printed as null. The reason below depends on the error value itself, so it does
  // not need a number.
  w.Raw("error", number ? std::to_string(number) : "null");
  if (error != CartridgeError::kNone) w.String("reason", CartridgeErrorName(error));
  // Only slot 0 was parsed, so it alone carries the result; the other slots hold 0.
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
  // The flag is true when the logo test fails, not when it passes.
  record.Bool("LogoError", logo[0] == 1);
  w.Raw("record", record.Finish());
  return {result == 1 ? kExitValid : kExitInvalidReply, w.Finish() + "\n"};
}

int RunCartridge(std::span<const std::string_view> args, std::istream& in, std::ostream& out, std::ostream& err) {
  // The lambda captures nothing, which lets it convert to the plain function pointer RunOneInput
  // takes.
  return RunOneInput(args, "REPLY", [](std::span<const std::uint8_t> bytes) { return DecodeCartridgeReply(bytes); },
                     in, out, err);
}

}  // namespace vrx::vrxstat
