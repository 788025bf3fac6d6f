// Command channels against a scriptable fake library: what goes out, what
// comes back, the thread's order of work, and the library lying about sizes.
#include "monitor/comm/command_channel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <limits>
#include <thread>

#include "common/log/scope_log_capture.h"
#include "common/window_messages.h"
#include "monitor/snmp/snmp_test_packets.h"
#include "tests/support/eventually.h"
#include "common/log/scope_log_capture.h"

namespace vrx {
namespace {

using namespace kxapi;
using snmp::testing::FromHex;
using Bytes = std::vector<uint8_t>;

// Copies the characters without a terminating zero, so lengths in the tests equal the visible
// text.
Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A GetResponse with error status 2 (no such name), error index 1.
constexpr std::string_view kErrorStatusResponse =
    "30 1F 02 01 00 04 06 70 75 62 6C 69 63 A2 12 02 01 01 02 01 02 02 01 01 30 07 30 05 06 01 2B 05 00";

// A GetResponse whose one binding's value is 00 followed by |reply|.
Bytes GetResponse(std::string_view reply) {
  // The four zero length bytes are filled in at the end, once the size is known. One-byte lengths
  // stop at 127, which limits the reply text to 95 bytes.
  Bytes p = FromHex("30 00 02 01 00 04 06 70 75 62 6C 69 63 A2 00 02 01 01 02 01 00 02 01 00 30 00 30 00 06 01 2B 04");
  // The value is one byte longer than the text because of the leading 00.
  p.push_back(static_cast<uint8_t>(reply.size() + 1));
  p.push_back(0x00);
  p.insert(p.end(), reply.begin(), reply.end());
  // Each length counts the bytes after itself. For "II:01;" the packet has 40 bytes, which gives
  // 38 for the message, 25 for the PDU, 14 for the binding list and 12 for the binding.
  p[1] = static_cast<uint8_t>(p.size() - 2);     // message
  p[14] = static_cast<uint8_t>(p.size() - 15);   // PDU
  p[25] = static_cast<uint8_t>(p.size() - 26);   // binding list
  p[27] = static_cast<uint8_t>(p.size() - 28);   // binding
  return p;
}

// A sentinel outside the scripted values, so that 0 and negative sizes such as -5 can still be
// used as lies.
constexpr int kSizeOfBytes = std::numeric_limits<int>::min();  // the true size, whatever it is

// One scripted answer of KXReceive pair for a send.
struct Answer {
  int first = kBufferTooSmall;  // the call without a buffer
  int announced = kSizeOfBytes;  // size it announces
  // As 0 stands for the byte count here, a literal 0 from the second call cannot be scripted.
  int second = 0;                // the call with a buffer; 0: the byte count
  int reported = kSizeOfBytes;   // size it reports after the copy
  Bytes bytes;
};

Answer Reply(Bytes bytes) { return Answer{.bytes = std::move(bytes)}; }
// The first receive already reports kNoData, so no call with a buffer follows.
Answer NoData() { return Answer{.first = kNoData, .bytes = {}}; }

// The state behind the fake library functions. The worker thread and the test both reach it, hence
// the mutex; the test bodies fill in their scripts before the thread starts or where no thread
// runs.
struct Fake {
  std::mutex mutex;
  // The entry's 0x0007 contains the 0x0003 that the channels ask for, so the status channel can be
  // selected by default.
  std::vector<ChannelEntry> channels = {{kChannelStatus, 0x0007, 0}};
  std::string device_id = "MFG:ORVEK;MDL:VRX-7;CMD:ESC,D4;";
  int open_handle = 5;
  int opens = 0;
  int closes = 0;
  std::deque<int> send_results;  // answers of KXSend in turn; empty: the length
  std::vector<Bytes> sent;
  // Taken in order, one for each send that succeeds; a failed send leaves the next answer in
  // place.
  std::deque<Answer> answers;  // one per send; none left: no data
  // The answer to the latest send, held between the size call and the data call of one reply.
  std::optional<Answer> current;
  int buffer_given = 0;  // size of the last buffer KXReceive was given
  std::vector<int> timeouts;
} *g_fake = nullptr;

int KXAPI_CALL Initialize() { return 0; }
int KXAPI_CALL Release() { return 0; }
// Follows the library's two-call pattern: without a buffer it announces the size, with one it
// copies no more than the caller has room for.
int KXAPI_CALL DeviceId(int, const char*, char* buffer, int* size) {
  const std::lock_guard lock(g_fake->mutex);
  if (!buffer) {
    *size = static_cast<int>(g_fake->device_id.size());
    return kBufferTooSmall;
  }
  std::memcpy(buffer, g_fake->device_id.data(), std::min<size_t>(static_cast<size_t>(*size), g_fake->device_id.size()));
  return 0;
}
// Returns the number of entries from the data call, not the number of bytes. An empty list answers
// 0 at once, as there is nothing to fetch.
int KXAPI_CALL Channels(int, const char*, uint8_t* buffer, int* size) {
  const std::lock_guard lock(g_fake->mutex);
  const int bytes = static_cast<int>(g_fake->channels.size() * sizeof(ChannelEntry));
  if (!buffer) {
    *size = bytes;
    return bytes ? kBufferTooSmall : 0;
  }
  std::memcpy(buffer, g_fake->channels.data(), static_cast<size_t>(std::min(bytes, *size)));
  return static_cast<int>(g_fake->channels.size());
}
// Hands out the same handle at every call and counts the calls, so a test can tell whether a
// channel was opened again.
int KXAPI_CALL Open(int, const char*, uint32_t) {
  const std::lock_guard lock(g_fake->mutex);
  ++g_fake->opens;
  return g_fake->open_handle;
}
int KXAPI_CALL Close(int) {
  const std::lock_guard lock(g_fake->mutex);
  ++g_fake->closes;
  return 0;
}
int KXAPI_CALL SetOption(int, int, void*, int) { return 0; }
int KXAPI_CALL GetOption(int, int, void*, int*) { return 0; }
int KXAPI_CALL Cancel(int) { return 0; }
int KXAPI_CALL Status(int, uint8_t*, int*) { return kStatusNotAvailable; }
// Plays one scripted answer over the two receive calls, and records the timeout of each. Without a
// current answer it reports kNoData, which is what a send without a script gets.
int KXAPI_CALL Receive(int, uint8_t* buffer, int* size, int timeout_ms) {
  const std::lock_guard lock(g_fake->mutex);
  g_fake->timeouts.push_back(timeout_ms);
  if (!g_fake->current) return kNoData;
  const Answer& a = *g_fake->current;
  if (!buffer) {
    *size = a.announced != kSizeOfBytes ? a.announced : static_cast<int>(a.bytes.size());
    const int first = a.first;
    // An error from the size call ends the exchange, so the answer is used up here.
    // kBufferTooSmall and results from 0 up keep it for the data call.
    if (first < 0 && first != kBufferTooSmall) g_fake->current.reset();
    return first;
  }
  g_fake->buffer_given = *size;
  // The copy is bounded by the caller's buffer even when the script lies. With 3 announced,
  // "abcdef" scripted and 4000 reported, three bytes are copied while 4000 goes into the size.
  const size_t n = std::min(a.bytes.size(), static_cast<size_t>(std::max(*size, 0)));
  std::memcpy(buffer, a.bytes.data(), n);
  *size = a.reported != kSizeOfBytes ? a.reported : static_cast<int>(n);
  const int result = a.second != 0 ? a.second : static_cast<int>(n);
  g_fake->current.reset();
  return result;
}
// Records the bytes before deciding the result, so failed sends appear in the list too. With no
// scripted result it returns the length, as a complete send would.
int KXAPI_CALL Send(int, const uint8_t* bytes, int length) {
  const std::lock_guard lock(g_fake->mutex);
  g_fake->sent.emplace_back(bytes, bytes + length);
  int result = length;
  if (!g_fake->send_results.empty()) {
    result = g_fake->send_results.front();
    g_fake->send_results.pop_front();
  }
  // An answer that was not read must not be taken for the reply to this send.
  g_fake->current.reset();
  // Tying answers to successful sends lets a test script one failing send and still have the first
  // answer meet the repeated one.
  if (result >= 0 && !g_fake->answers.empty()) {
    g_fake->current = g_fake->answers.front();
    g_fake->answers.pop_front();
  }
  return result;
}

class FakePlatform : public KxPlatform {
 public:
  bool Load(KxApiTable& table) override {
    // The table is filled by position, so the order of the functions has to match the members of
    // KxApiTable.
    table = {Initialize, Release, DeviceId, Channels, Open, Close, SetOption, GetOption, Cancel, Status, Receive, Send};
    return true;
  }
  void Unload() override {}
  // Calls straight through, so nothing is caught or altered on the way to the fake.
  int Guarded(const char*, const std::function<int()>& call) override { return call(); }
  std::optional<std::string> ToAnsi(std::u16string_view text) override {
    // Narrows each character by itself, which is enough for the ASCII printer names used here.
    return std::string(text.begin(), text.end());
  }
};

constexpr uint32_t kLocalTable[] = {kChannelStatus, kChannelStatus2, 0};
constexpr uint32_t kNetworkTable[] = {kChannelNetwork, 0};
// Short delays keep the rounds quick; the tests wait for messages or passes and do not rely on
// these times.
constexpr CKxCmdChnl::Timing kFast{std::chrono::milliseconds(1), std::chrono::milliseconds(2)};

// Owns the fake and the objects built on it. Channels are locals of the test bodies, so they are
// destroyed, and closed through g_fake, before TearDown clears the pointer.
class CommandChannelTest : public testing::Test {
 protected:
  // The library functions are plain function pointers without a context argument, so they find the
  // fake through this global.
  void SetUp() override { g_fake = &fake_; }
  void TearDown() override { g_fake = nullptr; }

