// libFuzzer target: any bytes as a request on the network channel of preset
// network_d4, in each of its states. What the agent queues must be a
// GetResponse that the monitor's reader takes and that echoes the request, or
// (in the raw state) the scenario's bytes; every log line must read back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/snmp/snmp_reader.h"
#include "standins/kxapi/call_log.h"
#include "standins/kxapi/presets.h"
#include "standins/kxapi/scenario.h"
#include "standins/kxapi/simulator.h"
#include "standins/kxapi/snmp_agent.h"

namespace {

using namespace vrx::kxsim;

class FuzzEnvironment final : public Environment {
 public:
  explicit FuzzEnvironment(std::shared_ptr<const Scenario> scenario) : scenario_(std::move(scenario)) {}
  std::shared_ptr<const Scenario> CurrentScenario() override { return scenario_; }
  std::string SelectedState(const std::string&) override { return state; }
  void Record(std::string_view, const std::string& line) override {
    const CallLog log = ParseCallLog(line);
    if (log.records.size() != 1 || log.malformed_lines != 0) __builtin_trap();
  }
  uint32_t ProcessId() override { return 1; }
  uint64_t NowMs() override { return 0; }
  std::string state;

 private:
  std::shared_ptr<const Scenario> scenario_;
};

std::shared_ptr<const Scenario> LoadPreset() {
  auto scenario = std::make_shared<Scenario>();
  ParseError error;
  const Preset* preset = FindPreset("network_d4");
  // One more state, whose responses carry their binding twice.
  const std::string text = preset ? std::string(preset->text) + "\nstate two_bindings\n  snmp bindings 2\n" : "";
  if (!ParseScenario(text, *scenario, error)) __builtin_trap();
  return scenario;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::shared_ptr<const Scenario> scenario = LoadPreset();
  const Printer& printer = scenario->printers.front();
  FuzzEnvironment env(scenario);
  Simulator sim(env);
  (void)sim.Initialize();
  const std::vector<uint8_t> packet(data, data + size);
  vrx::snmp::SnmpMessage request;
  const bool request_read = vrx::snmp::ReadSnmpMessage(packet, request) == vrx::snmp::SnmpError::kOk;
  for (const PrinterState& state : printer.states) {
    env.state = state.name;
    const int handle = sim.OpenChannel(1, printer.name.c_str(), 0x00000004).result;
    if (handle <= 0) __builtin_trap();
    if (sim.Send(handle, packet.data(), static_cast<int>(packet.size())).result != static_cast<int>(size)) {
      __builtin_trap();
    }
    int announced = 0;
    const int first = sim.Receive(handle, nullptr, &announced, 0).result;
    if (first == vrx::kxapi::kBufferTooSmall) {
      if (!request_read || announced <= 0) __builtin_trap();  // only a message is answered
      std::vector<uint8_t> response(static_cast<size_t>(announced) + 1, 0);
      int got = announced;
      if (sim.Receive(handle, response.data(), &got, 0).result != announced || response.back() != 0) __builtin_trap();
      response.pop_back();
      vrx::snmp::SnmpMessage message;
      if (vrx::snmp::ReadSnmpMessage(response, message) != vrx::snmp::SnmpError::kOk) __builtin_trap();
      if (message.pdu_tag != vrx::snmp::kPduGetResponse || message.request_id != request.request_id) __builtin_trap();
      if (!std::equal(message.community.begin(), message.community.end(), request.community.begin(),
                      request.community.end())) {
        __builtin_trap();
      }
      // Only a reply doubles its binding; noSuchName keeps one.
      const size_t bindings = state.name == "two_bindings" && message.error_status == 0 ? 2 : 1;
      if (message.bindings.size() != bindings || request.bindings.empty()) __builtin_trap();
      const auto& oid = message.bindings[0].oid;
      if (!std::equal(oid.begin(), oid.end(), request.bindings[0].oid.begin(), request.bindings[0].oid.end())) {
        __builtin_trap();
      }
      std::vector<uint8_t> reply;
      int last_error = -1;
      const int result = vrx::snmp::GetPrinterReplyFromPacket(response, reply, last_error);
      if (last_error != message.error_status) __builtin_trap();
      if (result > 0 && (message.bindings[0].value.empty() || message.bindings[0].value[0] != kReplyLeadByte)) {
        __builtin_trap();
      }
    } else if (first != vrx::kxapi::kNoData) {
      __builtin_trap();  // the preset scripts no receive errors
    }
    (void)sim.CloseChannel(handle);
  }
  (void)sim.Release();
  return 0;
}
