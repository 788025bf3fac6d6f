/*
 * Tests the portable link logic with plain values, so no spooler, print server or module is
 * needed. The operation table is compared with two contract texts, which small parsers turn into
 * name-to-number maps. Mode choice runs on a fake that both answers the system questions and
 * counts them, so the order of asking is tested along with the result. The binding and module path
 * tests are tables of inputs in which an empty optional stands for a refusal.
 */
#include "monitor/progress/progress_link.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include "monitor/progress/progress_contract_texts.h"

namespace vrx::progress {
namespace {

// Cuts each UTF-16 unit down to one char, so the text survives only if it is ASCII, as in these
// cases. It lets failed comparisons print readable strings.
std::string Narrow(std::u16string_view text) { return std::string(text.begin(), text.end()); }

// The module's ordinal of each export, from the stand-in's export file
// ("OrdinalN = OvmaName @N NONAME").
std::map<std::string, std::uint16_t> ExportOrdinals(std::string_view def) {
  std::map<std::string, std::uint16_t> ordinals;
  std::istringstream lines{std::string(def)};
  std::string line;
  while (std::getline(lines, line)) {
    const auto equals = line.find('=');
    const auto at = line.find('@');
    // Lines without both marks, or with '@' ahead of '=', are not export entries and are passed
    // over.
    if (equals == std::string::npos || at == std::string::npos || at < equals) continue;
    // Extracting through a stream drops the blanks around the name: " OvmaOpen " between '=' and
    // '@' becomes "OvmaOpen".
    std::istringstream symbol(line.substr(equals + 1, at - equals - 1));
    std::string name;
    symbol >> name;
    // stoi stops at the first character that is not a digit, so the trailing NONAME does no harm.
    // It throws if no number follows the '@'.
    ordinals[name] = static_cast<std::uint16_t>(std::stoi(line.substr(at + 1)));
  }
  return ordinals;
}

// The procedure number of each operation: its place among the interface's
// operations ("long PsName(...);"), counting from 0.
std::map<std::string, std::uint16_t> ProcedureNumbers(std::string_view idl) {
  std::map<std::string, std::uint16_t> numbers;
  std::istringstream lines{std::string(idl)};
  std::string line;
  std::uint16_t next = 0;
  while (std::getline(lines, line)) {
    // The blank before "Ps" is part of the search, so the name starts at name_at + 1. In "long
    // PsOpen(" the blank is at 4 and the parenthesis at 11, which gives 11 - 4 - 1 = 6 characters,
    // "PsOpen".
    const auto name_at = line.find(" Ps");
    const auto open = line.find('(');
    if (line.rfind("//", 0) == 0 || name_at == std::string::npos || open == std::string::npos || open < name_at) {
      continue;
    }
    // The counter moves only on accepted lines, so reserved slots must stay in the interface text:
    // removing one would shift the number of each later operation. A repeated name would still use
    // up a number but leave the map one entry short.
    numbers[line.substr(name_at + 1, open - name_at - 1)] = next++;
  }
  return numbers;
}

TEST(ProgressOps, OrdinalsAndProceduresAreTheOtherSidesOnes) {
  const auto ordinals = ExportOrdinals(contract::kStandInExports);
  const auto procedures = ProcedureNumbers(contract::kServiceInterface);
  ASSERT_EQ(ordinals.size(), 9u);      // every export but load and free, which are the module's own loading
  ASSERT_EQ(procedures.size(), 18u);   // with the reserved slots
  ASSERT_EQ(ProgressOps().size(), kProgressOpCount);
  for (std::size_t i = 0; i < kProgressOpCount; ++i) {
    const ProgressOpEntry& entry = ProgressOps()[i];
    SCOPED_TRACE(entry.name);
    // Table position and enum value must agree, as the table is promised to be in the order of
    // ProgressOp.
    EXPECT_EQ(static_cast<std::size_t>(entry.op), i);
    // Comparing addresses shows that the lookup returns the table's own entry and not an equal
    // copy.
    EXPECT_EQ(&ProgressOpInfo(entry.op), &entry);
    const std::string_view name(entry.name);
    ASSERT_EQ(name.substr(0, 5), "OVMA_");
    const std::string base(name.substr(5));
    const auto ordinal = ordinals.find("Ovma" + base);
    // An operation missing from the export text must carry ordinal 0; that is the case for load
    // and free.
    EXPECT_EQ(entry.ordinal, ordinal == ordinals.end() ? 0 : ordinal->second);
    const auto procedure = procedures.find("Ps" + base);
    // Stops the test here, because the next line dereferences the iterator.
    ASSERT_NE(procedure, procedures.end());
    EXPECT_EQ(entry.procedure, procedure->second);
  }
  // Fixed numbers catch a change made to the table and the contract texts together, which the loop
  // would accept. With 18 procedures counted from 0, the last one is 17.
  EXPECT_EQ(ProgressOpInfo(ProgressOp::kLoad).ordinal, 0);
  EXPECT_EQ(ProgressOpInfo(ProgressOp::kOpen).ordinal, 53);
  EXPECT_EQ(ProgressOpInfo(ProgressOp::kEndProgress).procedure, 17);
}

TEST(ProgressOps, RemoteDataSizes) {
  struct Case {
    uint32_t id;
    bool has_data;
    uint32_t size;
    bool placeholder;
  };
  // Identifier 103 sends 8 bytes and 104 and 200 to 203 send 4. Other identifiers, and known ones
  // without data, fall back to the 15-byte placeholder.
  const Case cases[] = {
      {103, true, 8, false}, {104, true, 4, false}, {200, true, 4, false}, {201, true, 4, false},
      {202, true, 4, false}, {203, true, 4, false}, {204, true, 15, true}, {22, true, 15, true},
      {103, false, 15, true}, {201, false, 15, true},
  };
  for (const auto& c : cases) {
    const RemoteData data = RemoteSetJobInfoData(c.id, c.has_data);
    EXPECT_EQ(data.size, c.size) << c.id;
    EXPECT_EQ(data.placeholder, c.placeholder) << c.id;
  }
  EXPECT_EQ(kRemotePlaceholder.size(), 15u);
}

struct Fake {
  std::optional<std::u16string> datatype;
  std::optional<uint32_t> despooling;
  int datatype_asked = 0;
  int despooling_asked = 0;

