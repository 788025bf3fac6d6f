// The binding's logic against a fake library given as a function table.
#include "monitor/comm/kx_api.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace vrx {
namespace {

using namespace kxapi;

// What the fake library answers; reset by each test.
struct FakeLibrary {
  // The table holds plain function pointers with no context argument, so the fakes keep their
  // answers and counters in this one global. With 0 the base becomes enabled; a negative value
  // makes it refuse.
  int initialize_result = 0;
  int initialize_calls = 0;
  int release_calls = 0;
  // By default a device ID query runs both calls: the first asks for a buffer, the second
  // succeeds.
  int device_id_first = kBufferTooSmall;
  int device_id_second = 0;
  std::string device_id = "MFG:ORVEK;MDL:VRX-7;CLS:PRINTER;";
  int device_id_calls = 0;
  std::vector<ChannelEntry> channels = {{kChannelStatus, kModeStatus, 0}};
  int claimed_channel_count = -1;  // -1: the real count
  int channel_calls = 0;
  // Any value above 0 opens; 0 plays a library that refuses.
  int next_handle = 7;
  int closed_handle = 0;
} g_fake;

int KXAPI_CALL FakeInitialize() {
  ++g_fake.initialize_calls;
  return g_fake.initialize_result;
}
int KXAPI_CALL FakeRelease() {
  ++g_fake.release_calls;
  return 0;
}
// Announces the text length without a terminator. The default text has 32 characters, so the
// binding provides 33 bytes and the last one, still zero, ends the string.
int KXAPI_CALL FakeDeviceId(int, const char*, char* buffer, int* size) {
  ++g_fake.device_id_calls;
  if (!buffer) {
    *size = static_cast<int>(g_fake.device_id.size());
    return g_fake.device_id_first;
  }
  std::memcpy(buffer, g_fake.device_id.data(), std::min(static_cast<size_t>(*size), g_fake.device_id.size()));
  return g_fake.device_id_second;
}
// An empty list answers 0 to the size query, so the binding stops after one call; a list with
// entries costs two.
int KXAPI_CALL FakeChannels(int, const char*, uint8_t* buffer, int* size) {
  ++g_fake.channel_calls;
  const int bytes = static_cast<int>(g_fake.channels.size() * sizeof(ChannelEntry));
  if (!buffer) {
    *size = bytes;
    return bytes ? kBufferTooSmall : 0;
  }
  std::memcpy(buffer, g_fake.channels.data(), static_cast<size_t>(std::min(bytes, *size)));
  // The claimed count is independent of the bytes copied, which lets a test promise more entries
  // than the buffer holds.
  return g_fake.claimed_channel_count >= 0 ? g_fake.claimed_channel_count : static_cast<int>(g_fake.channels.size());
}
int KXAPI_CALL FakeOpen(int, const char*, uint32_t) { return g_fake.next_handle; }
int KXAPI_CALL FakeClose(int handle) {
  g_fake.closed_handle = handle;
  return 0;
}
int KXAPI_CALL FakeSetOption(int, int, void*, int) { return 0; }
int KXAPI_CALL FakeGetOption(int, int, void*, int*) { return 0; }
int KXAPI_CALL FakeCancel(int) { return 0; }
int KXAPI_CALL FakeStatus(int, uint8_t*, int*) { return kStatusNotAvailable; }
int KXAPI_CALL FakeReceive(int, uint8_t*, int*, int) { return kNoData; }
int KXAPI_CALL FakeSend(int, const uint8_t*, int length) { return length; }

// Stands in for the operating system and counts loads and unloads. Guarded calls straight through
// and never yields kFault, so fault handling is not exercised with it.
class FakePlatform : public KxPlatform {
 public:
  bool Load(KxApiTable& table) override {
    ++loads;
    if (!loadable) return false;
    // Positional initialisation: the order must follow KxApiTable's members, so a new member there
    // needs its place here too.
    table = {FakeInitialize, FakeRelease, FakeDeviceId, FakeChannels, FakeOpen,    FakeClose,
             FakeSetOption,  FakeGetOption, FakeCancel, FakeStatus,   FakeReceive, send_missing ? nullptr : FakeSend};
    return true;
  }
  void Unload() override { ++unloads; }
  int Guarded(const char*, const std::function<int()>& call) override { return call(); }
  std::optional<std::string> ToAnsi(std::u16string_view text) override {
    std::string out;
    for (char16_t c : text) {
      // Plain ASCII only, so a name with U+00FC reaches the binding's conversion error path.
      if (c > 0x7F) return std::nullopt;
      out.push_back(static_cast<char>(c));
    }
    return out;
  }
  bool loadable = true;
  bool send_missing = false;
  int loads = 0;
  int unloads = 0;
};

class KxApiTest : public testing::Test {
 protected:
  // The global outlives each fixture, so answers and counters are reset before every test.
  void SetUp() override { g_fake = FakeLibrary{}; }
  // Declared before base_ so that it is destroyed after it: the base's destructor may still call
  // Unload through its reference.
  FakePlatform platform_;
  CKxApiBase base_{platform_};
};

TEST_F(KxApiTest, HandlesKeepTheLibraryUntilTheLastGoes) {
  // Whichever handle goes first, the library must stay until the second is gone, so both orders
  // are run.
  for (bool first_goes_first : {true, false}) {
    // Resets the library's counters for each round; the platform's counters run on, hence 1
    // initialise per round but 2 loads at the end.
    g_fake = FakeLibrary{};
    auto a = std::make_unique<CKxApi>(base_);
    auto b = std::make_unique<CKxApi>(base_);
    EXPECT_TRUE(a->enabled());
    EXPECT_EQ(base_.use_count(), 2);
    (first_goes_first ? a : b).reset();
    EXPECT_TRUE(base_.enabled());
    EXPECT_EQ(g_fake.release_calls, 0);
    (first_goes_first ? b : a).reset();
    EXPECT_FALSE(base_.enabled());
    EXPECT_EQ(g_fake.initialize_calls, 1);
    EXPECT_EQ(g_fake.release_calls, 1);
  }
  EXPECT_EQ(platform_.loads, 2);
  EXPECT_EQ(platform_.unloads, 2);
}

TEST_F(KxApiTest, LibraryThatWillNotStartOrLacksAnEntryStaysDisabled) {
  g_fake.initialize_result = -1;
  {
    CKxApi api(base_);
    EXPECT_FALSE(api.enabled());
    // The disabled base answers -1 before it reaches the fake library.
    EXPECT_EQ(base_.KXGetAvailableChannel(kNameByPrinter, u"P"), -1);
  }
  EXPECT_EQ(g_fake.release_calls, 0);  // nothing to release
  // The first handle is gone and the library unloaded, so the next handle loads again and gets a
  // table without send.
  platform_.send_missing = true;
  g_fake.initialize_result = 0;
  CKxApi api(base_);
  EXPECT_FALSE(api.enabled());
  EXPECT_EQ(g_fake.initialize_calls, 1);  // not called without all twelve
  // The null entry is noticed before any call, so the null buffer is never looked at.
  EXPECT_EQ(api.KXSend(1, nullptr, 0), kEntryMissing);
}

// The fake counters have no lock of their own; initialise and release run under the base's state
// mutex, which keeps these threads from updating them at once.
TEST_F(KxApiTest, UseCountSurvivesManyThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      // Each pass counts one use in and out again, so the library may load and unload many times.
      // The number depends on timing and is not checked.
      for (int i = 0; i < 200; ++i) CKxApi api(base_);
    });
  }
  // Created while the threads may still be running; after they are joined it must be the only use
  // left.
  CKxApi keep(base_);
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(base_.use_count(), 1);
  EXPECT_TRUE(keep.enabled());
}

