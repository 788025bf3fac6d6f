#include "render/output/output_channel.h"

#include <algorithm>
#include <array>
#include <limits>

#include "render/output/framed_stream.h"

namespace vrx::render::output {
namespace {

// Holds the caller's printer lock, when there is one, around one call.
class PrinterLockGuard {
 public:
  PrinterLockGuard(ChannelPlatform& platform, void* lock) : platform_(platform), lock_(lock) {
    if (lock_ != nullptr) platform_.EnterLock(lock_);
  }
  ~PrinterLockGuard() {
    if (lock_ != nullptr) platform_.LeaveLock(lock_);
  }
  PrinterLockGuard(const PrinterLockGuard&) = delete;
  PrinterLockGuard& operator=(const PrinterLockGuard&) = delete;

 private:
  ChannelPlatform& platform_;
  void* lock_;
};

// Sends |data| with as many WritePrinter calls as it takes, each under the
// lock, since the caller may write to the same printer from another thread.
// Answers the bytes sent; fewer than all means a write failed. A call that
// succeeds without taking anything counts as failed, or this would never end.
[[nodiscard]] std::size_t SendToPrinter(void* channel, std::span<const std::uint8_t> data, ChannelPlatform& platform) {
  void* const printer = PrinterField::Read(channel);
  void* const lock = PrinterLockField::Read(channel);
  std::size_t sent = 0;
  while (sent < data.size()) {
    const auto length =
        static_cast<std::uint32_t>(std::min<std::size_t>(data.size() - sent, std::numeric_limits<std::uint32_t>::max()));
    std::uint32_t written = 0;
    bool ok = false;
    {
      const PrinterLockGuard guard(platform, lock);
      ok = platform.WriteToPrinter(printer, data.data() + sent, length, &written);
    }
    if (!ok || written == 0) break;
    sent += std::min(written, length);
  }
  return sent;
}

using Header = std::array<std::uint8_t, kSpillHeaderSize>;

// Replaces the header's next-file name; the field is zero-filled behind it.
void PutNextName(Header& header, const std::u16string& name) {
  std::fill(header.begin() + kSpillNextNameOffset, header.end(), std::uint8_t{0});
  for (std::size_t i = 0; i < name.size() && i + 1 < kSpillNextNameChars; ++i) {
    header[kSpillNextNameOffset + 2 * i] = static_cast<std::uint8_t>(name[i] & 0xFF);
    header[kSpillNextNameOffset + 2 * i + 1] = static_cast<std::uint8_t>(name[i] >> 8);
  }
}

// Moves the channel on to its next spill file. On failure the channel's
// fields are untouched, and so, as far as it can be put back, is the
// current file's header. The new file is created before the current one is
// closed, so that a failed create leaves a usable channel behind.
[[nodiscard]] bool RollOver(void* channel, ChannelPlatform& platform) {
  const std::uint32_t index = SpillIndexField::Read(channel);
  if (index == std::numeric_limits<std::uint32_t>::max()) return false;
  const std::u16string name = SpillFileName(SpillBaseField::Read(channel), index + 1);
  if (name.empty()) return false;

  void* const current = SpillFileField::Read(channel);
  Header header{};
  if (!platform.ReadHeader(current, header)) return false;
  const Header original = header;
  PutNextName(header, name);
  if (!platform.WriteHeader(current, header)) return false;

  void* const next = platform.CreateSpillFile(name);
  if (next == nullptr) {
    (void)platform.WriteHeader(current, original);
    return false;
  }
  PutNextName(header, u"");
  if (!platform.WriteHeader(next, header)) {
    platform.CloseSpillFile(next);
    platform.RemoveSpillFile(name);
    (void)platform.WriteHeader(current, original);
    return false;
  }
  // The caller's first file stays open: the caller owns that handle.
  if (index != 0) platform.CloseSpillFile(current);
  SpillFileField::Write(channel, next);
  SpillIndexField::Write(channel, index + 1);
  SpillBytesField::Write(channel, 0);
  return true;
}

[[nodiscard]] bool Spill(void* channel, std::span<const std::uint8_t> data, ChannelPlatform& platform) {
  // In 64 bits: a caller's SpillBytes near the top must not wrap past the limit.
  if (std::uint64_t{SpillBytesField::Read(channel)} + data.size() >= kSpillRolloverBytes) {
    if (!RollOver(channel, platform)) return false;
  }
  if (!platform.Append(SpillFileField::Read(channel), data)) return false;
  // Below the limit before a rollover and 0 after one, so this fits.
  SpillBytesField::Write(channel, static_cast<std::uint32_t>(SpillBytesField::Read(channel) + data.size()));
  return true;
}

}  // namespace

std::u16string SpillFileName(const std::u16string& base, std::uint32_t index) {
  if (base.empty()) return {};
  const std::size_t separator = base.find_last_of(u"\\/");
  const std::size_t name_start = separator == std::u16string::npos ? 0 : separator + 1;
  const std::size_t dot = base.rfind(u'.');
  std::u16string name = dot != std::u16string::npos && dot >= name_start ? base.substr(0, dot) : base;

  char16_t digits[10];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char16_t>(u'0' + index % 10);
    index /= 10;
  } while (index != 0);
  while (count > 0) name.push_back(digits[--count]);
  name += u".tmp";
  if (name.size() + 1 > kSpillNextNameChars) return {};
  return name;
}