  std::vector<Bytes> Sent() {
    // A copy made under the lock, since the worker may still be adding to the list.
    const std::lock_guard lock(fake_.mutex);
    return fake_.sent;
  }
  // Waits until |sink| holds |count| messages.
  static bool WaitForMessages(const RecordingSink& sink, size_t count) {
    return test::Eventually([&] { return sink.messages().size() >= count; });
  }
  // Waits until the thread has finished |count| rounds in all.
  static bool WaitForPasses(const CKxCmdChnl& channel, uint64_t count) {
    // The count runs over the channel's whole life and is not set back by a restart.
    return test::Eventually([&] { return channel.passes() >= count; });
  }
  void UseNetwork() {
    // 0x8007 also contains the 0x0003 asked for at selection. This replaces the list, so the
    // status channel is no longer on offer.
    fake_.channels = {{kChannelNetwork, 0x8007, 0}};
  }

  Fake fake_;
  FakePlatform platform_;
  // Built from platform_, so it has to be declared after it.
  CKxApiBase base_{platform_};
};

// A sink the test can still look at after the channel took ownership.
class SharedSink final : public MessageSink {
 public:
  // Keeps a reference, so the target has to outlive the channel. The tests declare their
  // RecordingSink before the channel, and locals are destroyed in reverse order.
  explicit SharedSink(RecordingSink& target) : target_(target) {}
  bool Post(uint32_t message, intptr_t wparam, intptr_t lparam) override {
    return target_.Post(message, wparam, lparam);
  }