TEST_F(KxApiTest, ChannelListIsCachedUnlessEmptyAndClamped) {
  CKxApi api(base_);
  std::vector<ChannelEntry> entries;
  EXPECT_EQ(base_.KXGetAvailableChannel(kNameByPrinter, u"P", &entries), 1);
  EXPECT_EQ(base_.KXGetAvailableChannel(kNameByPrinter, u"P"), 1);
  EXPECT_EQ(g_fake.channel_calls, 2);  // size and list, once

  // A new base has no kept list; base_ would answer for P from its own without calling the fake.
  CKxApiBase fresh(platform_);
  CKxApi fresh_api(fresh);
  g_fake.channels.clear();
  EXPECT_EQ(fresh.KXGetAvailableChannel(kNameByPrinter, u"P"), -1);
  EXPECT_EQ(fresh.KXGetAvailableChannel(kNameByPrinter, u"P"), -1);
  EXPECT_EQ(g_fake.channel_calls, 4);  // an empty list is asked again

  CKxApiBase lying(platform_);
  CKxApi lying_api(lying);
  // Two entries fill 16 bytes, so the claim of 1000 is cut to min(1000, 16 / 8) = 2.
  g_fake.channels = {{kChannelStatus, kModeStatus, 0}, {kChannelHbm, kModeStatus, 0}};
  g_fake.claimed_channel_count = 1000;  // more than the buffer holds
  EXPECT_EQ(lying.KXGetAvailableChannel(kNameByPrinter, u"P", &entries), 2);
}