std::uint32_t SetChannelFlag(void* channel, std::uint32_t mask, bool on, ChannelPlatform& platform) {
  if (channel == nullptr) return 0;
  (void)FlushChannel(channel, platform);
  const std::uint32_t previous = ChannelFlagsField::Read(channel);
  ChannelFlagsField::Write(channel, on ? previous | mask : previous & ~mask);
  return previous;
}

int FlushChannel(void* channel, ChannelPlatform& platform) {
  if (channel == nullptr) return 0;
  const auto* data = static_cast<const std::uint8_t*>(PendingDataField::Read(channel));
  if ((ChannelFlagsField::Read(channel) & kFlagPending) == 0 || data == nullptr) return 0;
  // PendingData itself stays as it is: the buffer is the caller's, who
  // appends to it again from its start once PendingBytes is 0.
  for (std::uint32_t pending = PendingBytesField::Read(channel); pending > 0;
       pending = PendingBytesField::Read(channel)) {
    std::uint32_t written = 0;
    const int ok = WriteChannel(channel, data, pending, &written, platform);
    // Bytes that went out before a failure are no longer pending either.
    const std::uint32_t step = std::min(written, pending);
    data += step;
    PendingBytesField::Write(channel, pending - step);
    if (ok == 0 || written == 0) {
      ChannelFlagsField::Write(channel, ChannelFlagsField::Read(channel) & ~kFlagPending);
      return 0;
    }
  }
  return 1;
}

int WriteChannel(void* channel, const void* data, std::uint32_t length, std::uint32_t* written,
                 ChannelPlatform& platform) {
  std::uint32_t ignored = 0;
  std::uint32_t& count = written != nullptr ? *written : ignored;
  count = 0;
  if (channel == nullptr || (data == nullptr && length != 0)) return 0;

  const OutputHookFn hook = HookField::Read(channel);
  void* const hook_context = HookContextField::Read(channel);
  if (hook != nullptr && hook_context != nullptr) return hook(hook_context, data, length, &count);

  const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(data), length);
  const std::uint32_t flags = ChannelFlagsField::Read(channel);

  bool spill_ok = true;
  const bool spilling = (flags & kFlagSpill) != 0 && SpillEnabledField::Read(channel) != nullptr;
  if (spilling) spill_ok = Spill(channel, bytes, platform);

  bool printer_ok = true;
  std::size_t consumed = spill_ok ? length : 0;
  if ((flags & kFlagPrinter) != 0) {
    if ((flags & (kFlagSpill | kFlagFramed)) == 0) {
      consumed = SendToPrinter(channel, bytes, platform);
      printer_ok = consumed == length;
    } else {
      const FramedResult result = ParseFramedStream(
          bytes, PacketRemainingField::Read(channel), (flags & kFlagDropMarkerChunks) != 0,
          [&](std::span<const std::uint8_t> piece) { return SendToPrinter(channel, piece, platform); });
      PacketRemainingField::Write(channel, result.state);
      consumed = result.consumed;
      printer_ok = result.complete;
    }
  }
  count = static_cast<std::uint32_t>(consumed);
  return spill_ok && printer_ok ? 1 : 0;
}

}  // namespace vrx::render::output
