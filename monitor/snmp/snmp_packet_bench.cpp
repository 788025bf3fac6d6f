// Network command packets per second: building them and reading responses.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "monitor/snmp/snmp_packet.h"
#include "monitor/snmp/snmp_reader.h"

namespace {

using vrx::snmp::Bytes;

// Two of the 14 bytes, 0x9A and 0xE4, are 0x80 or above, so the table grows to 16 bytes once
// encoded and the escape path is measured too.
const Bytes kNameTable = {'I', 'n', 'v', 'o', 'i', 'c', 'e', ' ', 0x9A, 0xE4, '.', 'p', 'd', 'f'};

void BM_BuildStatusRequest(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(vrx::snmp::MakeCommandPacket(vrx::snmp::kCommandStatus));
  state.SetItemsProcessed(state.iterations());
}

void BM_BuildJobResetPlain(benchmark::State& state) {
  const vrx::snmp::JobReset reset{0x1234569A, 1, kNameTable};
  for (auto _ : state) benchmark::DoNotOptimize(vrx::snmp::BuildNetWkRJcommand(reset));
  state.SetItemsProcessed(state.iterations());
}

// A GetResponse whose value carries a status reply of |reply_bytes| bytes.
Bytes Response(size_t reply_bytes) {
  // One byte more than the reply, because the reader drops the value's first byte before handing
  // the rest over.
  Bytes value(reply_bytes + 1, 'S');
  value[0] = 0;
  Bytes oid(std::begin(vrx::snmp::kManagementPrefix), std::end(vrx::snmp::kManagementPrefix));
  oid.insert(oid.end(), std::begin(vrx::snmp::kCommandStatus), std::end(vrx::snmp::kCommandStatus));
  // Writes at most one byte after 0x81, so content may not exceed 255 bytes. The 200-byte reply
  // reaches that limit exactly: the outermost content is 3 (version) + 8 (community) + 244 (PDU) =
  // 255. A larger argument below needs a 0x82 form here first.
  auto tlv = [](uint8_t tag, const Bytes& content) {
    Bytes out = {tag};
    if (content.size() >= 0x80) out.push_back(0x81);
    out.push_back(static_cast<uint8_t>(content.size()));
    out.insert(out.end(), content.begin(), content.end());
    return out;
  };
  auto cat = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const Bytes binding = tlv(0x30, cat({tlv(0x06, oid), tlv(0x04, value)}));
  const Bytes pdu = tlv(0xA2, cat({tlv(0x02, {1}), tlv(0x02, {0}), tlv(0x02, {0}), tlv(0x30, binding)}));
  return tlv(0x30, cat({tlv(0x02, {0}), tlv(0x04, {'p', 'u', 'b', 'l', 'i', 'c'}), pdu}));
}

void BM_ReadResponse(benchmark::State& state) {
  const Bytes packet = Response(static_cast<size_t>(state.range(0)));
  std::vector<uint8_t> reply;
  int last_error = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(vrx::snmp::GetPrinterReplyFromPacket(packet, reply, last_error));
    benchmark::DoNotOptimize(reply.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(packet.size()));
}

void BM_DecodeRequest(benchmark::State& state) {
  // Dereferenced unchecked: a 14-byte table and name type 1 are within the builder's limits, so a
  // packet comes back.
  const Bytes packet = *vrx::snmp::BuildNetWkRJcommand({0x1234569A, 1, kNameTable});
  vrx::snmp::RequestDecode decoded;
  for (auto _ : state) {
    benchmark::DoNotOptimize(vrx::snmp::DecodeCommandRequest(packet, decoded));
    benchmark::DoNotOptimize(decoded.command.data());
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_BuildStatusRequest);
BENCHMARK(BM_BuildJobResetPlain);
// With 16 bytes each length stays in the short form; with 200 the value and everything enclosing
// it take 0x81 lengths.
BENCHMARK(BM_ReadResponse)->Arg(16)->Arg(200);
BENCHMARK(BM_DecodeRequest);

}  // namespace

BENCHMARK_MAIN();
