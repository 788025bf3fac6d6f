/*
 * Runs the output channel operations against an in-memory platform, so that locking, short writes,
 * failures and spill files of many MiB can be checked without an operating system. The fixture
 * builds a raw channel record, the tests set its fields and call WriteChannel, FlushChannel or
 * SetChannelFlag, and then look both at the record and at what FakePlatform noted down. Table
 * tests assign a fresh FakePlatform per row, but the record is shared by the rows, so each row has
 * to set again the fields it depends on.
 */
#include "render/output/output_channel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "render/output/framed_test_bytes.h"

namespace vrx::render::output {
namespace {

using test::Bytes;
using test::Cat;
using test::Packet;

// A file kept in memory. Only the first kKeep bytes are stored, so that
// spilling tens of MiB costs no memory; |size| counts all of them.
struct FakeFile {
  // Must stay above kSpillHeaderSize: ReadHeader copies the whole header out of |head|, and the
  // rollover test looks at the first byte behind it.
  static constexpr std::size_t kKeep = 4096;
  std::u16string name;
  Bytes head;
  // Logical length, which is also where Append writes; it keeps growing after |head| has stopped
  // at kKeep.
  std::uint64_t size = 0;
  // A closed file stays in the map with this cleared, so tests can still inspect its content.
  bool open = true;

  // Stores only the part that falls below kKeep. An append at 10 MiB therefore copies nothing and
  // just moves |size|.
  void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data) {
    for (std::size_t i = 0; i < data.size() && offset + i < kKeep; ++i) {
      if (head.size() <= offset + i) head.resize(offset + i + 1);
      head[offset + i] = data[i];
    }
    // The maximum keeps a header rewrite at offset 0 from shortening a file that already has data
    // behind the header.
    size = std::max<std::uint64_t>(size, offset + data.size());
  }
  // Decodes the header's name field as little-endian 16-bit units up to the first zero unit; the
  // bytes 6A 00 give 'j'. |head| must already hold a full header, as there is no length check.
  [[nodiscard]] std::u16string NextName() const {
    std::u16string next;
    for (std::size_t i = kSpillNextNameOffset; i + 1 < kSpillHeaderSize; i += 2) {
      const auto unit = static_cast<char16_t>(head[i] | (head[i + 1] << 8));
      if (unit == 0) break;
      next.push_back(unit);
    }
    return next;
  }
};

class FakePlatform final : public ChannelPlatform {
 public:
  // Printer side. Each call takes at most |take_limit| bytes; |answers|, when
  // not empty, scripts the next calls: nullopt fails, a value is the count.
  std::vector<std::string> printer_writes;
  // One entry per call, failed ones included, whereas printer_writes holds only bytes that were
  // taken.
  std::vector<void*> printer_handles;
  std::vector<std::optional<std::uint32_t>> answers;
  std::uint32_t take_limit = UINT32_MAX;
  // Zero means no lock is held. A test that finds it non-zero afterwards has caught an unbalanced
  // EnterLock.
  int lock_depth = 0;
  int unlocked_writes = 0;
  std::vector<void*> locks_taken;

  // Spill side.
  std::map<std::uintptr_t, FakeFile> files;
  std::uintptr_t next_handle = 100;
  bool fail_read_header = false;
  int fail_header_write_number = 0;  // 1-based count of WriteHeader calls that fails; 0: none
  // Counts attempts, failed ones too, so a test can tell how far a rollover came.
  int header_writes = 0;
  bool fail_create = false;
  bool fail_append = false;
  // Only the paths are noted; the file itself stays in |files|.
  std::vector<std::u16string> removed;

  bool WriteToPrinter(void* printer, const std::uint8_t* data, std::uint32_t length, std::uint32_t* written) override {
    printer_handles.push_back(printer);
    if (lock_depth == 0) ++unlocked_writes;
    // Without a script the call takes everything up to the limit; a scripted answer replaces this
    // and ignores take_limit.
    std::optional<std::uint32_t> answer = std::min(length, take_limit);
    if (!answers.empty()) {
      answer = answers.front();
      answers.erase(answers.begin());
    }
    // |written| is not touched on failure, so the caller has to have set it beforehand, as
    // SendToPrinter does with 0.
    if (!answer) return false;
    *written = std::min(*answer, length);
    if (*written > 0) printer_writes.emplace_back(data, data + *written);
    return true;
  }
  void EnterLock(void* lock) override {
    ++lock_depth;
    locks_taken.push_back(lock);
  }
  void LeaveLock(void*) override { --lock_depth; }