TEST_F(KxApiTest, DeviceIdOnlyKeptWhenTheCallSucceeded) {
  CKxApi api(base_);
  int result = 0;
  // The fake still fills the buffer, so this shows that text from a failed second call is neither
  // returned nor kept.
  g_fake.device_id_second = -3;
  EXPECT_EQ(base_.KXGetDeviceID(kNameByPrinter, u"P", &result), "");
  EXPECT_EQ(result, -3);
  g_fake.device_id_second = 0;
  EXPECT_EQ(base_.KXGetDeviceID(kNameByPrinter, u"P", &result), g_fake.device_id);  // asked again
  const int calls = g_fake.device_id_calls;
  EXPECT_EQ(base_.KXGetDeviceID(kNameByPrinter, u"P"), g_fake.device_id);
  EXPECT_EQ(g_fake.device_id_calls, calls);  // cached now
  // Another printer is asked for itself (here a name the code page cannot
  // spell), and the first one's answer is not handed out for it.
  EXPECT_EQ(base_.KXGetDeviceID(kNameByPrinter, u"Dr\u00fccker", &result), "");
  // The name fails conversion before any library call, so the result is the initial -1 and the
  // call count stays put.
  EXPECT_EQ(result, -1);
  EXPECT_EQ(g_fake.device_id_calls, calls);
}

TEST_F(KxApiTest, KeptAnswersBelongToOnePrinterAndRefreshAsksAgain) {
  CKxApi api(base_);
  g_fake.device_id = "MFG:ORVEK;MDL:VRX-7;";
  EXPECT_EQ(base_.KXGetDeviceID(kNameByPrinter, u"A"), "MFG:ORVEK;MDL:VRX-7;");
  // Changing the fake's text shows where an answer comes from: the old model means it was kept,
  // the new one that the library was asked.
  g_fake.device_id = "MFG:ORVEK;MDL:VRX-9;";
  EXPECT_EQ(base_.KXGetDeviceID(kNameByPrinter, u"A"), "MFG:ORVEK;MDL:VRX-7;");  // kept
  EXPECT_EQ(base_.KXGetDeviceID(kNameByPrinter, u"B"), "MFG:ORVEK;MDL:VRX-9;");  // another printer
  EXPECT_EQ(base_.KXGetDeviceID(kNameByPort, u"B"), "MFG:ORVEK;MDL:VRX-9;");     // another name kind
  g_fake.device_id = "MFG:ORVEK;MDL:VRX-7;";
  base_.Refresh();  // the model check asks the printer again after a mismatch
  EXPECT_EQ(base_.KXGetDeviceID(kNameByPort, u"B"), "MFG:ORVEK;MDL:VRX-7;");

  EXPECT_EQ(base_.KXGetAvailableChannel(kNameByPrinter, u"A"), 1);
  g_fake.channels = {{kChannelStatus, kModeStatus, 0}, {kChannelHbm, kModeStatus, 0}};
  EXPECT_EQ(base_.KXGetAvailableChannel(kNameByPrinter, u"A"), 1);  // kept
  // There is one slot for the list, so asking for B replaces the list kept for A.
  EXPECT_EQ(base_.KXGetAvailableChannel(kNameByPrinter, u"B"), 2);
  base_.Refresh();
  // Without the refresh B would still report its 2 kept channels.
  g_fake.channels = {{kChannelHbm, kModeStatus, 0}};
  std::vector<ChannelEntry> entries;
  EXPECT_EQ(base_.KXGetAvailableChannel(kNameByPrinter, u"B", &entries), 1);
  EXPECT_EQ(entries[0].channel, kChannelHbm);
}

