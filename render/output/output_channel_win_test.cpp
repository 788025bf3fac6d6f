/*
 * Exercises the channel against a real print queue and real files. One test feeds a framed stream
 * in uneven pieces and compares the printer's output file with the bare payloads; it needs the
 * named queue installed. The other writes past the spill limit and checks the sizes, headers and
 * contents of both files. Both set up the channel record as zeroed bytes through the field
 * accessors, so a field not written stays zero.
 */
#include "render/output/output_channel_win.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <winspool.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/win/handles_win.h"
#include "common/win/registry_override_win.h"

namespace vrx::render::output {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Append(Bytes& out, std::initializer_list<std::uint8_t> bytes) { out.insert(out.end(), bytes); }
void AppendPacket(Bytes& out, const std::string& payload) {
  // The length word is little-endian: 300 is 0x012C and becomes 2C 01. The payload must stay below
  // 65536 bytes, and an empty one would produce the zero word that introduces a marker.
  Append(out, {static_cast<std::uint8_t>(payload.size() & 0xFF), static_cast<std::uint8_t>(payload.size() >> 8)});
  out.insert(out.end(), payload.begin(), payload.end());
}
std::string Pattern(std::size_t size, char seed) {
  std::string text(size, '\0');
  // The text repeats after 23 characters, so a lost or doubled byte shifts the rest and shows up
  // in the comparison.
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(seed + i % 23);
  return text;
}

// A zero-filled record with the caller's critical section as printer lock.
class Channel {
 public:
  Channel() : record_(kOutputChannelSize, 0) {
    InitializeCriticalSection(&lock_);
    PrinterLockField::Write(get(), &lock_);
  }
  ~Channel() { DeleteCriticalSection(&lock_); }
  // The record holds the address of this object's lock, so a copied record would still point at
  // the original's lock.
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
  [[nodiscard]] void* get() { return record_.data(); }
  // Stores UTF-16 units low byte first. No terminator is written; the zero-filled record supplies
  // it, so the base should be set once and must fit its field.
  void SetSpillBase(const std::wstring& base) {
    for (std::size_t i = 0; i < base.size(); ++i) {
      record_[kSpillBaseOffset + 2 * i] = static_cast<std::uint8_t>(base[i] & 0xFF);
      record_[kSpillBaseOffset + 2 * i + 1] = static_cast<std::uint8_t>(base[i] >> 8);
    }
  }