  bool ReadHeader(void* file, std::span<std::uint8_t, kSpillHeaderSize> header) override {
    FakeFile* f = Find(file);
    // A file shorter than the header counts as a failed read, matching the rule that the whole
    // header must be transferred.
    if (fail_read_header || f == nullptr || f->size < kSpillHeaderSize) return false;
    std::copy_n(f->head.begin(), kSpillHeaderSize, header.begin());
    return true;
  }
  bool WriteHeader(void* file, std::span<const std::uint8_t, kSpillHeaderSize> header) override {
    FakeFile* f = Find(file);
    // The increment comes first so that each attempt is counted, whatever the outcome. The count
    // is at least 1 when compared, hence a fail_header_write_number of 0 never matches.
    if (++header_writes == fail_header_write_number || f == nullptr) return false;
    f->WriteAt(0, header);
    return true;
  }
  bool Append(void* file, std::span<const std::uint8_t> data) override {
    FakeFile* f = Find(file);
    if (fail_append || f == nullptr) return false;
    f->WriteAt(f->size, data);
    return true;
  }
  void* CreateSpillFile(const std::u16string& path) override {
    // Fails before a file is registered, so |files| keeps its size after a failed create.
    if (fail_create) return nullptr;
    return AddFile(path, {});
  }
  void CloseSpillFile(void* file) override {
    FakeFile* f = Find(file);
    // Closing an unknown handle, or the same one twice, fails the running test.
    ASSERT_NE(f, nullptr);
    f->open = false;
  }
  void RemoveSpillFile(const std::u16string& path) override { removed.push_back(path); }

  // Registers an open file and hands out its handle. It writes the content directly, so setting up
  // a file does not add to header_writes.
  void* AddFile(const std::u16string& name, const Bytes& content) {
    FakeFile file;
    file.name = name;
    file.WriteAt(0, content);
    files[next_handle] = file;
    return reinterpret_cast<void*>(next_handle++);
  }
  // Finds open files only. Tests that want to look into a closed file go through File(), which
  // ignores |open| and throws for an unknown handle.
  FakeFile* Find(void* handle) {
    const auto it = files.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == files.end() || !it->second.open ? nullptr : &it->second;
  }
  FakeFile& File(void* handle) { return files.at(reinterpret_cast<std::uintptr_t>(handle)); }
};

// An opaque value that is passed along and compared, never dereferenced.
void* const kPrinter = reinterpret_cast<void*>(0x5150);
int lock_object;  // only its address matters

// The record sits at an odd address on purpose: every field is unaligned.
class ChannelTest : public ::testing::Test {
 protected:
  ChannelTest() : storage_(kOutputChannelSize + 1, 0xEE), channel_(storage_.data() + 1) {
    // All zero means no flags, hook, pending data or spill file, and a stream at a packet
    // boundary. Each test adds just what it needs.
    std::fill_n(storage_.begin() + 1, kOutputChannelSize, std::uint8_t{0});
    PrinterField::Write(channel_, kPrinter);
    PrinterLockField::Write(channel_, &lock_object);
  }

  void SetFlags(std::uint32_t flags) { ChannelFlagsField::Write(channel_, flags); }
  [[nodiscard]] std::uint32_t Flags() const { return ChannelFlagsField::Read(channel_); }
  // An empty |data| may give a null pointer, which WriteChannel accepts as long as the length is
  // 0.
  [[nodiscard]] int Write(const Bytes& data, std::uint32_t* written = nullptr) {
    return WriteChannel(channel_, data.data(), static_cast<std::uint32_t>(data.size()), written, platform_);
  }
  // Writes the units low byte first and adds no terminator. On a fresh record the rest of the
  // field is zero; setting a shorter base after a longer one would leave the longer one's tail in
  // place.
  void SetSpillBase(const std::u16string& base) {
    auto* field = static_cast<std::uint8_t*>(channel_) + kSpillBaseOffset;
    for (std::size_t i = 0; i < base.size(); ++i) {
      field[2 * i] = static_cast<std::uint8_t>(base[i] & 0xFF);
      field[2 * i + 1] = static_cast<std::uint8_t>(base[i] >> 8);
    }
  }
  // A spilling channel whose first file (the caller's) has a patterned header.
  void* StartSpill(const std::u16string& base) {
    Bytes header(kSpillHeaderSize);
    // A recognisable pattern in the bytes before the name field, to show that a rollover carries
    // them into the next file. The name field stays zero, meaning no next file.
    for (std::size_t i = 0; i < kSpillNextNameOffset; ++i) header[i] = static_cast<std::uint8_t>(0xA0 + i);
    void* first = platform_.AddFile(base, header);
    SpillFileField::Write(channel_, first);
    // WriteChannel only asks whether this is null, so the address of any object will do.
    SpillEnabledField::Write(channel_, &lock_object);
    SetSpillBase(base);
    SetFlags(kFlagSpill);
    return first;
  }
  // Checks together the three fields that RollOver changes together; a failed rollover must leave
  // all of them alone.
  [[nodiscard]] bool StateIs(void* file, std::uint32_t index, std::uint32_t bytes) const {
    return SpillFileField::Read(channel_) == file && SpillIndexField::Read(channel_) == index &&
           SpillBytesField::Read(channel_) == bytes;
  }

