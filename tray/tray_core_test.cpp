/*
 * Checks the tray program's decisions that need no window: whether to start and how long to wait,
 * which icon and menu entries to show, whether a printer is gone, and how commands are split,
 * resolved and rebuilt. Most tests hold a table of inputs with expected results and loop over it,
 * so a new case is a new row. Where a function has to ask whether a file exists, the test passes a
 * lambda over a fixed set of paths, so the answer does not depend on the machine. The frame builds
 * on several of these results, for example on ReadPrinterCheck before it deletes registry data.
 */
#include "tray/tray_core.h"

#include <gtest/gtest.h>

#include <set>

namespace vrx::tray {
namespace {

CommandLineInfo Info(std::u16string printer, std::u16string driver, std::u16string port, int from = 0,
                     bool remove = false) {
  CommandLineInfo info;
  info.m_szPrinterName = std::move(printer);
  info.m_szDriverName = std::move(driver);
  info.m_szPortName = std::move(port);
  info.m_IconFrom = from;
  info.m_fRemove = remove;
  return info;
}

TEST(TrayStart, Decision) {
  struct Case {
    CommandLineInfo info;
    bool start;
    std::u16string key;
  } cases[] = {
      {Info(u"P", u"D", u"USB001"), true, u"P"},
      {Info(u"P", u"", u"USB001"), false, u"P"},
      {Info(u"P", u"D", u""), false, u"P"},
      {Info(u"", u"", u"IP_10.0.0.5"), true, u"IP_10.0.0.5"},  // port-only start
      {Info(u"", u"D", u""), false, u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShouldStart(c.info), c.start);
    // The key is the printer name when there is one, else the port, and it is filled in even when
    // the start is refused: the second row gives false but still the key P.
    EXPECT_EQ(PrinterOrPort(c.info), c.key);
  }
}

TEST(TrayStart, Waits) {
  struct Case {
    int from;
    bool remove;
    bool other;
    int wait;
  } cases[] = {
      {kIconFromHklm, false, true, 2000}, {kIconFromHklm, true, false, 2000}, {kIconFromHkcu, false, true, 1600},
      {kIconFromHkcu, true, true, 100},   {kIconFromNone, false, false, 100},
  };
  // An HKLM start waits 2000 whatever the other two inputs are. For HKCU the remove flag wins over
  // another instance: the same row drops from 1600 to 100 once remove is true.
  for (const Case& c : cases) EXPECT_EQ(StartWaitMs(Info(u"P", u"D", u"O", c.from, c.remove), c.other), c.wait);
}

TEST(TrayIcon, IndexAndTip) {
  // The last value has 1 in its low 32 bits. It must give 0, so the range check has to come before
  // any narrowing to int, which would turn it into icon 1.
  const std::pair<int64_t, int> indexes[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}, {0x100000001LL, 0}};
  for (auto [value, index] : indexes) EXPECT_EQ(IconIndex(value), index) << value;
  // The shell's tip field holds 128 characters including the closing zero, so 127 is the longest
  // text that fits.
  EXPECT_TRUE(TipFits(std::u16string(127, u'x')));
  EXPECT_FALSE(TipFits(std::u16string(128, u'x')));
}

TEST(TrayMenu, ParseSeparators) {
  struct Case {
    std::u16string text;
    std::vector<int> numbers;
  } cases[] = {
      {u"", {}},
      {u"1,3", {1, 3}},
      {u" 2, 5,", {2, 5}},  // nothing after the last comma
      {u"3,1", {3, 1}},
      {u"x,2", {0, 2}},
      {u"7abc,8", {7, 8}},
      {u"99999999999,2", {0, 2}},  // overflow leaves 0
      {u"-1,+4", {-1, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseSeparators(c.text), c.numbers);
  // The text holds 100 numbers but 79 come back: the list is capped, and the surplus is dropped
  // without failing the parse.
  std::u16string many;
  for (int i = 1; i <= 100; ++i) many += u"1,";
  EXPECT_EQ(ParseSeparators(many).size(), 79u);
}

TEST(TrayMenu, SeparatorsTable) {
  const std::vector<MenuCandidate> candidates = {
      {920, true, u"Nozzle check"}, {921, false, u"No command"}, {922, true, u""},  // no caption: skipped
      {923, true, u"Head cleaning"}, {924, true, u"Alignment"},   {925, true, u"Ink order"},
  };
  // An entry with id 0 stands for a separator line in the expected menus.
  const MenuEntry sep{0};
  struct Case {
    std::vector<int> separators;
    std::vector<MenuEntry> entries;
  } cases[] = {
      {{}, {{920}, {923}, {924}, {925}}},
      {{1, 3}, {sep, {920}, {923}, sep, {924}, {925}}},
      {{3, 1}, {{920}, {923}, sep, {924}, {925}}},  // 1 never reached after 3
      {{0, 2}, {{920}, {923}, {924}, {925}}},       // 0 holds back the rest
      {{2, 2, 3}, {{920}, sep, {923}, {924}, {925}}},
      {{4}, {{920}, {923}, {924}, sep, {925}}},
      {{5}, {{920}, {923}, {924}, {925}}},  // past the last item
  };
  // A separator number is the 1-based position of the item it goes in front of, counted over the
  // items that are kept. 921 and 922 drop out, so 923 is item 2 and 924 is item 3; {1, 3}
  // therefore puts lines before 920 and 924. The numbers are used up in order: in {2, 2, 3} the
  // second 2 can no longer match after item 2, so the 3 behind it is not reached.
  for (const Case& c : cases) EXPECT_EQ(BuildDriverMenu(candidates, c.separators), c.entries);
}

TEST(TrayMenu, ItemKinds) {
  // Both the program name and the word MENU must be present, and here case does not matter. An
  // empty program name matches nothing, as the fourth check shows.
  EXPECT_TRUE(IsInkOrderCommand(u"C:\\drv\\vxtrun1.exe /T menu", u"VXTRUN1.EXE"));
  EXPECT_FALSE(IsInkOrderCommand(u"C:\\drv\\vxtrun1.exe /T AUTO20", u"VXTRUN1.EXE"));
  EXPECT_FALSE(IsInkOrderCommand(u"other.exe MENU", u"VXTRUN1.EXE"));
  EXPECT_FALSE(IsInkOrderCommand(u"MENU", u""));
  EXPECT_TRUE(IsDriverUpdateCommand(u"%sVRXUPD.EXE /x", u"VRXUPD.EXE"));
  EXPECT_FALSE(IsDriverUpdateCommand(u"%svrxupd.exe /x", u"VRXUPD.EXE"));  // case-sensitive
  // A utility command needs a printer name as well as the declared module name; with either one
  // empty the answer is false.
  EXPECT_TRUE(IsUtilityCommand(u"P", u"VRX7UTL.DLL /U1", u"VRX7UTL.DLL"));
  EXPECT_FALSE(IsUtilityCommand(u"", u"VRX7UTL.DLL /U1", u"VRX7UTL.DLL"));
  EXPECT_FALSE(IsUtilityCommand(u"P", u"VRX7UTL.DLL /U1", u""));
  EXPECT_EQ(UpperFileName(u"C:\\a b\\VxtRun1.exe"), u"VXTRUN1.EXE");
  EXPECT_EQ(UpperFileName(u"plain.exe"), u"PLAIN.EXE");
}

TEST(TrayPrinterCheck, GoneNotFailing) {
  struct Case {
    bool opened;
    uint32_t error;
    PrinterState state;
  } cases[] = {
      {true, 0, PrinterState::kPresent},
      {false, 1801, PrinterState::kGone},     // the spooler does not know the name
      {false, 1722, PrinterState::kUnknown},  // RPC server unavailable: spooler starting or stopping
      {false, 5, PrinterState::kUnknown},     // access denied
      {false, 0, PrinterState::kUnknown},
  };
  // Error 1801 alone among these rows gives kGone. The frame deletes the printer's settings on
  // that answer, so a failure that may pass has to stay kUnknown.
  for (const Case& c : cases) EXPECT_EQ(ReadPrinterCheck(c.opened, c.error), c.state) << c.error;
}

TEST(TrayLaunch, LauncherOptions) {
  // The number after each option letter is the length of the quoted value: ORVEK VRX-7 has 11
  // characters, hence /P11. An empty printer is still written, as /P0 with empty quotes, and the
  // final flag adds /E without a line break.
  EXPECT_EQ(BuildLauncherOptions(u"ORVEK VRX-7", u"USB001", u"VRX-7", false),
            u"/P11 \"ORVEK VRX-7\"\n/O6 \"USB001\"\n/M5 \"VRX-7\"\n");
  EXPECT_EQ(BuildLauncherOptions(u"", u"IP_1", u"M", true), u"/P0 \"\"\n/O4 \"IP_1\"\n/M1 \"M\"\n/E");
  EXPECT_EQ(BuildOptionFileCommand(u"C:\\a b\\VXTRUN1.EXE", u"C:\\t\\VXT1.tmp"),
            u"\"C:\\a b\\VXTRUN1.EXE\" /FU \"C:\\t\\VXT1.tmp\"");
  EXPECT_EQ(BuildProgramOptions(u"/X 1", u"P", u"M", u"D", u"O"), u"/X 1\n/P \"P\"\n/M \"M\"\n/D \"D\"\n/O \"O\"");
}

TEST(TrayLaunch, SplitProgramCommand) {
  // The first path contains a blank, so an unquoted command can be split correctly only by asking
  // which prefix exists.
  const std::set<std::u16string> files = {u"C:\\Program Files\\Orvek\\tool.exe", u"notepad.exe"};
  const ProgramExists exists = [&files](std::u16string_view p) { return files.count(std::u16string(p)) != 0; };
  struct Case {
    std::u16string command;
    std::optional<ProgramCommand> split;
  } cases[] = {
      {u"notepad.exe", ProgramCommand{u"notepad.exe", u"", false}},
      {u"notepad.exe /a b", ProgramCommand{u"notepad.exe", u"/a b", true}},
      {u"\"C:\\x y\\u.exe\" -m", ProgramCommand{u"C:\\x y\\u.exe", u"-m", true}},
      {u"\"C:\\x y\\u.exe\"", ProgramCommand{u"C:\\x y\\u.exe", u"", false}},
      {u"C:\\Program Files\\Orvek\\tool.exe /k", ProgramCommand{u"C:\\Program Files\\Orvek\\tool.exe", u"/k", true}},
      {u"C:\\Program Files\\Orvek\\tool.exe", ProgramCommand{u"C:\\Program Files\\Orvek\\tool.exe", u"", false}},
      {u"unknown.exe /z", ProgramCommand{u"unknown.exe", u"/z", true}},
      {u"  \"C:\\q.exe\"x", std::nullopt},  // text glued to the closing quote
      {u"\"unterminated", std::nullopt},
      {u"\"\" x", std::nullopt},
      {u"   ", std::nullopt},
  };
  // For the unquoted Program Files command, the cut at the first blank would give C:\Program,
  // which the set does not hold; the longer prefix ending in tool.exe is found instead. When no
  // prefix exists, as with unknown.exe, the cut falls at the first blank.
  for (const Case& c : cases) EXPECT_EQ(SplitProgramCommand(c.command, exists), c.split);
}

TEST(TrayLaunch, ResolveProgram) {
  const std::set<std::u16string> files = {u"C:\\drv\\VXTRUN1.EXE", u"C:\\windows\\system32\\notepad.exe",
                                          u"C:\\drv\\notepad.exe"};
  const FileExists exists = [&files](const std::u16string& p) { return files.count(p) != 0; };
  struct Case {
    std::u16string name;
    std::optional<std::u16string> path;
  } cases[] = {
      {u"VXTRUN1.EXE", u"C:\\drv\\VXTRUN1.EXE"},
      {u"notepad.exe", u"C:\\drv\\notepad.exe"},  // the install path first
      {u"calc.exe", std::nullopt},                // never the current directory
      {u"D:\\x.exe", u"D:\\x.exe"},
      {u"\\\\server\\share\\x.exe", u"\\\\server\\share\\x.exe"},
      {u"D:x.exe", std::nullopt},
      {u"\\x.exe", std::nullopt},
      {u"1:\\x.exe", std::nullopt},  // not a drive
      {u"//x", std::nullopt},         // a server without a share
      {u"", std::nullopt},
      {std::u16string(300, u'a'), std::nullopt},
  };
  // D:\x.exe is not in the set and still comes back, so a full path is accepted without the
  // existence check. Bare names have to be found in one of the two directories.
  for (const Case& c : cases) EXPECT_EQ(ResolveProgram(c.name, u"C:\\drv\\", u"C:\\windows\\system32\\", exists), c.path);
  // An empty install path is passed over and the system directory answers.
  EXPECT_EQ(ResolveProgram(u"notepad.exe", u"", u"C:\\windows\\system32\\", exists),
            u"C:\\windows\\system32\\notepad.exe");
}

TEST(TrayLaunch, DriverUpdate) {
  struct Case {
    std::u16string command;
    std::u16string text;
  } cases[] = {
      {u"%sVRXUPD.EXE /auto", u"C:\\drv\\VRXUPD.EXE /auto"},
      {u"%sVRXUPD.EXE %s %d %n", u"C:\\drv\\VRXUPD.EXE %s %d %n"},  // one %s only, never a format
      {u"VRXUPD.EXE", u"VRXUPD.EXE"},
  };
  for (const Case& c : cases) EXPECT_EQ(SubstituteDirectory(c.command, u"C:\\drv\\"), c.text);
  // The cut is at the first slash: the blanks before it are dropped, while later slashes stay in
  // the parameters.
  EXPECT_EQ(SplitAtSlash(u"C:\\drv\\VRXUPD.EXE  /auto /q"), (ShellCommand{u"C:\\drv\\VRXUPD.EXE", u"/auto /q"}));
  EXPECT_EQ(SplitAtSlash(u"C:\\drv\\VRXUPD.EXE "), (ShellCommand{u"C:\\drv\\VRXUPD.EXE", u""}));
}

TEST(TrayUtility, Commands) {
  struct Case {
    std::u16string command;
    std::optional<UtilityCall> call;
  } cases[] = {
      {u"VRX7UTL.DLL /U1", UtilityCall{u"VRX7UTL.DLL", 1}},
      {u"C:\\a b\\VRX7UTL.DLL /U 11", UtilityCall{u"C:\\a b\\VRX7UTL.DLL", 11}},
      {u"VRX7UTL.DLL", std::nullopt},
      {u"VRX7UTL.DLL /U", std::nullopt},
      {u" /U1", std::nullopt},
      {u"X /U99999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseUtilityCommand(c.command), c.call) << std::string(c.command.begin(), c.command.end());
  const std::set<int> called = {1, 2, 3, 11};
  // The loop runs past both ends of the range. Functions 1 to 13 have an export name, yet just 1,
  // 2, 3 and 11 count as called, so the two answers must not be mixed up.
  for (int f = -1; f <= 14; ++f) {
    EXPECT_EQ(IsCalledUtility(f), called.count(f) != 0) << f;
    EXPECT_EQ(UtilityExportName(f) != nullptr, f >= 1 && f <= 13) << f;
  }
  EXPECT_STREQ(UtilityExportName(1), "UtPrintNozzleTestPatternW");
  EXPECT_STREQ(UtilityExportName(11), "UtAutoCleanHeadW");
  EXPECT_STREQ(UtilityExportName(13), "WndMaintenanceTankReplacementW");
  // Windows reserves the backslash in kernel object names for namespace prefixes, so a network
  // printer name needs its backslashes replaced before it can name a semaphore.
  EXPECT_EQ(UtilitySemaphoreName(u"\\\\srv\\ORVEK VRX-7"), u"//srv/ORVEK VRX-7");
}

}  // namespace
}  // namespace vrx::tray
