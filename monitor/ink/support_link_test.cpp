/*
 * Checks the support link from registry lookup to button press without touching a real registry,
 * shell or message box. The lookup tests fill a map-backed registry and compare the address that
 * comes out. The button tests feed an address and scripted answers to OnSupportButton, then
 * compare its outcome with the calls the fake shell and fake boxes recorded. Each table row gets
 * fresh fakes, so rows do not depend on their order.
 */
#include "monitor/ink/support_link.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/gui/fake_desktop_services.h"

namespace vrx {
namespace {

const std::wstring kDriver = L"ORVEK VRX-7";
const std::wstring kFileKey = L"software\\ORVEK\\ORVEK VRX-7 PSolver";
const std::wstring kUrlKey = L"software\\ORVEK\\ORVEK VRX-7 TS_URL";

// Keeps key existence, values and subkey lists in three separate containers that do not follow one
// another. A test must fill |keys| itself, or the lookup skips a key even though values are stored
// below it.
class FakeRegistry final : public SupportRegistry {
 public:
  bool KeyExists(const std::wstring& key) override { return keys.count(key) > 0; }
  std::optional<std::wstring> ReadString(const std::wstring& key, const std::wstring& value) override {
    // The lookup passes the key with its subkey already joined, so the map key for the file value
    // under "E" is kFileKey + "\E|KeyFile".
    const auto it = values.find(key + L"|" + value);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  std::vector<std::wstring> Subkeys(const std::wstring& key) override {
    const auto it = subkeys.find(key);
    return it == subkeys.end() ? std::vector<std::wstring>{} : it->second;
  }
  std::set<std::wstring> keys;
  std::map<std::wstring, std::wstring> values;  // "key\subkey|value"
  std::map<std::wstring, std::vector<std::wstring>> subkeys;
};

TEST(SupportLookup, Keys) {
  EXPECT_EQ(SupportFileKey(kDriver), kFileKey);
  EXPECT_EQ(SupportUrlKey(kDriver), kUrlKey);
}

TEST(SupportLookup, KeyFileThenWebAddress) {
  // solver.exe and other.exe are the files that exist; gone.exe in the cases below is absent on
  // purpose, to make a stored name fail the existence test.
  const std::set<std::wstring> files = {L"C:\\help\\solver.exe", L"C:\\help\\other.exe"};
  const FileExists exists = [&](const std::wstring& path) { return files.count(path) > 0; };
  // In the later-subkey case "E" is empty and "A" names a missing file, so "B" wins. In the web
  // case "E" has no value and "X" is empty, so "Y" wins and "Z" is not reached.
  const struct {
    const char* name;
    std::map<std::wstring, std::wstring> values;
    std::map<std::wstring, std::vector<std::wstring>> subkeys;
    SupportAddress address;
  } cases[] = {
      {"key file in E", {{kFileKey + L"\\E|KeyFile", L"C:\\help\\solver.exe"}, {kUrlKey + L"\\E|TSupportURL", L"http://s/"}},
       {}, {L"C:\\help\\solver.exe", kSupportKindFile}},
      {"missing key file: the web address",
       {{kFileKey + L"\\E|KeyFile", L"C:\\help\\gone.exe"}, {kUrlKey + L"\\E|TSupportURL", L"http://s/"}},
       {{kFileKey, {L"E"}}}, {L"http://s/", kSupportKindWeb}},
      {"key file in a later subkey",
       {{kFileKey + L"\\E|KeyFile", L""}, {kFileKey + L"\\A|KeyFile", L"C:\\help\\gone.exe"},
        {kFileKey + L"\\B|KeyFile", L"C:\\help\\other.exe"}},
       {{kFileKey, {L"A", L"B", L"E"}}}, {L"C:\\help\\other.exe", kSupportKindFile}},
      {"web address of the first subkey that has one",
       {{kUrlKey + L"\\X|TSupportURL", L""}, {kUrlKey + L"\\Y|TSupportURL", L"https://y/"},
        {kUrlKey + L"\\Z|TSupportURL", L"https://z/"}},
       {{kUrlKey, {L"X", L"Y", L"Z"}}}, {L"https://y/", kSupportKindWeb}},
      {"nothing at all", {}, {}, {}},
  };
  for (const auto& c : cases) {
    FakeRegistry registry;
    // Both keys exist in every case, so the results turn on the values below them; the registry
    // without keys is tried after the loop.
    registry.keys = {kFileKey, kUrlKey};
    registry.values = c.values;
    registry.subkeys = c.subkeys;
    EXPECT_EQ(LookupSupportAddress(registry, kDriver, exists), c.address) << c.name;
  }
  // With no keys at all both KeyExists tests fail, and the result must equal a default address:
  // empty text, kind none.
  FakeRegistry none;
  EXPECT_EQ(LookupSupportAddress(none, kDriver, exists), SupportAddress{});
}

TEST(SupportButton, WebAddressesOnlyHttp) {
  // Upper and mixed case schemes must pass, since the comparison folds case.
  for (const wchar_t* text : {L"http://a/", L"HTTPS://a/b?c", L"Http://x"}) EXPECT_TRUE(IsWebAddress(text)) << text;
  // Near misses matter here: a scheme with nothing after it, a leading blank and "httpx" must fail
  // just like paths and other schemes.
  for (const wchar_t* text : {L"", L"http://", L"file:///C:/x", L"C:\\x.exe", L"\\\\server\\share\\x.exe",
                              L"javascript:alert(1)", L" http://a/", L"httpx://a", L"ms-settings:"})
    EXPECT_FALSE(IsWebAddress(text)) << text;
}

std::optional<std::wstring> Strings(int id) {
  switch (id) {
    case kIdsSupportOpenFailed: return L"Cannot open";
    case kIdsSupportCaption: return L"Support";
    case kIdsSupportQuestion: return L"Open the web page?";
    // The only Hebrew string of the set, so the reading flags are expected on the question box and
    // not on the failure box.
    case kIdsSupportQuestionCaption: return L"\u05E2\u05D6\u05E8\u05D4";  // needs right-to-left reading
    default: return std::nullopt;
  }
}

TEST(SupportButton, Outcomes) {
  constexpr int kYes = 6, kNo = 7;
  const struct {
    const char* name;
    SupportAddress address;
    bool ask_first;
    std::vector<int> answers;  // message boxes
    bool shell_answer;
    SupportOutcome outcome;
    // Targets handed to the shell, including those it then failed to open. An empty list proves
    // that the address was stopped before the shell, as for the program path, where the shell
    // would have answered true.
    std::vector<std::wstring> opened;
    // The order counts: with another scheme the question comes first and is answered yes, and only
    // then does the scheme check produce the failure box.
    std::vector<std::wstring> boxes;  // texts shown
  } cases[] = {
      {"web, no question", {L"http://s/", kSupportKindWeb}, false, {}, true, SupportOutcome::kOpened, {L"http://s/"}, {}},
      {"web, asked, yes", {L"https://s/", kSupportKindWeb}, true, {kYes}, true, SupportOutcome::kOpened,
       {L"https://s/"}, {L"Open the web page?"}},
      {"web, asked, no", {L"https://s/", kSupportKindWeb}, true, {kNo}, true, SupportOutcome::kDeclined, {},
       {L"Open the web page?"}},
      {"key file never asked", {L"C:\\h\\solver.exe", kSupportKindFile}, true, {}, true, SupportOutcome::kOpened,
       {L"C:\\h\\solver.exe"}, {}},
      {"key file, shell fails", {L"C:\\h\\solver.exe", kSupportKindFile}, false, {}, false, SupportOutcome::kFailed,
       {L"C:\\h\\solver.exe"}, {L"Cannot open 3"}},
      {"web, shell fails", {L"http://s/", kSupportKindWeb}, false, {}, false, SupportOutcome::kFailed, {L"http://s/"},
       {L"Cannot open 4"}},
      {"registry address that is a program", {L"C:\\evil.exe", kSupportKindWeb}, false, {}, true,
       SupportOutcome::kFailed, {}, {L"Cannot open 4"}},
      {"registry address with another scheme", {L"file:///C:/x", kSupportKindWeb}, true, {kYes}, true,
       SupportOutcome::kFailed, {}, {L"Open the web page?", L"Cannot open 4"}},
      {"nothing stored", {}, true, {}, true, SupportOutcome::kNoAddress, {}, {}},
  };
  for (const auto& c : cases) {
    gui::FakeDesktopServices desktop;
    desktop.shell.answer = c.shell_answer;
    // Answers are given out through the script, so a row lists one for each question it expects;
    // failure boxes need none because their answer is ignored.
    desktop.message_boxes.script.assign(c.answers.begin(), c.answers.end());
    SupportButtonContext context;
    context.ask_first = c.ask_first;
    context.strings = Strings;
    context.shell = &desktop.shell;
    context.boxes = &desktop.message_boxes;
    EXPECT_EQ(OnSupportButton(c.address, context), c.outcome) << c.name;
    std::vector<std::wstring> opened, boxes;
    for (const auto& call : desktop.shell.calls) opened.push_back(call.target);
    for (const auto& call : desktop.message_boxes.calls) boxes.push_back(call.text);
    EXPECT_EQ(opened, c.opened) << c.name;
    EXPECT_EQ(boxes, c.boxes) << c.name;
    for (const auto& call : desktop.message_boxes.calls) {
      // The caption tells the two boxes apart, so rows showing both have each box checked against
      // its own expectation.
      const bool rtl = call.caption != L"Support";  // only the question's caption is Hebrew
      // 0x180000 joins the right-to-left reading bit 0x100000 and the right-align bit 0x80000;
      // comparing with the whole mask demands both.
      EXPECT_EQ((call.flags & 0x180000u) == 0x180000u, rtl) << c.name;
    }
  }
}

}  // namespace
}  // namespace vrx