  // Declared before channel_, whose initialiser points into it. Resizing it later would leave
  // channel_ dangling.
  std::vector<std::uint8_t> storage_;
  void* channel_;
  FakePlatform platform_;
};


struct HookCall {
  void* context = nullptr;
  std::string data;
  int calls = 0;
  int report_extra = 0;  // added to the length in the written count
};
// Global because the hook is a plain function pointer and cannot capture the test's state. Each
// test that uses it has to reset it first.
HookCall hook_seen;
int RecordingHook(void* context, const void* data, std::uint32_t length, std::uint32_t* written) {
  hook_seen.context = context;
  hook_seen.data.assign(static_cast<const char*>(data), length);
  ++hook_seen.calls;
  *written = static_cast<std::uint32_t>(static_cast<int>(length) + hook_seen.report_extra);
  // Neither 0 nor 1, so a test can see that WriteChannel passes the hook's own result through.
  return 7;
}

// Spilling, printer and framing are all switched on, yet the hook must win. It reports 3 - 1 = 2
// bytes, which shows that the count comes from the hook and not from the length. The spill file
// stays at its bare header.
TEST_F(ChannelTest, HookWithContextTakesEveryWriteAndNothingElseHappens) {
  hook_seen = {};
  hook_seen.report_extra = -1;
  int context = 0;
  HookField::Write(channel_, &RecordingHook);
  HookContextField::Write(channel_, &context);
  StartSpill(u"C:\\s\\job.spl");
  SetFlags(kFlagSpill | kFlagPrinter | kFlagFramed);
  std::uint32_t written = 0;
  EXPECT_EQ(Write({'a', 'b', 'c'}, &written), 7);
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(hook_seen.context, &context);
  EXPECT_EQ(hook_seen.data, "abc");
  EXPECT_TRUE(platform_.printer_writes.empty());
  EXPECT_EQ(platform_.files.begin()->second.size, kSpillHeaderSize);
  EXPECT_EQ(PacketRemainingField::Read(channel_), 0u);
}

// The hook is used only when both it and its context are non-null; otherwise the write goes on to
// the flagged destinations.
TEST_F(ChannelTest, HookWithoutContextIsNotUsed) {
  hook_seen = {};
  HookField::Write(channel_, &RecordingHook);
  SetFlags(kFlagPrinter);
  EXPECT_EQ(Write({'a'}), 1);
  EXPECT_EQ(hook_seen.calls, 0);
  EXPECT_EQ(platform_.printer_writes, std::vector<std::string>{"a"});
}

// With neither the framed nor the spill bit set, the 4-byte packet and the 4-byte marker go out as
// 8 raw bytes in one call.
TEST_F(ChannelTest, PlainWriteIsOneWritePrinterUnderTheLock) {
  SetFlags(kFlagPrinter);
  std::uint32_t written = 0;
  EXPECT_EQ(Write(Cat({Packet("ab"), {0, 0, 1, 2}}), &written), 1);
  EXPECT_EQ(written, 8u);
  // The literal is split because "\x00ab" would be read as one long hex escape, and the length is
  // given because the text contains zero bytes.
  EXPECT_EQ(platform_.printer_writes, std::vector<std::string>{std::string("\x02\x00" "ab\x00\x00\x01\x02", 8)});
  EXPECT_EQ(platform_.printer_handles, std::vector<void*>{kPrinter});
  EXPECT_EQ(platform_.locks_taken, std::vector<void*>{&lock_object});
  EXPECT_EQ(platform_.unlocked_writes, 0);
  EXPECT_EQ(platform_.lock_depth, 0);
}

// A null lock is valid and means that the guard neither enters nor leaves anything.
TEST_F(ChannelTest, PlainWriteWithoutLockStillWrites) {
  PrinterLockField::Write(channel_, nullptr);
  SetFlags(kFlagPrinter);
  EXPECT_EQ(Write({'q'}), 1);
  EXPECT_TRUE(platform_.locks_taken.empty());
  EXPECT_EQ(platform_.printer_writes.size(), 1u);
}

// Seven bytes at three per call make 3 + 3 + 1. The lock is taken for each call and not around the
// loop, hence three entries.
TEST_F(ChannelTest, PartialWritePrinterContinuesWithTheRest) {
  SetFlags(kFlagPrinter);
  platform_.take_limit = 3;
  std::uint32_t written = 0;
  EXPECT_EQ(Write({'1', '2', '3', '4', '5', '6', '7'}, &written), 1);
  EXPECT_EQ(written, 7u);
  EXPECT_EQ(platform_.printer_writes, (std::vector<std::string>{"123", "456", "7"}));
  EXPECT_EQ(platform_.locks_taken.size(), 3u);
}

// A call that succeeds with 0 bytes has to end the loop like a failure, or it would repeat
// forever. Bytes taken earlier are still reported.
TEST_F(ChannelTest, FailedOrEmptyWritePrinterFailsTheWrite) {
  struct Case {
    const char* name;
    std::vector<std::optional<std::uint32_t>> answers;
    std::uint32_t written;
  };
  const Case cases[] = {
      {"failure", {std::nullopt}, 0},
      {"success with 0 bytes", {0u}, 0},
      {"failure after a partial write", {2u, std::nullopt}, 2},
      {"0 bytes after a partial write", {2u, 0u}, 2},
  };
  for (const Case& c : cases) {
    platform_ = FakePlatform();
    platform_.answers = c.answers;
    SetFlags(kFlagPrinter);
    // Starts at 99 to show that the count is overwritten even when nothing was sent.
    std::uint32_t written = 99;
    EXPECT_EQ(Write({'a', 'b', 'c', 'd'}, &written), 0) << c.name;
    EXPECT_EQ(written, c.written) << c.name;
    EXPECT_EQ(platform_.lock_depth, 0) << c.name;
  }
}

// Either the framed bit or the spill bit makes the printer side strip the framing. The second row
// has the spill bit but a null SpillEnabled, so no file is written and parsing still takes place.
TEST_F(ChannelTest, FramedWriteSendsOnlyPayloadsEachUnderTheLock) {
  struct Case {
    const char* name;
    std::uint32_t flags;
  };
  const Case cases[] = {
      {"framed", kFlagPrinter | kFlagFramed | kFlagDropMarkerChunks},
      {"spill bit without spill files", kFlagPrinter | kFlagSpill | kFlagDropMarkerChunks},
  };
  // Two packets around a 0x0D marker with one chunk and its zero terminator, then an ordinary
  // marker. Only "one" and "two" may reach the printer, each in its own locked call.
  const Bytes stream = Cat({Packet("one"), {0, 0, 0x0D, 0}, Packet("chunk"), {0, 0}, {0, 0, 7, 7}, Packet("two")});
  for (const Case& c : cases) {
    platform_ = FakePlatform();
    SetFlags(c.flags);
    std::uint32_t written = 0;
    EXPECT_EQ(Write(stream, &written), 1) << c.name;
    EXPECT_EQ(written, stream.size()) << c.name;
    EXPECT_EQ(platform_.printer_writes, (std::vector<std::string>{"one", "two"})) << c.name;
    EXPECT_EQ(platform_.locks_taken.size(), 2u) << c.name;
    EXPECT_EQ(platform_.unlocked_writes, 0) << c.name;
  }
}

// The first write ends 40 bytes into a 100-byte payload. The 60 still owed are kept in the record,
// since nothing else survives between two WriteChannel calls.
TEST_F(ChannelTest, FramedPacketSplitOverWritesKeepsTheOwedBytesInTheRecord) {
  SetFlags(kFlagPrinter | kFlagFramed);
  const Bytes stream = Packet(std::string(40, 'a') + std::string(60, 'b'));
  std::uint32_t written = 0;
  EXPECT_EQ(Write(Bytes(stream.begin(), stream.begin() + 42), &written), 1);
  EXPECT_EQ(written, 42u);
  EXPECT_EQ(PacketRemainingField::Read(channel_), 60u);
  EXPECT_EQ(Write(Bytes(stream.begin() + 42, stream.end()), &written), 1);
  EXPECT_EQ(written, 60u);
  EXPECT_EQ(PacketRemainingField::Read(channel_), 0u);
  EXPECT_EQ(platform_.printer_writes, (std::vector<std::string>{std::string(40, 'a'), std::string(60, 'b')}));
}

// The printer takes "abc" and refuses "defg". Consumed is 2 + 3 + 2 = 7 and 4 bytes are owed, so
// count and state agree on where a retry would go on.
TEST_F(ChannelTest, FramedWriteFailureReportsTheBytesConsumedBeforeIt) {
  SetFlags(kFlagPrinter | kFlagFramed);
  platform_.answers = {3u, std::nullopt};
  std::uint32_t written = 0;
  EXPECT_EQ(Write(Cat({Packet("abc"), Packet("defg")}), &written), 0);
  EXPECT_EQ(written, 7u);  // the first packet, and the second's length word
  EXPECT_EQ(PacketRemainingField::Read(channel_), 4u);
}

// With no destination active nothing can fail, so the write succeeds and reports its full length.
TEST_F(ChannelTest, WithoutDestinationTheDataIsAccepted) {
  SetFlags(kFlagSpill);  // spill bit, but no spill files in use
  std::uint32_t written = 0;
  EXPECT_EQ(Write({'a', 'b'}, &written), 1);
  EXPECT_EQ(written, 2u);
  EXPECT_TRUE(platform_.printer_writes.empty());
}

// The count is cleared before the arguments are checked, which is why the initial 5 becomes 0.
// Null data is refused here because the length is 1.
TEST_F(ChannelTest, NullChannelOrDataFails) {
  std::uint32_t written = 5;
  EXPECT_EQ(WriteChannel(nullptr, "x", 1, &written, platform_), 0);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(WriteChannel(channel_, nullptr, 1, &written, platform_), 0);
  EXPECT_EQ(FlushChannel(nullptr, platform_), 0);
  EXPECT_EQ(SetChannelFlag(nullptr, 1, true, platform_), 0u);
}

class FlushTest : public ChannelTest {
 protected:
  // The record holds only a pointer, so the text is copied into pending_ to outlive the call. The
  // next Pend replaces the buffer and must set the pointer again.
  void Pend(const std::string& data, std::uint32_t flags) {
    pending_ = data;
    PendingDataField::Write(channel_, pending_.data());
    PendingBytesField::Write(channel_, static_cast<std::uint32_t>(pending_.size()));
    SetFlags(flags);
  }
  std::string pending_;
};

// The pieces of 4 + 4 + 2 come from the loop inside SendToPrinter, so a single WriteChannel call
// empties the buffer. After success the pointer and bit 0 stay as they were, ready for the caller
// to append again.
TEST_F(FlushTest, WritesUntilNothingIsPending) {
  Pend("0123456789", kFlagPending | kFlagPrinter);
  platform_.take_limit = 4;
  EXPECT_EQ(FlushChannel(channel_, platform_), 1);
  EXPECT_EQ(platform_.printer_writes, (std::vector<std::string>{"0123", "4567", "89"}));
  EXPECT_EQ(PendingBytesField::Read(channel_), 0u);
  EXPECT_EQ(PendingDataField::Read(channel_), pending_.data());
  EXPECT_EQ(Flags(), kFlagPending | kFlagPrinter);
}

// The hook claims 3 + 5 = 8 bytes for the 3 it was given. FlushChannel limits the step to 3;
// subtracting 8 would wrap the unsigned count to a huge value and keep the loop running.
TEST_F(FlushTest, GoesThroughTheHookAndNeverReducesBelowZero) {
  hook_seen = {};
  hook_seen.report_extra = 5;  // more than it was given
  int context = 0;
  HookField::Write(channel_, &RecordingHook);
  HookContextField::Write(channel_, &context);
  Pend("abc", kFlagPending);
  EXPECT_EQ(FlushChannel(channel_, platform_), 1);
  EXPECT_EQ(hook_seen.calls, 1);
  EXPECT_EQ(hook_seen.data, "abc");
  EXPECT_EQ(PendingBytesField::Read(channel_), 0u);
}

// Both conditions are needed for a flush, bit 0 and a data pointer. If one is missing the answer
// is 0, but unlike after a failed write the flags and the count are left alone.
TEST_F(FlushTest, WithoutPendingDataNothingChanges) {
  struct Case {
    const char* name;
    std::uint32_t flags;
    bool with_data;
  };
  const Case cases[] = {
      {"bit 0 clear", kFlagPrinter, true},
      {"no pending data", kFlagPending | kFlagPrinter, false},
  };
  for (const Case& c : cases) {
    platform_ = FakePlatform();
    Pend("abc", c.flags);
    if (!c.with_data) PendingDataField::Write(channel_, nullptr);
    EXPECT_EQ(FlushChannel(channel_, platform_), 0) << c.name;
    EXPECT_TRUE(platform_.printer_writes.empty()) << c.name;
    EXPECT_EQ(PendingBytesField::Read(channel_), 3u) << c.name;
    EXPECT_EQ(Flags(), c.flags) << c.name;
  }
}

// Two of six bytes go out before the printer stops. They are taken off the pending count, leaving
// 4, and then bit 0 is cleared.
TEST_F(FlushTest, FailedWriteClearsBitZero) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> second;
  };
  const Case cases[] = {{"failure", std::nullopt}, {"success with 0 bytes", 0u}};
  for (const Case& c : cases) {
    platform_ = FakePlatform();
    platform_.answers = {2u, c.second};
    Pend("abcdef", kFlagPending | kFlagPrinter);
    EXPECT_EQ(FlushChannel(channel_, platform_), 0) << c.name;
    EXPECT_EQ(Flags(), kFlagPrinter) << c.name;
    EXPECT_EQ(PendingBytesField::Read(channel_), 4u) << c.name;
    EXPECT_EQ(platform_.printer_writes, std::vector<std::string>{"ab"}) << c.name;
  }
}