 private:
  RecordingSink& target_;
};

// The kOther rows cover the near misses: a missing semicolon, another number, an empty reply,
// upper case and an unlisted prefix.
TEST(CommandReplies, Classification) {
  struct Case {
    std::string_view reply;
    CommandReply kind;
  } const cases[] = {
      {"pe:01:OK;", CommandReply::kInkReturnDone}, {"pj:01:OK;", CommandReply::kPaperDischargeDone},
      {"rj:OK;", CommandReply::kJobResetDone},     {"rj:NA;", CommandReply::kJobResetRefused},
      {"rj:BUSY;", CommandReply::kJobResetBusy},   {"rj:BUSY", CommandReply::kOther},
      {"pj:02:OK;", CommandReply::kOther},         {"", CommandReply::kOther},
      {"PJ:01:", CommandReply::kOther},            {"rs:01:OK;", CommandReply::kOther},
  };
  for (const auto& c : cases) EXPECT_EQ(ClassifyCommandReply(Text(c.reply)), c.kind) << c.reply;
}

// The rows cover the attempt limit for both refusals, the states in which nothing is retried,
// results without a reply, and replies that are not about the reset.
TEST(CommandReplies, ResetRetryDecision) {
  struct Case {
    int state;
    int result;
    std::string_view reply;
    int attempts;
    ResetRetry decision;
  } const cases[] = {
      {1, 8, "rj:BUSY;", 1, ResetRetry::kResend}, {1, 8, "rj:BUSY;", 2, ResetRetry::kResend},
      {1, 8, "rj:BUSY;", 3, ResetRetry::kGiveUp}, {1, 6, "rj:NA;", 1, ResetRetry::kResend},
      {1, 6, "rj:NA;", 3, ResetRetry::kGiveUp},   {1, 6, "rj:OK;", 2, ResetRetry::kDone},
      {0, 8, "rj:BUSY;", 1, ResetRetry::kDone},   {-1, 8, "rj:BUSY;", 1, ResetRetry::kDone},
      {1, 0, "rj:BUSY;", 1, ResetRetry::kDone},   {1, -10, "rj:BUSY;", 1, ResetRetry::kDone},
      {1, 4, "rj:BUSY;", 1, ResetRetry::kIgnore},  // the length cuts the marker
      {1, 9, "pj:01:OK;", 1, ResetRetry::kIgnore},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecideResetRetry(c.state, c.result, Text(c.reply), c.attempts), c.decision)
        << c.state << " " << c.result << " " << c.reply << " " << c.attempts;
  }
}

TEST(CommandReplies, CartridgeInfoNumbers) {
  const std::optional<int> expected[] = {std::nullopt, 1, 2, 3, 4, 1, 2, 3, 4, std::nullopt};
  // The table starts at request -1, hence the shift by one: request 4 reads expected[5], which is
  // slot 1 again.
  for (int request = -1; request <= 8; ++request) EXPECT_EQ(CartridgeInfoNumber(request), expected[request + 1]);
}

// Follows one command through its whole life: queued on a closed channel, sent after the thread
// opened it, announced, read and dropped.
TEST_F(CommandChannelTest, RequestQueuedBeforeTheChannelOpensIsSentAfter) {
  fake_.answers = {Reply(Text("pj:01:OK;"))};
  RecordingSink sink;
  CKxCmdChnl channel(base_, kNameByPrinter, u"P");
  ASSERT_TRUE(channel.QueueRequest(snmp::kCommandPaperDischarge));
  // No handle yet, so the queue took the request without a channel.
  EXPECT_EQ(channel.handle(), -1);
  ASSERT_TRUE(channel.StartBlockingThread(std::make_unique<SharedSink>(sink), kLocalTable, kFast));
  EXPECT_FALSE(channel.StartBlockingThread(std::make_unique<SharedSink>(sink), kLocalTable, kFast));  // running
  ASSERT_TRUE(WaitForMessages(sink, 1));
  // 5 is the fake's handle and 9 the length of "pj:01:OK;".
  EXPECT_EQ(sink.messages()[0], (RecordingSink::Message{WM_KXCMD_REPLY, 5, 9}));
  const auto reply = channel.FirstReply();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->request, Bytes(std::begin(snmp::kCommandPaperDischarge), std::end(snmp::kCommandPaperDischarge)));
  EXPECT_EQ(reply->reply, Text("pj:01:OK;"));
  EXPECT_EQ(reply->result, 9);
  EXPECT_EQ(channel.open_channel(), kChannelStatus);
  channel.DropFirstReply();
  EXPECT_EQ(channel.reply_count(), 0u);
  channel.EndBlockingThread(true);
  EXPECT_EQ(channel.request_count(), 0u);
  // One reply takes two receives, size and data; the later rounds found no request and so did not
  // call the library.
  EXPECT_EQ(fake_.timeouts, (std::vector<int>{kLocalReceiveTimeoutMs, kLocalReceiveTimeoutMs}));
}

