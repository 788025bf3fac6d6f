// libFuzzer target: any text through the scenario parser; a scenario that
// parses is then driven through the simulator's entry points, and every log
// line it writes must read back. A state with an SNMP agent also gets each
// rule's prefix as a network request, with its community and with another.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/snmp/snmp_packet.h"
#include "monitor/snmp/snmp_reader.h"
#include "standins/kxapi/call_log.h"
#include "standins/kxapi/scenario.h"
#include "standins/kxapi/simulator.h"

namespace {

using namespace vrx::kxsim;

// Gives the simulator one fixed scenario, a state the driver picks and a constant process id, so a
// run depends on the fuzzed bytes and not on the machine or on files.
class FuzzEnvironment final : public Environment {
 public:
  explicit FuzzEnvironment(std::shared_ptr<const Scenario> scenario) : scenario_(std::move(scenario)) {}
  std::shared_ptr<const Scenario> CurrentScenario() override { return scenario_; }
  std::string SelectedState(const std::string&) override { return state; }
  // Reads each log line back the moment it is written. Two records from one line, or none, trap
  // just as a malformed line does, so text taken from the scenario cannot change the shape of the
  // log unnoticed.
  void Record(std::string_view, const std::string& line) override {
    const CallLog log = ParseCallLog(line);
    if (log.records.size() != 1 || log.malformed_lines != 0) __builtin_trap();
  }
  uint32_t ProcessId() override { return 1; }
  // Each reading moves the clock on by 700 ms, 700 first and then 1400, so "every MS" scripts
  // reach later answers without real waiting and an input replays the same way.
  uint64_t NowMs() override { return now_ms += 700; }
  std::string state;
  uint64_t now_ms = 0;

 private:
  std::shared_ptr<const Scenario> scenario_;
};

// Size call, then a buffer of size + 1; the byte past the size stays zero.
template <typename Call>
void TwoCalls(Call call) {
  int size = 0;
  // With any other result no size was announced, so there is nothing to fetch and the exchange
  // ends here.
  if (call(nullptr, &size).result != vrx::kxapi::kBufferTooSmall) return;
  // Tested before the allocation below: a negative size would turn into a huge size_t, and 1 << 20
  // is also the most that "sized N" may announce.
  if (size < 0 || size > (1 << 20)) __builtin_trap();
  // The extra byte keeps data() non-null for size 0, so the second call is not taken for another
  // size call. For size 16 the guard byte is index 16.
  std::vector<uint8_t> buffer(static_cast<size_t>(size) + 1, 0);
  (void)call(buffer.data(), &size);
  if (buffer.back() != 0) __builtin_trap();
}

// Traps when an accepted scenario breaks a bound of scenario.h. Minimums count too: a printer has
// at least its default state, and a script or rule at least one answer.
void Check(const Scenario& scenario) {
  if (scenario.printers.size() > kMaxPrinters) __builtin_trap();
  for (const auto& printer : scenario.printers) {
    if (printer.states.empty() || printer.states.size() > kMaxStates) __builtin_trap();
    for (const auto& state : printer.states) {
      if (state.channels.size() > kMaxChannels || state.status.size() > kMaxScripts ||
          state.rules.size() > kMaxRules) {
        __builtin_trap();
      }
      // An empty community is refused, but zero bindings are allowed, so only the upper bound of
      // the count is tested.
      if (state.snmp && (state.snmp->community.empty() || state.snmp->community.size() > kMaxCommunityBytes ||
                         state.snmp->bindings > kMaxSnmpBindings || state.snmp->error_status > kMaxSnmpErrorValue ||
                         state.snmp->error_index > kMaxSnmpErrorValue)) {
        __builtin_trap();
      }
      for (const auto& [channel, script] : state.status) {
        if (script.answers.empty() || script.answers.size() > kMaxAnswers) __builtin_trap();
      }
      for (const auto& rule : state.rules) {
        if (rule.replies.empty() || rule.replies.size() > kMaxAnswers) __builtin_trap();
      }
    }
  }
}

// Walks printers, states, channels and rules in nested loops. States, channels and rules stop at
// three each, which bounds the time one input can take.
void Drive(std::shared_ptr<const Scenario> scenario) {
  FuzzEnvironment env(scenario);
  Simulator sim(env);
  (void)sim.Initialize();
  for (const auto& printer : scenario->printers) {
    const char* name = printer.name.c_str();
    for (size_t s = 0; s < std::min<size_t>(printer.states.size(), 3); ++s) {
      const PrinterState& state = printer.states[s];
      // Must be set before the calls below, because SelectedState hands this name to the
      // simulator.
      env.state = state.name;
      TwoCalls([&](uint8_t* b, int* n) { return sim.GetDeviceId(1, name, reinterpret_cast<char*>(b), n); });
      TwoCalls([&](uint8_t* b, int* n) { return sim.GetAvailableChannel(1, name, b, n); });
      // The handle is dropped, so a channel opened here is not closed before Release.
      if (!printer.port.empty()) (void)sim.OpenChannel(0, printer.port.c_str(), 0);
      for (size_t c = 0; c < std::min<size_t>(state.channels.size(), 3); ++c) {
        // The result is used even when the open failed, so the calls below also meet handles that
        // were never given out.
        const int handle = sim.OpenChannel(1, name, state.channels[c].channel).result;
        for (int i = 0; i < 3; ++i) TwoCalls([&](uint8_t* b, int* n) { return sim.GetStatus(handle, b, n); });
        for (size_t r = 0; r < std::min<size_t>(state.rules.size(), 3); ++r) {
          // May be empty, as "on" accepts an empty prefix; the send then has length 0.
          const auto& prefix = state.rules[r].prefix;
          (void)sim.Send(handle, prefix.data(), static_cast<int>(prefix.size()));
          // The second round meets whatever the first left in the queue, or an empty queue.
          for (int i = 0; i < 2; ++i) TwoCalls([&](uint8_t* b, int* n) { return sim.Receive(handle, b, n, 0); });
          if (!state.snmp) continue;
          for (const std::string_view community : {std::string_view(state.snmp->community), std::string_view("x")}) {
            // No packet comes back for some inputs; those are skipped.
            const auto packet = vrx::snmp::MakeCommandPacket(prefix, community);
            if (!packet) continue;
            (void)sim.Send(handle, packet->data(), static_cast<int>(packet->size()));
            for (int i = 0; i < 2; ++i) TwoCalls([&](uint8_t* b, int* n) { return sim.Receive(handle, b, n, 0); });
          }
        }
        (void)sim.ReceiveCancel(handle);
        (void)sim.CloseChannel(handle);
      }
    }
  }
  (void)sim.Release();
}

}  // namespace

// The raw input goes through the log parser as well, since that also has to take any text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)ParseCallLog(text);
  auto scenario = std::make_shared<Scenario>();
  ParseError error;
  if (!ParseScenario(text, *scenario, error)) {
    if (error.reason.empty() || error.line < 0 || static_cast<size_t>(error.line) > size + 1) __builtin_trap();
    if (!scenario->printers.empty()) __builtin_trap();
    return 0;
  }
  // Has to come before Drive, which takes the pointer by move and leaves it null here.
  Check(*scenario);
  Drive(std::move(scenario));
  return 0;
}