TEST_F(FlushTest, SetChannelFlagFlushesBeforeChangingTheBit) {
  struct Case {
    const char* name;
    std::uint32_t mask;
    bool on;
    std::uint32_t after;
  };
  // Neither framed nor spill is set, so the flush sends the length word as plain data. Two of the
  // rows switch on a bit that would have removed it.
  const std::uint32_t start = kFlagPending | kFlagPrinter | kFlagDropMarkerChunks;
  const Case cases[] = {
      {"set", kFlagFramed, true, start | kFlagFramed},
      {"clear", kFlagDropMarkerChunks, false, kFlagPending | kFlagPrinter},
      {"set two", kFlagFramed | kFlagSpill, true, start | kFlagFramed | kFlagSpill},
  };
  for (const Case& c : cases) {
    platform_ = FakePlatform();
    // Framed data: had the flag changed first, framing would be stripped.
    Pend(std::string("\x02\x00xy", 4), start);
    EXPECT_EQ(SetChannelFlag(channel_, c.mask, c.on, platform_), start) << c.name;
    EXPECT_EQ(Flags(), c.after) << c.name;
    EXPECT_EQ(platform_.printer_writes, std::vector<std::string>{std::string("\x02\x00xy", 4)}) << c.name;
    EXPECT_EQ(PendingBytesField::Read(channel_), 0u) << c.name;
  }
}

