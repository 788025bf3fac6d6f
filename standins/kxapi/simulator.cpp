/*
 * Answers the calls of a printer communication library from a scripted scenario and records one
 * log line for each call. A caller initializes, opens a channel to get a handle, sends a command,
 * whose replies are queued on that handle, and fetches them with Receive; status is read from a
 * separate script. Each entry point holds one mutex for its whole length, and the private helpers
 * rely on that. Handles keep names rather than pointers into the scenario, so they outlive a
 * reload, while script positions start over with a new scenario or printer state.
 */
#include "standins/kxapi/simulator.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "monitor/snmp/snmp_packet.h"
#include "standins/kxapi/call_log.h"
#include "standins/kxapi/snmp_agent.h"

namespace vrx::kxsim {
namespace {

// Limits what is written to the log, not what is matched: a command of 5000 bytes logs 4096 of
// them, yet the rules see all 5000.
constexpr size_t kMaxLoggedBytes = 4096;

Outcome From(const CallResult& result) { return {result.value, result.fault}; }

// The two-call size protocol: without a buffer, or with one too small, the
// size needed and kBufferTooSmall; otherwise the bytes, their count through
// |size|, and |success|.
int CopyOut(const uint8_t* data, size_t length, void* buffer, int* size, int success) {
  // On entry |*size| is the capacity, on return the byte count. With 10 bytes to give and room for
  // 4, |*size| becomes 10 and nothing is copied. Without a buffer the incoming value is not read.
  const int needed = static_cast<int>(length);
  if (!buffer || *size < needed) {
    *size = needed;
    return kxapi::kBufferTooSmall;
  }
  // An empty vector may return a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (length > 0) std::memcpy(buffer, data, length);
  *size = needed;
  return success;
}

}  // namespace

// One entry point call: collects the log fields and records the call once.
class Simulator::Call {
 public:
  // Keeps |entry| as a view, so it must outlive the call; the entry points pass string literals.
  Call(Simulator& simulator, std::string_view entry) : env_(simulator.env_), entry_(entry), line_(entry) {
    line_.Add("pid", static_cast<int64_t>(env_.ProcessId()));
  }
  LogLine& line() { return line_; }
  // Returns the outcome unchanged, so an entry point can end with it. The destructor records
  // nothing: a return path that skips Finish or Fail would leave the call out of the log.
  Outcome Finish(Outcome outcome) {
    if (outcome.fault) {
      line_.Add("result", "fault");
    } else {
      line_.Add("result", outcome.result);
    }
    if (!trailer_key_.empty()) line_.AddBytes(trailer_key_, trailer_.data(), trailer_.size());
    env_.Record(entry_, line_.text());
    return outcome;
  }
  Outcome Fail() { return Finish({kSimFailure, false}); }
  // Bytes logged after the result.
  void Trail(std::string_view key, std::vector<uint8_t> bytes) {
    // Held back until Finish, because the bytes are known before the result but are to follow it
    // in the line. The key is kept as a view, as with |entry|.
    trailer_key_ = key;
    trailer_ = std::move(bytes);
  }

