// Scenarios of the printer simulator: which printers the stand-in library
// knows, what they answer, and named states they can be switched between.
// The text format is described in README.md beside this file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/contract/kxapi_contract.h"

namespace vrx::kxsim {

// Bounds of one scenario; text beyond them is rejected with a reason.
inline constexpr size_t kMaxScenarioBytes = 1u << 20;
inline constexpr size_t kMaxLineBytes = 4096;
inline constexpr size_t kMaxPrinters = 16;
inline constexpr size_t kMaxStates = 32;  // per printer, "default" included
inline constexpr size_t kMaxChannels = 32;  // per state
inline constexpr size_t kMaxScripts = 32;   // status scripts per state
inline constexpr size_t kMaxRules = 64;     // command rules per state
inline constexpr size_t kMaxAnswers = 256;  // per status script or rule
inline constexpr int64_t kMaxSizedAnswer = 1 << 20;  // "sized N" announces at most this many bytes
inline constexpr size_t kMaxNameBytes = 255;
inline constexpr size_t kMaxStateNameBytes = 64;
inline constexpr size_t kMaxHeldBytes = 16u << 20;  // all bytes of all states, inherited copies included
inline constexpr size_t kMaxCommunityBytes = 64;
inline constexpr int kMaxSnmpErrorValue = 0x7F;     // error status and index stay one-byte positive INTEGERs
inline constexpr size_t kMaxSnmpBindings = 8;       // "snmp bindings N"

inline constexpr char kDefaultState[] = "default";

// A scripted result of a whole call: a value, or a fault inside the call.
struct CallResult {
  int value = 0;
  bool fault = false;
  friend bool operator==(const CallResult&, const CallResult&) = default;
};

// One answer of a status script or of a command rule.
struct Answer {
  enum class Kind : uint8_t {
    kBytes,  // reply bytes, handed out by the two-call size protocol
    kNone,   // status: result 0 and size 0; receive: no data (-10)
    kError,  // |error| returned as the call's result
    kFault,  // an access violation inside the call
  };
  Kind kind = Kind::kNone;
  std::vector<uint8_t> bytes;
  int error = 0;
  // "sized N": the size call (no buffer) answers -4 with N, and the call with a
  // buffer then gets this answer; -1 when not sized.
  int sized = -1;
  friend bool operator==(const Answer&, const Answer&) = default;
};

inline constexpr int64_t kMaxClockPeriodMs = 24 * 3600 * 1000;  // "every MS" at most a day

struct StatusScript {
  std::vector<Answer> answers;  // never empty
  bool cycle = false;           // false: the last answer repeats
  // "every MS": the answer is chosen by the system clock, each in turn for
  // MS milliseconds and then over again, the same in every process; 0: by
  // call, as above.
  uint32_t every_ms = 0;
};

// Replies queued for KXReceive after a KXSend whose bytes start with |prefix|.
struct CommandRule {
  std::vector<uint8_t> prefix;
  std::vector<Answer> replies;  // never empty
  // "on BYTES stepwise": each KXSend takes the next reply (the last one
  // repeats) instead of queueing them all, so that a printer can refuse a
  // command a few times before it takes it.
  bool stepwise = false;
};

// Calls that can be made to fail as a whole in a state.
struct Failures {
  std::optional<CallResult> device_id;
  std::optional<CallResult> channels;
  std::optional<CallResult> open;
  std::optional<CallResult> close;
  std::optional<CallResult> send;
};

// The network interface of a printer on channel 0x00000004: an SNMP version 1
// agent that takes remote commands in GetRequests. |mode| makes its responses
// faulty on purpose.
struct SnmpAgent {
  enum class Mode : uint8_t {
    kNormal,    // GetResponses as the rules answer
    kError,     // every response carries |error_status| and |error_index|, value NULL
    kBindings,  // the reply's binding |bindings| times
    kRaw,       // |raw| exactly, whatever was asked
    kSilent,    // no response at all
  };
  std::string community;  // requests with another community get no response
  Mode mode = Mode::kNormal;
  int error_status = 0;
  int error_index = 0;
  size_t bindings = 1;
  std::vector<uint8_t> raw;
  friend bool operator==(const SnmpAgent&, const SnmpAgent&) = default;
};

struct PrinterState {
  std::string name;
  std::string device_id;
  std::vector<kxapi::ChannelEntry> channels;
  std::map<uint32_t, StatusScript> status;  // by channel
  std::vector<CommandRule> rules;
  Failures fail;
  std::optional<SnmpAgent> snmp;  // none: channel 0x00000004 takes commands as a local channel does

  [[nodiscard]] const kxapi::ChannelEntry* FindChannel(uint32_t channel) const;
  // The rule with the longest prefix of |sent|, or null.
  [[nodiscard]] const CommandRule* MatchRule(const uint8_t* sent, size_t length) const;
};

struct Printer {
  std::string name;                  // queue name, name kind 1
  std::string port;                  // port path, name kind 0; empty when none
  std::vector<PrinterState> states;  // states[0] is "default"

  // |state_name| matched exactly; empty or unknown names give the default state.
  [[nodiscard]] const PrinterState& StateOrDefault(std::string_view state_name) const;
  [[nodiscard]] const PrinterState* FindState(std::string_view state_name) const;
};

struct Scenario {
  CallResult initialize;
  CallResult release;
  std::vector<Printer> printers;

  // Names compare without regard to ASCII letter case, as the spooler's do.
  [[nodiscard]] const Printer* FindPrinter(int name_kind, std::string_view name) const;
  [[nodiscard]] const Printer* FindPrinterByName(std::string_view name) const;
};

struct ParseError {
  int line = 0;  // 1-based; 0 for the file as a whole
  std::string reason;
  [[nodiscard]] std::string ToString() const;  // "line 12: reason"
};

// Parses |text|. On failure |scenario| is left empty and |error| says where and why.
[[nodiscard]] bool ParseScenario(std::string_view text, Scenario& scenario, ParseError& error);

}  // namespace vrx::kxsim