// Compares the wire bytes of the commands on the local status channel, where nothing is wrapped in
// a packet.
TEST_F(CommandChannelTest, ExactBytesOfEveryCommand) {
  const auto jobs = Text(snmp::testing::kJobNameTable);
  RecordingSink sink;
  CKxCmdChnl channel(base_, kNameByPrinter, u"P");
  ASSERT_TRUE(channel.QueueRequest(snmp::kCommandPaperDischarge));
  ASSERT_TRUE(channel.QueueRequest(snmp::kCommandInkReturn));
  ASSERT_TRUE(channel.QueueRequest(snmp::kCommandInkReset));
  // Requests 4 to 7 stand for slots 1 to 4, which shows in the last byte of the four "ii" commands
  // below.
  for (int request = 0; request < 4; ++request) ASSERT_TRUE(channel.RequestCartridgeInfo(request + 4));
  ASSERT_TRUE(channel.ResetPrinterRJ(snmp::testing::kJobId, 1, jobs));
  // Refused at queueing time, so neither this nor the next request appears among the expected
  // bytes.
  EXPECT_FALSE(channel.ResetPrinterRJ(1, 1, Bytes(33, 'x')));  // longer than any host name table
  EXPECT_FALSE(channel.RequestCartridgeInfo(8));
  ASSERT_TRUE(channel.StartBlockingThread(std::make_unique<SharedSink>(sink), kLocalTable, kFast));
  // Three raw commands, four cartridge requests and one job reset make eight announcements.
  ASSERT_TRUE(WaitForMessages(sink, 8));
  channel.EndBlockingThread(true);
  std::vector<uint8_t> reply;
  // Sent from the test itself: ending the thread left the channel open, and with the worker joined
  // nobody else uses it.
  EXPECT_EQ(channel.GetCsicReplacementReset(reply), 0);  // no reply scripted

  const std::vector<Bytes> expected = {
      FromHex("70 6A 01 00 01"),     FromHex("70 65 01 00 01"),       FromHex("72 73 01 00 01"),
      FromHex("69 69 02 00 01 01"),  FromHex("69 69 02 00 01 02"),    FromHex("69 69 02 00 01 03"),
      FromHex("69 69 02 00 01 04"),  FromHex(snmp::testing::kJobResetLocal),
      FromHex("65 78 06 00 00 00 00 00 19 00"),
  };
  EXPECT_EQ(Sent(), expected);
  // Without scripted answers the commands are still announced, with result 0.
  for (const auto& m : sink.messages()) EXPECT_EQ(m, (RecordingSink::Message{WM_KXCMD_REPLY, 5, 0}));
}

// Three ways to have nothing to read: no data at the first call, an announced size of 0, and no
// data at the second call. They must all look alike to the caller.
TEST_F(CommandChannelTest, ReplyWithoutDataIsResultZeroWithoutBytes) {
  fake_.answers = {NoData(), Answer{.announced = 0, .bytes = {}}, Answer{.second = kNoData, .bytes = Text("x")}};
  CKxCmdChnl channel(base_, kNameByPrinter, u"P");
  // Selects and opens by hand, so the send path can be tested without the thread.
  ASSERT_EQ(channel.SelectChannel(kChannelStatus, 3), 1);
  ASSERT_EQ(channel.OpenChannel(), 5);
  for (int i = 0; i < 3; ++i) {
    // Filled beforehand, so an empty reply afterwards proves that the call cleared it.
    Bytes reply = {1, 2, 3};
    EXPECT_EQ(channel.CommonKXSend(snmp::kCommandInkReset, reply), 0) << i;
    EXPECT_TRUE(reply.empty()) << i;
  }
}

// Checks that errors from the closed channel, the send, the size call and the data call come back
// with their own values.
TEST_F(CommandChannelTest, ChannelNotOpenAndSendErrors) {
  CKxCmdChnl channel(base_, kNameByPrinter, u"P");
  Bytes reply;
  EXPECT_EQ(channel.CommonKXSend(snmp::kCommandInkReset, reply), kChannelNotOpen);
  EXPECT_EQ(channel.GetCsicReplacementReset(reply), kChannelNotOpen);
  ASSERT_EQ(channel.SelectChannel(kChannelStatus, 3), 1);
  ASSERT_EQ(channel.OpenChannel(), 5);
  // The send fails before any receive, so no answer is needed for it.
  fake_.send_results = {-7};
  EXPECT_EQ(channel.CommonKXSend(snmp::kCommandInkReset, reply), -7);
  // The two answers serve the next two sends in turn. The second one copies "abc" and then reports
  // -8, so the reply must stay empty although bytes were written to the buffer.
  fake_.answers = {Answer{.first = -3, .bytes = {}}, Answer{.second = -8, .bytes = Text("abc")}};
  EXPECT_EQ(channel.CommonKXSend(snmp::kCommandInkReset, reply), -3);
  EXPECT_EQ(channel.CommonKXSend(snmp::kCommandInkReset, reply), -8);
  EXPECT_TRUE(reply.empty());
}

