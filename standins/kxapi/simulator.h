// The printer simulator behind our stand-in of the communication library:
// the twelve entry points answered from the scenario in force. Portable; the
// DLL supplies the environment (selection, states, log) and turns a fault
// outcome into a real access violation.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "standins/kxapi/scenario.h"

namespace vrx::kxsim {

class LogLine;

// Results of the simulated library besides those of the contract.
inline constexpr int kSimFailure = -1;  // not initialised, unknown printer, channel or handle, bad argument
inline constexpr int kMaxOpenHandles = 1024;

struct Outcome {
  int result = 0;
  bool fault = false;  // the DLL must fault inside the call
};

class Environment {
 public:
  virtual ~Environment() = default;
  // Asked at the start of every call that reads the scenario. The same
  // pointer while nothing changed; never null.
  virtual std::shared_ptr<const Scenario> CurrentScenario() = 0;
  // The state chosen from outside for |printer| (its declared name); empty for none.
  virtual std::string SelectedState(const std::string& printer) = 0;
  // One finished call: |entry| is the entry point, |line| the log line without a newline.
  virtual void Record(std::string_view entry, const std::string& line) = 0;
  virtual uint32_t ProcessId() = 0;
  // Milliseconds of a clock all processes share (for "status ... every MS").
  virtual uint64_t NowMs() = 0;
};

class Simulator {
 public:
  explicit Simulator(Environment& environment) : env_(environment) {}

  Outcome Initialize();
  Outcome Release();
  // |name| is the printer or port name as UTF-8.
  Outcome GetDeviceId(int name_kind, const char* name, char* buffer, int* size);
  Outcome GetAvailableChannel(int name_kind, const char* name, uint8_t* buffer, int* size);
  Outcome OpenChannel(int name_kind, const char* name, uint32_t channel);
  Outcome CloseChannel(int handle);
  Outcome SetOption(int handle, int option, void* value, int size);
  Outcome GetOption(int handle, int option, void* value, int* size);
  Outcome ReceiveCancel(int handle);
  Outcome GetStatus(int handle, uint8_t* buffer, int* size);
  Outcome Receive(int handle, uint8_t* buffer, int* size, int timeout_ms);
  Outcome Send(int handle, const uint8_t* bytes, int length);

 private:
  struct Channel {
    std::string printer;  // declared name
    uint32_t channel = 0;
    std::vector<Answer> pending;  // replies still to be received, first at the front
  };
  struct Progress {
    std::string state;
    std::map<uint32_t, size_t> position;  // next answer per status script
    std::map<uint32_t, size_t> clock_held;  // a clock script's answer announced by a size call
    std::map<std::vector<uint8_t>, size_t> rule_position;  // next answer per rule: network requests, stepwise rules
  };
  class Call;

  void Refresh();
  const PrinterState& StateOf(const Printer& printer);
  Channel* FindChannel(int handle);
  // What the printer's SNMP agent queues for one request on the network channel.
  std::vector<Answer> AnswerRequest(const Printer& printer, const PrinterState& state,
                                    std::span<const uint8_t> packet, LogLine& line);

  std::mutex mutex_;
  Environment& env_;
  std::shared_ptr<const Scenario> scenario_;
  int initialized_ = 0;
  int next_handle_ = 1;
  std::map<int, Channel> channels_;
  std::map<std::string, Progress> progress_;  // by declared printer name
};

}  // namespace vrx::kxsim
