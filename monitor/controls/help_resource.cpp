/*
 * Decodes two little-endian formats from untrusted bytes, a help page table with its title and a
 * packed bitmap, and decides which buttons a help page gets. Both parsers clear their output
 * first, check each length before reading what it covers, and fill the output only on success, so
 * a refused resource leaves it empty. DibColour relies on the offsets that ParseDib worked out,
 * and so must be given the same bytes. ClampPage and ButtonsFor work on the parsed pages alone.
 */
#include "monitor/controls/help_resource.h"

#include <algorithm>

namespace vrx::controls {
namespace {

// The caller must have checked that at + 1 lies inside the span; nothing is checked here. 34 12
// reads as 0x1234.
std::uint16_t U16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) {
  // Each byte is widened to unsigned before the shift; as a promoted int, a top byte of 0x80 or
  // more would be shifted into the sign bit.
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::int32_t I32(std::span<const std::uint8_t> b, std::size_t at) { return static_cast<std::int32_t>(U32(b, at)); }

constexpr std::size_t kCoreHeader = 12;
constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kBitFields = 3;

// The sizes of BITMAPINFOHEADER, its two extensions with colour masks, and the V4 and V5 headers.
bool IsInfoHeader(std::uint32_t size) {
  return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

}  // namespace

std::string_view Describe(HelpError error) {
  switch (error) {
    case HelpError::kOk: return "ok";
    case HelpError::kTooShort: return "help resource shorter than its page count";
    case HelpError::kNoPages: return "help resource has no pages";
    case HelpError::kTableTruncated: return "help page table runs past the end of the resource";
    case HelpError::kTitleUnterminated: return "help title has no terminating zero within the resource";
    case HelpError::kFramesOverflow: return "help page frame ids run past 65535";
  }
  return "unknown help resource error";
}

// Layout: a 16-bit page count, eight bytes per page, then a zero-terminated title. Bytes after the
// title are ignored.
HelpError ParseHelpResource(std::span<const std::uint8_t> bytes, HelpResource& out) {
  out = HelpResource{};
  if (bytes.size() < 2) return HelpError::kTooShort;
  const std::size_t count = U16(bytes, 0);
  if (count == 0) return HelpError::kNoPages;
  // Two pages put the title at 18. The largest count, 65535, gives 524282, so this cannot
  // overflow.
  const std::size_t title_at = 2 + 8 * count;
  if (title_at > bytes.size()) return HelpError::kTableTruncated;
  const auto title = bytes.subspan(title_at);
  const auto zero = std::find(title.begin(), title.end(), std::uint8_t{0});
  // Also the result when the table ends exactly at the end of the resource, as the title is then
  // empty and holds no zero.
  if (zero == title.end()) return HelpError::kTitleUnterminated;
  HelpResource help;
  help.pages.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t at = 2 + 8 * k;
    HelpPage page{U16(bytes, at), U16(bytes, at + 2), U16(bytes, at + 4), U16(bytes, at + 6)};
    // The last id is first_frame + frames - 1: 65535 with one frame passes, with two it is
    // refused. Pages without frames skip the test, since there is no last id.
    if (page.frames > 0 && static_cast<std::uint32_t>(page.first_frame) + page.frames - 1 > 0xFFFF) {
      return HelpError::kFramesOverflow;
    }
    help.pages.push_back(page);
  }
  help.title.assign(title.begin(), zero);
  out = std::move(help);
  return HelpError::kOk;
}

int ClampPage(const HelpResource& help, std::int64_t index) {
  // Without this, the upper bound would be -1, below the lower one, which std::clamp does not
  // allow.
  if (help.pages.empty()) return 0;
  return static_cast<int>(std::clamp<std::int64_t>(index, 0, static_cast<std::int64_t>(help.pages.size()) - 1));
}

// Translates a page's flags into button states. The next flag wins over the last flag when both
// are set; with neither, next is shown but disabled. A default_button or focus left at 0 tells the
// dialog to keep what it has.
HelpButtons ButtonsFor(const HelpPage& page, int index) {
  HelpButtons b;
  b.picture_shown = page.frames > 0;
  b.close_shown = (page.flags & kPageClose) != 0;
  b.back_enabled = (page.flags & kPageBack) != 0;
  if ((page.flags & kPageNext) != 0) {
    b.next_shown = true;
    b.next_enabled = true;
  } else if ((page.flags & kPageLast) != 0) {
    b.finish_shown = true;
    b.default_button = kHelpFinish;
    b.focus = kHelpFinish;
  } else {
    b.next_shown = true;
  }
  // The first page starts on next; a one-page help keeps the finish button.
  if (index == 0 && b.next_shown) {
    b.default_button = kHelpNext;
    b.focus = kHelpNext;
  } else if (b.next_enabled) {
    // Coming back from the finish page, the hidden finish button would stay
    // the default and Enter would end the help in the middle.
    b.default_button = kHelpNext;
  }
  return b;
}

std::string_view Describe(DibError error) {
  switch (error) {
    case DibError::kOk: return "ok";
    case DibError::kTooShort: return "bitmap shorter than its header";
    case DibError::kBadHeaderSize: return "bitmap header size is not 12, 40, 52, 56, 108 or 124";
    case DibError::kBadSize: return "bitmap width or height is zero or negative";
    case DibError::kBadPlanes: return "bitmap plane count is not 1";
    case DibError::kBadBitCount: return "bitmap bit count is not 1, 4, 8, 16, 24 or 32";
    case DibError::kBadCompression: return "bitmap compression is not plain or bit fields";
    case DibError::kBadColourCount: return "bitmap colour count exceeds what its bit count can index";
    case DibError::kTableTruncated: return "bitmap colour table runs past the end of the resource";
    case DibError::kBitsTruncated: return "bitmap bits are shorter than stride times height";
  }
  return "unknown bitmap error";
}

// Checks run in the order header, size, colour table, bits, and each one relies on those before
// it.
DibError ParseDib(std::span<const std::uint8_t> bytes, DibInfo& out) {
  out = DibInfo{};
  if (bytes.size() < 4) return DibError::kTooShort;
  DibInfo info;
  info.header_size = U32(bytes, 0);
  std::uint32_t used = 0;
  std::size_t masks = 0;
  if (info.header_size == kCoreHeader) {
    if (bytes.size() < kCoreHeader) return DibError::kTooShort;
    // The 12-byte header holds unsigned 16-bit sizes, so such a bitmap cannot be top-down.
    info.width = U16(bytes, 4);
    info.height = U16(bytes, 6);
    if (U16(bytes, 8) != 1) return DibError::kBadPlanes;
    info.bit_count = U16(bytes, 10);
    if (info.bit_count != 1 && info.bit_count != 4 && info.bit_count != 8 && info.bit_count != 24) {
      return DibError::kBadBitCount;
    }
    info.entry_size = 3;
  } else if (IsInfoHeader(info.header_size)) {
    if (bytes.size() < info.header_size) return DibError::kTooShort;
    info.width = I32(bytes, 4);
    // Held in 64 bits so that the lowest 32-bit value can be negated: -2147483648 becomes
    // 2147483648.
    const std::int64_t height = I32(bytes, 8);
    info.top_down = height < 0;
    info.height = height < 0 ? -height : height;
    if (U16(bytes, 12) != 1) return DibError::kBadPlanes;
    info.bit_count = U16(bytes, 14);
    switch (info.bit_count) {
      case 1: case 4: case 8: case 16: case 24: case 32: break;
      default: return DibError::kBadBitCount;
    }
    info.compression = U32(bytes, 16);
    if (info.compression == kBitFields) {
      if (info.bit_count != 16 && info.bit_count != 32) return DibError::kBadCompression;
      // Only the plain info header keeps its three masks outside the header.
      if (info.header_size == 40) masks = 12;
    } else if (info.compression != kRgb) {
      return DibError::kBadCompression;
    }
    used = U32(bytes, 32);
    info.entry_size = 4;
  } else {
    return DibError::kBadHeaderSize;
  }
  if (info.width <= 0 || info.height <= 0) return DibError::kBadSize;

  const std::uint32_t indexable = info.bit_count <= 8 ? (1u << info.bit_count) : 256u;
  if (used > indexable) return DibError::kBadColourCount;
  if (info.bit_count <= 8) {
    // A count of zero means a full table for bit counts up to 8, so 4 bits give 16 entries. Above
    // 8 bits the table is optional and only the stated entries are present.
    info.colours = used != 0 ? used : indexable;
  } else {
    info.colours = used;
  }
  // The shift is kept below 32 bits, where it would be undefined; 32-bit bitmaps without a stated
  // count get 0.
  info.palette_colours = used != 0 ? used : (info.bit_count < 32 ? (1u << info.bit_count) : 0u);

  info.table_offset = info.header_size;
  // Includes the 12 bytes of masks, if any, which precede the colours.
  info.table_size = masks + static_cast<std::size_t>(info.colours) * info.entry_size;
  // The header is known to fit by now, so the subtraction cannot wrap.
  if (info.table_size > bytes.size() - info.table_offset) return DibError::kTableTruncated;
  info.bits_offset = info.table_offset + info.table_size;

  // Rows are padded to 32 bits: 5 pixels of 24 bits are 120 bits, which take 16 bytes.
  info.stride = (static_cast<std::uint64_t>(info.width) * info.bit_count + 31) / 32 * 4;
  const std::uint64_t available = bytes.size() - info.bits_offset;
  const std::uint64_t rows = static_cast<std::uint64_t>(info.height);
  // Dividing avoids the overflow that stride times rows could cause. The stride is at least 4, as
  // width and bit count are both positive.
  if (rows > available / info.stride) return DibError::kBitsTruncated;
  info.bits_size = info.stride * rows;
  out = info;
  return DibError::kOk;
}

// Answers the colour with red in the lowest byte, as in a COLORREF: the stored bytes 10 20 30
// become 0x102030. An index outside the table gives 0, the same value as black.
std::uint32_t DibColour(std::span<const std::uint8_t> bytes, const DibInfo& info, std::uint32_t i) {
  if (i >= info.colours) return 0;
  // Taking the colours' size from the table's size leaves the masks to skip: with two colours of
  // four bytes, 20 - 8 = 12.
  const std::size_t at = info.table_offset + (info.table_size - static_cast<std::size_t>(info.colours) * info.entry_size) +
                         static_cast<std::size_t>(i) * info.entry_size;
  // Three bytes are enough for either entry size, since the fourth byte of a longer entry is not
  // read.
  if (at + 3 > bytes.size()) return 0;
  // Entries are stored blue, green, red.
  return static_cast<std::uint32_t>(bytes[at + 2]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[at]) << 16);
}

}  // namespace vrx::controls