 private:
  Bytes record_;
  CRITICAL_SECTION lock_;
};

TEST(OutputChannelWin, FramedStreamReachesThePrinterOutputFileWithoutFraming) {
  test::ScopedTempDir dir;
  const std::wstring output = dir.File(L"channel.prn");
  win::UniquePrinter printer;
  ASSERT_TRUE(OpenPrinterW(const_cast<wchar_t*>(L"ORVEK VRX-7"), printer.put(), nullptr));
  std::wstring doc_name = L"output channel test";
  std::wstring output_file = output;
  std::wstring datatype = L"RAW";
  DOC_INFO_1W doc{doc_name.data(), output_file.data(), datatype.data()};
  ASSERT_NE(StartDocPrinterW(printer.get(), 1, reinterpret_cast<BYTE*>(&doc)), 0u);

  Channel channel;
  PrinterField::Write(channel.get(), printer.get());

  // Data left pending by the output module goes out as it is, before the
  // framing flags take effect.
  const std::string pending = "\x1B@pending";
  PendingDataField::Write(channel.get(), pending.data());
  PendingBytesField::Write(channel.get(), static_cast<std::uint32_t>(pending.size()));
  ChannelFlagsField::Write(channel.get(), kFlagPending | kFlagPrinter);
  // The returned value is the flag word from before the change, so the two new bits are absent
  // from it.
  EXPECT_EQ(SetChannelFlag(channel.get(), kFlagFramed | kFlagDropMarkerChunks, true), kFlagPending | kFlagPrinter);
  EXPECT_EQ(PendingBytesField::Read(channel.get()), 0u);

  Bytes stream;
  AppendPacket(stream, "hello");
  // A zero length word followed by 0D 01 starts a dropped chunk: both packets after it are missing
  // from the expected text, until the next bare zero word ends the chunk.
  Append(stream, {0x00, 0x00, 0x0D, 0x01});
  AppendPacket(stream, "secret");
  AppendPacket(stream, std::string(300, 'S'));
  Append(stream, {0x00, 0x00});
  AppendPacket(stream, Pattern(300, 'a'));
  // This marker is removed by itself; the packet after it still goes out.
  Append(stream, {0x00, 0x00, 0x05, 0x06});
  AppendPacket(stream, Pattern(5000, 'A'));
  // The same kind of chunk with 0D 02, holding the one-byte packet "X" and its closing zero word.
  Append(stream, {0x00, 0x00, 0x0D, 0x02, 0x01, 0x00, 'X', 0x00, 0x00});
  AppendPacket(stream, "end");
  const std::string expected = pending + "hello" + Pattern(300, 'a') + Pattern(5000, 'A') + "end";

  // Writes of 1 to 13 bytes, then larger ones: the cuts fall inside length
  // words, markers, chunks and packets.
  std::size_t at = 0;
  // The step runs 1, 2, up to 13, then triples to 39, 117, 351 and so on; the last write is cut to
  // what remains.
  for (std::size_t step = 1; at < stream.size(); step = step < 13 ? step + 1 : step * 3) {
    const auto length = static_cast<std::uint32_t>(std::min(step, stream.size() - at));
    std::uint32_t written = 0;
    ASSERT_NE(WriteChannel(channel.get(), stream.data() + at, length, &written), 0) << "at " << at;
    // The count covers the input consumed, including framing and dropped chunks, not the bytes
    // that reached the printer.
    EXPECT_EQ(written, length);
    at += length;
  }
  EXPECT_EQ(PacketRemainingField::Read(channel.get()), 0u);
  EXPECT_TRUE(EndDocPrinter(printer.get()));
  printer.reset();
  EXPECT_EQ(test::ReadFileBytes(output), expected);
}

[[nodiscard]] std::string ReadAt(const std::wstring& path, std::int64_t offset, DWORD count) {
  win::UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return {};
  LARGE_INTEGER where{};
  where.QuadPart = offset;
  // A negative offset counts back from the end, so -1 reads the last byte.
  if (!SetFilePointerEx(file.get(), where, nullptr, offset < 0 ? FILE_END : FILE_BEGIN)) return {};
  std::string bytes(count, '\0');
  DWORD read = 0;
  if (!ReadFile(file.get(), bytes.data(), count, &read, nullptr)) return {};
  // A read near the end may come up short; trimming keeps padding zeros out of the comparison.
  bytes.resize(read);
  return bytes;
}

[[nodiscard]] std::uint64_t FileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

[[nodiscard]] std::wstring NextName(const std::string& header) {
  std::wstring name;
  for (std::size_t i = kSpillNextNameOffset; i + 1 < header.size(); i += 2) {
    // Each char goes through uint8_t first: a signed 0xE9 would otherwise sign-extend and set the
    // high byte of the unit.
    const auto unit = static_cast<wchar_t>(static_cast<std::uint8_t>(header[i]) |
                                           (static_cast<std::uint8_t>(header[i + 1]) << 8));
    if (unit == 0) break;
    name.push_back(unit);
  }
  return name;
}

// The spill directory lies below the scoped one, which removes files only.
class SpillDir {
 public:
  explicit SpillDir(std::wstring path) : path_(std::move(path)) { CreateDirectoryW(path_.c_str(), nullptr); }
  ~SpillDir() {
    // RemoveDirectoryW needs an empty directory, so the files go first. Deleting a name that does
    // not exist merely fails, which covers tests that stop early.
    for (const wchar_t* name : {L"job.spl", L"job1.tmp", L"job2.tmp"}) DeleteFileW(File(name).c_str());
    RemoveDirectoryW(path_.c_str());
  }
  SpillDir(const SpillDir&) = delete;
  SpillDir& operator=(const SpillDir&) = delete;
  [[nodiscard]] std::wstring File(const wchar_t* name) const { return path_ + L"\\" + name; }