// Each row scripts one false size. Announcements that cannot be believed end as no reply, while a
// false count from the data call is limited to the announced size.
TEST_F(CommandChannelTest, LibraryLyingAboutSizes) {
  struct Case {
    const char* what;
    Answer answer;
    int result;
    Bytes reply;
  } const cases[] = {
      {"announces 0", Answer{.announced = 0, .bytes = Text("abc")}, 0, {}},
      {"announces a negative size", Answer{.announced = -5, .bytes = Text("abc")}, 0, {}},
      {"announces far too much", Answer{.announced = 1 << 30, .bytes = Text("abc")}, 0, {}},
      {"announces more than a reply can be", Answer{.announced = kMaxCommandReply + 1, .bytes = Text("abc")}, 0, {}},
      {"announces more than a reply can be and would fill it",
       Answer{.announced = 2 * kMaxCommandReply, .bytes = Bytes(2 * kMaxCommandReply, 'z')}, 0, {}},
      {"reports more than the buffer", Answer{.announced = 3, .reported = 4000, .bytes = Text("abcdef")}, 3,
       Text("abc")},
      {"reports a negative count", Answer{.reported = -2, .bytes = Text("abc")}, 0, {}},
      {"first call without an error", Answer{.first = 0, .bytes = Text("ok")}, 2, Text("ok")},
      {"first call without an error and size 0", Answer{.first = 0, .announced = 0, .bytes = {}}, 0, {}},
  };
  CKxCmdChnl channel(base_, kNameByPrinter, u"P");
  ASSERT_EQ(channel.SelectChannel(kChannelStatus, 3), 1);
  ASSERT_EQ(channel.OpenChannel(), 5);
  for (const auto& c : cases) {
    fake_.answers = {c.answer};
    // Reset for every row, because a refused size never reaches the data call and would leave the
    // previous row's value.
    fake_.buffer_given = 0;
    Bytes reply;
    EXPECT_EQ(channel.CommonKXSend(snmp::kCommandInkReset, reply), c.result) << c.what;
    EXPECT_EQ(reply, c.reply) << c.what;
    if (c.result > 0) {
      // The library must be told the announced size and not the allocation, which is one byte
      // larger. The 3 is a bound for rows that announce the true size; "ok" needs 2.
      EXPECT_LE(fake_.buffer_given, c.answer.announced != kSizeOfBytes ? c.answer.announced : 3) << c.what;
    }
  }
}

// Shows that ending the thread interrupts its pause, discards what is left in both queues and
// leaves the channel fit for a second start.
TEST_F(CommandChannelTest, EndingWithQueuedRequestsJoinsAndEmptiesBothQueues) {
  // Every request gets a reply; the pause is long, so most stay queued.
  fake_.answers = {Reply(Text("pe:01:OK;")), Reply(Text("pe:01:OK;"))};
  RecordingSink sink;
  CKxCmdChnl channel(base_, kNameByPrinter, u"P");
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(channel.QueueRequest(snmp::kCommandInkReturn));
  // With an hour between rounds just one request is handled, so the counts below are stable while
  // the thread still runs.
  ASSERT_TRUE(channel.StartBlockingThread(std::make_unique<SharedSink>(sink), kLocalTable,
                                          {std::chrono::milliseconds(1), std::chrono::hours(1)}));
  // The message goes out before the request is removed, so waiting for the message alone could
  // still find five requests queued.
  ASSERT_TRUE(WaitForPasses(channel, 1));  // the request is dropped after its reply is posted
  EXPECT_EQ(sink.messages().size(), 1u);
  EXPECT_EQ(channel.reply_count(), 1u);
  EXPECT_EQ(channel.request_count(), 4u);
  const auto started = std::chrono::steady_clock::now();
  channel.EndBlockingThread(true);
  // Far below the scripted hour, yet generous enough for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));  // the pause was cut short
  EXPECT_FALSE(channel.running());
  EXPECT_EQ(channel.reply_count(), 0u);
  EXPECT_EQ(channel.request_count(), 0u);
  EXPECT_EQ(Sent().size(), 1u);
  // It can be started again, and new requests go out.
  ASSERT_TRUE(channel.QueueRequest(snmp::kCommandInkReturn));
  ASSERT_TRUE(channel.StartBlockingThread(std::make_unique<SharedSink>(sink), kLocalTable, kFast));
  // The sink keeps the message of the first run, so the second run's announcement makes two.
  ASSERT_TRUE(WaitForMessages(sink, 2));
  EXPECT_EQ(fake_.opens, 1);  // the channel stayed open
}

// A reply that could not be announced must not stay queued, or the next announcement would lead
// the reader to the wrong bytes.
TEST_F(CommandChannelTest, FailedPostDropsTheReplyItAnnounced) {
  fake_.answers = {Reply(Text("pj:01:OK;")), Reply(Text("pe:01:OK;"))};
  RecordingSink sink;
  sink.set_accept(false);
  CKxCmdChnl channel(base_, kNameByPrinter, u"P");
  ASSERT_TRUE(channel.QueueRequest(snmp::kCommandPaperDischarge));
  ASSERT_TRUE(channel.StartBlockingThread(std::make_unique<SharedSink>(sink), kLocalTable, kFast));
  // No announcement can be waited for here, so the finished round is the signal; by then both the
  // reply and its request are gone.
  ASSERT_TRUE(WaitForPasses(channel, 1));
  EXPECT_EQ(Sent().size(), 1u);
  EXPECT_EQ(channel.request_count(), 0u);
  EXPECT_EQ(channel.reply_count(), 0u);
  sink.set_accept(true);
  ASSERT_TRUE(channel.QueueRequest(snmp::kCommandInkReturn));
  ASSERT_TRUE(WaitForMessages(sink, 1));
  const auto reply = channel.FirstReply();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->reply, Text("pe:01:OK;"));  // the announcement matches its reply
  channel.EndBlockingThread(true);
}

// Nobody takes the replies here, so the queue runs into its limit of 16 and has to shed the
// oldest.
TEST_F(CommandChannelTest, ReplyQueueIsBounded) {
  RecordingSink sink;
  CKxCmdChnl channel(base_, kNameByPrinter, u"P");
  // Nineteen requests answered with 'a' to 's': dropping 'a', 'b' and 'c' leaves sixteen replies
  // starting at 'd'.
  const size_t n = CKxCmdChnl::kMaxReplies + 3;
  for (size_t i = 0; i < n; ++i) {
    fake_.answers.push_back(Reply(Bytes{static_cast<uint8_t>('a' + i)}));
    ASSERT_TRUE(channel.QueueRequest(snmp::kCommandInkReturn));
  }
  ASSERT_TRUE(channel.StartBlockingThread(std::make_unique<SharedSink>(sink), kLocalTable,
                                          {std::chrono::milliseconds(1), std::chrono::milliseconds(0)}));
  // The announcements are not limited like the queue, so nineteen arrive for the sixteen replies
  // that remain.
  ASSERT_TRUE(WaitForMessages(sink, n));
  EXPECT_EQ(channel.reply_count(), CKxCmdChnl::kMaxReplies);
  EXPECT_EQ(channel.FirstReply()->reply, Bytes{'d'});  // the three oldest went
  channel.EndBlockingThread(true);
}