TEST_F(KxApiTest, ChannelSelection) {
  // Neither entry is a plain match: the first lacks the status bit, the second has it along with
  // the shared bit, which the mask ignores.
  g_fake.channels = {{kChannelStatus, 0x0003, 0}, {kChannelStatus3, kModeStatus | kModeShared, 0}};
  CKxApiChannel channel(base_, kNameByPrinter, u"P");
  EXPECT_EQ(channel.SelectChannel(kChannelStatus, kModeStatus), 0);  // mode 3 lacks bit 4
  EXPECT_FALSE(channel.selected());
  EXPECT_EQ(channel.SelectChannel(kChannelHbm, kModeStatus), 0);  // not offered
  // The walk passes kChannelNetwork and kChannelStatus2 as not offered and kChannelStatus for its
  // mode, then stops at the fourth row.
  EXPECT_EQ(channel.SelectStatusChannel(), kChannelStatus3);
  EXPECT_EQ(ConnectionOf(channel.selection()), ConnectionKind::kShared);
  EXPECT_EQ(channel.OpenChannel(), 7);
  EXPECT_EQ(channel.SelectChannel(kChannelStatus3, kModeStatus), -1);  // already open
  channel.CloseChannel();
  EXPECT_EQ(g_fake.closed_handle, 7);
  g_fake.next_handle = 0;
  // The constructor makes the selection itself. Selecting needs only the list, so it succeeds
  // although opening is then refused.
  CKxApiChannel refused(base_, kNameByPrinter, u"P", kChannelStatus3, kModeStatus);
  EXPECT_TRUE(refused.selected());
  EXPECT_EQ(refused.OpenChannel(), -1);
}

TEST_F(KxApiTest, LocalPrinterProbe) {
  struct Case {
    uint16_t mode;
    bool local;
  } const cases[] = {{0x0007, true}, {0x0003, true}, {0x0004, false}, {0x8007, false}};
  for (const auto& c : cases) {
    g_fake = FakeLibrary{};
    g_fake.channels = {{kChannelStatus, c.mode, 0}};
    CKxApiBase base(platform_);
    EXPECT_EQ(IsPrinterReachedLocally(base, u"P", u""), c.local) << std::hex << c.mode;
  }
}

TEST(KxApiText, ModelAndChannelTables) {
  EXPECT_EQ(DeviceIdModel("MFG:ORVEK;MDL:ABC-123;CMD:X;"), "ABC-123");
  // Without a closing ';' the model may be cut short, so nothing is returned.
  EXPECT_EQ(DeviceIdModel("MFG:ORVEK;MDL:ABC-123"), "");
  EXPECT_EQ(DeviceIdModel("MFG:ORVEK;"), "");
  EXPECT_EQ(EnumStatusChannel(0), kChannelNetwork);
  EXPECT_EQ(EnumStatusChannel(4), kChannelHbm);
  // The five rows are 0 to 4; indexes past them keep giving 0.
  EXPECT_EQ(EnumStatusChannel(5), 0u);
  EXPECT_EQ(EnumStatusChannel(6), 0u);
  EXPECT_EQ(ConnectionOf({kChannelNetwork, kModeShared, 0}), ConnectionKind::kNetwork);
  EXPECT_EQ(ConnectionOf({kChannelNetwork, kModeStatus, 0}), ConnectionKind::kLocal);
  // Four 8-byte entries, each with a little-endian channel first and its mode after it: 5, 0, 0,
  // 0x10 reads as 0x10000005.
  const uint8_t three_and_a_half[] = {5, 0, 0, 0x10, 4, 0, 0, 0, 3, 0, 0, 0x10, 4, 0, 0, 0, 1, 2, 3, 4,
                                      5, 0, 0, 0x10, 4, 0, 0, 0, 9, 9, 9, 9};
  // The first 28 bytes hold three whole entries and half of a fourth, so the claimed 9 becomes 3.
  EXPECT_EQ(ParseChannelEntries(std::span(three_and_a_half).first(28), 9).size(), 3u);
  EXPECT_TRUE(ParseChannelEntries(three_and_a_half, 0).empty());
}

}  // namespace
}  // namespace vrx
