// The status threads against a fake library and a fake printer state.
#include "monitor/comm/status_channel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "common/log/scope_log_capture.h"
#include "common/window_messages.h"
#include "tests/support/eventually.h"
#include "common/log/scope_log_capture.h"

namespace vrx {
namespace {

using namespace kxapi;
using Message = RecordingSink::Message;
using std::chrono::milliseconds;

// Ten bytes, the number the log test below expects after KXGetStatus(2nd).
const std::vector<uint8_t> kReady = {'@', 'B', 'D', 'C', ' ', 'S', 'T', '2', 0x0D, 0x0A};

// What the fake library answers; reset by each test.
struct FakeLibrary {
  // The MDL field is compared with the model given to Initialize; VRX-7 here and vrx-7 there count
  // as equal, and a field without its closing ';' is an error.
  std::string device_id = "MFG:ORVEK;MDL:VRX-7;CLS:PRINTER;";
  int device_id_calls = 0;
  // The cases below accept mode 0x0004 and refuse 0x0003, so 0x0007 passes through its 0x0004 bit.
  std::vector<ChannelEntry> channels = {{kChannelStatus, 0x0007, 0}};
  int open_result = 9;
  int opens = 0;
  int closes = 0;
  // The normal answer to the size question, which is asked with a null buffer. 0 in its place
  // means that there is no reply.
  int first_result = kBufferTooSmall;
  std::optional<int> announced;      // the size the first call gives; the reply's size when unset
  std::optional<int> second_result;  // the second call's result; the reply's size when unset
  std::vector<uint8_t> reply = kReady;
  int status_calls = 0;
  int initializes = 0;
  int releases = 0;
} g_lib;

// These functions are plain C pointers without a context argument, which is why they share the
// global g_lib.
int KXAPI_CALL LibInitialize() {
  ++g_lib.initializes;
  return 0;
}
int KXAPI_CALL LibRelease() {
  ++g_lib.releases;
  return 0;
}
// Asked twice: with a null buffer for the length, then with a buffer for the text. The length
// leaves out a terminating zero and none is copied, so the caller has to go by the size.
int KXAPI_CALL LibDeviceId(int, const char*, char* buffer, int* size) {
  ++g_lib.device_id_calls;
  if (!buffer) {
    *size = static_cast<int>(g_lib.device_id.size());
    return kBufferTooSmall;
  }
  std::memcpy(buffer, g_lib.device_id.data(), std::min(static_cast<size_t>(*size), g_lib.device_id.size()));
  return 0;
}
// The size question is answered in bytes, the read in entries: one channel gives
// sizeof(ChannelEntry) first and 1 afterwards. Without channels the first call returns 0, and
// there is nothing to fetch.
int KXAPI_CALL LibChannels(int, const char*, uint8_t* buffer, int* size) {
  const int bytes = static_cast<int>(g_lib.channels.size() * sizeof(ChannelEntry));
  if (!buffer) {
    *size = bytes;
    return bytes ? kBufferTooSmall : 0;
  }
  std::memcpy(buffer, g_lib.channels.data(), static_cast<size_t>(std::min(bytes, *size)));
  return static_cast<int>(g_lib.channels.size());
}
int KXAPI_CALL LibOpen(int, const char*, uint32_t) {
  ++g_lib.opens;
  return g_lib.open_result;
}
int KXAPI_CALL LibClose(int) {
  ++g_lib.closes;
  return 0;
}
int KXAPI_CALL LibSetOption(int, int, void*, int) { return 0; }
int KXAPI_CALL LibGetOption(int, int, void*, int*) { return 0; }
int KXAPI_CALL LibCancel(int) { return 0; }
// The announced size, the bytes copied and the returned size can be set apart. With announced 4
// and second_result 5000, a caller passing a 4-byte buffer gets min(4, 10) = 4 bytes and a claim
// of 5000, which it must not believe.
int KXAPI_CALL LibStatus(int, uint8_t* buffer, int* size) {
  ++g_lib.status_calls;
  const int reply_size = static_cast<int>(g_lib.reply.size());
  if (!buffer) {
    *size = g_lib.announced.value_or(reply_size);
    return g_lib.first_result;
  }
  std::memcpy(buffer, g_lib.reply.data(), static_cast<size_t>(std::min(*size, reply_size)));
  return g_lib.second_result.value_or(reply_size);
}
int KXAPI_CALL LibReceive(int, uint8_t*, int*, int) { return kNoData; }
int KXAPI_CALL LibSend(int, const uint8_t*, int length) { return length; }

// Puts the fake functions behind CKxApiBase in place of a loaded library. A fault is played by a
// function that returns kFault, since Guarded here runs the call without catching anything.
class FakePlatform : public KxPlatform {
 public:
  bool Load(KxApiTable& table) override {
    // Filled by position, so the order must be that of the members of KxApiTable. LibInitialize
    // and LibRelease have the same signature, as have LibClose and LibCancel; swapping such a pair
    // would still compile.
    table = {LibInitialize, LibRelease,    LibDeviceId, LibChannels, LibOpen,    LibClose,
             LibSetOption,  LibGetOption, LibCancel,   LibStatus,   LibReceive, LibSend};
    return true;
  }
  void Unload() override {}
  int Guarded(const char*, const std::function<int()>& call) override { return call(); }
  std::optional<std::string> ToAnsi(std::u16string_view text) override {
    std::string out;
    for (char16_t c : text) {
      if (c > 0x7F) return std::nullopt;
      out.push_back(static_cast<char>(c));
    }
    return out;
  }
};

// The printer's state outside the library.
class FakeEnvironment : public StatusPollEnvironment {
 public:
  // The status thread may call these methods while the test's own thread runs, hence the lock in
  // each. The tests touch the fields directly only where no thread is started.
  bool IsPrinting(std::u16string_view indicator) override {
    const std::lock_guard lock(mutex);
    ++printing_checks;
    asked_indicator = indicator;
    return printing;
  }
  uint32_t ReadComStatus(std::u16string_view, std::u16string_view) override {
    const std::lock_guard lock(mutex);
    return com_status;
  }
  void WriteComStatus(std::u16string_view, std::u16string_view, uint32_t value) override {
    const std::lock_guard lock(mutex);
    com_status = value;
    // The list shows that a write took place even when the value stays the same: 2 is also the
    // default of com_status.
    com_writes.push_back(value);
  }
  StoredStatusWrite WriteStoredStatus(std::u16string_view, std::u16string_view, std::span<const uint8_t> reply,
                                      uint32_t channel) override {
    const std::lock_guard lock(mutex);
    // A refused write leaves the old reply and channel in place, so a test can check that nothing
    // changed.
    if (store_result == StoredStatusWrite::kOk) {
      stored.assign(reply.begin(), reply.end());
      stored_channel = channel;
    }
    return store_result;
  }
  bool HasStoredStatus(std::u16string_view, std::u16string_view) override {
    const std::lock_guard lock(mutex);
    return !stored.empty();
  }

