/*
 * Implements the channel's platform interface with Win32 calls and binds the platform-neutral
 * channel functions to it. The short overloads at the end forward to the ones that take a platform
 * and pass a single shared object, which those functions can use for printing, locking and spill
 * files. That object keeps no state: printer, file and lock arrive as untyped pointers with each
 * call and are cast back here. Header and append operations seek first, so they do not depend on
 * where an earlier one left the file position.
 */
#include "render/output/output_channel_win.h"

#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <string>

#include "common/text/text.h"
#include "common/win/handles_win.h"

namespace vrx::render::output {
namespace {

[[nodiscard]] bool Seek(HANDLE file, LONGLONG offset, DWORD method) {
  LARGE_INTEGER distance{};
  distance.QuadPart = offset;
  return SetFilePointerEx(file, distance, nullptr, method) != FALSE;
}

// WriteFile until everything is written; a call that writes nothing fails.
[[nodiscard]] bool WriteAll(HANDLE file, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    // The 1 GiB cap lets a 64-bit size fit the DWORD count; 2.5 GiB takes at least three calls.
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(size, 0x40000000));
    DWORD written = 0;
    if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

class Win32ChannelPlatform final : public ChannelPlatform {
 public:
  bool WriteToPrinter(void* printer, const std::uint8_t* data, std::uint32_t length, std::uint32_t* written) override {
    // The count is copied out even when the call fails, so the caller sees how much was reported.
    DWORD count = 0;
    // WritePrinter does not write to its buffer; its prototype is just not const.
    const BOOL ok = ::WritePrinter(static_cast<HANDLE>(printer), const_cast<std::uint8_t*>(data), length, &count);
    *written = count;
    return ok != FALSE;
  }
  void EnterLock(void* lock) override { EnterCriticalSection(static_cast<CRITICAL_SECTION*>(lock)); }
  void LeaveLock(void* lock) override { LeaveCriticalSection(static_cast<CRITICAL_SECTION*>(lock)); }

  bool ReadHeader(void* file, std::span<std::uint8_t, kSpillHeaderSize> header) override {
    const auto handle = static_cast<HANDLE>(file);
    if (!Seek(handle, 0, FILE_BEGIN)) return false;
    std::size_t got = 0;
    while (got < header.size()) {
      // ReadFile may deliver less than asked, hence the loop. Zero bytes means end of file, so a
      // file shorter than the header fails.
      DWORD read = 0;
      if (!ReadFile(handle, header.data() + got, static_cast<DWORD>(header.size() - got), &read, nullptr) ||
          read == 0) {
        return false;
      }
      got += read;
    }
    return true;
  }
  bool WriteHeader(void* file, std::span<const std::uint8_t, kSpillHeaderSize> header) override {
    const auto handle = static_cast<HANDLE>(file);
    return Seek(handle, 0, FILE_BEGIN) && WriteAll(handle, header.data(), header.size());
  }
  bool Append(void* file, std::span<const std::uint8_t> data) override {
    const auto handle = static_cast<HANDLE>(file);
    // After a header read or write the position is near the start, and without this seek the data
    // would overwrite what follows.
    return Seek(handle, 0, FILE_END) && WriteAll(handle, data.data(), data.size());
  }
  void* CreateSpillFile(const std::u16string& path) override {
    // Share mode 0 blocks other opens while the handle lives, and CREATE_ALWAYS empties an
    // existing file.
    win::UniqueFile file(CreateFileW(FromU16(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_TEMPORARY, nullptr));
    // From here on the handle belongs to the channel record.
    return file ? file.release() : nullptr;
  }
  void CloseSpillFile(void* file) override { win::UniqueFile closing(static_cast<HANDLE>(file)); }
  void RemoveSpillFile(const std::u16string& path) override { DeleteFileW(FromU16(path).c_str()); }
};

}  // namespace

ChannelPlatform& WinChannelPlatform() {
  static Win32ChannelPlatform platform;
  return platform;
}

std::uint32_t SetChannelFlag(void* channel, std::uint32_t mask, bool on) {
  return SetChannelFlag(channel, mask, on, WinChannelPlatform());
}

int FlushChannel(void* channel) { return FlushChannel(channel, WinChannelPlatform()); }

int WriteChannel(void* channel, const void* data, std::uint32_t length, std::uint32_t* written) {
  return WriteChannel(channel, data, length, written, WinChannelPlatform());
}

}  // namespace vrx::render::output