// Without a usable channel the rounds go on and the request stays queued, but nothing is opened,
// sent or announced.
TEST_F(CommandChannelTest, NoChannelInTheTable) {
  fake_.channels = {{kChannelStatus, 0x0004, 0}};  // lacks the command bits
  RecordingSink sink;
  CKxCmdChnl channel(base_, kNameByPrinter, u"P");
  ASSERT_TRUE(channel.QueueRequest(snmp::kCommandInkReturn));
  ASSERT_TRUE(channel.StartBlockingThread(std::make_unique<SharedSink>(sink), kLocalTable, kFast));
  ASSERT_TRUE(WaitForPasses(channel, 2));  // two rounds that gave up
  channel.EndBlockingThread(true);
  EXPECT_TRUE(sink.messages().empty());
  EXPECT_EQ(fake_.opens, 0);
  // It was still waiting when the thread ended; giving up on a round does not remove a request.
  EXPECT_EQ(channel.request_count(), 0u);  // the end empties the queue
  ASSERT_TRUE(channel.QueueRequest(snmp::kCommandInkReturn));
  ASSERT_TRUE(channel.StartBlockingThread(std::make_unique<SharedSink>(sink), std::span<const uint32_t>(), kFast));
  // The total includes the rounds of the first run.
  ASSERT_TRUE(WaitForPasses(channel, 4));  // and two without a table
  channel.EndBlockingThread(true);
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(sink.messages().empty());
}

// Uses the public callback overload with its built-in timing, so the first round starts after 500
// ms.
TEST_F(CommandChannelTest, CallbackForm) {
  fake_.answers = {Reply(Text("pj:01:OK;"))};
  struct Seen {
    std::atomic<int> calls{0};
    std::atomic<intptr_t> lparam{0};
  } seen;
  CKxCmdChnl channel(base_, kNameByPrinter, u"P");
  ASSERT_TRUE(channel.QueueRequest(snmp::kCommandPaperDischarge));
  ASSERT_TRUE(channel.StartBlockingThread(
      [](void* user, uint32_t message, intptr_t, intptr_t lparam) {
        auto* s = static_cast<Seen*>(user);
        // Stored before the call count goes up, so a test that has seen the count also sees this
        // value.
        if (message == WM_KXCMD_REPLY) s->lparam = lparam;
        ++s->calls;
      },
      &seen, kLocalTable));
  ASSERT_TRUE(test::Eventually([&] { return seen.calls > 0; }));
  // The second round finds an empty queue; had the request not been removed, it would be sent and
  // announced again.
  ASSERT_TRUE(WaitForPasses(channel, 2));  // a round after the reply: no second call
  channel.EndBlockingThread(true);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.lparam, 9);
}

// --- Network ----------------------------------------------------------------

TEST_F(CommandChannelTest, CheckPrintServerReachesManaged) {
  UseNetwork();
  fake_.answers = {Reply(FromHex(snmp::testing::kStatusResponse))};
  CKxCmdChnl channel(base_, kNameByPrinter, u"P");
  ASSERT_EQ(channel.SelectChannel(kChannelNetwork, 3), 1);
  ASSERT_EQ(channel.OpenChannel(), 5);
  // The status request is answered by a GetResponse, which makes the interface managed, state 1.
  EXPECT_EQ(channel.CheckPrintServer(), 1);
  EXPECT_EQ(channel.print_server_state(), 1);
  EXPECT_EQ(Sent(), (std::vector<Bytes>{FromHex(snmp::testing::kStatusPacket)}));
  // Both receives use the network timeout, which shows that the reply took the packet path.
  EXPECT_EQ(fake_.timeouts, (std::vector<int>{kNetworkReceiveTimeoutMs, kNetworkReceiveTimeoutMs}));
}

// Separates a printer that did not answer, or answered with an error, and so has a plain card (0),
// from one about which nothing was learned (-1).
TEST_F(CommandChannelTest, CheckPrintServerOutcomes) {
  struct Case {
    const char* what;
    std::string device_id;
    std::deque<int> send_results;
    std::deque<Answer> answers;
    int result;
    int state;
    size_t sends;
  } const cases[] = {
      {"no reply: plain card", "CMD:D4;", {}, {NoData()}, 0, 0, 1},
      {"send fails: unknown kept", "CMD:D4;", {-1}, {}, -1, -1, 1},
      {"no D4: nothing sent", "CMD:ESC;", {}, {}, -1, -1, 0},
      {"no CMD field", "MDL:VRX-7;", {}, {}, -1, -1, 0},
      {"error status: plain card", "CMD:X,D4;", {},
       {Reply(FromHex(kErrorStatusResponse))},
       0, 0, 1},
  };
  for (const auto& c : cases) {
    fake_.sent.clear();
    fake_.channels = {{kChannelNetwork, 0x8007, 0}};
    fake_.device_id = c.device_id;
    fake_.send_results = c.send_results;
    fake_.answers = c.answers;
    // A new channel for every row, because the state found by one check is kept in the object and
    // would carry over to the next.
    CKxApiBase base(platform_);
    CKxCmdChnl channel(base, kNameByPrinter, u"P");
    ASSERT_EQ(channel.SelectChannel(kChannelNetwork, 3), 1);
    ASSERT_EQ(channel.OpenChannel(), 5);
    EXPECT_EQ(channel.CheckPrintServer(), c.result) << c.what;
    EXPECT_EQ(channel.print_server_state(), c.state) << c.what;
    // A device ID without D4 in its CMD field settles the matter before anything is sent, hence
    // the rows with 0 sends.
    EXPECT_EQ(Sent().size(), c.sends) << c.what;
  }
}