// The failed flush clears bit 0 before the old flag word is read. The answer is therefore
// kFlagPrinter alone, not the word that Pend stored.
TEST_F(FlushTest, SetChannelFlagAnswersTheWordAfterAFailedFlush) {
  Pend("ab", kFlagPending | kFlagPrinter);
  platform_.answers = {std::nullopt};
  EXPECT_EQ(SetChannelFlag(channel_, kFlagFramed, true, platform_), kFlagPrinter);
  EXPECT_EQ(Flags(), kFlagPrinter | kFlagFramed);
}

constexpr std::uint32_t kMiB = 1024 * 1024;

// The limit is checked before appending, so a write is never divided between two files. Six writes
// make 60 MiB; the seventh would make 70, so it goes entirely into a new file and the first one
// stays at 60.
TEST_F(ChannelTest, SpillRollsOverAfter64MiBIntoTheNextFile) {
  // The dot in the directory name checks that only the file name is cut, giving job1.tmp inside
  // spill.v1.
  void* first = StartSpill(u"C:\\spool\\spill.v1\\job.spl");
  const Bytes tenth(10 * kMiB, 0x5A);
  for (int i = 1; i <= 6; ++i) {
    ASSERT_EQ(Write(tenth), 1) << i;
  }
  EXPECT_EQ(platform_.files.size(), 1u);
  EXPECT_TRUE(StateIs(first, 0, 60 * kMiB));

  std::uint32_t written = 0;
  ASSERT_EQ(Write(tenth, &written), 1);
  EXPECT_EQ(written, 10 * kMiB);
  ASSERT_EQ(platform_.files.size(), 2u);
  void* second = SpillFileField::Read(channel_);
  const FakeFile& old_file = platform_.File(first);
  const FakeFile& new_file = platform_.File(second);
  EXPECT_EQ(new_file.name, u"C:\\spool\\spill.v1\\job1.tmp");
  EXPECT_EQ(old_file.NextName(), new_file.name);
  EXPECT_EQ(old_file.size, kSpillHeaderSize + 60 * kMiB);
  EXPECT_TRUE(old_file.open);  // the caller's own file
  EXPECT_EQ(new_file.NextName(), u"");
  // Everything before the name field is copied from the old header; only the next-file name starts
  // out empty.
  EXPECT_TRUE(std::equal(new_file.head.begin(), new_file.head.begin() + kSpillNextNameOffset, old_file.head.begin()));
  EXPECT_EQ(new_file.size, kSpillHeaderSize + 10 * kMiB);
  EXPECT_EQ(new_file.head[kSpillHeaderSize], 0x5A);
  EXPECT_TRUE(StateIs(second, 1, 10 * kMiB));

  // The next rollover closes the file the library opened itself.
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(Write(tenth), 1) << i;
  }
  // Five of the six writes bring the second file from 10 to 60 MiB, and the sixth opens the third
  // file.
  ASSERT_EQ(platform_.files.size(), 3u);
  void* third = SpillFileField::Read(channel_);
  EXPECT_EQ(platform_.File(third).name, u"C:\\spool\\spill.v1\\job2.tmp");
  EXPECT_EQ(platform_.File(second).NextName(), u"C:\\spool\\spill.v1\\job2.tmp");
  EXPECT_FALSE(platform_.File(second).open);
  EXPECT_TRUE(StateIs(third, 2, 10 * kMiB));
}

