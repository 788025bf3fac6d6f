/*
 * Checks how replies, forced numbers, connections and job answers become a status object, and
 * which trouble-shooting type a StatusInfo row ends with. The StatusObject tests go through
 * DecideStatusObject, mostly by way of the helper Decide, and need no services. The StatusInfoTest
 * fixture runs CStatusInfo against a fake spooler, resource module and trouble service; the
 * objects from Make point at these fakes, so a test can change a fake and see the effect on the
 * next call. The expected numbers are values from the status tables.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/log/scope_log.h"
#include "common/log/scope_log_capture.h"
#include "common/text/text.h"
#include "monitor/status/status_fakes.h"
#include "monitor/status/status_info.h"
#include "monitor/status/status_reply.h"

namespace vrx {
namespace {

using Bytes = std::vector<uint8_t>;

// The first three lead to kind 1 and kHbm to kind 2. Of those three, kStatus alone leaves the
// row's buttons as they are when the printer is not remote.
constexpr uint32_t kNetwork = 0x00000004;
constexpr uint32_t kStatus = 0x10000005;
constexpr uint32_t kStatus2 = 0x10010003;
constexpr uint32_t kHbm = 0x02000001;

Bytes Ascii(const std::string& body) { return MakeAsciiReply(body); }

// Runs the decision with a fixed job answer; the default nullopt stands for a spooler that cannot
// tell. The request merely borrows the reply bytes, which is enough because the returned object
// holds its record by value and no span.
std::unique_ptr<CPrinterStatus> Decide(uint32_t channel, const std::optional<Bytes>& reply, int32_t forced = 0,
                                       bool remote = false, int32_t detail = 0,
                                       std::optional<bool> jobs = std::nullopt, int ink_slots = 4) {
  StatusObjectRequest request;
  request.channel = channel;
  if (reply) request.reply = std::span<const uint8_t>(*reply);
  request.forced_no = forced;
  request.remote = remote;
  request.detail = detail;
  request.ink_slots = ink_slots;
  return CStatusInfo::DecideStatusObject(request, [jobs] { return jobs; });
}

// The status is the first data byte of the first FE block, and a walk that ends earlier gives
// nothing. In the case with length 200 the block at offset 3 has only 3 bytes behind its header,
// so the FE block inside it is never taken for a status.
TEST(HbmReply, Table) {
  const struct {
    const char* name;
    Bytes reply;
    std::optional<int32_t> status_no;
  } cases[] = {
      {"status block", {'h', 'b', 'm', 0xFE, 1, 22}, 22},
      {"longer status block", {'h', 'b', 'm', 0xFE, 3, 5, 9, 9}, 5},
      {"other blocks first", {'h', 'b', 'm', 0x01, 2, 0xAA, 0xBB, 0x02, 0, 0xFE, 1, 7}, 7},
      {"bytes after the status block", {'h', 'b', 'm', 0xFE, 1, 7, 0xFF}, 7},
      {"end block", {'h', 'b', 'm', 0xFF, 0, 0xFE, 1, 22}, std::nullopt},
      {"end block with data", {'h', 'b', 'm', 0xFF, 2, 1, 2}, std::nullopt},
      {"empty status block", {'h', 'b', 'm', 0xFE, 0}, std::nullopt},
      {"empty status block, more bytes", {'h', 'b', 'm', 0xFE, 0, 0x16, 0x16}, std::nullopt},
      {"status block past the reply", {'h', 'b', 'm', 0xFE, 5, 22}, std::nullopt},
      {"skipped block past the reply", {'h', 'b', 'm', 0x01, 200, 0xFE, 1, 22}, std::nullopt},
      {"half a block header", {'h', 'b', 'm', 0xFE}, std::nullopt},
      {"no blocks", {'h', 'b', 'm'}, std::nullopt},
      {"blocks without status", {'h', 'b', 'm', 0x01, 1, 0x02}, std::nullopt},
      {"short header", {'h', 'b'}, std::nullopt},
      {"wrong header", {'H', 'B', 'M', 0xFE, 1, 22}, std::nullopt},
      {"empty", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    // An exact-size heap copy, so that ASan sees any read past the reply.
    const std::unique_ptr<uint8_t[]> copy(new uint8_t[c.reply.size()]);
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!c.reply.empty()) std::memcpy(copy.get(), c.reply.data(), c.reply.size());
    EXPECT_EQ(ReadHbmStatus({copy.get(), c.reply.size()}), c.status_no) << c.name;
  }
}

// An hbm reply can fail in two ways. A reply without a readable status block gives no object,
// while a readable number without a row, such as 5, gives the default row of kind 2 with real
// number -1.
TEST(StatusObject, HbmRepliesOnTheHbmChannel) {
  const auto comm = Decide(kHbm, Bytes{'h', 'b', 'm', 0xFE, 1, 22});
  ASSERT_TRUE(comm);
  EXPECT_EQ(comm->GetRealStatusNo(), 22);
  EXPECT_EQ(comm->Info().Kind, 2);
  EXPECT_FALSE(comm->HasRecord());
  const auto other = Decide(kHbm, Bytes{'h', 'b', 'm', 0xFE, 1, 5});
  ASSERT_TRUE(other);
  EXPECT_EQ(other->GetRealStatusNo(), -1);
  EXPECT_EQ(other->Info().MessageId, 3530);
  EXPECT_FALSE(Decide(kHbm, Bytes{'h', 'b', 'm', 0xFE, 0}));
  EXPECT_FALSE(Decide(kHbm, Bytes{'h', 'b', 'm', 0xFE, 9, 22}));
  EXPECT_FALSE(Decide(kHbm, Ascii("ST:04;\x0C")));  // a printer reply on the hbm channel
}

// The inputs of Decide come first, then the results. Where no object is expected, the fields after
// real_no are not compared.
struct ObjectCase {
  const char* name;
  uint32_t channel;
  std::optional<Bytes> reply;
  int32_t forced;
  bool remote;
  int32_t detail;
  std::optional<bool> jobs;
  // Expected; real_no 0 means no object.
  int32_t real_no;
  int32_t kind;
  int32_t button;
  int32_t button2;
  bool has_record;
};

// Follows the buttons through the connection rule. The cover reply has 1606/1608: the local status
// channel keeps both, channel 0x10010003 gives 1606/0 with detail and 1601/0 without. The jam's
// 1605 becomes 1601 even with detail, and a 1600/0 row stays as it is everywhere.
TEST(StatusObject, Table) {
  const Bytes ready = Ascii("ST:04;\x0C");
  const Bytes cover = Ascii("ST:00;ER:06;\x0C");    // row 6: 1606/1608
  const Bytes jam = Ascii("ST:00;ER:04;\x0C");      // row 2: 1605
  const Bytes busy = Ascii("ST:02;\x0C");           // row 11: 1600/0
  // Channel 0 and 0x12345678 are kind 0, so their replies are not read and has_record is false. A
  // forced number does not rescue a bad reply: bytes 1 2 3 with 59 forced give no object, because
  // parsing fails before the number is applied.
  const ObjectCase cases[] = {
      {"ready", kStatus, ready, 0, false, 0, {}, 1, 1, 1600, 0, true},
      {"forced offline, spooler cannot tell", kStatus, {}, 59, false, 0, {}, 59, 1, 1600, 1614, false},
      {"forced offline, job waits", kStatus, {}, 59, false, 0, true, 59, 1, 1600, 1614, false},
      {"forced offline, no job", kStatus, {}, 59, false, 0, false, 59, 1, 1600, 0, false},
      {"forced offline, remote keeps 1614", kNetwork, {}, 59, true, 0, true, 59, 1, 1600, 1614, false},
      {"forced offline on channel 0: end row", 0, {}, 59, false, 0, {}, -1, 0, 1600, 0, false},
      {"forced number beats the reply", kStatus, ready, 22, false, 0, {}, 22, 1, 1601, 0, true},
      {"forced unknown number: default row", kStatus, ready, 77, false, 0, {}, -1, 1, 1601, 0, true},
      {"not yet, channel 0", 0, {}, 1000, false, 0, {}, 1000, 0, 1600, 0, false},
      {"no reply: the kind's default row", kStatus, {}, 0, false, 0, {}, -1, 1, 1601, 0, false},
      {"no reply on hbm channel", kHbm, {}, 0, false, 0, {}, -1, 2, 1601, 0, false},
      {"channel 0 ignores the reply", 0, ready, 0, false, 0, {}, -1, 0, 1600, 0, false},
      {"other channel is kind 0", 0x12345678, ready, 0, false, 1, {}, -1, 0, 1600, 0, false},
      {"cover, local status channel", kStatus, cover, 0, false, 0, {}, 5, 1, 1606, 1608, true},
      {"cover, channel 0x10010003, detail", kStatus2, cover, 0, false, 1, {}, 5, 1, 1606, 0, true},
      {"cover, channel 0x10010003, no detail", kStatus2, cover, 0, false, 0, {}, 5, 1, 1601, 0, true},
      {"cover, remote, detail", kStatus, cover, 0, true, 1, {}, 5, 1, 1606, 0, true},
      {"cover, network, detail", kNetwork, cover, 0, false, 1, {}, 5, 1, 1606, 0, true},
      {"jam 1605 becomes 1601 even in detail", kNetwork, jam, 0, false, 1, {}, 6, 1, 1601, 0, true},
      {"jam stays 1605 locally", kStatus, jam, 0, false, 1, {}, 6, 1, 1605, 0, true},
      {"1600/0 never changes", kNetwork, busy, 0, true, 0, {}, 11, 1, 1600, 0, true},
      {"bad reply", kStatus, Ascii("ER:04;\x0C"), 0, false, 0, {}, 0, 0, 0, 0, false},
      {"bad reply, even with a forced number", kStatus, Bytes{1, 2, 3}, 59, false, 0, {}, 0, 0, 0, 0, false},
      {"empty reply", kStatus, Bytes{}, 0, false, 0, {}, 0, 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    const auto status = Decide(c.channel, c.reply, c.forced, c.remote, c.detail, c.jobs);
    if (c.real_no == 0) {
      EXPECT_FALSE(status) << c.name;
      continue;
    }
    // Must be an ASSERT: the checks below dereference the pointer.
    ASSERT_TRUE(status) << c.name;
    EXPECT_EQ(status->GetRealStatusNo(), c.real_no) << c.name;
    EXPECT_EQ(status->Info().Kind, c.kind) << c.name;
    EXPECT_EQ(status->GetButtonType(), c.button) << c.name;
    EXPECT_EQ(status->GetButtonType2(), c.button2) << c.name;
    EXPECT_EQ(status->HasRecord(), c.has_record) << c.name;
    EXPECT_EQ(status->Detail(), c.detail) << c.name;
    EXPECT_EQ(status->Display().DisplayType, status->Info().DisplayType) << c.name;
    // DecideStatusObject leaves this empty; filling it is the part of CreateStatusObject.
    EXPECT_EQ(status->GetTsInfo().dwType, kTroubleshootNone) << c.name;
  }
}

// Status 1 from the ready reply has no second button, so the probe is not called. Forcing 59
// selects the row with the offline cancel button, and the probe runs once.
TEST(StatusObject, JobsAskedOnlyForTheOfflineCancelButton) {
  int asked = 0;
  StatusObjectRequest request;
  request.channel = kStatus;
  // A named variable, because the request keeps a span into these bytes across all the calls
  // below.
  const Bytes ready = Ascii("ST:04;\x0C");
  request.reply = std::span<const uint8_t>(ready);
  const JobProbe probe = [&asked]() -> std::optional<bool> {
    ++asked;
    return false;
  };
  ASSERT_TRUE(CStatusInfo::DecideStatusObject(request, probe));
  EXPECT_EQ(asked, 0);
  request.forced_no = 59;
  ASSERT_TRUE(CStatusInfo::DecideStatusObject(request, probe));
  EXPECT_EQ(asked, 1);
  // The default probe is an empty std::function, which would throw if called, so
  // DecideStatusObject has to test it first.
  ASSERT_TRUE(CStatusInfo::DecideStatusObject(request));  // no probe: nothing changes
}

// The first case is the one combination that answers false, the answer that takes the cancel
// button away. The cases without an answer leave the button in place.
TEST(StatusObject, JobsFromSizeQuery) {
  struct Case {
    bool succeeded;
    uint32_t error;
    uint32_t needed;
    std::optional<bool> jobs;
  } const cases[] = {
      {true, 0, 0, false},               // nothing to list
      {false, 122, 240, true},           // asks for a buffer: there is a job
      {false, 122, 0, std::nullopt},     // asks for nothing: not an answer
      {false, 5, 0, std::nullopt},       // access denied: cannot ask
      {false, 1804, 0, std::nullopt},    // invalid data type
      {false, 6, 240, std::nullopt},     // invalid handle, whatever it left in needed
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JobsFromSizeQuery(c.succeeded, c.error, c.needed), c.jobs) << c.error << " " << c.needed;
  }
}

// The condition masks are computed after parsing and travel inside the record. Read as one hex
// digit per ink slot, lowest first, 0x8120 fits the reply: 32 gives 0, RE gives 2, 00 gives 1 and
// CI gives 8. The three WR codes end up as 0x20 and 0x01.
TEST(StatusObject, RecordCarriesConditionBits) {
  const auto status = Decide(kStatus, Ascii("ST:00;ER:05;IQ:32RE00CI;WR:10,31,20;\x0C"));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->GetRealStatusNo(), 57);
  StatusRecord record;
  ASSERT_TRUE(status->GetStatusRecord(&record));
  EXPECT_EQ(record.Condition.Error, 0x8120u);
  EXPECT_EQ(record.Condition.Warning, 0x21u);
  EXPECT_EQ(record.Status, 0);
  EXPECT_EQ(record.Error, 5);
  // A parsed reply without a logo result reports -1, whereas an object without a record reports 0.
  EXPECT_EQ(status->GetLogoResult(), -1);
  EXPECT_EQ(status->GetSimpleStatusNo(), 10);
  EXPECT_EQ(status->GetNotifyNo(), 12);
  EXPECT_EQ(status->GetSoundId(), 16008);
  EXPECT_EQ(status->Display().PictureId, 761);
  // A null target is refused even though this status has a record.
  EXPECT_FALSE(status->GetStatusRecord(nullptr));
}

TEST(StatusObject, SubstitutedStatusHasZeroRecord) {
  const auto status = Decide(kStatus, std::nullopt, 21);
  ASSERT_TRUE(status);
  StatusRecord record;
  // The fill pattern shows whether a refused GetStatusRecord wrote anything; a call that cleared
  // the target would leave Status at 0.
  std::memset(&record, 0xAB, sizeof record);
  EXPECT_FALSE(status->GetStatusRecord(&record));
  EXPECT_EQ(record.Status, 0xAB);  // untouched
  const StatusRecord& inside = status->Record();
  const StatusRecord zero{};
  // Comparing the bytes covers the whole record without naming its fields.
  EXPECT_EQ(std::memcmp(&inside, &zero, sizeof zero), 0);
  EXPECT_EQ(status->GetLogoResult(), 0);
  EXPECT_EQ(status->GetRealStatusNo(), 21);
  EXPECT_EQ(status->GetSimpleStatusNo(), 11);
}

// The same reply reads differently by slot count. It names two inks, so a four-slot model finds
// slots 2 and 3 empty and reports 2, while a two-slot model does not look at them and reports 57.
// In 0x1100 the digit 1 stands at the places of slots 2 and 3.
TEST(StatusObject, InkSlotsOfTheModel) {
  const Bytes two_inks = Ascii("ST:00;ER:05;IQ:3232;\x0C");  // slots 2, 3 empty for a 4-slot model
  EXPECT_EQ(Decide(kStatus, two_inks, 0, false, 0, {}, 4)->GetRealStatusNo(), 2);
  EXPECT_EQ(Decide(kStatus, two_inks, 0, false, 0, {}, 2)->GetRealStatusNo(), 57);
  StatusRecord record;
  ASSERT_TRUE(Decide(kStatus, two_inks, 0, false, 0, {}, 4)->GetStatusRecord(&record));
  EXPECT_EQ(record.Condition.Error, 0x1100u);
}

// CStatusInfo with fake services.
class StatusInfoTest : public testing::Test {
 protected:
  // The returned object keeps pointers to the fixture's fakes, so changes made to them after Make
  // still take effect. Without a profile the path stays empty, and CreateStatusObject then skips
  // the trouble-shooting lookup.
  CStatusInfo Make(int32_t setup_utility = 0, bool with_profile = true) {
    StatusSession session{L"ORVEK VRX-7", L"ORVEK VRX-7 Series", L"USB001", L"VRX-7", 4, setup_utility, L"", L""};
    CStatusInfo info(session, {&spooler_, &resources_, &trouble_});
    if (with_profile) info.SetProfilePath(L"C:\\driver\\VRX7PRF.DAT");
    return info;
  }
  // The pair must exist in the table: a result of -1 would become a huge index.
  static const StatusInfo& Row(int32_t kind, int32_t real_no) {
    return kStatusInfos[static_cast<size_t>(FindStatusInfoRow(kind, real_no))];
  }

  // CStatusInfo does not own its services. As fixture members they outlive the objects that a test
  // body creates.
  fake::Spooler spooler_;
  fake::Resources resources_;
  fake::Trouble trouble_;
};

// Counts below 1 rise to 1 and counts above 10 fall to 10. The second half shows the clamped count
// in use: with one slot only Ink[0] is judged, and its level of 50 gives status 57.
TEST_F(StatusInfoTest, InkSlotCountIsClamped) {
  for (const auto& [given, used] : {std::pair{0, 1}, {-2, 1}, {4, 4}, {10, 10}, {11, 10}, {1000, 10}}) {
    StatusSession session;
    session.ink_slots = given;
    EXPECT_EQ(CStatusInfo(session, {}).session().ink_slots, used) << given;
  }
  StatusSession one;
  one.ink_slots = 0;  // evaluates slot 0 only
  StatusRecord record = InitialStatusRecord();
  record.Status = 0;
  record.Error = 5;
  record.Ink[0] = 50;
  EXPECT_EQ(CStatusInfo(one, {}).GetStatusNo(record), 57);
}

// Make has already set a path while the class was unregistered. The answer is stored at that
// moment, so changing the fake has no effect until SetProfilePath is called again.
TEST_F(StatusInfoTest, ProfilePathChecksTheHtmClass) {
  trouble_.htm = false;
  CStatusInfo info = Make();
  EXPECT_FALSE(info.htm_registered());
  trouble_.htm = true;
  info.SetProfilePath(L"x.dat");
  EXPECT_TRUE(info.htm_registered());
  EXPECT_EQ(info.profile_path(), L"x.dat");
}

// In answers the key is the support question, 0 for ink replacement and 4 for paper jam. A
// question that is not listed is answered with 1, and a module without kIsSupportType gives no
// answer.
struct TroubleCase {
  const char* name;
  int32_t real_no;
  int32_t setup_utility;
  bool local;
  bool loadable;
  std::set<UtilityEntry> exports;
  std::map<int, int> answers;
  std::set<uint32_t> help_pages;
  uint32_t type;
  uint16_t param;
};

// Covers each way through TroubleFromUtility and the fall back to the help page. The answer {0, 0}
// sends ink replacement to the window, and {4, 0} refuses the paper jam window. Row 19 reaches the
// setup utility only when local and with setup_utility set; status 2 ignores that setting. The
// remote case with {0, 1} still gets the window, since a remote printer is not asked. The jam row
// needs page 11012, so pages 11010 and 11011 do not help it.
TEST_F(StatusInfoTest, TroubleDialogTypes) {
  using E = UtilityEntry;
  const std::set<E> all = fake::kAllUtilityEntries;
  const std::set<uint32_t> help = {11010, 11011, 11012};
  const TroubleCase cases[] = {
      {"setup utility", 19, 1, true, true, all, {}, help, kTroubleshootSetup, 0},
      {"setup utility not exported: help", 19, 1, true, true, {E::kIsSupportType}, {}, help, kTroubleshootHelp, 0},
      {"setup utility not exported, no help", 19, 1, true, true, {E::kInkReplacement}, {}, {}, kTroubleshootNone, 0},
      {"ink replacement utility", 19, 0, true, true, all, {}, help, kTroubleshootUtility, 0},
      {"ink replacement window", 19, 0, true, true, all, {{0, 0}}, help, kTroubleshootWindow, 0},
      {"window not exported: help", 19, 0, true, true, {E::kIsSupportType, E::kInkReplacement}, {{0, 0}}, help,
       kTroubleshootHelp, 0},
      {"no support question: utility", 19, 0, true, true, {E::kInkReplacement}, {}, help, kTroubleshootUtility, 0},
      {"support answer 2 counts as non-zero", 19, 0, true, true, all, {{0, 2}}, help, kTroubleshootUtility, 0},
      {"other number, window", 2, 1, true, true, all, {{0, 0}}, help, kTroubleshootWindow, 0},
      {"other number, utility", 57, 0, true, true, all, {}, help, kTroubleshootUtility, 0},
      {"warning row passes its parameter", 20, 0, true, true, all, {{0, 0}}, help, kTroubleshootWindow, 1},
      {"paper jam window", 6, 0, true, true, all, {}, help, kTroubleshootPaperJam, 0},
      {"paper jam not supported: help 11012", 6, 0, true, true, all, {{4, 0}}, help, kTroubleshootHelp, 0},
      {"paper jam not supported, no help", 6, 0, true, true, all, {{4, 0}}, {11010, 11011}, kTroubleshootNone, 0},
      {"paper jam without the question", 6, 0, true, true, {E::kWndMethodPaperJam}, {}, {}, kTroubleshootNone, 0},
      {"paper jam without the window", 6, 0, true, true, {E::kIsSupportType}, {}, {}, kTroubleshootNone, 0},
      {"remote paper jam", 6, 0, false, true, all, {}, help, kTroubleshootPaperJam, 0},
      {"remote: window", 19, 1, false, true, all, {{0, 1}}, help, kTroubleshootWindow, 0},
      {"remote without window: help", 19, 0, false, true, {E::kInkReplacement, E::kSetupFromVrx}, {}, help,
       kTroubleshootHelp, 0},
      {"utility not loadable: help", 19, 0, true, false, all, {}, help, kTroubleshootHelp, 0},
      {"no utility row: help 11010", 14, 0, true, true, all, {}, help, kTroubleshootHelp, 0},
      {"no utility row, no help", 14, 0, true, true, all, {}, {11011}, kTroubleshootNone, 0},
  };
  for (const auto& c : cases) {
    // A fresh fake for each case, since the load count checked at the end would otherwise add up.
    trouble_ = fake::Trouble{};
    trouble_.local = c.local;
    trouble_.loadable = c.loadable;
    trouble_.exports = c.exports;
    trouble_.answers = c.answers;
    resources_.help_pages = c.help_pages;
    const CStatusInfo info = Make(c.setup_utility);
    const StatusInfo& entry = Row(1, c.real_no);
    TsInfo ts;
    // Left-over values on purpose: they must be gone afterwards, also in the cases that end with
    // kTroubleshootNone.
    ts.dwType = 99;
    ts.text = L"left over";
    info.SetTroubleDialogInfo(entry, ts);
    EXPECT_EQ(ts.dwType, c.type) << c.name;
    EXPECT_EQ(ts.param, c.param) << c.name;
    EXPECT_EQ(ts.text, L"") << c.name;
    const bool help_type = c.type == kTroubleshootHelp;
    EXPECT_EQ(ts.resource != nullptr, help_type) << c.name;
    if (help_type) {
      // The fake returns the address of its own set element, so asking again for the same page
      // gives the same pointer while the set is unchanged.
      EXPECT_EQ(ts.resource, resources_.FindHelpPage(kHelpPageBase + static_cast<unsigned>(entry.TroubleNo))) << c.name;
    }
    // Rows whose parameter is negative never load the utility.
    EXPECT_EQ(trouble_.calls.loads, static_cast<int16_t>(entry.TroubleParam) >= 0 ? 1 : 0) << c.name;
  }
}

// Status 19 asks question 0 and status 6 asks question 4. This relies on Make leaving
// setup_utility at 0; otherwise 19 would take the setup path and ask nothing.
TEST_F(StatusInfoTest, UtilityIsAskedWithPrinterAndDriver) {
  const CStatusInfo info = Make();
  TsInfo ts;
  info.SetTroubleDialogInfo(Row(1, 19), ts);
  info.SetTroubleDialogInfo(Row(1, 6), ts);
  EXPECT_EQ(trouble_.calls.support_calls,
            (std::vector<std::wstring>{L"ORVEK VRX-7|ORVEK VRX-7 Series|0", L"ORVEK VRX-7|ORVEK VRX-7 Series|4"}));
}

// The key comes from the row's TroubleNo: row 19 uses TSS001 and row 14 uses TSS000. A 0 under
// TSS002 therefore does not affect row 19, and a profile without a language section leaves the
// help on.
TEST_F(StatusInfoTest, LanguageSwitchTurnsTroubleShootingOff) {
  resources_.help_pages = {11010, 11011, 11012};
  const CStatusInfo info = Make();
  const struct {
    const char* name;
    std::optional<std::map<std::wstring, int>> language;
    int32_t real_no;
    uint32_t type;
  } cases[] = {
      {"switch off", std::map<std::wstring, int>{{L"TSS001", 0}}, 19, kTroubleshootNone},
      {"switch off, help row", std::map<std::wstring, int>{{L"TSS000", 0}}, 14, kTroubleshootNone},
      {"another switch off", std::map<std::wstring, int>{{L"TSS002", 0}}, 19, kTroubleshootUtility},
      {"switch on", std::map<std::wstring, int>{{L"TSS001", 1}}, 19, kTroubleshootUtility},
      {"no language section", std::nullopt, 19, kTroubleshootUtility},
  };
  for (const auto& c : cases) {
    trouble_.language = c.language;
    // One CStatusInfo serves all the cases, so what the fake recorded is cleared before each.
    trouble_.calls = {};
    trouble_.keys_asked.clear();
    TsInfo ts;
    info.SetTroubleDialogInfo(Row(1, c.real_no), ts);
    EXPECT_EQ(ts.dwType, c.type) << c.name;
    ASSERT_EQ(trouble_.keys_asked.size(), 1u) << c.name;
    EXPECT_EQ(trouble_.keys_asked[0], c.real_no == 14 ? L"TSS000" : L"TSS001") << c.name;
    if (c.type == kTroubleshootNone) {
      // The switch is read before the utility, so a row that is switched off does not even load
      // the module.
      EXPECT_EQ(trouble_.calls.loads, 0) << c.name;
    }
  }
}

TEST_F(StatusInfoTest, CreateStatusObjectFillsTroubleInfoOnlyWithAProfile) {
  const Bytes low_ink = Ascii("ST:08;\x0C");  // 19
  // The CStatusInfo is a temporary that ends with this statement. The status outlives it because
  // it holds its own copies.
  const auto with = Make().CreateStatusObject(kStatus, low_ink.data(), static_cast<int>(low_ink.size()), 0, false, 0);
  ASSERT_TRUE(with);
  EXPECT_EQ(with->GetRealStatusNo(), 19);
  EXPECT_EQ(with->GetTsInfo().dwType, kTroubleshootUtility);

  // The first object loaded the utility once; the count starts again so that the zero below
  // belongs to the second object.
  trouble_.calls = {};
  const auto without =
      Make(0, false).CreateStatusObject(kStatus, low_ink.data(), static_cast<int>(low_ink.size()), 0, false, 0);
  ASSERT_TRUE(without);
  EXPECT_EQ(without->GetTsInfo().dwType, kTroubleshootNone);
  EXPECT_EQ(trouble_.calls.loads, 0);

  // A reply cut to 5 bytes and one with length -1 both give no object. The null pointer further
  // down means no reply instead, and gives the default row.
  EXPECT_FALSE(Make().CreateStatusObject(kStatus, low_ink.data(), 5, 0, false, 0));  // cut reply
  EXPECT_FALSE(Make().CreateStatusObject(kStatus, low_ink.data(), -1, 0, false, 0));
  const auto none = Make().CreateStatusObject(kStatus, nullptr, 0, 0, false, 0);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->GetRealStatusNo(), -1);
}

TEST_F(StatusInfoTest, OfflineRowAsksTheSessionPrinterForJobs) {
  const CStatusInfo info = Make();
  // The first element fixes the pair type, so false in the second is an answered "no job" and not
  // a missing answer. It is the one case that removes button 1614.
  for (const auto& [jobs, button2] : {std::pair{std::optional<bool>{}, 1614}, {false, 0}, {true, 1614}}) {
    spooler_.has_jobs = jobs;
    spooler_.opened.clear();
    const auto status = info.CreateStatusObject(kStatus, nullptr, 0, kStatusNoOffline, false, 0);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->GetButtonType2(), button2);
    // Comparing the whole list shows that the session's printer was opened exactly once and
    // nothing else was.
    EXPECT_EQ(spooler_.opened, std::vector<std::wstring>{L"ORVEK VRX-7"});
  }
  // Without a spooler service the probe cannot answer, which leaves the cancel button in place.
  const auto no_spooler = CStatusInfo({}, {}).CreateStatusObject(kStatus, nullptr, 0, kStatusNoOffline, false, 0);
  ASSERT_TRUE(no_spooler);
  EXPECT_EQ(no_spooler->GetButtonType2(), 1614);
}

// 0x448 contains the offline bit 0x400 and 0x48 does not. A state that cannot be read and an
// object without a spooler both count as not offline.
TEST_F(StatusInfoTest, CheckPrinterOffline) {
  const CStatusInfo info = Make();
  const struct {
    std::optional<PrinterState> state;
    bool offline;
  } cases[] = {
      {PrinterState{0x400, 0}, true},
      {PrinterState{0x448, 0x80}, true},
      {PrinterState{0x48, 0x80}, false},  // the status alone does not decide
      {PrinterState{0, 0}, false},
      {std::nullopt, false},
  };
  for (const auto& c : cases) {
    spooler_.state = c.state;
    EXPECT_EQ(info.CheckPrinterOffline(L"ORVEK VRX-7"), c.offline);
  }
  EXPECT_FALSE(CStatusInfo().CheckPrinterOffline(L"ORVEK VRX-7"));
}

// The fake looks jobs up by name and number. Job 9 is stored under the port, so it is found when
// the printer name is empty and not when it is given. The two EMF jobs carry different version
// suffixes and both count; RAW, an empty type and the unknown job 11 do not.
TEST_F(StatusInfoTest, EmfSpool) {
  spooler_.data_types[{L"ORVEK VRX-7", 7}] = L"NT EMF 1.008";
  spooler_.data_types[{L"ORVEK VRX-7", 8}] = L"RAW";
  spooler_.data_types[{L"USB001", 9}] = L"NT EMF 1.003";
  spooler_.data_types[{L"ORVEK VRX-7", 10}] = L"";
  const auto status = Decide(kStatus, std::nullopt);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->IsEMFSpool(7, L"ORVEK VRX-7", L"USB001", spooler_));
  EXPECT_FALSE(status->IsEMFSpool(8, L"ORVEK VRX-7", L"USB001", spooler_));
  EXPECT_FALSE(status->IsEMFSpool(10, L"ORVEK VRX-7", L"USB001", spooler_));  // Wine answers empty types
  EXPECT_FALSE(status->IsEMFSpool(11, L"ORVEK VRX-7", L"USB001", spooler_));
  EXPECT_TRUE(status->IsEMFSpool(9, L"", L"USB001", spooler_));  // opened by port
  EXPECT_FALSE(status->IsEMFSpool(9, L"ORVEK VRX-7", L"USB001", spooler_));
}

// The log names each method and the steps the support staff look for.
TEST_F(StatusInfoTest, LogTrace) {
  // Must exist before the calls below, or their lines would not be captured.
  const test::ScopedLogCapture sink;
  spooler_.has_jobs = false;
  spooler_.state = PrinterState{0x400, 0x80};
  const CStatusInfo info = Make();
  // With 59 forced and no job waiting, this call produces the line about the missing job; the
  // cover reply after it produces the one about changed buttons.
  const auto offline = info.CreateStatusObject(kStatus, nullptr, 0, kStatusNoOffline, false, 0);
  const Bytes cover = Ascii("ST:00;ER:06;\x0C");
  const auto cover_status =
      info.CreateStatusObject(kStatus2, cover.data(), static_cast<int>(cover.size()), 0, false, 0);
  const bool is_offline = info.CheckPrinterOffline(L"ORVEK VRX-7");
  ASSERT_TRUE(offline && cover_status && is_offline);
  // Each line only has to be present; their order is not checked. The attribute 0x400 is expected
  // as eight hex digits, 00000400.
  for (const wchar_t* line :
       {L"CStatusInfo::CreateStatusObject\n", L"CStatusInfo::SearchStatusInfo\n", L"StatusNo : 59\n",
        L"StatusInfo Table index : 21\n", L"Job Not found\n", L"CreateStatusObject success\n",
        L"CStatusInfo::GetStatusNo\n", L"StatusCode Table index : 8\n", L"Button info changing\n",
        L"CStatusInfo::SetTroubleDialogInfo\n", L"CStatusInfo::SetTroubleDialogInfo pTsInfo->dwType = 0 return\n",
        L"CStatusInfo::CheckPrinterOffline\n", L"Printer Attributes : 00000400\n",
        L"Printer Status : 00000080\n", L"Printer is Offline !!\n"}) {
    EXPECT_TRUE(sink.Contains(ToU16(line))) << "missing: " << testing::PrintToString(std::wstring(line));
  }
}

}  // namespace
}  // namespace vrx
