// Replies per second through the status reply parser.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "monitor/status/status_parser.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

const std::vector<uint8_t> kAsciiReply =
    Bytes("@BDC ST\r\nST:01;ER:00;IQ:64503C28;WR:10,11;RC:00;INK:0003,0004,0005,0001;CA:00;\x0C");

std::vector<uint8_t> BinaryReply() {
  std::vector<uint8_t> blocks = {0x01, 1, 0x03, 0x02, 1, 0xFF, 0x04, 2, 0x10, 0x11, 0x13, 1, 0x00,
                                 0x0F, 13, 3, 3, 1, 100, 4, 2, 80, 5, 3, 60, 1, 0, 40,
                                 0x19, 13, 0x01, 0x78, 0x56, 0x34, 0x12, 'R', 'e', 'p', 'o', 'r', 't', '.', 'd'};
  std::vector<uint8_t> reply = Bytes("@BDC ST2\r\n");
  // The length word counts the blocks alone, low byte first: here 43 bytes, so 0x2B and then 0.
  // The fixed high byte limits this builder to 255 bytes of blocks.
  reply.push_back(static_cast<uint8_t>(blocks.size()));
  reply.push_back(0);
  reply.insert(reply.end(), blocks.begin(), blocks.end());
  return reply;
}

void Parse(benchmark::State& state, const std::vector<uint8_t>& reply) {
  // One record serves every iteration, because the parser first sets it back to its initial state;
  // that reset is part of the measured time.
  vrx::StatusRecord record;
  for (auto _ : state) {
    // Both the result and the record are passed on, so that the compiler cannot drop the parse as
    // unused work.
    benchmark::DoNotOptimize(vrx::ParseStatusReply(reply, record));
    benchmark::DoNotOptimize(record);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(reply.size()));
}

void BM_AsciiReply(benchmark::State& state) { Parse(state, kAsciiReply); }
void BM_BinaryReply(benchmark::State& state) {
  // Built once, even when the library calls this function again with another iteration count.
  static const std::vector<uint8_t> reply = BinaryReply();
  Parse(state, reply);
}

BENCHMARK(BM_AsciiReply);
BENCHMARK(BM_BinaryReply);

}  // namespace

BENCHMARK_MAIN();