  std::mutex mutex;
  bool printing = false;
  // 2 means that nothing new waits to be handed over: a poll while printing posts nothing for it.
  uint32_t com_status = 2;
  std::vector<uint32_t> com_writes;
  StoredStatusWrite store_result = StoredStatusWrite::kOk;
  std::vector<uint8_t> stored;
  uint32_t stored_channel = 0;
  int printing_checks = 0;
  std::u16string asked_indicator;
};

// Both differ from 1, the period RunPass returns while a job prints, so its result alone tells
// which of the three was chosen.
constexpr int kLocal = 7;
constexpr int kNetwork = 40;

class StatusChannelTest : public testing::Test {
 protected:
  void SetUp() override { g_lib = FakeLibrary{}; }
  // |suffix| becomes the end of the indicator's name, with each backslash turned into a slash. The
  // periods set here replace the built-in ones.
  std::unique_ptr<CDetailKxStatus> MakeDetail(std::u16string_view suffix = u"ORVEK VRX-7") {
    auto detail = std::make_unique<CDetailKxStatus>(base_, u"ORVEK VRX-7", u"USB001", env_);
    EXPECT_TRUE(detail->Initialize(u"vrx-7", suffix));
    detail->SetPeriods(kLocal, kNetwork);
    return detail;
  }
  FakePlatform platform_;
  CKxApiBase base_{platform_};
  FakeEnvironment env_;
  RecordingSink sink_;
};

struct PollCase {
  const char* name;
  void (*setup)(FakeLibrary&, FakeEnvironment&);
  std::vector<Message> posted;
  int period;
  int status_calls;                  // KXGetStatus calls made by the poll
  std::optional<size_t> stored_size;  // "Status" written with this many bytes
  std::vector<uint32_t> com_writes = {};
};

// When no job prints, a poll checks the model, picks and opens a channel, asks for the status
// size, reads the reply, stores it and posts one message. 0 status calls mean that it stopped
// before the size question, 1 at that question, 2 at the read or later. WM_RESULT_KXSTATUS carries
// 1 for a stored reply, 0 when there is none or no layer key to keep it in, -1 for an error and -2
// when the status is not available now.
TEST_F(StatusChannelTest, OnePollPostsTheOutcome) {
  // The period follows the mode, not the channel's name: 0x8007 on the network channel and 0x8004
  // on a local one both give kNetwork, while 0x0004 on the hbm channel gives kLocal. What the
  // first two share is the 0x8000 bit.
  const PollCase cases[] = {
      {"reply", [](FakeLibrary&, FakeEnvironment&) {}, {{WM_RESULT_KXSTATUS, 1, 0}}, kLocal, 2, kReady.size()},
      {"no reply", [](FakeLibrary& lib, FakeEnvironment&) { lib.first_result = 0; },
       {{WM_RESULT_KXSTATUS, 0, 0}}, kLocal, 1, std::nullopt},
      {"size 0 announced is no reply", [](FakeLibrary& lib, FakeEnvironment&) { lib.announced = 0; },
       {{WM_RESULT_KXSTATUS, 0, 0}}, kLocal, 1, std::nullopt},
      {"second call answers nothing", [](FakeLibrary& lib, FakeEnvironment&) { lib.second_result = 0; },
       {{WM_RESULT_KXSTATUS, 0, 0}}, kLocal, 2, std::nullopt},
      {"not available now", [](FakeLibrary& lib, FakeEnvironment&) { lib.first_result = kStatusNotAvailable; },
       {{WM_RESULT_KXSTATUS, -2, 0}}, kLocal, 1, std::nullopt},
      {"other error", [](FakeLibrary& lib, FakeEnvironment&) { lib.first_result = -5; },
       {{WM_RESULT_KXSTATUS, -1, 0}}, kLocal, 1, std::nullopt},
      {"second call fails", [](FakeLibrary& lib, FakeEnvironment&) { lib.second_result = -3; },
       {{WM_RESULT_KXSTATUS, -1, 0}}, kLocal, 2, std::nullopt},
      {"fault", [](FakeLibrary& lib, FakeEnvironment&) { lib.first_result = kFault; },
       {{WM_RESULT_KXSTATUS, -1, 0}}, kLocal, 1, std::nullopt},
      {"size beyond the cap", [](FakeLibrary& lib, FakeEnvironment&) { lib.announced = kMaxLibraryBuffer + 1; },
       {{WM_RESULT_KXSTATUS, -1, 0}}, kLocal, 1, std::nullopt},
      {"negative size", [](FakeLibrary& lib, FakeEnvironment&) { lib.announced = -8; },
       {{WM_RESULT_KXSTATUS, -1, 0}}, kLocal, 1, std::nullopt},
      {"claims more than it announced",
       [](FakeLibrary& lib, FakeEnvironment&) {
         // The library announces 4 bytes, holds 10 and claims 5000. The poll must cut the claim to
         // the announced 4, or it would read past its buffer; those 4 bytes still count as a
         // reply.
         lib.announced = 4;
         lib.second_result = 5000;
       },
       {{WM_RESULT_KXSTATUS, 1, 0}}, kLocal, 2, size_t{4}},
      {"Status write fails", [](FakeLibrary&, FakeEnvironment& env) { env.store_result = StoredStatusWrite::kFailed; },
       {{WM_RESULT_KXSTATUS, -1, 0}}, kLocal, 2, std::nullopt},
      {"no layer key", [](FakeLibrary&, FakeEnvironment& env) { env.store_result = StoredStatusWrite::kNoLayerKey; },
       {{WM_RESULT_KXSTATUS, 0, 0}}, kLocal, 2, std::nullopt},
      {"model mismatch", [](FakeLibrary& lib, FakeEnvironment&) { lib.device_id = "MFG:ORVEK;MDL:VRX-9;"; },
       {{WM_RESULT_KXDEVICEID, -2, 0}}, kLocal, 0, std::nullopt},
      {"device ID without MDL", [](FakeLibrary& lib, FakeEnvironment&) { lib.device_id = "MFG:ORVEK;CLS:PRINTER;"; },
       {{WM_RESULT_KXDEVICEID, -1, 0}}, kLocal, 0, std::nullopt},
      {"MDL without ';'", [](FakeLibrary& lib, FakeEnvironment&) { lib.device_id = "MFG:ORVEK;MDL:VRX-7"; },
       {{WM_RESULT_KXDEVICEID, -1, 0}}, kLocal, 0, std::nullopt},
      {"no channel", [](FakeLibrary& lib, FakeEnvironment&) { lib.channels.clear(); },
       {{WM_RESULT_KXSTCHANNEL, -1, 0}}, kLocal, 0, std::nullopt},
      {"no status mode", [](FakeLibrary& lib, FakeEnvironment&) { lib.channels = {{kChannelStatus, 0x0003, 0}}; },
       {{WM_RESULT_KXSTCHANNEL, -1, 0}}, kLocal, 0, std::nullopt},
      {"channel offered, not opening", [](FakeLibrary& lib, FakeEnvironment&) { lib.open_result = -1; },
       {{WM_RESULT_KXSTCHANNEL, 1, 0}}, kLocal, 0, std::nullopt},
      {"network channel", [](FakeLibrary& lib, FakeEnvironment&) { lib.channels = {{kChannelNetwork, 0x8007, 0}}; },
       {{WM_RESULT_KXSTATUS, 1, 0}}, kNetwork, 2, kReady.size()},
      {"shared local channel", [](FakeLibrary& lib, FakeEnvironment&) { lib.channels = {{kChannelStatus2, 0x8004, 0}}; },
       {{WM_RESULT_KXSTATUS, 1, 0}}, kNetwork, 2, kReady.size()},
      {"hbm channel", [](FakeLibrary& lib, FakeEnvironment&) { lib.channels = {{kChannelHbm, 0x0004, 0}}; },
       {{WM_RESULT_KXSTATUS, 1, 0}}, kLocal, 2, kReady.size()},
      // While a job prints: the hand-off of "ComStatus", never the library's status.
      {"printing, ComStatus 0", [](FakeLibrary&, FakeEnvironment& env) { env.printing = true, env.com_status = 0; },
       {{WM_RESULT_KXDEVICEID, -1, 0}}, 1, 0, std::nullopt},
      {"printing, ComStatus 1",
       [](FakeLibrary&, FakeEnvironment& env) {
         // 1 announces a status left in the store. The poll posts 1 and writes 2 to mark it as
         // taken, so the next poll does not post the same status again.
         env.printing = true, env.com_status = 1;
         env.stored = kReady;
       },
       {{WM_RESULT_KXSTATUS, 1, 0}}, 1, 0, std::nullopt, {2}},
      {"printing, ComStatus 1, Status empty", [](FakeLibrary&, FakeEnvironment& env) { env.printing = true, env.com_status = 1; },
       {{WM_RESULT_KXSTATUS, -1, 0}}, 1, 0, std::nullopt, {2}},
      {"printing, ComStatus 2", [](FakeLibrary&, FakeEnvironment& env) { env.printing = true, env.com_status = 2; },
       {}, 1, 0, std::nullopt},
      {"printing, ComStatus 3", [](FakeLibrary&, FakeEnvironment& env) { env.printing = true, env.com_status = 3; },
       {{WM_RESULT_KXDEVICEID, -2, 0}}, 1, 0, std::nullopt},
      {"printing, ComStatus 4", [](FakeLibrary&, FakeEnvironment& env) { env.printing = true, env.com_status = 4; },
       {{WM_RESULT_KXDEVICEID, -3, 0}}, 1, 0, std::nullopt},
      {"printing, ComStatus 5", [](FakeLibrary&, FakeEnvironment& env) { env.printing = true, env.com_status = 5; },
       {{WM_RESULT_KXDEVICEID, -4, 0}}, 1, 0, std::nullopt},
      {"printing, model differs, ComStatus 2",
       [](FakeLibrary& lib, FakeEnvironment& env) {
         // A mismatch would post -2, but while a job prints the model is not compared, so
         // ComStatus 2 still posts nothing.
         env.printing = true, env.com_status = 2;
         lib.device_id = "MDL:OTHER;";
       },
       {}, 1, 0, std::nullopt},
  };
  for (const PollCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new library. env_ is reset field by field, since its mutex makes the object
    // impossible to assign.
    g_lib = FakeLibrary{};
    env_.printing = false;
    env_.com_status = 2;
    env_.com_writes.clear();
    env_.store_result = StoredStatusWrite::kOk;
    env_.stored.clear();
    c.setup(g_lib, env_);
    // Taken after setup, because a case may put a reply into the store itself.
    const std::vector<uint8_t> stored_before = env_.stored;
    RecordingSink sink;
    auto detail = MakeDetail();
    EXPECT_EQ(detail->RunPass(sink), c.period);
    EXPECT_EQ(sink.messages(), c.posted);
    EXPECT_EQ(g_lib.status_calls, c.status_calls);
    EXPECT_EQ(env_.com_writes, c.com_writes);
    if (c.stored_size) {
      // The size must hold before the bytes are compared: std::equal runs over the stored length
      // and would leave the reply if that were longer.
      ASSERT_EQ(env_.stored.size(), *c.stored_size);
      EXPECT_TRUE(std::equal(env_.stored.begin(), env_.stored.end(), g_lib.reply.begin()));
      EXPECT_EQ(env_.stored_channel, g_lib.channels.front().channel);
    } else {
      EXPECT_EQ(env_.stored, stored_before);
    }
  }
}

// Three polls fail on VRX-9, the fourth matches VRX-7, and the fifth no longer asks although the
// printer would answer VRX-9 again. That gives three -2 messages followed by two replies.
TEST_F(StatusChannelTest, ModelMismatchIsCheckedAgainEachPollUntilItMatchesOnce) {
  g_lib.device_id = "MFG:ORVEK;MDL:VRX-9;";
  auto detail = MakeDetail();
  for (int poll = 0; poll < 3; ++poll) {
    SCOPED_TRACE(poll);
    const int asked = g_lib.device_id_calls;
    EXPECT_EQ(detail->RunPass(sink_), kLocal);
    // The kept device ID is not trusted after a mismatch: the printer is asked again.
    EXPECT_GT(g_lib.device_id_calls, asked);
    EXPECT_FALSE(detail->model_checked());
  }
  g_lib.device_id = "MFG:ORVEK;MDL:VRX-7;";
  EXPECT_EQ(detail->RunPass(sink_), kLocal);
  EXPECT_TRUE(detail->model_checked());
  const int asked = g_lib.device_id_calls;
  g_lib.device_id = "MFG:ORVEK;MDL:VRX-9;";
  EXPECT_EQ(detail->RunPass(sink_), kLocal);
  EXPECT_EQ(g_lib.device_id_calls, asked);  // checked once is enough
  const std::vector<Message> expected = {{WM_RESULT_KXDEVICEID, -2, 0},
                                         {WM_RESULT_KXDEVICEID, -2, 0},
                                         {WM_RESULT_KXDEVICEID, -2, 0},
                                         {WM_RESULT_KXSTATUS, 1, 0},
                                         {WM_RESULT_KXSTATUS, 1, 0}};
  EXPECT_EQ(sink_.messages(), expected);
}

// The printer would answer with another model, but a status handed over while printing settles the
// check. The poll after the job then goes straight to the status; had it asked for the ID, the
// mismatch would have posted -2.
TEST_F(StatusChannelTest, HandOffWhilePrintingCountsAsModelCheck) {
  g_lib.device_id = "MDL:OTHER;";
  env_.printing = true;
  env_.com_status = 1;
  env_.stored = kReady;
  auto detail = MakeDetail();
  EXPECT_EQ(detail->RunPass(sink_), 1);
  EXPECT_EQ(env_.com_status, 2u);
  EXPECT_TRUE(detail->model_checked());
  env_.printing = false;
  EXPECT_EQ(detail->RunPass(sink_), kLocal);
  EXPECT_EQ(g_lib.device_id_calls, 0);
  const std::vector<Message> expected = {{WM_RESULT_KXSTATUS, 1, 0}, {WM_RESULT_KXSTATUS, 1, 0}};
  EXPECT_EQ(sink_.messages(), expected);
}

// RunPass is called here on the test's own thread. EndStatusThread closes the channel even though
// no thread was ever started.
TEST_F(StatusChannelTest, ChannelStaysOpenAcrossPollsAndClosesAtTheEnd) {
  auto detail = MakeDetail();
  for (int poll = 0; poll < 3; ++poll) EXPECT_EQ(detail->RunPass(sink_), kLocal);
  EXPECT_EQ(g_lib.opens, 1);
  EXPECT_EQ(g_lib.closes, 0);
  detail->EndStatusThread(true);
  EXPECT_EQ(g_lib.closes, 1);
}

// ComStatus 5 posts -4 only on the printing path, so the two messages at the end show which way
// each object went.
TEST_F(StatusChannelTest, IndicatorNameAndAnEmptyNameNeverPrints) {
  env_.printing = true;
  env_.com_status = 5;
  auto detail = MakeDetail(u"\\\\server\\VRX-7");
  // Windows gives a backslash in an object name the meaning of a separator, so a shared printer's
  // name has to lose its own.
  EXPECT_EQ(detail->indicator(), u"VXTMON_//server/VRX-7");
  EXPECT_EQ(detail->RunPass(sink_), 1);
  EXPECT_EQ(env_.asked_indicator, u"VXTMON_//server/VRX-7");

  // With an empty name only the prefix is left, which would not point to one printer. The poll
  // then does not ask the environment at all and takes the normal path, although printing is still
  // true.
  auto bare = MakeDetail(u"");
  EXPECT_EQ(bare->indicator(), u"VXTMON_");
  const int checks = env_.printing_checks;
  EXPECT_EQ(bare->RunPass(sink_), kLocal);
  EXPECT_EQ(env_.printing_checks, checks);
  EXPECT_FALSE(bare->printing());
  const std::vector<Message> expected = {{WM_RESULT_KXDEVICEID, -4, 0}, {WM_RESULT_KXSTATUS, 1, 0}};
  EXPECT_EQ(sink_.messages(), expected);
}

TEST_F(StatusChannelTest, AFailedPostDoesNotStopThePoll) {
  auto detail = MakeDetail();
  sink_.set_accept(false);  // a window that is gone: the poll goes on
  EXPECT_EQ(detail->RunPass(sink_), kLocal);
  EXPECT_EQ(env_.stored, kReady);
}

TEST_F(StatusChannelTest, ThreadPollsAtItsPeriodAndStopsAtOnce) {
  const test::ScopedLogCapture capture;
  auto detail = MakeDetail();
  detail->SetPeriods(2, 2);
  detail->SetTimings(milliseconds(1), milliseconds(5));
  EXPECT_FALSE(detail->running());
  ASSERT_TRUE(detail->StartStatusThread(sink_));
  EXPECT_FALSE(detail->StartStatusThread(sink_));     // refused while running
  EXPECT_FALSE(detail->Initialize(u"vrx-7", u"x"));  // likewise
  ASSERT_TRUE(test::Eventually([&] { return sink_.messages().size() >= 3; }));
  const auto started = std::chrono::steady_clock::now();
  detail->EndStatusThread(true);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_FALSE(detail->running());
  // The thread had left its loop when the end returned: nothing can follow.
  EXPECT_TRUE(capture.Contains(u"Exit CDetailKxStatus::KxStatusThreadMain\n"));
  const auto messages = sink_.messages();
  ASSERT_GE(messages.size(), 3u);
  for (const auto& m : messages) EXPECT_EQ(m, (Message{WM_RESULT_KXSTATUS, 1, 0}));
  EXPECT_EQ(g_lib.opens, 1);
  EXPECT_EQ(g_lib.closes, 1);
  // Every poll reads the printer once (two calls); the last poll may have
  // been ended between its read and its post.
  EXPECT_GE(g_lib.status_calls, 2 * static_cast<int>(messages.size()));
  // With 3 messages the count has to lie between 6 and 8.
  EXPECT_LE(g_lib.status_calls, 2 * static_cast<int>(messages.size()) + 2);
}

TEST_F(StatusChannelTest, EndDuringTheInitialWaitPostsNothing) {
  const test::ScopedLogCapture capture;
  auto detail = MakeDetail();
  // Far longer than the 5 seconds allowed below, so only a wait that is cut short can pass.
  detail->SetTimings(std::chrono::seconds(30), milliseconds(5));
  ASSERT_TRUE(detail->StartStatusThread(sink_));
  // The thread runs and is in its initial wait: without that wait it would poll now.
  ASSERT_TRUE(test::Eventually([&] { return capture.Contains(u"CDetailKxStatus::KxStatusThreadMain\n"); }));
  const auto started = std::chrono::steady_clock::now();
  detail->EndStatusThread(true);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_TRUE(sink_.messages().empty());
  // The thread leaves straight from the wait: no device ID is asked for, no poll is counted and
  // the loop's first line is not written.
  EXPECT_EQ(g_lib.device_id_calls, 0);
  EXPECT_EQ(detail->polls(), 0);
  EXPECT_FALSE(capture.Contains(u"Status loop start\n"));
}

// The general form reads once on its own three channels.
struct SingleReadCase {
  const char* name;
  std::vector<ChannelEntry> channels;
  int open_result;
  int first_result;
  Message posted;
};

// This form passes the library's errors on unchanged: -6 stays -6 and kStatusNotAvailable arrives
// as -17, where the poll above posts -1 and -2. A channel that is offered but does not open gives
// 0 here and 1 there. The thread reads once and ends by itself.
TEST_F(StatusChannelTest, SingleReadPostsOnce) {
  const SingleReadCase cases[] = {
      {"reply", {{kChannelStatus, 0x0004, 0}}, 9, kBufferTooSmall, {WM_RESULT_KXSTATUS, 1, 0}},
      {"network", {{kChannelNetwork, 0x8007, 0}}, 9, kBufferTooSmall, {WM_RESULT_KXSTATUS, 1, 0}},
      {"no reply", {{kChannelStatus2, 0x0004, 0}}, 9, 0, {WM_RESULT_KXSTATUS, 0, 0}},
      {"not available", {{kChannelStatus, 0x0004, 0}}, 9, kStatusNotAvailable, {WM_RESULT_KXSTATUS, -17, 0}},
      {"error as it is", {{kChannelStatus, 0x0004, 0}}, 9, -6, {WM_RESULT_KXSTATUS, -6, 0}},
      {"only hbm: not one of its channels", {{kChannelHbm, 0x0004, 0}}, 9, 0, {WM_RESULT_KXSTCHANNEL, -1, 0}},
      {"no channel", {}, 9, 0, {WM_RESULT_KXSTCHANNEL, -1, 0}},
      {"not opening", {{kChannelStatus, 0x0004, 0}}, -1, 0, {WM_RESULT_KXSTCHANNEL, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_lib = FakeLibrary{};
    g_lib.channels = c.channels;
    g_lib.open_result = c.open_result;
    g_lib.first_result = c.first_result;
    RecordingSink sink;
    {
      CKxStatChannel channel(base_, kNameByPrinter, u"ORVEK VRX-7");
      base_.Refresh();
      channel.SetTimings(milliseconds(1), milliseconds(1));
      ASSERT_TRUE(channel.StartStatusThread(sink));
      ASSERT_TRUE(test::Eventually([&] { return !channel.running(); }));  // one read, then the thread ends
      EXPECT_EQ(sink.messages(), std::vector<Message>{c.posted});
      if (c.posted.wparam == 1) {
        EXPECT_EQ(channel.reply(), kReady);
      }
      channel.EndStatusThread(true);
    }
    // A close is due only after a successful open. With just the hbm channel open_result is 9, but
    // nothing is opened, and with -1 there is no handle: both expect 0.
    EXPECT_EQ(g_lib.closes, c.open_result > 0 && c.posted.message == WM_RESULT_KXSTATUS ? 1 : 0);
  }
  EXPECT_EQ(g_lib.initializes, g_lib.releases);
}

// The lines a support engineer reads in the monitor's log.
TEST_F(StatusChannelTest, PollWritesItsLogLines) {
  // The first pass reads through the library, which logs -4 for kBufferTooSmall and 10 for the
  // size of kReady. The second finds the printing indicator and ComStatus 1 and takes the reply
  // that the first pass stored.
  const test::ScopedLogCapture capture;
  auto detail = MakeDetail(u"\\\\srv\\VRX-7");
  (void)detail->RunPass(sink_);
  env_.printing = true;
  env_.com_status = 1;
  (void)detail->RunPass(sink_);
  detail->EndStatusThread(true);
  for (const char16_t* line :
       {u"MonitorMapFile = VXTMON_//srv/VRX-7\n", u"Status loop head\n", u"Printing = FALSE\n", u"Printing = TRUE\n",
        u"SelChannelNo. = 0x10000005\n", u"from KXGetStatus\n", u"from Registry\n", u"KXGetStatus(1st) : -4\n",
        u"KXGetStatus(2nd) : 10\n", u"Before PostMessage(WM_RESULT_KXSTATUS), iResult = 1\n",
        u"After PostMessage(WM_RESULT_KXSTATUS), iResult = 1\n", u"Enter CKxStatChannel::EndStatusThread\n",
        u"Exit CKxStatChannel::EndStatusThread\n"}) {
    // The line is narrowed character by character for the message, which works because these lines
    // are ASCII.
    EXPECT_TRUE(capture.Contains(line)) << std::string(line, line + std::char_traits<char16_t>::length(line));
  }
}

TEST_F(StatusChannelTest, FailedPollsAndTheThreadWriteTheirLogLines) {
  const test::ScopedLogCapture capture;
  // Three sources of lines follow: a model mismatch, a printer without channels, polled by the
  // test and by a thread, and the single read.
  g_lib.device_id = "MDL:OTHER;";
  auto mismatch = MakeDetail();
  (void)mismatch->RunPass(sink_);
  mismatch.reset();
  g_lib = FakeLibrary{};
  g_lib.channels.clear();
  auto no_channel = MakeDetail();
  (void)no_channel->RunPass(sink_);
  no_channel->SetTimings(milliseconds(1), milliseconds(1));
  ASSERT_TRUE(no_channel->StartStatusThread(sink_));
  ASSERT_TRUE(test::Eventually([&] { return no_channel->polls() >= 2; }));  // the pass above, one by the thread
  no_channel->EndStatusThread(true);
  {
    CKxStatChannel single(base_, kNameByPrinter, u"ORVEK VRX-7");
    g_lib.channels = {{kChannelStatus, 0x0004, 0}};
    base_.Refresh();
    single.SetTimings(milliseconds(1), milliseconds(1));
    ASSERT_TRUE(single.StartStatusThread(sink_));
    ASSERT_TRUE(test::Eventually([&] { return !single.running(); }));
  }
  for (const char16_t* line :
       {u"Error deviceID process\n", u"Error:GetChannel(), Result : -1\n", u"Error status channel process\n",
        u"Status loop start\n", u"Exit CDetailKxStatus::KxStatusThreadMain\n", u"CKxStatChannel::Status loop end\n"}) {
    EXPECT_TRUE(capture.Contains(line)) << std::string(line, line + std::char_traits<char16_t>::length(line));
  }
}

// The poll knows two more channels than the general form, which is why the hbm channel works in
// one and is refused in the other. An index outside the table gives 0, and so marks its end for a
// loop that counts up from 0.
TEST_F(StatusChannelTest, ChannelTables) {
  CKxStatChannel channel(base_, kNameByPrinter, u"ORVEK VRX-7");
  CDetailKxStatus detail(base_, u"ORVEK VRX-7", u"", env_);
  const std::vector<uint32_t> three = {kChannelNetwork, kChannelStatus, kChannelStatus2, 0, 0};
  const std::vector<uint32_t> five = {kChannelNetwork, kChannelStatus, kChannelStatus2, kChannelStatus3, kChannelHbm,
                                      0, 0};
  for (int i = 0; i < static_cast<int>(three.size()); ++i) EXPECT_EQ(channel.EnumChannel(i), three[size_t(i)]) << i;
  for (int i = 0; i < static_cast<int>(five.size()); ++i) EXPECT_EQ(detail.EnumChannel(i), five[size_t(i)]) << i;
  EXPECT_EQ(channel.EnumChannel(-1), 0u);
}

}  // namespace
}  // namespace vrx
