// What the vrxstat commands share: the JSON object writer, the input
// operands of a command, usage errors and the help text. Each command lives
// in a file of its own (decode, query, snmp, jobinfo, cartridge); vrxstat.cpp
// picks one.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/vrxstat/vrxstat.h"

namespace vrx::vrxstat {

inline std::string Indent(int depth) { return std::string(static_cast<size_t>(depth) * 2, ' '); }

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
void Usage(std::ostream& err, const std::string& problem);

// Each command's part of the help, and all of them in the usage line's order.
extern const char* const kDecodeHelp;
extern const char* const kQueryHelp;
extern const char* const kSnmpHelp;
extern const char* const kJobInfoHelp;
extern const char* const kCartridgeHelp;
[[nodiscard]] std::string HelpText();

// The input operands of a command: hex (unquoted hex split by the shell
// arrives as several arguments and is joined), or one "@FILE" or "-" on its
// own. A problem is reported as a usage error.
[[nodiscard]] std::optional<std::vector<uint8_t>> ReadInputArguments(const std::vector<std::string_view>& parts,
                                                                     std::string_view name, std::istream& in,
                                                                     std::ostream& err);

// A command whose only arguments are one input (hex, @FILE or -) decoded by |decode|.
[[nodiscard]] int RunOneInput(std::span<const std::string_view> args, std::string_view input_name,
                              DecodeResult (*decode)(std::span<const std::uint8_t>), std::istream& in,
                              std::ostream& out, std::ostream& err);

// The commands; args[0] is the command's name.
[[nodiscard]] int RunDecode(std::span<const std::string_view> args, std::istream& in, std::ostream& out,
                            std::ostream& err);
[[nodiscard]] int RunQueryCommand(std::span<const std::string_view> args, const PrinterQuery& query,
                                  std::ostream& out, std::ostream& err);
[[nodiscard]] int RunSnmp(std::span<const std::string_view> args, std::istream& in, std::ostream& out,
                          std::ostream& err);
[[nodiscard]] int RunJobInfo(std::span<const std::string_view> args, std::istream& in, std::ostream& out,
                             std::ostream& err);
[[nodiscard]] int RunCartridge(std::span<const std::string_view> args, std::istream& in, std::ostream& out,
                               std::ostream& err);

}  // namespace vrx::vrxstat
