// Throughput of unwrapping the framed printer stream: typical band packets of
// a few KiB with a marker between bands, handed over in write calls of
// 64 KiB that split packets anywhere.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "render/output/framed_stream.h"

namespace {

std::vector<std::uint8_t> MakeStream(std::size_t packets, std::uint32_t packet_size) {
  std::vector<std::uint8_t> stream;
  for (std::size_t i = 0; i < packets; ++i) {
    if (i % 16 == 0) stream.insert(stream.end(), {0x00, 0x00, 0x0D, 0x01, 0x04, 0x00, 1, 2, 3, 4, 0x00, 0x00});
    stream.push_back(static_cast<std::uint8_t>(packet_size & 0xFF));
    stream.push_back(static_cast<std::uint8_t>(packet_size >> 8));
    stream.insert(stream.end(), packet_size, static_cast<std::uint8_t>(i));
  }
  return stream;
}

void BM_UnwrapFramedStream(benchmark::State& state) {
  const auto stream = MakeStream(4096, static_cast<std::uint32_t>(state.range(0)));
  constexpr std::size_t kWrite = 64 * 1024;
  // The sink copies each piece, as a spooler write would.
  std::vector<std::uint8_t> sent(stream.size());
  std::size_t payload = 0;
  for (auto _ : state) {
    std::uint32_t parser_state = 0;
    for (std::size_t at = 0; at < stream.size(); at += kWrite) {
      const std::size_t n = std::min(kWrite, stream.size() - at);
      const auto result = vrx::render::output::ParseFramedStream(
          std::span<const std::uint8_t>(stream.data() + at, n), parser_state, true,
          [&](std::span<const std::uint8_t> piece) {
            std::memcpy(sent.data() + payload % (sent.size() - 0x8000), piece.data(), piece.size());
            payload += piece.size();
            return piece.size();
          });
      parser_state = result.state;
    }
  }
  benchmark::DoNotOptimize(payload);
  benchmark::DoNotOptimize(sent.data());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream.size()));
}
BENCHMARK(BM_UnwrapFramedStream)->Arg(512)->Arg(8192)->Arg(32767);

}  // namespace

BENCHMARK_MAIN();