  // The callbacks capture this fake by pointer, so it must outlive the queries and must not be
  // copied or moved while they are in use.
  ModeQueries Queries(bool nt, uint32_t major) {
    ModeQueries q;
    q.is_nt = nt;
    q.os_major = major;
    q.job_datatype = [this] { ++datatype_asked; return datatype; };
    q.emf_despooling_setting = [this] { ++despooling_asked; return despooling; };
    return q;
  }
};

TEST(LinkMode, Choice) {
  // These two names sit on either side of the length limit: a server part of 259 characters is
  // accepted, one of 260 is not.
  const std::u16string long_server = u"\\\\" + std::u16string(260, u's') + u"\\p";
  const std::u16string longest_server = u"\\\\" + std::u16string(259, u's') + u"\\p";
  struct Case {
    const char* name;
    std::u16string printer;
    bool nt;
    uint32_t major;
    std::optional<std::u16string> datatype;
    std::optional<uint32_t> despooling;
    bool remote;
    std::u16string server;
    int datatype_asked;
    int despooling_asked;
  };
  // The last two numbers of a row are how often each question may be asked. A local printer gives
  // 0 and 0, a RAW job 1 and 0, and only an EMF job on major version 6 or later reaches 1 and 1.
  const Case cases[] = {
      {"network EMF on Vista", u"\\\\srv\\VRX-7", true, 6, u"NT EMF 1.008", 1, true, u"srv", 1, 1},
      {"setting above one", u"\\\\srv\\VRX-7", true, 10, u"NT EMF 1.008", 7, true, u"srv", 1, 1},
      {"before Vista, no setting asked", u"\\\\srv\\VRX-7", true, 5, u"NT EMF 1.003", std::nullopt, true, u"srv", 1, 0},
      {"server name only", u"\\\\srv", true, 5, u"EMF", std::nullopt, true, u"srv", 1, 0},
      {"longest server part", longest_server, true, 5, u"EMF", std::nullopt, true, std::u16string(259, u's'), 1, 0},
      {"local printer", u"VRX-7", true, 6, u"NT EMF 1.008", 1, false, u"", 0, 0},
      {"one backslash", u"\\srv\\VRX-7", true, 6, u"NT EMF 1.008", 1, false, u"", 0, 0},
      {"not NT", u"\\\\srv\\VRX-7", false, 6, u"NT EMF 1.008", 1, false, u"", 0, 0},
      {"empty server", u"\\\\\\VRX-7", true, 6, u"NT EMF 1.008", 1, false, u"", 0, 0},
      {"server of 260", long_server, true, 6, u"NT EMF 1.008", 1, false, u"", 0, 0},
      {"RAW job", u"\\\\srv\\VRX-7", true, 6, u"RAW", 1, false, u"", 1, 0},
      {"job datatype unknown", u"\\\\srv\\VRX-7", true, 6, std::nullopt, 1, false, u"", 1, 0},
      {"lower-case emf", u"\\\\srv\\VRX-7", true, 6, u"nt emf", 1, false, u"", 1, 0},
      {"Vista without the setting", u"\\\\srv\\VRX-7", true, 6, u"NT EMF 1.008", std::nullopt, false, u"", 1, 1},
      {"Vista with the setting 0", u"\\\\srv\\VRX-7", true, 6, u"NT EMF 1.008", 0, false, u"", 1, 1},
      // A server part that would make a different binding stays local.
      {"port in server", u"\\\\srv:1\\VRX-7", true, 6, u"EMF", 1, false, u"", 0, 0},
      {"endpoint in server", u"\\\\srv[x]\\VRX-7", true, 6, u"EMF", 1, false, u"", 0, 0},
      {"object in server", u"\\\\a@ncalrpc\\VRX-7", true, 6, u"EMF", 1, false, u"", 0, 0},
      {"control in server", u"\\\\s\x01v\\VRX-7", true, 6, u"EMF", 1, false, u"", 0, 0},
      {"comma in server", u"\\\\s,v\\VRX-7", true, 6, u"EMF", 1, false, u"", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fake for each row starts both counters at zero.
    Fake fake{c.datatype, c.despooling};
    const ModeChoice choice = ChooseLinkMode(c.printer, fake.Queries(c.nt, c.major));
    EXPECT_EQ(choice.mode, c.remote ? LinkMode::kRemote : LinkMode::kModule);
    EXPECT_EQ(Narrow(choice.server), Narrow(c.server));
    EXPECT_EQ(fake.datatype_asked, c.datatype_asked);
    EXPECT_EQ(fake.despooling_asked, c.despooling_asked);
  }
}

// A default ModeQueries holds empty std::function members, and calling one would throw. The choice
// has to treat a missing callback as no answer: first both are missing, then only the despooling
// one.
TEST(LinkMode, MissingQueriesMeanModule) {
  ModeQueries q;
  q.os_major = 6;
  EXPECT_EQ(ChooseLinkMode(u"\\\\srv\\p", q).mode, LinkMode::kModule);
  q.job_datatype = [] { return std::optional<std::u16string>(u"NT EMF 1.008"); };
  EXPECT_EQ(ChooseLinkMode(u"\\\\srv\\p", q).mode, LinkMode::kModule);
}

TEST(Binding, Composition) {
  struct Case {
    const char* name;
    std::u16string server;
    std::u16string service;
    std::u16string computer;
    std::optional<std::u16string> binding;
  };
  // The computer name is compared whole apart from case, so "desk1.lan" is still a remote server
  // for DESK1. An empty computer name matches no server, and the pipe binding is used.
  const Case cases[] = {
      {"foreign server", u"printsrv", u"ORVEK_PM_RPCV2_01", u"DESK1", u"ncacn_np:printsrv[\\pipe\\ORVEK_PM_RPCV2_01]"},
      {"own computer", u"DESK1", u"ORVEK_PM_RPCV2_01", u"DESK1", u"ncalrpc:"},
      {"own computer, other case", u"desk1", u"SVC", u"DESK1", u"ncalrpc:"},
      {"dotted name is not the computer", u"desk1.lan", u"SVC", u"DESK1", u"ncacn_np:desk1.lan[\\pipe\\SVC]"},
      {"computer name unknown", u"DESK1", u"SVC", u"", u"ncacn_np:DESK1[\\pipe\\SVC]"},
      {"bad server", u"srv]x", u"SVC", u"DESK1", std::nullopt},
      {"empty server", u"", u"SVC", u"DESK1", std::nullopt},
      {"bad service name", u"srv", u"a],x", u"DESK1", std::nullopt},
      {"service name with a path", u"srv", u"..\\x", u"DESK1", std::nullopt},
      {"empty service name", u"srv", u"", u"DESK1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parts = ComposeBinding(c.server, c.service, c.computer);
    // Once this holds, a present result guarantees a present expected string, so both can be
    // dereferenced below.
    ASSERT_EQ(parts.has_value(), c.binding.has_value());
    if (parts) {
      EXPECT_EQ(Narrow(BindingString(*parts)), Narrow(*c.binding));
    }
  }
  // Looks at the parts themselves, because the Win32 layer passes null to the RPC composer exactly
  // when one of these strings is empty.
  const auto own = ComposeBinding(u"DESK1", u"SVC", u"DESK1");
  ASSERT_TRUE(own);
  EXPECT_TRUE(own->network_address.empty());
  EXPECT_TRUE(own->endpoint.empty());
}

TEST(Binding, ServiceName) {
  EXPECT_EQ(Narrow(ServiceName(u"")), "ORVEK_PM_RPCV2_01");
  EXPECT_EQ(Narrow(ServiceName(u"MYSVC")), "MYSVC");
}

TEST(Binding, ServerPart) {
  EXPECT_EQ(ServerPart(u"VRX-7"), std::nullopt);
  EXPECT_EQ(Narrow(ServerPart(u"\\\\srv\\VRX-7\\x").value()), "srv");
  // Two backslashes alone give a server part that is present but empty, unlike a local name, which
  // gives none.
  EXPECT_EQ(Narrow(ServerPart(u"\\\\").value()), "");
}

TEST(Binding, PrinterWithoutServer) {
  // Only the first server part is removed, so further backslashes stay: "\\srv\a\b" becomes "a\b".
  // A name that ends with the server leaves an empty string.
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"VRX-7", u"VRX-7"},           {u"\\\\srv\\VRX-7", u"VRX-7"}, {u"\\\\srv\\a\\b", u"a\\b"},
      {u"\\\\srv", u""},             {u"\\\\srv\\", u""},         {u"\\one", u"\\one"},
  };
  for (const auto& [name, local] : cases) EXPECT_EQ(Narrow(PrinterWithoutServer(name)), Narrow(local)) << Narrow(name);
}

TEST(ModulePath, BesideTheProgram) {
  struct Case {
    std::u16string program;
    std::u16string module;
    std::optional<std::u16string> path;
  };
  // The module name must be a bare file name: parent steps, drive letters and empty names are all
  // refused, as is a program path without a directory.
  const Case cases[] = {
      {u"C:\\Program Files\\VRX\\vrxtray.exe", u"ovipgi10.dll", u"C:\\Program Files\\VRX\\ovipgi10.dll"},
      {u"C:\\x.exe", u"VRXPRGIF.DLL", u"C:\\VRXPRGIF.DLL"},
      {u"vrxtray.exe", u"ovipgi10.dll", std::nullopt},  // would search the current directory
      {u"C:\\x.exe", u"..\\evil.dll", std::nullopt},
      {u"C:\\x.exe", u"D:\\evil.dll", std::nullopt},
      {u"C:\\x.exe", u"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto path = ModulePath(c.program, c.module);
    ASSERT_EQ(path.has_value(), c.path.has_value()) << Narrow(c.module);
    if (path) {
      EXPECT_EQ(Narrow(*path), Narrow(*c.path));
    }
  }
}

}  // namespace
}  // namespace vrx::progress
