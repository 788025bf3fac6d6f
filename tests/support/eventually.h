// Test helper: waits for something another thread or process does. The
// condition is asked again every millisecond until it holds; the generous
// bound only keeps a broken build from hanging, the outcome never depends on
// timing. A test that checks that something did not happen first waits here
// for the point where it could have happened.
#pragma once

#include <chrono>
#include <thread>

namespace vrx::test {

template <typename Done>
[[nodiscard]] bool Eventually(Done done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace vrx::test