// Reaching the limit exactly already counts. 64 MiB - 11 + 10 stays one byte below it, 64 MiB - 10
// + 10 meets it, and at the limit even an empty write rolls over.
TEST_F(ChannelTest, SpillRollsOverWhenTheFileWouldReach64MiB) {
  struct Case {
    std::uint32_t before;
    std::uint32_t length;
    bool rolls;
  };
  const Case cases[] = {{64 * kMiB - 11, 10, false}, {64 * kMiB - 10, 10, true}, {64 * kMiB, 0, true}};
  for (const Case& c : cases) {
    platform_ = FakePlatform();
    void* first = StartSpill(u"job.spl");
    // The spill index is not reset between rows. The second row leaves it at 1, so the third moves
    // on to index 2 and closes its starting file, which these checks do not look at.
    SpillBytesField::Write(channel_, c.before);
    ASSERT_EQ(Write(Bytes(c.length, 1)), 1) << c.before;
    EXPECT_EQ(platform_.files.size(), c.rolls ? 2u : 1u) << c.before;
    EXPECT_EQ(SpillBytesField::Read(channel_), c.rolls ? c.length : c.before + c.length) << c.before;
    EXPECT_EQ(SpillFileField::Read(channel_) != first, c.rolls) << c.before;
  }
}

