// Benchmarks that time a program nobody here wrote (Ghostscript, ImageMagick)
// beside ours: one run of its command per iteration, as manual time.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <string>

namespace vrx::test {

// Runs |command| once per iteration of |state| and reports each run's wall
// time; a failing run skips the benchmark with |failure|. Returns the best
// run's seconds (infinity when none ran).
inline double TimePeerCommand(benchmark::State& state, const std::string& command, const char* failure) {
  double best = std::numeric_limits<double>::infinity();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError(failure);
      break;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    best = std::min(best, seconds);
  }
  return best;
}

}  // namespace vrx::test
