// Helpers of the vrxstat tests: the tool run on a command line with a given
// standard input, and a table of such runs with what each must print.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/vrxstat/vrxstat.h"

namespace vrx::vrxstat::tool_test {

using Bytes = std::vector<uint8_t>;

struct RunOutcome {
  int code;
  std::string out;
  std::string err;
};

inline RunOutcome RunTool(std::vector<std::string_view> args, const std::string& stdin_bytes = {}) {
  std::istringstream in(stdin_bytes);
  std::ostringstream out, err;
  const int code = RunVrxstat(args, in, out, err);
  return {code, out.str(), err.str()};
}

// One run of the tool: its arguments and standard input, the exit code, and
// fragments of what it prints ("" for nothing at all on that stream).
struct ToolCase {
  std::vector<std::string_view> args;
  std::string stdin_bytes;
  int code;
  const char* out;
  const char* err;
};

inline void ExpectToolRuns(std::span<const ToolCase> cases) {
  for (const ToolCase& c : cases) {
    std::string label;
    for (const auto a : c.args) label += std::string(a) + " ";
    const RunOutcome r = RunTool(c.args, c.stdin_bytes);
    EXPECT_EQ(r.code, c.code) << label << "\n" << r.out << r.err;
    if (*c.out) {
      EXPECT_NE(r.out.find(c.out), std::string::npos) << label << "\n" << r.out;
    } else {
      EXPECT_EQ(r.out, "") << label;
    }
    if (*c.err) {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << label << "\n" << r.err;
      // A usage error is a single line.
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << label << "\n" << r.err;
    } else {
      EXPECT_EQ(r.err, "") << label;
    }
  }
}

}  // namespace vrx::vrxstat::tool_test
