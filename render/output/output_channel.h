// The output channel operations: flushing pending data, changing the flag
// word and writing to the hook, the printer and the spill files. The
// operating system is behind ChannelPlatform, so the logic runs natively in
// tests with a fake; output_channel_win.h binds it to Win32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "render/layout/output_channel_layout.h"

namespace vrx::render::output {

// What the channel needs of the operating system. Handles, the printer and
// the lock are the opaque values stored in the caller's record.
class ChannelPlatform {
 public:
  // One WritePrinter call: false on failure, else |written| = bytes taken.
  [[nodiscard]] virtual bool WriteToPrinter(void* printer, const std::uint8_t* data, std::uint32_t length,
                                            std::uint32_t* written) = 0;
  virtual void EnterLock(void* lock) = 0;
  virtual void LeaveLock(void* lock) = 0;

  // Spill files. Reads and writes of the header are at offset 0 and must
  // transfer the whole header; Append writes at the end of the file.
  [[nodiscard]] virtual bool ReadHeader(void* file, std::span<std::uint8_t, kSpillHeaderSize> header) = 0;
  [[nodiscard]] virtual bool WriteHeader(void* file, std::span<const std::uint8_t, kSpillHeaderSize> header) = 0;
  [[nodiscard]] virtual bool Append(void* file, std::span<const std::uint8_t> data) = 0;
  // Creates (or truncates) a file for reading and writing, unshared, marked
  // temporary; null on failure.
  [[nodiscard]] virtual void* CreateSpillFile(const std::u16string& path) = 0;
  virtual void CloseSpillFile(void* file) = 0;
  // Removes a spill file that was created but could not be used.
  virtual void RemoveSpillFile(const std::u16string& path) = 0;

 protected:
  ~ChannelPlatform() = default;
};

// Flushes the pending data, then sets (|on|) or clears the bits of |mask|.
// Answers the flag word as it was before the change (0 for a null channel).
[[nodiscard]] std::uint32_t SetChannelFlag(void* channel, std::uint32_t mask, bool on, ChannelPlatform& platform);

// Writes the pending data (through WriteChannel) when flag bit 0 is set and
// PendingData is non-null, reducing PendingBytes in the record as bytes go
// out; the PendingData pointer in the record is left alone. 1 when nothing
// is left; 0 when there was nothing to flush, or when a write failed or took
// nothing (which clears bit 0).
[[nodiscard]] int FlushChannel(void* channel, ChannelPlatform& platform);

// Writes |length| bytes to the channel's hook, or to its spill files and
// printer. Non-zero on success; |written| (may be null) receives the input
// bytes consumed, framing included, or the hook's count.
[[nodiscard]] int WriteChannel(void* channel, const void* data, std::uint32_t length, std::uint32_t* written,
                               ChannelPlatform& platform);

// The name of spill file |index|: |base| cut before the last dot of its file
// name (whole when the file name has none), then the decimal index and
// ".tmp". Empty when the result would not fit the header's name field.
[[nodiscard]] std::u16string SpillFileName(const std::u16string& base, std::uint32_t index);

}  // namespace vrx::render::output