// 0xFFFFFFF0 + 0x20 is 0x1'0000'0010 in 64 bits. In 32 bits the sum would be 0x10, look far below
// the limit and append to the full file.
TEST_F(ChannelTest, SpillBytesNearTheTopRollOverInsteadOfWrapping) {
  void* first = StartSpill(u"job.spl");
  SpillBytesField::Write(channel_, 0xFFFFFFF0u);
  ASSERT_EQ(Write(Bytes(0x20, 1)), 1);
  EXPECT_EQ(platform_.files.size(), 2u);
  EXPECT_NE(SpillFileField::Read(channel_), first);
  EXPECT_TRUE(StateIs(SpillFileField::Read(channel_), 1, 0x20));
}

// Breaks the rollover at each of its steps in turn. The number of header writes shows how far it
// came: a failed create gives 2, naming the next file and undoing that, and a failed header in the
// new file gives 3, with that file closed and removed as well.
TEST_F(ChannelTest, FailedRolloverLeavesTheChannelAsItWas) {
  struct Case {
    const char* name;
    void (*arrange)(FakePlatform&);
    int header_writes;  // attempts, including the one putting the old header back
    std::size_t removed;
  };
  const Case cases[] = {
      {"header read", [](FakePlatform& p) { p.fail_read_header = true; }, 0, 0},
      {"header write", [](FakePlatform& p) { p.fail_header_write_number = 1; }, 1, 0},
      {"create", [](FakePlatform& p) { p.fail_create = true; }, 2, 0},
      {"new file's header", [](FakePlatform& p) { p.fail_header_write_number = 2; }, 3, 1},
  };
  for (const Case& c : cases) {
    platform_ = FakePlatform();
    void* first = StartSpill(u"D:\\x\\job.spl");
    // One byte below the limit, so that the single byte written below forces the rollover.
    SpillBytesField::Write(channel_, 64 * kMiB - 1);
    // A copy, since the rollover changes the stored header before it puts it back.
    const Bytes header_before = platform_.File(first).head;
    c.arrange(platform_);
    std::uint32_t written = 0;
    EXPECT_EQ(Write({'z'}, &written), 0) << c.name;
    EXPECT_EQ(written, 0u) << c.name;
    EXPECT_TRUE(StateIs(first, 0, 64 * kMiB - 1)) << c.name;
    EXPECT_EQ(platform_.File(first).head, header_before) << c.name;
    EXPECT_EQ(platform_.File(first).size, kSpillHeaderSize) << c.name;  // nothing appended
    EXPECT_EQ(platform_.removed.size(), c.removed) << c.name;
    EXPECT_EQ(platform_.header_writes, c.header_writes) << c.name;
    for (const auto& [handle, file] : platform_.files) {
      if (reinterpret_cast<void*>(handle) != first) {
        EXPECT_FALSE(file.open) << c.name;  // a half-made file is closed
      }
    }
  }
}