 private:
  Environment& env_;
  std::string_view entry_;
  LogLine line_;
  std::string_view trailer_key_;
  std::vector<uint8_t> trailer_;
};

// Must run before a call takes references to printers, states or answers: |scenario_| is what
// keeps them alive, and replacing it here may free the old ones.
void Simulator::Refresh() {
  auto current = env_.CurrentScenario();
  // Compares pointers, not contents, so an identical scenario loaded as a new object also restarts
  // the scripts. The first call always takes this branch, since |scenario_| starts out null.
  if (current != scenario_) {
    scenario_ = std::move(current);
    progress_.clear();  // scripts start over in a newly loaded scenario
  }
}

// Looking up the state also resets the printer's progress when the state has changed, so callers
// fetch script positions after this call, not before it.
const PrinterState& Simulator::StateOf(const Printer& printer) {
  const PrinterState& state = printer.StateOrDefault(env_.SelectedState(printer.name));
  Progress& progress = progress_[printer.name];
  // A switch is noticed only when a call gets here. Going from A to B and back to A between two
  // calls leaves A's positions as they were.
  if (progress.state != state.name) {
    progress.state = state.name;  // a state switched to starts its scripts from the top
    progress.position.clear();
    progress.rule_position.clear();
    progress.clock_held.clear();
  }
  return state;
}

// The pointer stays valid while other channels are opened or closed, as map nodes do not move; it
// ends when this handle is erased.
Simulator::Channel* Simulator::FindChannel(int handle) {
  const auto found = channels_.find(handle);
  return found == channels_.end() ? nullptr : &found->second;
}

Outcome Simulator::Initialize() {
  std::lock_guard lock(mutex_);
  Call call(*this, "KXInitialize");
  Refresh();
  const CallResult result = scenario_->initialize;
  // A scripted failure or fault leaves the count alone, so the calls that need initialization go
  // on failing.
  if (!result.fault && result.value == 0) ++initialized_;
  return call.Finish(From(result));
}

Outcome Simulator::Release() {
  std::lock_guard lock(mutex_);
  Call call(*this, "KXRelease");
  Refresh();
  if (initialized_ == 0) return call.Fail();
  const CallResult result = scenario_->release;
  // Initializations are counted: after two of them, the first successful release keeps the
  // channels and the second drops them with their queued replies. The decrement comes last in the
  // condition so that a scripted failure or fault does not reach it.
  if (!result.fault && result.value >= 0 && --initialized_ == 0) channels_.clear();
  return call.Finish(From(result));
}

Outcome Simulator::GetDeviceId(int name_kind, const char* name, char* buffer, int* size) {
  std::lock_guard lock(mutex_);
  Call call(*this, "KXGetDeviceID");
  call.line().Add("kind", name_kind);
  if (name) call.line().Add("name", name);
  call.line().Add("buffer", buffer ? 1 : 0);
  Refresh();
  // Checked after the arguments are logged, so that a rejected call still shows what it was given.
  if (!initialized_ || !name || !size) return call.Fail();
  const Printer* printer = scenario_->FindPrinter(name_kind, name);
  if (!printer) return call.Fail();
  const PrinterState& state = StateOf(*printer);
  call.line().Add("state", state.name);
  // A scripted failure replaces the whole answer, and |*size| stays as the caller set it.
  if (state.fail.device_id) return call.Finish(From(*state.fail.device_id));
  // Success is kOk here, not a byte count; the length goes back through |size| alone.
  const int result = CopyOut(reinterpret_cast<const uint8_t*>(state.device_id.data()), state.device_id.size(), buffer,
                             size, kxapi::kOk);
  call.line().Add("size", *size);
  return call.Finish({result, false});
}

Outcome Simulator::GetAvailableChannel(int name_kind, const char* name, uint8_t* buffer, int* size) {
  std::lock_guard lock(mutex_);
  Call call(*this, "KXGetAvailableChannel");
  call.line().Add("kind", name_kind);
  if (name) call.line().Add("name", name);
  call.line().Add("buffer", buffer ? 1 : 0);
  Refresh();
  if (!initialized_ || !name || !size) return call.Fail();
  const Printer* printer = scenario_->FindPrinter(name_kind, name);
  if (!printer) return call.Fail();
  const PrinterState& state = StateOf(*printer);
  call.line().Add("state", state.name);
  if (state.fail.channels) return call.Finish(From(*state.fail.channels));
  std::vector<uint8_t> entries;
  entries.reserve(state.channels.size() * sizeof(kxapi::ChannelEntry));
  for (const auto& entry : state.channels) {
    // Each entry is written low byte first as 4 + 2 + 2 bytes, whatever the byte order of the
    // host. Channel 0x00010203 becomes 03 02 01 00.
    for (int i = 0; i < 4; ++i) entries.push_back(static_cast<uint8_t>(entry.channel >> (8 * i)));
    for (int i = 0; i < 2; ++i) entries.push_back(static_cast<uint8_t>(entry.mode >> (8 * i)));
    for (int i = 0; i < 2; ++i) entries.push_back(static_cast<uint8_t>(entry.second >> (8 * i)));
  }
  // The result counts entries while |size| counts bytes: three channels give 3 and 24. A printer
  // without channels gives 0 and 0 once a buffer is passed.
  const int result =
      CopyOut(entries.data(), entries.size(), buffer, size, static_cast<int>(state.channels.size()));
  call.line().Add("size", *size);
  return call.Finish({result, false});
}

Outcome Simulator::OpenChannel(int name_kind, const char* name, uint32_t channel) {
  std::lock_guard lock(mutex_);
  Call call(*this, "KXOpenChannel");
  call.line().Add("kind", name_kind);
  if (name) call.line().Add("name", name);
  call.line().AddHex32("channel", channel);
  Refresh();
  if (!initialized_ || !name) return call.Fail();
  const Printer* printer = scenario_->FindPrinter(name_kind, name);
  if (!printer) return call.Fail();
  const PrinterState& state = StateOf(*printer);
  call.line().Add("state", state.name);
  // The channel has to exist in the printer's current state, and this is checked before any
  // scripted open result applies.
  if (!state.FindChannel(channel)) return call.Fail();
  if (state.fail.open) return call.Finish(From(*state.fail.open));
  // The limit also guarantees that the search below finds a free number.
  if (channels_.size() >= static_cast<size_t>(kMaxOpenHandles)) return call.Fail();
  while (channels_.count(next_handle_)) next_handle_ = next_handle_ == INT_MAX ? 1 : next_handle_ + 1;
  // Handles run from 1 to INT_MAX and then wrap to 1, so 0 and negative values are not given out.
  // Moving on after each open keeps a just closed handle from being reused at once.
  const int handle = next_handle_;
  next_handle_ = next_handle_ == INT_MAX ? 1 : next_handle_ + 1;
  // Stores the declared name instead of the one passed in, which may be of another kind; later
  // calls look the printer up by it.
  channels_[handle] = Channel{printer->name, channel, {}};
  return call.Finish({handle, false});
}

Outcome Simulator::CloseChannel(int handle) {
  std::lock_guard lock(mutex_);
  Call call(*this, "KXCloseChannel");
  call.line().Add("handle", handle);
  Refresh();
  Channel* channel = initialized_ ? FindChannel(handle) : nullptr;
  if (!channel) return call.Fail();
  // Stays at result 0 if the printer is no longer in the scenario, so a handle left from an
  // earlier scenario can still be closed.
  Outcome outcome;
  if (const Printer* printer = scenario_->FindPrinterByName(channel->printer)) {
    const PrinterState& state = StateOf(*printer);
    if (state.fail.close) outcome = From(*state.fail.close);
  }
  channels_.erase(handle);  // closed whatever the scripted result
  return call.Finish(outcome);
}

// Accepts any option on an open handle and keeps nothing of it; |value| and |size| are ignored.
// The scenario is not consulted, so there is no Refresh.
Outcome Simulator::SetOption(int handle, int option, void* value, int size) {
  std::lock_guard lock(mutex_);
  Call call(*this, "KXSetOption");
  call.line().Add("handle", handle).Add("option", option);
  if (!initialized_ || !FindChannel(handle)) return call.Fail();
  return call.Finish({kxapi::kOk, false});
}

Outcome Simulator::GetOption(int handle, int option, void* value, int* size) {
  std::lock_guard lock(mutex_);
  Call call(*this, "KXGetOption");
  call.line().Add("handle", handle).Add("option", option);
  if (!initialized_ || !FindChannel(handle)) return call.Fail();
  // Reports an empty value: |value| is not written, and a null |size| is accepted.
  if (size) *size = 0;
  return call.Finish({kxapi::kOk, false});
}

Outcome Simulator::ReceiveCancel(int handle) {
  std::lock_guard lock(mutex_);
  Call call(*this, "KXReceiveCancel");
  call.line().Add("handle", handle);
  Channel* channel = initialized_ ? FindChannel(handle) : nullptr;
  if (!channel) return call.Fail();
  // Drops every queued reply, so the next Receive finds no data until another command is sent.
  channel->pending.clear();
  return call.Finish({kxapi::kOk, false});
}

Outcome Simulator::GetStatus(int handle, uint8_t* buffer, int* size) {
  std::lock_guard lock(mutex_);
  Call call(*this, "KXGetStatus");
  call.line().Add("handle", handle).Add("buffer", buffer ? 1 : 0);
  Refresh();
  Channel* channel = initialized_ ? FindChannel(handle) : nullptr;
  if (!channel || !size) return call.Fail();
  call.line().AddHex32("channel", channel->channel);
  const Printer* printer = scenario_->FindPrinterByName(channel->printer);
  if (!printer) return call.Fail();
  const PrinterState& state = StateOf(*printer);
  call.line().Add("state", state.name);
  // The state may have changed since the channel was opened. The call then fails, but the handle
  // stays open and works again if a later state has the channel.
  if (!state.FindChannel(channel->channel)) return call.Fail();
  const auto script = state.status.find(channel->channel);
  if (script == state.status.end()) return call.Finish({kxapi::kStatusNotAvailable, false});
  const auto& answers = script->second.answers;
  Progress& progress = progress_[printer->name];
  // A reference into the stored progress, so that the advance at the end is kept for the next
  // call.
  size_t& position = progress.position[channel->channel];
  const uint32_t every_ms = script->second.every_ms;
  // Relies on the script having at least one answer, since the size is unsigned.
  size_t index = std::min(position, answers.size() - 1);
  if (every_ms != 0) {
    // The size call and the call with a buffer read the same answer, even
    // when the clock moves on between them.
    const auto held = progress.clock_held.find(channel->channel);
    // With 500 ms per answer and three answers, a clock at 2200 gives 2200 / 500 = 4 and 4 % 3 =
    // 1, the second answer. A held index takes precedence over the clock.
    index = held != progress.clock_held.end() ? held->second
                                              : static_cast<size_t>((env_.NowMs() / every_ms) % answers.size());
    // The hold serves one call; if this one again only asks for the size, it is set anew below.
    progress.clock_held.erase(channel->channel);
    call.line().Add("answer", static_cast<int64_t>(index));
  }
  const Answer& answer = answers[index];
  Outcome outcome;
  bool used = true;
  // An answer with an announced size acts as bytes while there is no buffer, whatever its kind.
  // With 64 announced on an error answer, the first call reports 64 and the call with a buffer
  // gets the error.
  switch (answer.sized >= 0 && !buffer ? Answer::Kind::kBytes : answer.kind) {
    case Answer::Kind::kBytes:
      if (answer.sized >= 0 && !buffer) {  // announces a size, then fails the second call
        *size = answer.sized;
        outcome.result = kxapi::kBufferTooSmall;
        used = false;
        break;
      }
      outcome.result = CopyOut(answer.bytes.data(), answer.bytes.size(), buffer, size,
                               static_cast<int>(answer.bytes.size()));
      used = outcome.result != kxapi::kBufferTooSmall;  // the size call does not use the answer up
      break;
    case Answer::Kind::kNone:
      *size = 0;
      // No data is a successful empty read here, and it uses the answer up even without a buffer.
      // Receive reports the same kind as kNoData.
      outcome.result = 0;
      break;
    case Answer::Kind::kError:
      outcome.result = answer.error;
      break;
    case Answer::Kind::kFault:
      outcome.fault = true;
      break;
  }
  // Clock scripts leave |position| alone: time moves them on, and just the hold has to be
  // remembered.
  if (every_ms != 0) {
    if (!used) progress.clock_held[channel->channel] = index;
  } else if (used) {
    // From the last of three answers, index 2, a cycling script goes back to 0 and any other stays
    // at 2.
    position = script->second.cycle ? (position + 1) % answers.size() : std::min(position + 1, answers.size() - 1);
  }
  if (!outcome.fault) call.line().Add("size", *size);
  return call.Finish(outcome);
}

// Hands out what Send queued and returns at once; the timeout is just logged. The queue holds
// copies of the answers, so replies survive a scenario change and no Refresh is needed.
Outcome Simulator::Receive(int handle, uint8_t* buffer, int* size, int timeout_ms) {
  std::lock_guard lock(mutex_);
  Call call(*this, "KXReceive");
  call.line().Add("handle", handle).Add("buffer", buffer ? 1 : 0).Add("timeout", timeout_ms);
  Channel* channel = initialized_ ? FindChannel(handle) : nullptr;
  if (!channel || !size) return call.Fail();
  if (channel->pending.empty()) return call.Finish({kxapi::kNoData, false});
  const Answer& answer = channel->pending.front();
  Outcome outcome;
  bool used = true;
  switch (answer.kind) {
    case Answer::Kind::kBytes:
      outcome.result = CopyOut(answer.bytes.data(), answer.bytes.size(), buffer, size,
                               static_cast<int>(answer.bytes.size()));
      // A reply that did not fit stays at the front, so the call repeated with a larger buffer
      // gets the same one.
      used = outcome.result != kxapi::kBufferTooSmall;
      call.line().Add("size", *size);
      break;
    case Answer::Kind::kNone:
      // Takes a place in the queue: with "none" followed by bytes, the first Receive finds no data
      // and the second gets the bytes.
      outcome.result = kxapi::kNoData;
      break;
    case Answer::Kind::kError:
      outcome.result = answer.error;
      break;
    case Answer::Kind::kFault:
      outcome.fault = true;
      break;
  }
  // Erased last, because |answer| refers to the front element.
  if (used) channel->pending.erase(channel->pending.begin());
  return call.Finish(outcome);
}

Outcome Simulator::Send(int handle, const uint8_t* bytes, int length) {
  std::lock_guard lock(mutex_);
  Call call(*this, "KXSend");
  call.line().Add("handle", handle).Add("length", length);
  if (bytes && length > 0) {
    // An SNMP request's community is a password of sorts: the log shows it as '*'.
    const size_t logged = std::min(static_cast<size_t>(length), kMaxLoggedBytes);
    // Set before the checks, so that the log shows the bytes of a rejected command too.
    call.Trail("bytes", snmp::MaskPacketCommunity(std::span<const uint8_t>(bytes, logged)));
  }
  Refresh();
  Channel* channel = initialized_ ? FindChannel(handle) : nullptr;
  // A null pointer is accepted with length 0, as an empty command.
  if (!channel || length < 0 || (length > 0 && !bytes)) return call.Fail();
  const Printer* printer = scenario_->FindPrinterByName(channel->printer);
  if (!printer) return call.Fail();
  const PrinterState& state = StateOf(*printer);
  call.line().Add("state", state.name);
  if (!state.FindChannel(channel->channel)) return call.Fail();
  channel->pending.clear();  // the printer answers the latest command only
  // Comes after the queue is cleared, so a send that fails by script still discards the replies to
  // the command before it.
  if (state.fail.send) return call.Finish(From(*state.fail.send));
  // With an agent the raw packet is not matched against the rules here; AnswerRequest matches the
  // command decoded from it.
  if (state.snmp && channel->channel == kxapi::kChannelNetwork) {  // the agent takes the network channel
    channel->pending =
        AnswerRequest(*printer, state, std::span<const uint8_t>(bytes, static_cast<size_t>(length)), call.line());
    call.line().Add("replies", static_cast<int64_t>(channel->pending.size()));
    return call.Finish({length, false});
  }
  if (const CommandRule* rule = state.MatchRule(bytes, static_cast<size_t>(length))) {
    if (rule->stepwise) {
      // Kept per printer and rule prefix rather than per handle, so closing and reopening the
      // channel does not restart the steps.
      size_t& position = progress_[printer->name].rule_position[rule->prefix];
      channel->pending = {rule->replies[std::min(position, rule->replies.size() - 1)]};
      call.line().Add("step", static_cast<int64_t>(std::min(position, rule->replies.size() - 1)));
      // Stops at the last reply: a rule with two replies gives 0, 1, 1 over three sends.
      position = std::min(position + 1, rule->replies.size() - 1);
    } else {
      // Any other rule queues all its replies at once, for successive Receive calls.
      channel->pending = rule->replies;
    }
    call.line().Add("replies", static_cast<int64_t>(channel->pending.size()));
  } else {
    // A command without a rule still counts as sent; the caller notices when Receive finds no
    // data.
    call.line().Add("replies", 0);
  }
  return call.Finish({length, false});
}

// One response per request: the agent decodes the command, and the rule with
// the longest matching prefix gives its next answer (the last one repeats), so
// that a rule of several answers is a script over successive requests.
std::vector<Answer> Simulator::AnswerRequest(const Printer& printer, const PrinterState& state,
                                             std::span<const uint8_t> packet, LogLine& line) {
  // The caller has checked that |state.snmp| is set.
  const SnmpAgent& agent = *state.snmp;
  AgentRequest request;
  const AgentStep step = ReadAgentRequest(packet, agent.community, request);
  line.Add("snmp", AgentStepName(step));
  if (step == AgentStep::kCommand) {
    line.Add("form", request.form == snmp::CommandForm::kPlain ? "plain" : "management");
    line.AddBytes("command", request.command.data(), std::min(request.command.size(), kMaxLoggedBytes));
  }
  // Any other step queues nothing, so the sender sees no response, just the step's name in the
  // log. An unknown object goes on, to be answered with an error below.
  if (step != AgentStep::kCommand && step != AgentStep::kUnknownObject) return {};

  const Answer* answer = nullptr;
  if (step == AgentStep::kCommand) {
    if (const CommandRule* rule = state.MatchRule(request.command.data(), request.command.size())) {
      // Moves on before the agent's mode is looked at, so a request that gets silence, raw bytes
      // or an error status uses up a step as well.
      size_t& position = progress_[printer.name].rule_position[rule->prefix];
      answer = &rule->replies[std::min(position, rule->replies.size() - 1)];
      position = std::min(position + 1, rule->replies.size() - 1);
    }
  }
  // Builds the packet from the request's own message. The shape may view bytes owned by the
  // scenario, which the call needs only while it builds.
  auto response = [&](const char* what, const ResponseShape& shape) {
    line.Add("response", what);
    Answer bytes;
    bytes.kind = Answer::Kind::kBytes;
    bytes.bytes = BuildGetResponse(request.message, shape);
    return std::vector<Answer>{std::move(bytes)};
  };
  switch (agent.mode) {
    case SnmpAgent::Mode::kSilent:
      line.Add("response", "silent");
      return {};
    case SnmpAgent::Mode::kRaw: {
      line.Add("response", "raw");
      Answer raw;
      raw.kind = Answer::Kind::kBytes;
      // Sent as scripted, without regard to the request it answers.
      raw.bytes = agent.raw;
      return {std::move(raw)};
    }
    case SnmpAgent::Mode::kError:
      return response("error_status", {agent.error_status, agent.error_index, 1, std::nullopt});
    case SnmpAgent::Mode::kNormal:
    case SnmpAgent::Mode::kBindings:
      break;
  }
  // Reached for an unknown object and for a command that no rule matches.
  if (!answer) return response("no_such_name", {kNoSuchName, 1, 1, std::nullopt});
  if (answer->kind != Answer::Kind::kBytes) {
    line.Add("response", "answer");  // none, an error or a fault: KXReceive hands it out as it is
    return {*answer};
  }
  // The bindings mode differs from the normal one just in this count; the answer's bytes are the
  // same.
  const size_t bindings = agent.mode == SnmpAgent::Mode::kBindings ? agent.bindings : 1;
  return response("reply", {0, 0, bindings, std::span<const uint8_t>(answer->bytes)});
}

}  // namespace vrx::kxsim