 private:
  std::wstring path_;
};

TEST(OutputChannelWin, SpillRollsOverAfter64MiBBesideTheFirstFile) {
  test::ScopedTempDir dir;
  // Declared after the scoped directory and therefore destroyed before it, so the subdirectory is
  // removed first.
  const SpillDir spill(dir.File(L"spill.v1"));
  const std::wstring base = spill.File(L"job.spl");
  const std::wstring next = spill.File(L"job1.tmp");

  win::UniqueFile first(
      CreateFileW(base.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr));
  ASSERT_TRUE(first);
  std::string header(kSpillHeaderSize, '\0');
  // Distinct bytes ahead of the name field make it possible to tell whether the second file's
  // header was copied from the first.
  for (std::size_t i = 0; i < kSpillNextNameOffset; ++i) header[i] = static_cast<char>(0x40 + i);
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(first.get(), header.data(), static_cast<DWORD>(header.size()), &done, nullptr));

  Channel channel;
  // The record stores a pointer to this value, so it has to outlive the writes.
  int enabled = 1;
  SpillFileField::Write(channel.get(), first.get());
  SpillEnabledField::Write(channel.get(), &enabled);
  channel.SetSpillBase(base);
  ChannelFlagsField::Write(channel.get(), kFlagSpill);

  // Six pieces make 60 MiB and stay in the first file. The seventh would reach 70 MiB, past the 64
  // MiB limit, so it goes whole into the second. Each piece is filled with its own number, which
  // shows where the split fell.
  constexpr std::uint32_t kPiece = 10 * 1024 * 1024;
  Bytes piece(kPiece);
  for (std::uint8_t i = 1; i <= 7; ++i) {
    std::fill(piece.begin(), piece.end(), i);
    std::uint32_t written = 0;
    ASSERT_NE(WriteChannel(channel.get(), piece.data(), kPiece, &written), 0) << int{i};
    EXPECT_EQ(written, kPiece);
  }
  EXPECT_EQ(SpillIndexField::Read(channel.get()), 1u);
  EXPECT_EQ(SpillBytesField::Read(channel.get()), kPiece);
  ASSERT_NE(SpillFileField::Read(channel.get()), first.get());
  // The library's file is the caller's to close, like the first one.
  win::UniqueFile second(static_cast<HANDLE>(SpillFileField::Read(channel.get())));
  // The first file was opened without sharing, so its handle must be closed before ReadAt can open
  // it; the second is closed here too.
  second.reset();
  first.reset();

  ASSERT_TRUE(win::FileExists(next));
  EXPECT_EQ(FileSize(base), kSpillHeaderSize + 6ull * kPiece);
  EXPECT_EQ(FileSize(next), kSpillHeaderSize + kPiece);
  const std::string first_header = ReadAt(base, 0, kSpillHeaderSize);
  const std::string second_header = ReadAt(next, 0, kSpillHeaderSize);
  EXPECT_EQ(NextName(first_header), next);
  // An empty name marks the last file of the chain.
  EXPECT_EQ(NextName(second_header), L"");
  EXPECT_EQ(second_header.substr(0, kSpillNextNameOffset), header.substr(0, kSpillNextNameOffset));
  EXPECT_EQ(ReadAt(base, -1, 1), std::string(1, '\x06'));
  EXPECT_EQ(ReadAt(next, kSpillHeaderSize, 1), std::string(1, '\x07'));
  EXPECT_EQ(ReadAt(next, -1, 1), std::string(1, '\x07'));
}

}  // namespace
}  // namespace vrx::render::output
