// The caller's OutputChannel record as jobrender sees it: raw caller memory
// whose field offsets are fixed by the interface with the caller and the
// output module. Fields are read and written through memcpy, so the record
// needs no particular alignment and no struct mirrors it.
// Portable: no <windows.h>; handles and the lock are opaque pointers here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace vrx::render::output {

// The hook that, when set with its context, receives every write instead of
// the printer and the spill files: (context, data, length, out written) ->
// non-zero on success. x64 has a single calling convention, so the caller's
// __cdecl declaration and this one agree.
using OutputHookFn = int (*)(void* context, const void* data, std::uint32_t length, std::uint32_t* written);

static_assert(sizeof(void*) == 8, "the record layout is the 64-bit one");

// Offsets of the fields the library uses.
inline constexpr std::size_t kPrinterOffset = 0;            // printer handle for WritePrinter
inline constexpr std::size_t kPendingBytesOffset = 12;      // u32
inline constexpr std::size_t kChannelFlagsOffset = 20;      // u32
inline constexpr std::size_t kPendingDataOffset = 24;       // pointer
inline constexpr std::size_t kChannelNameOffset = 56;       // wide string, handed to the driver UI module
inline constexpr std::size_t kHookOffset = 2792;            // OutputHookFn
inline constexpr std::size_t kHookContextOffset = 2800;     // pointer
inline constexpr std::size_t kSpillEnabledOffset = 2808;    // pointer, non-null: spill files in use
inline constexpr std::size_t kPacketRemainingOffset = 2832; // u32, framed-stream state (framed_stream.h)
inline constexpr std::size_t kPrinterLockOffset = 2840;     // CRITICAL_SECTION*
inline constexpr std::size_t kSpillFileOffset = 2856;       // file handle of the current spill file
inline constexpr std::size_t kSpillBytesOffset = 2864;      // u32
inline constexpr std::size_t kSpillIndexOffset = 2868;      // u32, 0 = the caller's first file
inline constexpr std::size_t kSpillBaseOffset = 2872;       // UTF-16[260], path of the first spill file
inline constexpr std::size_t kSpillBaseChars = 260;

// The smallest record the library may touch: it ends with the spill base.
inline constexpr std::size_t kOutputChannelSize = kSpillBaseOffset + kSpillBaseChars * 2;
static_assert(kOutputChannelSize == 3392);

// ChannelFlags bits.
inline constexpr std::uint32_t kFlagPending = 0x1;              // PendingData holds PendingBytes to flush
inline constexpr std::uint32_t kFlagFramed = 0x10;              // the data is a framed stream
inline constexpr std::uint32_t kFlagDropMarkerChunks = 0x20;    // skip the chunk chains of 0x0D markers
inline constexpr std::uint32_t kFlagPrinter = 0x40000000;       // write to the printer
inline constexpr std::uint32_t kFlagSpill = 0x80000000;         // write to spill files

// Spill file header: owned by the caller's format except for the name of
// the next spill file (UTF-16, terminated, empty in the last file).
inline constexpr std::size_t kSpillHeaderSize = 556;
inline constexpr std::size_t kSpillNextNameOffset = 36;
inline constexpr std::size_t kSpillNextNameChars = 260;  // including the terminator
static_assert(kSpillNextNameOffset + kSpillNextNameChars * 2 == kSpillHeaderSize);

// A spill file is rolled over once it would reach this many bytes.
inline constexpr std::uint64_t kSpillRolloverBytes = 0x4000000;

// One field of the record; an offset that would reach past the record does
// not compile.
template <typename T, std::size_t Offset>
struct Field {
  static_assert(std::is_trivially_copyable_v<T>);
  static_assert(Offset + sizeof(T) <= kOutputChannelSize, "field outside the OutputChannel record");
  static constexpr std::size_t kOffset = Offset;

  [[nodiscard]] static T Read(const void* record) {
    T value;
    std::memcpy(&value, static_cast<const unsigned char*>(record) + Offset, sizeof value);
    return value;
  }
  static void Write(void* record, T value) {
    std::memcpy(static_cast<unsigned char*>(record) + Offset, &value, sizeof value);
  }
};

using PrinterField = Field<void*, kPrinterOffset>;
using PendingBytesField = Field<std::uint32_t, kPendingBytesOffset>;
using ChannelFlagsField = Field<std::uint32_t, kChannelFlagsOffset>;
using PendingDataField = Field<const void*, kPendingDataOffset>;
using HookField = Field<OutputHookFn, kHookOffset>;
using HookContextField = Field<void*, kHookContextOffset>;
using SpillEnabledField = Field<void*, kSpillEnabledOffset>;
using PacketRemainingField = Field<std::uint32_t, kPacketRemainingOffset>;
using PrinterLockField = Field<void*, kPrinterLockOffset>;
using SpillFileField = Field<void*, kSpillFileOffset>;
using SpillBytesField = Field<std::uint32_t, kSpillBytesOffset>;
using SpillIndexField = Field<std::uint32_t, kSpillIndexOffset>;

// A fixed-size UTF-16 string field; the text ends at the first zero unit or
// at the end of the field.
template <std::size_t Offset, std::size_t Units>
struct Utf16Field {
  static_assert(Offset + Units * 2 <= kOutputChannelSize, "field outside the OutputChannel record");

  [[nodiscard]] static std::u16string Read(const void* record) {
    const auto* bytes = static_cast<const unsigned char*>(record) + Offset;
    std::u16string text;
    for (std::size_t i = 0; i < Units; ++i) {
      const auto unit = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
      if (unit == 0) break;
      text.push_back(unit);
    }
    return text;
  }
};

using SpillBaseField = Utf16Field<kSpillBaseOffset, kSpillBaseChars>;

}  // namespace vrx::render::output
