// vrxstat jobinfo: a job information block through the monitor's parser.
#include "monitor/progress/job_info_block.h"
#include "tools/vrxstat/command_support.h"

namespace vrx::vrxstat {

const char* const kJobInfoHelp =
    "usage: vrxstat jobinfo BLOCK\n"
    "\n"
    "Reads one job information block, as the printer driver hands it to the\n"
    "monitor, and prints its total size, the items in use (type, data offset,\n"
    "size, number), the flag bytes, the job identifier and option numbers, and\n"
    "whether the job prints to a file port and asks for no dialog change.\n"
    "BLOCK takes the same forms as REPLY. Exit status: 0 valid, 1 not valid,\n"
    "2 usage error.\n";

// A block that fails to parse gives a short object with the error and the input length, and none
// of its items. prints_to_file is present either way, so a reader of the JSON can rely on that
// key.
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
  // An item may carry no number; null keeps that apart from a real 0.
  auto number_or_null = [](const std::optional<uint32_t>& number) {
    return number ? std::to_string(*number) : std::string("null");
  };
  w.Number("total", block.total);
  // Put together by hand, one item per line, and passed to Raw as finished JSON. Indent(2) places
  // items one level below the keys.
  std::string items = "[";
  for (size_t i = 0; i < block.items.size(); ++i) {
    const progress::JobInfoItem& item = block.items[i];
    // The comma goes before each item but the first, so none trails after the last.
    items += i ? ",\n" + Indent(2) : "\n" + Indent(2);
    items += "{\"type\": " + std::to_string(item.type) + ", \"data_offset\": " + std::to_string(item.data_offset) +
             ", \"size\": " + std::to_string(item.data_size) + ", \"number\": " + number_or_null(item.number) + "}";
  }
  // With no items the brackets close on the same line and give [].
  items += block.items.empty() ? "]" : "\n" + Indent(1) + "]";
  w.Raw("items", items);
  w.Array("flags", block.flags.data(), block.flags.size());
  w.Raw("job_id", number_or_null(block.NumberOf(progress::kJobInfoItemJobId)));
  w.Raw("option", number_or_null(block.NumberOf(progress::kJobInfoItemOption)));
  // Needed for the call but not read afterwards; the job_id printed above comes from the parsed
  // block. IsPrintingPortFile gets the raw bytes, not that block.
  uint32_t job_id = 0;
  w.Bool("prints_to_file", progress::IsPrintingPortFile(bytes, job_id));
  w.Bool("no_dialog_change", block.HasFlag(progress::kJobInfoFlagNoDialogChange));
  return {kExitValid, w.Finish() + "\n"};
}

int RunJobInfo(std::span<const std::string_view> args, std::istream& in, std::ostream& out, std::ostream& err) {
  // The lambda captures nothing, which lets it convert to the plain function pointer RunOneInput
  // takes. "BLOCK" replaces REPLY in the messages about missing or combined arguments.
  return RunOneInput(args, "BLOCK", [](std::span<const std::uint8_t> bytes) { return DecodeJobInfoBlock(bytes); }, in,
                     out, err);
}

}  // namespace vrx::vrxstat