// The status check takes the first answer, so the two queued commands receive the second and third
// in the order they were queued.
TEST_F(CommandChannelTest, NetworkCommandsGoOutAsTheGoldenPacketsAndComeBackUnwrapped) {
  UseNetwork();
  fake_.answers = {Reply(FromHex(snmp::testing::kStatusResponse)), Reply(GetResponse("II:01;")),
                   Reply(GetResponse("rj:OK;"))};
  RecordingSink sink;
  CKxCmdChnl channel(base_, kNameByPrinter, u"P");
  // Queued before the channel is open or the interface known: built when sent.
  ASSERT_TRUE(channel.RequestCartridgeInfo(2));
  ASSERT_TRUE(channel.ResetPrinterRJ(snmp::testing::kJobId, 1, Text(snmp::testing::kJobNameTable)));
  ASSERT_TRUE(channel.StartBlockingThread(std::make_unique<SharedSink>(sink), kNetworkTable, kFast));
  ASSERT_TRUE(WaitForMessages(sink, 2));
  EXPECT_EQ(channel.print_server_state(), 1);
  const auto first = channel.FirstReply();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->reply, Text("II:01;"));
  // The expected packet ends with 03, the slot for request 2 (2 % 4 + 1), followed by 05 00, the
  // ASN.1 NULL.
  auto ii = FromHex(snmp::testing::kCartridgeInfoPacketHead);
  ii.insert(ii.end(), {0x03, 0x05, 0x00});
  EXPECT_EQ(first->request, ii);  // the reply keeps the bytes that went out
  channel.DropFirstReply();
  EXPECT_EQ(channel.FirstReply()->reply, Text("rj:OK;"));
  // 6 is the length of "rj:OK;" after unwrapping, not that of the packet.
  EXPECT_EQ(sink.messages()[1], (RecordingSink::Message{WM_KXCMD_REPLY, 5, 6}));
  channel.EndBlockingThread(true);
  EXPECT_EQ(Sent(), (std::vector<Bytes>{FromHex(snmp::testing::kStatusPacket), ii,
                                        FromHex(snmp::testing::kJobResetManagementPacket)}));
}

// Without D4 the state stays -1; with D4 and no answer it becomes 0. Either way the job reset has
// to go out in the plain form.
TEST_F(CommandChannelTest, PlainFormWhileTheInterfaceIsUnknownOrPlain) {
  for (const std::string device_id : {"CMD:ESC;", "CMD:D4;"}) {
    fake_.sent.clear();
    fake_.channels = {{kChannelNetwork, 0x8007, 0}};
    fake_.device_id = device_id;
    fake_.answers = {NoData()};  // a D4 printer that does not answer "st" has a plain card
    CKxApiBase base(platform_);
    RecordingSink sink;
    CKxCmdChnl channel(base, kNameByPrinter, u"P");
    ASSERT_TRUE(channel.StartBlockingThread(std::make_unique<SharedSink>(sink), kNetworkTable, kFast));
    // The check belongs to the round that opens the channel, so after one pass the state is
    // settled before the reset is queued.
    ASSERT_TRUE(WaitForPasses(channel, 1));  // opened, and the interface checked
    EXPECT_EQ(channel.open_channel(), kChannelNetwork);
    EXPECT_EQ(channel.print_server_state(), device_id == "CMD:D4;" ? 0 : -1) << device_id;
    ASSERT_TRUE(channel.ResetPrinterRJ(snmp::testing::kJobId, 1, Text(snmp::testing::kJobNameTable)));
    // The reset itself gets no reply, but its result of 0 is announced all the same.
    ASSERT_TRUE(WaitForMessages(sink, 1)) << device_id;
    channel.EndBlockingThread(true);
    // The last entry is compared because the D4 printer was sent a status request first.
    EXPECT_EQ(Sent().back(), FromHex(snmp::testing::kJobResetPlainPacket)) << device_id;
  }
}

// Idle rounds leave an unknown interface alone; the check is repeated when a command is about to
// go out.
TEST_F(CommandChannelTest, FailedCheckIsMadeAgainBeforeTheNextCommand) {
  UseNetwork();
  fake_.send_results = {-1};  // the check at open fails on its transport
  // The failed send used up no answer, so the status response meets the repeated check. "x" is not
  // an SNMP packet; the test relies just on the command being announced.
  fake_.answers = {Reply(FromHex(snmp::testing::kStatusResponse)), Reply(Text("x"))};
  RecordingSink sink;
  CKxCmdChnl channel(base_, kNameByPrinter, u"P");
  ASSERT_TRUE(channel.StartBlockingThread(std::make_unique<SharedSink>(sink), kNetworkTable, kFast));
  ASSERT_TRUE(WaitForPasses(channel, 3));  // the open with its check, then rounds without a command
  EXPECT_EQ(channel.print_server_state(), -1);
  EXPECT_EQ(Sent().size(), 1u);  // no command waiting, no new check
  ASSERT_TRUE(channel.QueueRequest(snmp::kCommandInkReturn));
  ASSERT_TRUE(WaitForMessages(sink, 1));
  channel.EndBlockingThread(true);
  EXPECT_EQ(channel.print_server_state(), 1);
  const auto status = FromHex(snmp::testing::kStatusPacket);
  // Two status requests, then the command without a packet around it, since raw requests are sent
  // as they were queued.
  EXPECT_EQ(Sent(), (std::vector<Bytes>{status, status, Bytes(std::begin(snmp::kCommandInkReturn),
                                                               std::end(snmp::kCommandInkReturn))}));
}

