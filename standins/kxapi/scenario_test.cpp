/*
 * Checks the scenario parser from its text format up to the built-in presets. The first tests
 * parse short texts and compare the resulting structures, covering directives, answers, rules,
 * inherited states, SNMP agents and lookups. Two more feed bad or oversized texts and pin the line
 * and reason reported. The preset tests then parse the shipped scenarios and pass their reply
 * bytes through the monitor's own status parser, so a preset has to satisfy both the scenario
 * format and the real reply decoder.
 */
#include "standins/kxapi/scenario.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "monitor/status/status_parser.h"
#include "monitor/status/status_reply.h"
#include "standins/kxapi/presets.h"

namespace vrx::kxsim {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies the characters as they are, without a terminating zero, which is how reply and prefix
// bytes are stored.
Bytes B(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Uses EXPECT because a function that returns a value cannot use ASSERT. After a failed parse the
// caller gets an empty scenario, so callers check sizes or use at() before they index.
Scenario Parse(std::string_view text) {
  Scenario scenario;
  ParseError error;
  EXPECT_TRUE(ParseScenario(text, scenario, error)) << error.ToString() << "\n" << text;
  return scenario;
}

// The reference points into |scenario|, which must be a named object that outlives its use. at()
// throws when the parse left no printer.
const PrinterState& DefaultOf(const Scenario& scenario) { return scenario.printers.at(0).states.at(0); }

constexpr char kPrinter[] = "printer \"ORVEK VRX-7\"\n";

// Mixes tabs, indentation, blank lines, a trailing comment and a CR LF ending in one text, none of
// which may change the values read.
TEST(Scenario, PrinterDirectives) {
  const Scenario s = Parse(
      "# a comment\n"
      "printer \"ORVEK VRX-7\"   # trailing comment\r\n"
      "\tport FILE:\n"
      "  deviceid \"MFG:ORVEK;\" \"MDL:VRX-7;\"\n"
      "\n"
      "  channel 0x10000005 0x0007\n"
      "  channel 268435459 4 0x1234\n");
  ASSERT_EQ(s.printers.size(), 1u);
  const Printer& p = s.printers[0];
  EXPECT_EQ(p.name, "ORVEK VRX-7");
  EXPECT_EQ(p.port, "FILE:");
  ASSERT_EQ(p.states.size(), 1u);
  EXPECT_EQ(p.states[0].name, "default");
  // The two quoted pieces are joined with nothing between them.
  EXPECT_EQ(p.states[0].device_id, "MFG:ORVEK;MDL:VRX-7;");
  ASSERT_EQ(p.states[0].channels.size(), 2u);
  EXPECT_EQ(p.states[0].channels[0].channel, 0x10000005u);
  EXPECT_EQ(p.states[0].channels[0].mode, 0x0007);
  // The second word was left out on this channel line, which gives 0.
  EXPECT_EQ(p.states[0].channels[0].second, 0);
  // Written in decimal in the text: 268435456 is 0x10000000, and 3 more gives 0x10000003.
  EXPECT_EQ(p.states[0].channels[1].channel, 0x10000003u);
  EXPECT_EQ(p.states[0].channels[1].mode, 4);
  EXPECT_EQ(p.states[0].channels[1].second, 0x1234);
  // Without initialize or release directives both calls succeed with result 0.
  EXPECT_EQ(s.initialize, (CallResult{0, false}));
  EXPECT_EQ(s.release, (CallResult{0, false}));
}

TEST(Scenario, EveryAnswerKind) {
  // Fields a row leaves out take their defaults, so a row without a size expects |sized| to be -1.
  // Hex words may hold several bytes: "hbm FE0101 FF00" gives FE 01 01 FF 00, and the directive
  // itself puts the letters hbm in front. Quoted text and hex pairs may be mixed in one answer.
  struct Case {
    const char* line;
    Answer expected;
  } const cases[] = {
      {"ascii \"ST:04;\\f\"", {Answer::Kind::kBytes, MakeAsciiReply("ST:04;\f"), 0}},
      {"binary 01 01 03", {Answer::Kind::kBytes, MakeBinaryReply({1, 1, 3}), 0}},
      {"hbm FE0101 FF00", {Answer::Kind::kBytes, {'h', 'b', 'm', 0xFE, 1, 1, 0xFF, 0}, 0}},
      {"bytes 40 \"A\\x42\\e\\0\\r\\n\\t\\\\\\\"\"", {Answer::Kind::kBytes, {0x40, 'A', 'B', 0x1B, 0, 13, 10, 9, '\\', '"'}, 0}},
      {"bytes \"\"", {Answer::Kind::kBytes, {}, 0}},
      {"none", {Answer::Kind::kNone, {}, 0}},
      {"unavailable", {Answer::Kind::kError, {}, kxapi::kStatusNotAvailable}},
      {"error -5", {Answer::Kind::kError, {}, -5}},
      {"error -2147483648", {Answer::Kind::kError, {}, INT32_MIN}},
      {"fault", {Answer::Kind::kFault, {}, 0}},
      {"sized 16 fault", {Answer::Kind::kFault, {}, 0, 16}},
      {"sized 1 error -5", {Answer::Kind::kError, {}, -5, 1}},
      {"sized 1048576 none", {Answer::Kind::kNone, {}, 0, 1 << 20}},
  };
  for (const auto& c : cases) {
    // The script gets a single answer line, so whatever the row produces must be answers[0], and a
    // line that added a second answer would fail the size check.
    const Scenario s = Parse(std::string(kPrinter) + "status 0x10000005\n  " + c.line + "\n");
    const auto& script = DefaultOf(s).status.at(0x10000005);
    ASSERT_EQ(script.answers.size(), 1u) << c.line;
    EXPECT_EQ(script.answers[0], c.expected) << c.line;
    // A status line without a word after the channel repeats its last answer.
    EXPECT_FALSE(script.cycle);
  }
}

// One text sets both scenario-wide results, two scripts, two rules and all five failures, so a
// directive that closed the wrong block or wrote to the wrong field shows up here.
TEST(Scenario, ScriptsRulesAndFailures) {
  const Scenario s = Parse(std::string("initialize fault\nrelease -3\n") + kPrinter +
                           "status 0x10000005 cycle\n  none\n  fault\n"
                           "status 0x02000001 repeat\n  error -1\n"
                           "on 706A 0100 01\n  bytes \"pj:01:OK;\"\n  none\n"
                           "on \"\"\n  error -7\n"
                           "fail deviceid -2\nfail channels fault\nfail open 0\nfail close -3\nfail send -4\n");
  EXPECT_EQ(s.initialize, (CallResult{0, true}));
  EXPECT_EQ(s.release, (CallResult{-3, false}));
  const PrinterState& state = DefaultOf(s);
  EXPECT_TRUE(state.status.at(0x10000005).cycle);
  EXPECT_EQ(state.status.at(0x10000005).answers.size(), 2u);
  EXPECT_FALSE(state.status.at(0x02000001).cycle);
  ASSERT_EQ(state.rules.size(), 2u);
  // Spaces between hex pairs do not matter: 706A 0100 01 is the five bytes 70 6A 01 00 01.
  EXPECT_EQ(state.rules[0].prefix, (Bytes{0x70, 0x6A, 1, 0, 1}));
  EXPECT_EQ(state.rules[0].replies.size(), 2u);
  // An empty prefix is legal and matches whatever is sent, which makes this rule the fallback for
  // commands no other rule takes.
  EXPECT_TRUE(state.rules[1].prefix.empty());
  EXPECT_EQ(state.fail.device_id, (CallResult{-2, false}));
  // A fault carries no result of its own, so the value stays 0.
  EXPECT_EQ(state.fail.channels, (CallResult{0, true}));
  // An explicit 0 still fills the optional, unlike a printer with no "fail open" line, where it
  // stays empty.
  EXPECT_EQ(state.fail.open, (CallResult{0, false}));
  EXPECT_EQ(state.fail.close, (CallResult{-3, false}));
  EXPECT_EQ(state.fail.send, (CallResult{-4, false}));

  // The five prefix bytes and one more, so the first rule matches by prefix and not by equality.
  // Cut to four bytes, only the empty prefix still fits.
  const Bytes pj = {0x70, 0x6A, 1, 0, 1, 9};
  EXPECT_EQ(state.MatchRule(pj.data(), pj.size()), &state.rules[0]);  // longest prefix wins
  EXPECT_EQ(state.MatchRule(pj.data(), 4), &state.rules[1]);          // too short for it
  // A null pointer is allowed with length 0, and the fallback rule answers.
  EXPECT_EQ(state.MatchRule(nullptr, 0), &state.rules[1]);
}

// A state begins as a copy of the default state, and its own lines then override parts of it: a
// status script by channel, a rule by equal prefix, but the channel list as a whole. What a state
// does not mention stays as the default has it.
TEST(Scenario, StatesStartFromTheDefaultAndOverride) {
  const Scenario s = Parse(std::string(kPrinter) +
                           "port LPT1:\n"
                           "deviceid \"MDL:VRX-7;\"\n"
                           "channel 0x10000005 7\nchannel 0x10000003 4\n"
                           "status 0x10000005\n  ascii \"ST:04;\\f\"\n"
                           "status 0x10000003\n  none\n"
                           "on \"pj\"\n  bytes \"pj:01:OK;\"\n"
                           "on \"pe\"\n  bytes \"pe:01:OK;\"\n"
                           "state paper_out\n"
                           "  status 0x10000005\n    ascii \"ST:00;ER:04;\\f\"\n"
                           "  on \"pj\"\n    error -5\n"
                           "  on \"rj\"\n    bytes \"rj:OK;\"\n"
                           "state Other.State-2\n"
                           "  deviceid \"MDL:vrx-7;\"\n"
                           "  channel 0x02000001 4\n"
                           "  fail open -1\n");
  const Printer& p = s.printers.at(0);
  ASSERT_EQ(p.states.size(), 3u);
  // These references point into |s|; the lookups at the end compare addresses against them.
  const PrinterState& base = p.states[0];
  const PrinterState& paper = p.states[1];
  const PrinterState& other = p.states[2];
  EXPECT_EQ(paper.name, "paper_out");
  EXPECT_EQ(paper.device_id, "MDL:VRX-7;");
  EXPECT_EQ(paper.channels.size(), 2u);
  EXPECT_EQ(paper.status.at(0x10000005).answers[0].bytes, MakeAsciiReply("ST:00;ER:04;\f"));
  EXPECT_EQ(paper.status.at(0x10000003).answers[0].kind, Answer::Kind::kNone);  // inherited
  // Two inherited rules and one new one. "pj" exists already and keeps index 0 with its new reply,
  // "pe" stays at 1, and "rj" is appended at 2.
  ASSERT_EQ(paper.rules.size(), 3u);
  EXPECT_EQ(paper.rules[0].replies[0].kind, Answer::Kind::kError);  // replaced in place
  EXPECT_EQ(paper.rules[1].prefix, B("pe"));
  EXPECT_EQ(paper.rules[2].prefix, B("rj"));
  // The default state must not change when a later state overrides its copy; here its rule count
  // and its status reply are both still the original ones.
  EXPECT_EQ(base.rules.size(), 2u);
  EXPECT_EQ(base.status.at(0x10000005).answers[0].bytes, MakeAsciiReply("ST:04;\f"));

  EXPECT_EQ(other.device_id, "MDL:vrx-7;");
  ASSERT_EQ(other.channels.size(), 1u);  // its own list replaces the inherited one
  EXPECT_EQ(other.channels[0].channel, 0x02000001u);
  EXPECT_EQ(other.fail.open, (CallResult{-1, false}));
  // A failure set in one state stays out of the default state.
  EXPECT_FALSE(base.fail.open);

  // Compares addresses, so the lookup must return the stored state itself and not merely an equal
  // one.
  EXPECT_EQ(&p.StateOrDefault("paper_out"), &paper);
  EXPECT_EQ(&p.StateOrDefault("PAPER_OUT"), &base);  // state names are exact
  EXPECT_EQ(&p.StateOrDefault(""), &base);
  EXPECT_EQ(&p.StateOrDefault("missing"), &base);
}

// The community creates the agent, and the other snmp lines change how it answers. Later states
// inherit community, mode and rules together and replace only what they name.
TEST(Scenario, SnmpAgentAndItsModesPerState) {
  const Scenario s = Parse(
      "printer A\n"
      "  channel 0x00000004 0x8007\n"
      "  snmp community \"pub lic\"\n"
      "  snmp bindings 2\n"
      "  on \"st\"\n"
      "    bytes \"x\"\n"
      "state err\n"
      "  snmp error 5\n"
      "state err_index\n"
      "  snmp error 0 0x7F\n"
      "state other_community\n"
      "  snmp community private\n"
      "state normal\n"
      "  snmp normal\n"
      "state raw\n"
      "  snmp raw 30 85 \"x\"\n"
      "state empty_raw\n"
      "  snmp raw \"\"\n"
      "state silent\n"
      "  snmp silent\n"
      "state none\n"
      "  snmp bindings 0\n"
      "printer B\n"
      "  channel 0x00000004 0x8007\n");
  using Mode = SnmpAgent::Mode;
  // Expected fields in order: community, mode, error status, error index, bindings, raw bytes. A
  // new mode starts from the defaults and not from the inherited values: the default state has 2
  // bindings, but "snmp error 5" expects 1. A new community alone leaves mode and count as they
  // were, so that row still has 2.
  struct Case {
    const char* state;
    SnmpAgent expected;
  } const cases[] = {
      {"default", {"pub lic", Mode::kBindings, 0, 0, 2, {}}},
      {"err", {"pub lic", Mode::kError, 5, 1, 1, {}}},  // the index names the first binding unless given
      {"err_index", {"pub lic", Mode::kError, 0, 0x7F, 1, {}}},
      {"other_community", {"private", Mode::kBindings, 0, 0, 2, {}}},  // the mode is inherited
      {"normal", {"pub lic", Mode::kNormal, 0, 0, 1, {}}},
      {"raw", {"pub lic", Mode::kRaw, 0, 0, 1, {0x30, 0x85, 'x'}}},
      {"empty_raw", {"pub lic", Mode::kRaw, 0, 0, 1, {}}},
      {"silent", {"pub lic", Mode::kSilent, 0, 0, 1, {}}},
      {"none", {"pub lic", Mode::kBindings, 0, 0, 0, {}}},
  };
  ASSERT_EQ(s.printers.size(), 2u);
  for (const auto& c : cases) {
    const PrinterState* state = s.printers[0].FindState(c.state);
    ASSERT_NE(state, nullptr) << c.state;
    // Has to stop the test on failure, as the next line dereferences the optional.
    ASSERT_TRUE(state->snmp.has_value()) << c.state;
    EXPECT_EQ(*state->snmp, c.expected) << c.state;
    // The rule of the default state must survive whichever snmp line the state adds.
    EXPECT_EQ(state->rules.size(), 1u) << c.state;
  }
  // Listing channel 0x00000004 does not create an agent by itself, and the agent of printer A does
  // not carry over to the printer after it.
  EXPECT_FALSE(s.printers[1].states[0].snmp.has_value());

  // A state may give a printer without an agent one.
  const Scenario later = Parse("printer A\nstate net\n  snmp community c\n  snmp silent\n");
  // The agent belongs to the state that declared it; the default state declared before it stays
  // without one.
  EXPECT_FALSE(later.printers[0].states[0].snmp.has_value());
  ASSERT_TRUE(later.printers[0].states[1].snmp.has_value());
  EXPECT_EQ(later.printers[0].states[1].snmp->mode, SnmpAgent::Mode::kSilent);
}

TEST(Scenario, PrintersAreFoundByNameOrPortWithoutRegardToCase) {
  // Backslashes are escaped twice, once for C++ and once for the scenario text. Eight in this
  // source are four in the text and two in the parsed name, so the second printer is \\server\VRX,
  // the same value the lookup below writes with C++ escaping only.
  const Scenario s = Parse(
      "printer \"ORVEK VRX-7\"\n  port FILE:\n"
      "printer \"\\\\\\\\server\\\\VRX\"\n  port \"\\\\\\\\server\\\\VRX\"\n"
      "printer NoPort\n");
  ASSERT_EQ(s.printers.size(), 3u);
  EXPECT_EQ(s.FindPrinter(kxapi::kNameByPrinter, "orvek vrx-7"), &s.printers[0]);
  EXPECT_EQ(s.FindPrinter(kxapi::kNameByPort, "file:"), &s.printers[0]);
  EXPECT_EQ(s.FindPrinter(kxapi::kNameByPrinter, "\\\\server\\VRX"), &s.printers[1]);
  // The name kind decides which field is compared: a port is not found as a printer name, nor a
  // printer name as a port.
  EXPECT_EQ(s.FindPrinter(kxapi::kNameByPrinter, "FILE:"), nullptr);
  EXPECT_EQ(s.FindPrinter(kxapi::kNameByPort, "ORVEK VRX-7"), nullptr);
  EXPECT_EQ(s.FindPrinter(kxapi::kNameByPort, ""), nullptr);  // NoPort is not reached by port
  // Only kinds 0 and 1 exist; another kind finds nothing even when the name itself is known.
  EXPECT_EQ(s.FindPrinter(2, "ORVEK VRX-7"), nullptr);
}

// A text without directives is a valid scenario with no printers, not an error.
TEST(Scenario, EmptyTextAndUtf8MarkAreFine) {
  EXPECT_TRUE(Parse("").printers.empty());
  EXPECT_TRUE(Parse("# nothing\n\n   \n").printers.empty());
  // Without skipping the mark, its three bytes would become part of the first word and the
  // directive would be unknown. In the C++ literal the escape ends at the p because that is no hex
  // digit; a directive starting with a to f would have to go in a separate literal.
  EXPECT_EQ(Parse("\xEF\xBB\xBFprinter P\n").printers.size(), 1u);
}

TEST(Scenario, ErrorsNameLineAndReason) {
  struct Case {
    // A std::string and not a char pointer, because one row contains a zero byte and passes its
    // length of 24 explicitly: 10 bytes for the first line and 14 for the second.
    std::string text;
    int line;
    const char* reason;
  } const cases[] = {
      {"bogus", 1, "unknown directive bogus"},
      {"\"printer\" P", 1, "must start with a directive"},
      {"printer", 1, "usage: printer NAME"},
      {"printer \"\"", 1, "1 to 255 bytes"},
      {"port FILE:", 1, "port belongs to a printer"},
      {"printer A\nprinter a", 2, "printer a is declared twice"},
      {"printer A\n\nstatus 0x10000005\nprinter B", 3, "status 0x10000005 has no answers"},
      {"printer A\non \"pj\"\n# end", 2, "command rule has no replies"},
      {"printer A\nstatus 1\n", 2, "has no answers"},
      {"printer A\nascii \"x\"", 2, "none is open"},
      {"printer A\nchannel 0x10000005 0x10000", 2, "not a 16-bit mode"},
      {"printer A\nchannel 0x100000000 4", 2, "not a 32-bit channel"},
      {"printer A\nchannel -1 4", 2, "not a 32-bit channel"},
      {"printer A\nchannel 1 4 x", 2, "not a 16-bit second word"},
      {"printer A\nchannel 1", 2, "usage: channel"},
      {"printer A\nchannel 1 4\nchannel 1 7", 3, "listed twice"},
      {"printer A\nstate s\nport X", 3, "before its first state"},
      {"printer A\nport X\nport Y", 3, "port is declared twice"},
      {"printer A\nport X\nprinter B\nport x", 4, "port x is used by printer A"},
      {"printer A\nstate default", 2, "declared twice"},
      {"printer A\nstate s\nstate S", 3, "declared twice"},
      {"printer A\nstate bad/name", 2, "state name must"},
      {"printer A\ndeviceid \"x", 2, "quoted text is not closed"},
      {"printer A\ndeviceid \"x\\", 2, "quoted text is not closed"},
      {"printer A\ndeviceid \"\\q\"", 2, "unknown escape \\q"},
      {"printer A\ndeviceid \"\\x4\"", 2, "\\x needs two hex digits"},
      {"printer A\ndeviceid 4", 2, "not hex byte pairs: 4"},
      {"printer A\ndeviceid 0x41", 2, "not hex byte pairs"},
      {"printer A\ndeviceid", 2, "deviceid needs bytes"},
      {"printer A\ndeviceid \"a\"b", 2, "text runs on after a closing quote"},
      {"printer A\ndeviceid a\"b", 2, "a quote inside a word"},
      {"printer A\ndeviceid \"a\"\ndeviceid \"b\"", 3, "deviceid is declared twice in state default"},
      {"printer A\nstatus 1\n  error 5", 3, "not a negative result: 5"},
      {"printer A\nstatus 1\n  error -2147483649", 3, "not a negative result"},
      {"printer A\nstatus 1\n  error", 3, "usage: error"},
      {"printer A\nstatus 1\n  none extra", 3, "usage: none"},
      {"printer A\nstatus 1\n  sized 0 none", 3, "not a size: 0"},
      {"printer A\nstatus 1\n  sized 1048577 none", 3, "not a size"},
      {"printer A\nstatus 1\n  sized 4 ascii \"x\"", 3, "sized takes none, unavailable, error or fault"},
      {"printer A\nstatus 1\n  sized 4", 3, "sized SIZE"},
      {"printer A\nstatus 1 sometimes", 2, "either repeats its last answer or cycles"},
      {"printer A\nstatus 1 every 0", 2, "not a period of 1 to 86400000 ms: 0"},
      {"printer A\nstatus 1 every 86400001", 2, "not a period"},
      {"printer A\nstatus 1 each 5", 2, "usage: status CHANNEL [repeat|cycle|every MS]"},
      {"printer A\nstatus 1 every 5 6", 2, "usage: status CHANNEL [repeat|cycle|every MS]"},
      {"printer A\non stepwise\n none", 2, "not hex byte pairs: stepwise"},
      {"printer A\nstatus 1\n none\nstatus 1\n none", 4, "status 0x00000001 is declared twice"},
      {"printer A\non 70\n none\non \"p\"\n none", 4, "is declared twice"},
      {"printer A\nfail paper -1", 2, "fail takes deviceid"},
      {"printer A\nfail open maybe", 2, "not a result"},
      {"printer A\nfail open -1\nfail open -2", 3, "fail open is declared twice"},
      {"initialize 0\ninitialize 0", 2, "initialize is declared twice"},
      {"printer A\ninitialize 0", 2, "must come before the first printer"},
      {"release", 1, "usage: release RESULT"},
      {"snmp community public", 1, "snmp belongs to a printer"},
      {"printer A\nsnmp", 2, "usage: snmp community TEXT | normal"},
      {"printer A\nsnmp get 1.3.6", 2, "usage: snmp community TEXT | normal"},
      {"printer A\nsnmp \"community\" x", 2, "usage: snmp community TEXT | normal"},
      {"printer A\nsnmp community", 2, "usage: snmp community TEXT"},
      {"printer A\nsnmp community a b", 2, "usage: snmp community TEXT"},
      {"printer A\nsnmp community \"\"", 2, "community must have 1 to 64 bytes"},
      {"printer A\nsnmp community " + std::string(kMaxCommunityBytes + 1, 'c'), 2, "community must have 1 to 64"},
      {"printer A\nsnmp community a\nsnmp community b", 3, "snmp community is declared twice"},
      {"printer A\nsnmp error 2", 2, "needs the printer's agent first: snmp community"},
      {"printer A\nstate s\nsnmp silent", 3, "needs the printer's agent first"},
      {"printer A\nsnmp community a\nsnmp silent\nsnmp error 2", 4, "snmp answer mode is declared twice"},
      {"printer A\nsnmp community a\nsnmp error", 3, "usage: snmp error STATUS [INDEX]"},
      {"printer A\nsnmp community a\nsnmp error 1 2 3", 3, "usage: snmp error STATUS [INDEX]"},
      {"printer A\nsnmp community a\nsnmp error 128", 3, "not an error status from 0 to 127: 128"},
      {"printer A\nsnmp community a\nsnmp error -1", 3, "not an error status"},
      {"printer A\nsnmp community a\nsnmp error 2 0x80", 3, "not an error index from 0 to 127: 0x80"},
      {"printer A\nsnmp community a\nsnmp bindings 9", 3, "not a binding count from 0 to 8: 9"},
      {"printer A\nsnmp community a\nsnmp bindings", 3, "usage: snmp bindings N"},
      {"printer A\nsnmp community a\nsnmp raw", 3, "snmp raw needs bytes"},
      {"printer A\nsnmp community a\nsnmp raw 4", 3, "not hex byte pairs: 4"},
      {"printer A\nsnmp community a\nsnmp silent now", 3, "usage: snmp silent"},
      {"printer A\nsnmp community a\nsnmp normal 1", 3, "usage: snmp normal"},
      {"printer A\nsnmp community a\n  none", 3, "none is open"},
      {std::string("printer A\x01"), 1, "control byte 0x01"},
      {std::string("printer A\ndeviceid \"a\0b\"", 24), 2, "control byte 0x00"},
  };
  for (const auto& c : cases) {
    Scenario scenario;
    ParseError error;
    EXPECT_FALSE(ParseScenario(c.text, scenario, error)) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text << "\n" << error.ToString();
    // Searched as a fragment, so a message may gain words around the tested part without breaking
    // its row.
    EXPECT_NE(error.reason.find(c.reason), std::string::npos) << c.text << "\n" << error.ToString();
    // Many rows read a valid printer before the bad line; nothing of it may be left behind.
    EXPECT_TRUE(scenario.printers.empty());
  }
}

// Goes one past each bound and expects the refusal on the exact line that crosses it. The longest
// line and the fullest script are also parsed at the bound itself, where they must still pass.
TEST(Scenario, LimitsAreEnforced) {
  const auto fails = [](const std::string& text, int line, const std::string& reason) {
    Scenario scenario;
    ParseError error;
    EXPECT_FALSE(ParseScenario(text, scenario, error));
    EXPECT_EQ(error.line, line) << error.ToString();
    EXPECT_NE(error.reason.find(reason), std::string::npos) << error.ToString();
  };
  const auto repeat = [](const std::string& line, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += line;
    return text;
  };

  // Comment lines count towards the line length too: 4097 bytes are refused, and the 4096 below
  // are accepted.
  fails("printer A\n" + std::string(kMaxLineBytes + 1, '#'), 2, "longer than 4096 bytes");
  Parse("printer A\n" + std::string(kMaxLineBytes, '#'));
  fails(std::string(kMaxScenarioBytes + 1, '\n'), 0, "larger than");

  std::string printers;
  for (size_t i = 0; i <= kMaxPrinters; ++i) printers += "printer P" + std::to_string(i) + "\n";
  fails(printers, static_cast<int>(kMaxPrinters + 1), "more than 16 printers");

  std::string states = "printer A\n";
  for (size_t i = 1; i <= kMaxStates; ++i) states += "state s" + std::to_string(i) + "\n";
  fails(states, static_cast<int>(kMaxStates + 1), "more than 32 states");

  std::string channels = "printer A\n";
  for (size_t i = 0; i <= kMaxChannels; ++i) channels += "channel " + std::to_string(i) + " 4\n";
  fails(channels, static_cast<int>(kMaxChannels + 2), "more than 32 channels");

  std::string scripts = "printer A\n";
  for (size_t i = 0; i <= kMaxScripts; ++i) scripts += "status " + std::to_string(i) + "\n none\n";
  fails(scripts, static_cast<int>(2 * kMaxScripts + 2), "more than 32 status scripts");

  std::string rules = "printer A\n";
  for (size_t i = 0; i <= kMaxRules; ++i) rules += "on \"" + std::to_string(i) + "\"\n none\n";
  fails(rules, static_cast<int>(2 * kMaxRules + 2), "more than 64 command rules");

  fails("printer A\nstatus 1\n" + repeat(" none\n", kMaxAnswers + 1), static_cast<int>(kMaxAnswers + 3),
        "more than 256 answers");
  Parse("printer A\nstatus 1\n" + repeat(" none\n", kMaxAnswers));

  // Each state copies the default state's bytes; all of them are counted.
  const std::string big = " bytes \"" + std::string(4000, 'x') + "\"\n";
  // 150 answers of 4000 bytes make 600,000 bytes in the default state. With the 31 states added
  // below that would be 19,200,000, above the 16,777,216 allowed. The text itself stays near 600
  // KB, each line below 4096 bytes and the states at exactly 32, so no other limit is reached
  // first.
  std::string held = "printer A\nstatus 1\n" + repeat(big, 150);
  for (int i = 0; i < 31; ++i) held += "state s" + std::to_string(i) + "\n";
  Scenario scenario;
  ParseError error;
  // Only the reason is checked here; which state crosses the limit depends on how the bytes are
  // counted.
  EXPECT_FALSE(ParseScenario(held, scenario, error));
  EXPECT_NE(error.reason.find("holds more than"), std::string::npos) << error.ToString();
}

TEST(Presets, AllParseAndSimulateTheFixturePrinter) {
  // A lower bound, so presets can be added without touching this test.
  ASSERT_GE(Presets().size(), 8u);
  for (const char* name : {"ready", "printing", "paper_out", "ink_low", "no_channel", "wrong_model", "comm_failure",
                           "ready_ch3", "network_d4"}) {
    EXPECT_NE(FindPreset(name), nullptr) << name;
  }
  EXPECT_NE(FindPreset(kDefaultPreset), nullptr);
  // Preset names are matched with their exact case, unlike printer names.
  EXPECT_EQ(FindPreset("Ready"), nullptr);
  for (const auto& preset : Presets()) {
    Scenario s;
    ParseError error;
    ASSERT_TRUE(ParseScenario(preset.text, s, error)) << preset.name << ": " << error.ToString();
    ASSERT_EQ(s.printers.size(), 1u) << preset.name;
    EXPECT_EQ(s.printers[0].name, "ORVEK VRX-7") << preset.name;
    EXPECT_EQ(s.printers[0].port, "FILE:") << preset.name;
    // rfind with position 0 can only match at the very start, so this tests for a prefix.
    EXPECT_EQ(s.printers[0].states[0].device_id.rfind("MFG:ORVEK;MDL:", 0), 0u) << preset.name;
  }
}

// What each preset's status channel answers first.
struct FirstStatus {
  StatusRecord record;
  ReplyError error;
};

// Parses the preset and decodes the first answer its default state gives on |channel|. |preset|
// must be a known name, as the found pointer is dereferenced at once, and at() throws if the
// channel has no script.
FirstStatus FirstReply(const char* preset, uint32_t channel) {
  Scenario s;
  ParseError error;
  EXPECT_TRUE(ParseScenario(FindPreset(preset)->text, s, error));
  const Answer& answer = s.printers.at(0).states.at(0).status.at(channel).answers.at(0);
  EXPECT_EQ(answer.kind, Answer::Kind::kBytes) << preset;
  // Zeroed first, so fields the reply does not mention have a known value.
  FirstStatus first{};
  first.error = ParseStatusReply(answer.bytes, first.record);
  return first;
}

TEST(Presets, StatusRepliesDecode) {
  const auto ready = FirstReply("ready", kxapi::kChannelStatus);
  // The decode result is asserted before the fields are read, since they mean nothing for a reply
  // that was refused.
  ASSERT_EQ(ready.error, ReplyError::kOk);
  EXPECT_EQ(ready.record.Status, 4);
  EXPECT_EQ(ready.record.Error, kErrorNone);
  EXPECT_EQ(ready.record.InkCount, 4);

  const auto printing = FirstReply("printing", kxapi::kChannelStatus);
  ASSERT_EQ(printing.error, ReplyError::kOk);
  EXPECT_EQ(printing.record.Status, 3);
  EXPECT_EQ(printing.record.JobId, 0x1234u);
  EXPECT_STREQ(printing.record.JobName, "Invoice 2024-03.pdf");

  const auto paper = FirstReply("paper_out", kxapi::kChannelStatus);
  ASSERT_EQ(paper.error, ReplyError::kOk);
  // Being out of paper shows in two fields, status 0 and error 4, while a ready printer has status
  // 4 and no error.
  EXPECT_EQ(paper.record.Status, 0);
  EXPECT_EQ(paper.record.Error, 4);

  const auto ink = FirstReply("ink_low", kxapi::kChannelStatus);
  ASSERT_EQ(ink.error, ReplyError::kOk);
  EXPECT_EQ(ink.record.Status, 4);
  // Asserted before the first warning is read, so that the code compared below is one the reply
  // really carried.
  ASSERT_EQ(ink.record.WarningCount, 1);
  EXPECT_EQ(ink.record.Warning[0], 0x13);  // the warning names black's slot
  EXPECT_EQ(ink.record.Ink[3], 8);         // black is the last of C, M, Y, K

  const auto warning = FirstReply("warning_20", kxapi::kChannelStatus);
  ASSERT_EQ(warning.error, ReplyError::kOk);
  EXPECT_EQ(warning.record.Status, 4);
  ASSERT_EQ(warning.record.WarningCount, 1);
  EXPECT_EQ(warning.record.Warning[0], 0x20);

  // The wrong model shows in the device id and not in the status reply, which must decode like any
  // other.
  EXPECT_EQ(FirstReply("wrong_model", kxapi::kChannelStatus).error, ReplyError::kOk);
  EXPECT_EQ(FirstReply("ready_ch3", kxapi::kChannelStatus3).error, ReplyError::kOk);
}

// The status window's views expect cyan, magenta, yellow and black (codes 3,
// 4, 5, 1) in slots 0-3, as the simulated model has them.
TEST(Presets, InksInTheModelsSlotOrder) {
  for (const char* preset : {"ready", "printing", "paper_out", "ink_low", "wrong_model", "no_start", "bad_logo",
                             "bad_cartridge_reply", "busy", "warning_20", "ink_low_bad_logo", "flapping"}) {
    const auto first = FirstReply(preset, kxapi::kChannelStatus);
    ASSERT_EQ(first.error, ReplyError::kOk) << preset;
    // The loop below reads slots 0 to 3, so at least four codes must be there before it starts.
    ASSERT_GE(first.record.InkCodeCount, 4) << preset;
    EXPECT_EQ(first.record.InkCount, 4) << preset;
    const uint16_t codes[] = {3, 4, 5, 1};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(first.record.InkCode[k], codes[k]) << preset << " slot " << k;
  }
  // Handled apart from the loop because this preset answers on another status channel.
  const auto ch3 = FirstReply("ready_ch3", kxapi::kChannelStatus3);
  ASSERT_EQ(ch3.error, ReplyError::kOk);
  EXPECT_EQ(ch3.record.InkCode[0], 3);
  EXPECT_EQ(ch3.record.InkCode[3], 1);
}

// Looks at what sets the presets apart from each other: their channels, failures, extra states and
// timing.
TEST(Presets, ChannelsAndFailuresAsNamed) {
  // Returns the scenario by value. Callers that keep references into it store it in a variable
  // first; the one-line checks use the temporary only within their own statement.
  const auto load = [](const char* name) {
    Scenario s;
    ParseError error;
    EXPECT_TRUE(ParseScenario(FindPreset(name)->text, s, error));
    return s;
  };
  // Counts the channels whose mode has the status bit; each comparison adds 0 or 1.
  const auto status_capable = [](const PrinterState& state) {
    int count = 0;
    for (const auto& entry : state.channels) count += (entry.mode & kxapi::kModeStatus) != 0;
    return count;
  };
  const Scenario ready = load("ready");
  ASSERT_EQ(ready.printers[0].states[0].channels.size(), 1u);
  EXPECT_EQ(ready.printers[0].states[0].channels[0].channel, kxapi::kChannelStatus);
  EXPECT_NE(ready.printers[0].states[0].channels[0].mode & kxapi::kModeStatus, 0);

  EXPECT_EQ(status_capable(load("no_channel").printers[0].states[0]), 0);

  const Scenario ch3 = load("ready_ch3");
  ASSERT_EQ(ch3.printers[0].states[0].channels.size(), 1u);
  EXPECT_EQ(ch3.printers[0].states[0].channels[0].channel, kxapi::kChannelStatus3);
  EXPECT_EQ(ch3.printers[0].states[0].channels[0].mode, kxapi::kModeStatus);

  const Scenario hbm = load("ready_hbm");
  const auto& hbm_reply = hbm.printers[0].states[0].status.at(kxapi::kChannelHbm).answers[0].bytes;
  // Compares the first three bytes only, the letters the hbm directive puts in front of its data.
  EXPECT_EQ(Bytes(hbm_reply.begin(), hbm_reply.begin() + 3), B("hbm"));

  EXPECT_NE(load("wrong_model").printers[0].states[0].device_id.find("MDL:vrx-7;"), std::string::npos);

  const Scenario failure = load("comm_failure");
  const Printer& printer = failure.printers[0];
  EXPECT_EQ(printer.states[0].status.at(kxapi::kChannelStatus).answers[0].error, kxapi::kStatusNotAvailable);
  for (const char* state : {"error", "no_reply", "fault", "open_fails", "unreachable"}) {
    EXPECT_NE(printer.FindState(state), nullptr) << state;
  }
  EXPECT_EQ(printer.FindState("fault")->status.at(kxapi::kChannelStatus).answers[0].kind, Answer::Kind::kFault);
  EXPECT_EQ(printer.FindState("open_fails")->fail.open, (CallResult{-1, false}));

  // This result belongs to the scenario and not to a printer or state, so it applies whichever
  // state is selected.
  EXPECT_EQ(load("no_start").initialize, (CallResult{-1, false}));

  // The job reset refused twice, then done, one reply per request.
  for (const char* preset : {"ready", "printing", "paper_out"}) {
    const Scenario scenario = load(preset);
    const PrinterState* busy = scenario.printers[0].FindState("rj_busy");
    ASSERT_NE(busy, nullptr) << preset;
    const CommandRule* rule = busy->MatchRule(reinterpret_cast<const uint8_t*>("rj"), 2);
    ASSERT_NE(rule, nullptr) << preset;
    // Stepwise makes the three replies a sequence: the first two sends get BUSY, the third gets
    // OK, and later ones get OK again because the last reply repeats. Queued all at once, a single
    // send would bring all three.
    EXPECT_TRUE(rule->stepwise);
    ASSERT_EQ(rule->replies.size(), 3u);
    EXPECT_EQ(rule->replies[0].bytes, B("rj:BUSY;"));
    EXPECT_EQ(rule->replies[1].bytes, B("rj:BUSY;"));
    EXPECT_EQ(rule->replies[2].bytes, B("rj:OK;"));
    // In the default state the same command must not be stepwise, so the refusals appear only in
    // rj_busy.
    EXPECT_FALSE(scenario.printers[0].states[0].MatchRule(reinterpret_cast<const uint8_t*>("rj"), 2)->stepwise);
  }

  // Paper out, ink low, printing and communication lost, two seconds each.
  const Scenario flapping = load("flapping");
  const StatusScript& script = flapping.printers[0].states[0].status.at(kxapi::kChannelStatus);
  // Four answers of 2000 ms each, so the sequence starts over after 8 seconds.
  EXPECT_EQ(script.every_ms, 2000u);
  ASSERT_EQ(script.answers.size(), 4u);
  // Three entries for four answers: the last answer is an error without reply bytes and is checked
  // separately below.
  const uint8_t expected_status[] = {0, 4, 3};
  for (size_t k = 0; k < 3; ++k) {
    StatusRecord record{};
    ASSERT_EQ(ParseStatusReply(script.answers[k].bytes, record), ReplyError::kOk) << k;
    EXPECT_EQ(record.Status, expected_status[k]) << k;
  }
  EXPECT_EQ(script.answers[3].kind, Answer::Kind::kError);
  EXPECT_EQ(script.answers[3].error, -5);

  // The network printer: channel 0x00000004 with the shared bit, "D4" among
  // the command sets except in plain_card, an agent with the default community.
  const Scenario network = load("network_d4");
  const Printer& net = network.printers[0];
  ASSERT_EQ(net.states[0].channels.size(), 1u);
  EXPECT_EQ(net.states[0].channels[0].channel, kxapi::kChannelNetwork);
  EXPECT_EQ(net.states[0].channels[0].mode, 0x8007);
  // Searched together with its neighbours and the closing semicolon, so D4 must be the last entry
  // of the command list and not merely appear somewhere in the id.
  EXPECT_NE(net.states[0].device_id.find(";CMD:ESCPL2,BDC,D4;"), std::string::npos);
  ASSERT_TRUE(net.states[0].snmp.has_value());
  EXPECT_EQ(net.states[0].snmp->community, "public");
  EXPECT_EQ(net.states[0].snmp->mode, SnmpAgent::Mode::kNormal);
  for (const char* state : {"busy", "na", "plain_card", "error_status", "silent"}) {
    ASSERT_NE(net.FindState(state), nullptr) << state;
  }
  // The opposite check looks for the two characters anywhere in the id.
  EXPECT_EQ(net.FindState("plain_card")->device_id.find("D4"), std::string::npos);
  EXPECT_EQ(net.FindState("error_status")->snmp->mode, SnmpAgent::Mode::kError);
  EXPECT_EQ(net.FindState("error_status")->snmp->error_status, 2);
  EXPECT_EQ(net.FindState("silent")->snmp->mode, SnmpAgent::Mode::kSilent);
  // Its cartridge information replies are the ready preset's.
  const Scenario ready_again = load("ready");
  // Sends the command with n from 1 to 4 as its last byte to both presets. The rules are found by
  // matching and not by index, so the presets may list them in a different order.
  for (int n = 1; n <= 4; ++n) {
    const Bytes command = {'i', 'i', 0x02, 0x00, 0x01, static_cast<uint8_t>(n)};
    const CommandRule* local = ready_again.printers[0].states[0].MatchRule(command.data(), command.size());
    const CommandRule* remote = net.states[0].MatchRule(command.data(), command.size());
    ASSERT_NE(local, nullptr);
    ASSERT_NE(remote, nullptr);
    // Compares whole answers, including kind, error and announced size as well as the bytes, so
    // the two presets cannot drift apart.
    EXPECT_EQ(remote->replies, local->replies) << n;
  }
}

}  // namespace
}  // namespace vrx::kxsim
