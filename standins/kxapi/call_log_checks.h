// Test helpers over the simulator's call log file: read it whole, and check
// that every start of the library had its release and every opened channel
// was closed.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "standins/kxapi/call_log.h"

namespace vrx::kxsim::test {

// |path| holds only ASCII in the tests (a temporary directory).
[[nodiscard]] inline CallLog ReadCallLogFile(const std::wstring& path) {
  std::ifstream file(std::string(path.begin(), path.end()), std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return ParseCallLog(text.str());
}

inline void ExpectBalancedCallLog(const CallLog& log) {
  for (const auto& [pid, balance] : log.InitializeBalance()) EXPECT_EQ(balance, 0) << "process " << pid;
  for (const auto& [pid, balance] : log.OpenChannelBalance()) EXPECT_EQ(balance, 0) << "process " << pid;
  EXPECT_EQ(log.Count("KXInitialize"), log.Count("KXRelease"));
}

}  // namespace vrx::kxsim::test
