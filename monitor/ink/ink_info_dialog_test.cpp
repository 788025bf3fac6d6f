/*
 * Drives the dialog model by hand against a fake channel: a test queues replies, calls Start and
 * then plays the window's part by calling OnReply itself, which fixes the order of events.
 * Expected texts come from two small tables, one of resource strings and one of cartridge codes.
 * The later tests read ink texts through CPrnInkInfo from a fake data file that counts its
 * lookups, first by the direct calls and then through the views' interface.
 */
#include "monitor/ink/ink_info_dialog.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "monitor/ink/fake_cartridge_channel.h"

namespace vrx {
namespace {

// Ids left out of the table, such as 999, act as missing resources. "-" is the unknown text that
// the tests look for.
std::optional<std::wstring> Strings(int id) {
  static const std::map<int, std::wstring> kStrings = {
      {kIdsCartridgeUnknown, L"-"},  {kIdsProductionDate, L"%02d/%02d"}, {kIdsLogoGenuine, L"Genuine"},
      {kIdsLogoError, L"Not genuine"}, {kIdsCsicAt, L"ORV"},            {kIdsBlackNumberBase, L"No. B0"},
      {kIdsColorNumberBase + 1, L"No. C1"}, {1000, L"Type "},
  };
  const auto it = kStrings.find(id);
  if (it == kStrings.end()) return std::nullopt;
  return it->second;
}

// Two uppercase hex digits per byte, so "25" becomes "3235"; this is the form in which Csic hands
// out its values.
std::string Hex(std::string_view text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    out.push_back(kDigits[static_cast<uint8_t>(c) >> 4]);
    out.push_back(kDigits[static_cast<uint8_t>(c) & 0xF]);
  }
  return out;
}

// 2561 is 0x0A01 and 2562 is 0x0A02, the IC1 values in the first test's replies. COLOR00 matches
// neither, so 0x0A02 is found only by going on to COLOR01, whose index leads to string
// kIdsColorNumberBase + 1. The '@' gives way to the kIdsCsicAt string, so "@-K1" shows as
// "ORV-K1".
std::optional<std::string> Csic(std::wstring_view key) {
  if (key == L"BLACK00") return Hex("2561,0,@-K1");
  if (key == L"COLOR00") return Hex("1,1,x");
  if (key == L"COLOR01") return Hex("2562,0,@-M1");
  return std::nullopt;
}

// Puts the reply frame and the II header before the fields. The caller supplies the closing form
// feed, and can leave it out to make a cut-off reply.
std::vector<uint8_t> Info(std::string_view fields) {
  const std::string text = std::string(kReplyFrame) + "II:01;" + std::string(fields);
  return {text.begin(), text.end()};
}

TEST(InkInfoDialog, FourSlotsWithOneLogoError) {
  FakeCartridgeChannel channel;
  // The first two replies parse, the third breaks off inside PDM and the fourth is empty, which
  // gives the results 1, 1, -1, -1.
  channel.replies = {Info("PDY:18;PDM:06;IC1:0A01;IC2:0000;LOG:ORVEK;\f"),
                     Info("PDY:18;PDM:06;IC1:0A02;IC2:0000;LOG:ACME;\f"), Info("PDY:18;PDM:0"), {}};
  InkInfoDialogModel::Options options;
  options.have_ink_codes = true;
  // Code 2 has no icon, so control 423 is absent from the expected map.
  options.ink_codes = {1, 4, 0x5408, 2};
  InkInfoDialogModel model(channel, Strings, Csic, options);
  model.Start();
  EXPECT_EQ(model.state(), InkInfoDialogModel::State::kWaiting);
  EXPECT_EQ(channel.requests, (std::vector<int>{1}));
  EXPECT_EQ(model.icons(), (std::map<int, int>{{420, 779}, {421, 782}, {422, 785}}));
  model.OnReply(channel.Handle() + 1, 40);  // another channel's reply
  // A foreign handle must neither use up a queued reply nor move the slot.
  EXPECT_EQ(model.slot(), 0);
  for (int s = 0; s < kCartridgeSlots; ++s) {
    model.OnReply(channel.Handle(), s == 3 ? 0 : 40);
  }
  EXPECT_EQ(model.state(), InkInfoDialogModel::State::kDone);
  EXPECT_EQ(channel.requests, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(model.parse_results(), (std::array<int, 4>{1, 1, -1, -1}));
  const auto& t = model.texts();
  EXPECT_EQ(t.at(InkInfoDateId(0)), L"24/06");  // 0x18
  EXPECT_EQ(t.at(InkInfoNameId(0)), L"ORV-K1");
  EXPECT_EQ(t.at(InkInfoNumberId(0)), L"No. B0");
  EXPECT_EQ(t.at(InkInfoLogoId(0)), L"Genuine");
  EXPECT_EQ(t.at(InkInfoNameId(1)), L"ORV-M1");
  EXPECT_EQ(t.at(InkInfoNumberId(1)), L"No. C1");
  EXPECT_EQ(t.at(InkInfoLogoId(1)), L"ACME");  // no check result: the text as read
  for (int s = 2; s < 4; ++s)
    for (const int id : {InkInfoDateId(s), InkInfoNameId(s), InkInfoNumberId(s), InkInfoLogoId(s)})
      EXPECT_EQ(t.at(id), L"-") << id;
  model.Close();
  EXPECT_EQ(channel.closes, 1);
}

// The icons follow each status record; a status without a record (no reply
// behind it) leaves them as they are.
TEST(InkInfoDialog, SlotIconsFollowTheStatusRecord) {
  FakeCartridgeChannel channel;
  InkInfoDialogModel::Options options;
  options.have_ink_codes = true;
  options.ink_codes = {1, 4, 5, 3};
  InkInfoDialogModel model(channel, Strings, Csic, options);
  model.Start();
  const std::map<int, int> opened{{420, 779}, {421, 782}, {422, 785}, {423, 781}};
  ASSERT_EQ(model.icons(), opened);

  EXPECT_TRUE(model.SetInkIcons(nullptr).empty());
  EXPECT_EQ(model.icons(), opened);

  StatusRecord record = InitialStatusRecord();
  // Code 10 changes the icon, 0x9999 has none and removes it, 5 keeps it and 16 changes it, so 422
  // is the one control not reported.
  const uint16_t codes[] = {10, 0x9999, 5, 16};
  for (int s = 0; s < 4; ++s) record.InkCode[s] = codes[s];
  EXPECT_EQ(model.SetInkIcons(&record), (std::vector<int>{420, 421, 423}));
  EXPECT_EQ(model.icons(), (std::map<int, int>{{420, 780}, {422, 785}, {423, 791}}));
  EXPECT_TRUE(model.SetInkIcons(&record).empty()) << "the same record changes nothing";

  // 0x4304 leads to icon 782, the same as code 4; it counts as a change because the control had
  // none.
  record.InkCode[1] = 0x4304;
  EXPECT_EQ(model.SetInkIcons(&record), std::vector<int>{421});
  EXPECT_TRUE(model.SetInkIcons(nullptr).empty());
  EXPECT_EQ(model.icons(), (std::map<int, int>{{420, 780}, {421, 782}, {422, 785}, {423, 791}}));
}

TEST(InkInfoDialog, LogoCheckResultDecides) {
  FakeCartridgeChannel channel;
  for (int s = 0; s < 4; ++s) channel.replies.push_back(Info("LOG:ORVEK;\f"));
  InkInfoDialogModel::Options options;
  // Bit 10 marks the slot with index 2. All four replies carry the same text, so the one differing
  // logo line can only come from this value.
  options.logo_check_result = 0x0400;  // slot 2 reported by the printer
  InkInfoDialogModel model(channel, Strings, Csic, options);
  model.Start();
  for (int s = 0; s < 4; ++s) model.OnReply(channel.Handle(), 20);
  EXPECT_EQ(model.texts().at(InkInfoLogoId(0)), L"Genuine");
  EXPECT_EQ(model.texts().at(InkInfoLogoId(2)), L"Not genuine");
  EXPECT_EQ(model.texts().at(InkInfoDateId(0)), L"-");  // no year read
  // have_ink_codes was left false, so Start set no icons.
  EXPECT_TRUE(model.icons().empty());
}

TEST(InkInfoDialog, NoChannelShowsUnknownEverywhere) {
  FakeCartridgeChannel channel;
  channel.open_answer = false;
  InkInfoDialogModel model(channel, Strings, Csic, {});
  model.Start();
  EXPECT_EQ(model.state(), InkInfoDialogModel::State::kDone);
  EXPECT_TRUE(channel.requests.empty());
  for (const auto& [id, text] : model.texts()) EXPECT_EQ(text, L"-") << id;
  EXPECT_EQ(model.texts().size(), 16u);
  model.OnReply(channel.Handle(), 10);  // ignored
  model.Close();
  EXPECT_EQ(channel.closes, 0);
}

class FakeDataFile final : public DriverDataFile {
 public:
  std::optional<std::wstring> DataFileOf(const std::wstring& printer) override {
    // Counted before the printer is compared, so failed lookups count too.
    ++lookups;
    if (printer != L"P") return std::nullopt;
    return L"C:\\drv\\VRX7.DAT";
  }
  std::optional<std::wstring> InkInfo(const std::wstring&, std::wstring_view key) override {
    if (key == L"BK") return L"ORV/212";
    if (key == L"CY") return L"ORV/213/XL";
    // Longer than the 127-character limit and without a '/', so the cut length survives the
    // vertical conversion.
    if (key == L"MA") return std::wstring(200, L'm');
    return std::nullopt;
  }
  int lookups = 0;
};

TEST(PrnInkInfo, TextsFromTheDriversDataFile) {
  FakeDataFile file;
  CPrnInkInfo info(file, Strings);
  std::wstring text;
  ASSERT_TRUE(info.GetVifInkInfoVertical(L"P", 0, text));
  EXPECT_EQ(text, L"ORV\r\n212");
  ASSERT_TRUE(info.GetVifInkInfoVertical(L"P", 2, text));
  EXPECT_EQ(text, L"ORV\r\n213\r\nXL");
  ASSERT_TRUE(info.GetVifInkInfoVertical(L"P", 3, text));  // cut to 127 characters
  EXPECT_EQ(text.size(), 127u);
  EXPECT_FALSE(info.GetVifInkInfoVertical(L"P", 4, text));
  EXPECT_FALSE(info.GetVifInkInfoVertical(L"P", 16, text));
  // The five calls above, including the two that fail, share one lookup because the printer stays
  // "P".
  EXPECT_EQ(file.lookups, 1);  // once per object
  EXPECT_EQ(info.GetCardridgeTypeNum(L"P", 1000, 0), L"Type ORV/212");
  EXPECT_FALSE(info.GetCardridgeTypeNum(L"P", 999, 0));
  EXPECT_FALSE(info.GetCardridgeTypeNum(L"P", 1000, 4));
  EXPECT_FALSE(info.GetCardridgeTypeNum(L"Q", 1000, 0));
  EXPECT_TRUE(info.GetCardridgeTypeName(kIdsLogoGenuine, text));
  EXPECT_EQ(text, L"Genuine");
}

// What the status window's views get through their lookup interface: the
// same texts, empty where the calls above fail.
TEST(PrnInkInfo, AnswersTheViewsLookup) {
  FakeDataFile file;
  CPrnInkInfo info(file, Strings);
  window::InkInfoLookup& lookup = info;
  const struct {
    const wchar_t* printer;
    int string_id;  // 0: the label, else the cartridge line
    int cartridge;
    const wchar_t* expected;
  } cases[] = {
      {L"P", 0, 0, L"ORV\r\n212"}, {L"P", 0, 2, L"ORV\r\n213\r\nXL"}, {L"P", 0, 4, L""},   {L"P", 0, -1, L""},
      {L"P", 1000, 0, L"Type ORV/212"}, {L"P", 999, 0, L""},               {L"P", 1000, 4, L""}, {L"Q", 0, 0, L""},
  };
  // One object serves the whole table, so the last row also shows that going from "P" to "Q" does
  // not reuse the data file of "P".
  for (const auto& c : cases) {
    const std::wstring got = c.string_id == 0 ? lookup.InkLabel(c.printer, c.cartridge)
                                              : lookup.CartridgeTypeLine(c.printer, c.string_id, c.cartridge);
    EXPECT_EQ(got, c.expected) << c.string_id << " " << c.cartridge;
  }
}

}  // namespace
}  // namespace vrx