// A replacement reset on the network needs a managed interface, so the same call fails before the
// check and goes out after it.
TEST_F(CommandChannelTest, NetworkReplacementResetAndPacketErrors) {
  UseNetwork();
  fake_.answers = {Reply(FromHex(snmp::testing::kStatusResponse)),
                   Reply(FromHex(kErrorStatusResponse))};
  CKxCmdChnl channel(base_, kNameByPrinter, u"P");
  ASSERT_EQ(channel.SelectChannel(kChannelNetwork, 3), 1);
  ASSERT_EQ(channel.OpenChannel(), 5);
  Bytes reply;
  EXPECT_EQ(channel.GetCsicReplacementReset(reply), -1);  // interface not known: no form to use
  EXPECT_EQ(channel.CheckPrintServer(), 1);
  // The GetResponse carries an error status, so there is no reply text; the reason stays readable
  // as last_packet_error, here 2.
  EXPECT_EQ(channel.GetCsicReplacementReset(reply), 0);
  EXPECT_EQ(channel.last_packet_error(), 2);
  EXPECT_EQ(Sent().back(), FromHex(snmp::testing::kReplacementResetPacket));
}

// Plays the part of the receiver: each reply goes through DecideResetRetry, and the reset is
// queued again as long as that says kResend. The pause before a resend is left out.
TEST_F(CommandChannelTest, BusyTwiceThenOkGivesThreeSendsDrivenByTheRetryDecision) {
  UseNetwork();
  fake_.answers = {Reply(FromHex(snmp::testing::kStatusResponse)), Reply(GetResponse("rj:BUSY;")), Reply(GetResponse("rj:BUSY;")),
                   Reply(GetResponse("rj:OK;"))};
  RecordingSink sink;
  CKxCmdChnl channel(base_, kNameByPrinter, u"P");
  ASSERT_TRUE(channel.StartBlockingThread(std::make_unique<SharedSink>(sink), kNetworkTable, kFast));
  // The decision depends on the managed state; starting earlier could end the loop with kDone
  // after the first busy answer.
  ASSERT_TRUE(test::Eventually([&] { return channel.print_server_state() == 1; }));
  const auto jobs = Text(snmp::testing::kJobNameTable);
  int attempts = 0;
  ASSERT_TRUE(channel.ResetPrinterRJ(snmp::testing::kJobId, 1, jobs));
  // The first send counts as attempt 1, so the two busy answers are judged with 1 and 2, both
  // below the limit of 3.
  ++attempts;
  for (size_t seen = 1;; ++seen) {
    ASSERT_TRUE(WaitForMessages(sink, seen));
    const auto reply = channel.FirstReply();
    ASSERT_TRUE(reply);
    const ResetRetry decision =
        DecideResetRetry(channel.print_server_state(), reply->result, reply->reply, attempts);
    // Dropped before the next reset is queued, so the front of the queue is the reply to the
    // latest announcement.
    channel.DropFirstReply();
    if (decision != ResetRetry::kResend) {
      EXPECT_EQ(decision, ResetRetry::kDone);
      break;
    }
    ASSERT_TRUE(channel.ResetPrinterRJ(snmp::testing::kJobId, 1, jobs));
    ++attempts;
  }
  channel.EndBlockingThread(true);
  EXPECT_EQ(attempts, 3);
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 4u);  // the check, then three resets
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(sent[i], FromHex(snmp::testing::kJobResetManagementPacket));
}

TEST_F(CommandChannelTest, CommunityNeverReachesTheLog) {
  UseNetwork();
  fake_.answers = {Reply(FromHex(snmp::testing::kStatusResponse)), Reply(GetResponse("II:01;"))};
  // Starts capturing before the community is set, so the line logged by set_community is covered
  // as well.
  const test::ScopedLogCapture log;
  RecordingSink sink;
  CKxCmdChnl channel(base_, kNameByPrinter, u"P");
  channel.set_community("s3cr3t");
  ASSERT_TRUE(channel.StartBlockingThread(std::make_unique<SharedSink>(sink), kNetworkTable, kFast));
  ASSERT_TRUE(test::Eventually([&] { return channel.print_server_state() == 1; }));
  ASSERT_TRUE(channel.RequestCartridgeInfo(0));
  ASSERT_TRUE(WaitForMessages(sink, 1));
  channel.EndBlockingThread(true);
  const auto sent = Sent();
  // The first packet is the status check and the second the cartridge request; both carry the
  // community.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1][5], snmp::kTagOctetString);
  // The string's tag is at offset 5 and its length at 6, so the six community bytes are at offsets
  // 7 to 12.
  EXPECT_EQ(std::string(sent[1].begin() + 7, sent[1].begin() + 13), "s3cr3t");  // on the wire as set
  // Proves that the dump was written at all; otherwise the two checks for absence below would pass
  // with an empty log.
  EXPECT_TRUE(log.Contains(u"send command data:"));
  EXPECT_TRUE(log.Contains(u"SNMP community : <community of 6 bytes>"));
  EXPECT_FALSE(log.Contains(u"s3cr3t"));
  EXPECT_FALSE(log.Contains(u"73 33 63 72 33 74"));  // nor its bytes in a dump
}

}  // namespace
}  // namespace vrx