// 255 units plus "1.tmp" make 260, and with the terminator 261 no longer fit. The name is built
// before the header is touched, hence no header writes and an unchanged channel.
TEST_F(ChannelTest, SpillNameThatDoesNotFitFailsTheWrite) {
  void* first = StartSpill(std::u16string(255, u'n'));
  SpillBytesField::Write(channel_, 64 * kMiB);
  EXPECT_EQ(Write({'z'}), 0);
  EXPECT_TRUE(StateIs(first, 0, 64 * kMiB));
  EXPECT_EQ(platform_.header_writes, 0);
}

// The spill file receives the stream with its framing, 5 + 4 = 9 bytes, while the printer gets
// only the payload "pay".
TEST_F(ChannelTest, SpillAndPrinterBothMustSucceed) {
  StartSpill(u"job.spl");
  SetFlags(kFlagSpill | kFlagPrinter);
  const Bytes stream = Cat({Packet("pay"), {0, 0, 1, 2}});
  EXPECT_EQ(Write(stream), 1);
  EXPECT_EQ(platform_.printer_writes, std::vector<std::string>{"pay"});
  EXPECT_EQ(platform_.files.begin()->second.size, kSpillHeaderSize + stream.size());  // the raw stream

  // A failed spill does not hold back the printer. The call then fails as a whole, yet the count
  // is what the printer side consumed, and SpillBytes still has the 9 bytes of the first write.
  platform_.fail_append = true;
  std::uint32_t written = 0;
  EXPECT_EQ(Write(stream, &written), 0);
  EXPECT_EQ(platform_.printer_writes.size(), 2u);  // the printer still got its part
  EXPECT_EQ(written, stream.size());
  EXPECT_EQ(SpillBytesField::Read(channel_), stream.size());
}

// A dot in a directory does not count, and only the last dot of the file name does. The largest
// index needs ten digits. The limit is 259 units plus the terminator: 254 + "1.tmp" just fits,
// while 254 + "10.tmp" is one too long and gives an empty name.
TEST(SpillFileName, CutsAtTheLastDotOfTheFileName) {
  struct Case {
    std::u16string base;
    std::uint32_t index;
    std::u16string name;
  };
  const Case cases[] = {
      {u"C:\\spool\\job.spl", 1, u"C:\\spool\\job1.tmp"},
      {u"C:\\spool\\spill.v1\\job.spl", 1, u"C:\\spool\\spill.v1\\job1.tmp"},
      {u"C:\\spool\\spill.v1\\job", 2, u"C:\\spool\\spill.v1\\job2.tmp"},
      {u"C:/spool.d/job", 3, u"C:/spool.d/job3.tmp"},
      {u"C:\\a\\job.x.spl", 12, u"C:\\a\\job.x12.tmp"},
      {u"job.spl", 4294967295u, u"job4294967295.tmp"},
      {std::u16string(250, u'a') + u".spl", 1, std::u16string(250, u'a') + u"1.tmp"},
      {std::u16string(254, u'a') + u".spl", 1, std::u16string(254, u'a') + u"1.tmp"},  // 259 units + terminator
      {std::u16string(255, u'a') + u".spl", 1, u""},
      {std::u16string(254, u'a'), 10, u""},
      {u"", 1, u""},
  };
  for (const Case& c : cases) {
    // Prints the length of the base, since a UTF-16 string cannot be streamed into the message.
    EXPECT_EQ(SpillFileName(c.base, c.index), c.name) << c.base.size() << " " << c.index;
  }
}

}  // namespace
}  // namespace vrx::render::output
