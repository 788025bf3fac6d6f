/*
 * Works out how long each record of a page spool is, turns the records into a list of page objects
 * and decides which of them reach a drawer. One set of length rules serves both a span in memory
 * and a spool read through a callback. The pre-scan steps from record to record by those lengths
 * and carries the open path group and the last pen width along, because flags and bounds can
 * depend on earlier records. The walks then filter the finished list by flags, gate and, for a
 * band, bounds, and fetch a record's bytes only when it is to be drawn.
 */
#include "render/spool/page_objects.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace vrx::render::spool {
namespace {

constexpr std::uint64_t kMaxLength = std::numeric_limits<std::uint32_t>::max();

// Little-endian fields of a record whose bytes may have to be fetched (from
// a span, or from a spool whose record straddles files). |avail| is the
// number of bytes from the record's start to the end of the stream; every
// field is checked against it before it is fetched.
template <typename Fetch>
class Fields {
 public:
  Fields(std::uint64_t avail, Fetch& fetch) : avail_(avail), fetch_(fetch) {}

  [[nodiscard]] std::uint64_t avail() const { return avail_; }

  // Assembles at most 4 bytes, the buffer's size, from the last down to the first, so the bytes 34
  // 12 give 0x1234. Comparing |size| with avail_ - at, once |at| is known to be in range, avoids
  // the wrap that at + size could have.
  [[nodiscard]] bool Unsigned(std::uint64_t at, std::size_t size, std::uint64_t& value) {
    std::uint8_t bytes[4] = {};
    if (at > avail_ || size > avail_ - at || !fetch_(at, size, bytes)) return false;
    value = 0;
    for (std::size_t i = size; i > 0; --i) value = value << 8 | bytes[i - 1];
    return true;
  }
  // Sign-extends by flipping the sign bit and subtracting its weight: for the bytes FF FF, 0xFFFF
  // becomes 0x7FFF, and 0x7FFF - 0x8000 is -1. |size| must be at least 1 or the shift count would
  // be out of range.
  [[nodiscard]] bool Signed(std::uint64_t at, std::size_t size, std::int64_t& value) {
    std::uint64_t raw = 0;
    if (!Unsigned(at, size, raw)) return false;
    const std::uint64_t sign = std::uint64_t{1} << (8 * size - 1);
    value = static_cast<std::int64_t>(raw ^ sign) - static_cast<std::int64_t>(sign);
    return true;
  }

 private:
  std::uint64_t avail_;
  Fetch& fetch_;
};

// Where the parts of a type 33 or 34 record lie ({begin, end} from the
// record's start; begin == end for an absent part).
struct PartLayout {
  std::uint64_t begin[3] = {};
  std::uint64_t end[3] = {};
  std::uint64_t length = 0;
};

// Lays the optional parts end to end in the order of their flag bits; an absent part gets an empty
// range where the previous one ended. The head itself is not compared with the stream: without
// part flags this succeeds even on a record shorter than its head, so callers have to check that.
template <typename Fetch>
bool LayParts(Fields<Fetch>& fields, std::uint8_t type, std::uint8_t flags, PartLayout& layout) {
  const bool run = type == kGlyphRun;
  std::uint64_t at = run ? kGlyphRunHeadSize : kGlyphDefinitionHeadSize;
  for (int part = 0; part < 3; ++part) {
    layout.begin[part] = at;
    if ((flags & (1u << part)) != 0) {
      if (part == 0) {
        std::uint64_t n = 0;
        if (!fields.Unsigned(at, 4, n)) return false;
        at += 4 + n;
      } else if (part == 1) {
        at += run ? kGlyphRunPart2Size : kGlyphDefinitionPart2Size;
      } else {
        std::int64_t count = 0;
        if (!fields.Signed(at, 4, count)) return false;
        if (count <= 0) {
          // A count of zero or less stands for 1 - count elements. With the 8-byte elements of a
          // glyph run, 0 gives 4 + 8 = 12 bytes and -1 gives 4 + 16 = 20. In 64 bits even the most
          // negative count does not overflow.
          const std::uint64_t element = run ? kGlyphRunElementSize : kGlyphDefinitionElementSize;
          at += 4 + static_cast<std::uint64_t>(1 - count) * element;
        } else {
          // Equals 12 bytes (run) or 20 (definition) plus the count rounded up to a multiple of 4:
          // a run with count 1 or 2 gets 16, a definition with count 5 gets 20 + 8 = 28.
          at += static_cast<std::uint64_t>(count + (run ? 15 : 23)) & ~std::uint64_t{3};
        }
      }
      // Parts only grow the record; one past the stream ends the layout.
      if (at > fields.avail()) return false;
    }
    layout.end[part] = at;
  }
  layout.length = at;
  return true;
}

template <typename Fetch>
bool SegmentsLength(Fields<Fetch>& fields, std::uint8_t flags, std::uint64_t& length) {
  std::uint64_t kind = 0, count = 0;
  if (!fields.Unsigned(kSegmentsKind, 2, kind) || !fields.Unsigned(kSegmentsCount, 4, count)) return false;
  const std::uint64_t point = (flags & kFlagWide) != 0 ? 8 : 4;
  std::uint64_t at = kSegmentsData;
  if (kind == kSegmentShapes) {
    // Each group is at least its 8-byte head, so the loop ends within the
    // stream; a negative value count would make a group shorter than that.
    for (std::uint64_t i = 0; i < count; ++i) {
      std::int64_t n = 0;
      if (!fields.Signed(at, 2, n) || n < 0) return false;
      at += 8 + 2 * static_cast<std::uint64_t>(n);
      if (at > fields.avail()) return false;
    }
  } else if (kind == kSegmentPolyPolygon || kind == kSegmentPolyPolyline) {
    // The table of point counts has to fit in the stream before the loop starts, so the stream's
    // size limits the number of reads and not the count field alone.
    at += 4 * count;
    if (at > fields.avail()) return false;
    std::uint64_t points = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
      std::uint64_t n = 0;
      if (!fields.Unsigned(kSegmentsData + 4 * i, 4, n)) return false;
      // The sum is checked after every addition, so it is at most an in-range value plus one
      // 32-bit count, and the product stays far from 64-bit overflow.
      points += n;
      if (points * point > fields.avail()) return false;
    }
    at += points * point;
  } else {
    at += count * point;
  }
  length = at;
  return true;
}

// The record's length by its type, before the common checks.
template <typename Fetch>
bool RawLength(Fields<Fetch>& fields, std::uint64_t& length) {
  std::uint64_t type = 0, flags = 0;
  if (!fields.Unsigned(0, 1, type) || !fields.Unsigned(1, 1, flags)) return false;
  const auto flag_byte = static_cast<std::uint8_t>(flags);
  std::uint64_t a = 0, b = 0;
  switch (type) {
    case kSettingsBlockA:
    case kSettingsBlockB:
      if (!fields.Unsigned(kSettingsLengthA, 2, a) || !fields.Unsigned(kSettingsLengthB, 2, b)) return false;
      length = (a + b + kSettingsLengthBias) & ~std::uint64_t{3};
      return true;
    case 19:
    case kSummary:
    case 21:
    case 22:
    case kEndPath:
    case kDrawReset:
    case kColorManaged:
    case kAlwaysMarker:
      length = kShortRecordLength;
      return true;
    case kGlyphRun:
    case kGlyphDefinition: {
      PartLayout layout;
      if (!LayParts(fields, static_cast<std::uint8_t>(type), flag_byte, layout)) return false;
      length = layout.length;
      return true;
    }
    case kRasterOp:
      length = kRasterOpLength;
      return true;
    case kFillRule:
      length = kFillRuleLength;
      return true;
    case kBeginPath:
    case kClipRect:
      length = kPathHeadSize + ((flag_byte & kFlagHasRect) == 0 ? 0 : (flag_byte & kFlagWide) != 0 ? 16 : 8);
      return true;
    case kPathSegments:
      return SegmentsLength(fields, flag_byte, length);
    case kImage:
    case kMaskedImage: {
      if (!fields.Unsigned(kImageDataSize, 4, a)) return false;
      const bool masked = type == kMaskedImage;
      const std::uint64_t extra =
          (flag_byte & kFlagTransform1) == 0 ? 0 : masked ? kMaskedImageTransform1Extra : kImageTransform1Extra;
      // The data size is not rounded, so a sum off a 4-byte boundary is left for CheckedLength to
      // refuse: 12 + 2 = 14 for a plain image with 2 data bytes.
      length = (masked ? kMaskedImageHeadSize : kImageHeadSize) + extra + a;
      return true;
    }
    case kPen:
      if (!fields.Unsigned(kPenStyle, 1, a)) return false;
      if (a != kPenDashed) {
        length = kPenLength;
        return true;
      }
      if (!fields.Unsigned(kPenDashCount, 4, b)) return false;
      // In 64 bits a dash count of 0x40000000 gives 20 + 2^32, which the length checks refuse;
      // 32-bit arithmetic would wrap to a plausible 20.
      length = 20 + 4 * b;
      return true;
    case kBrush:
      if (!fields.Unsigned(kBrushKind, 1, a)) return false;
      if (a != kBrushPatterned) {
        length = kBrushLength;
        return true;
      }
      if (!fields.Unsigned(kBrushPatternSize, 4, b)) return false;
      length = kBrushPattern + b;
      return true;
    default:
      return false;
  }
}

template <typename Fetch>
std::optional<std::uint32_t> CheckedLength(std::uint64_t avail, Fetch& fetch) {
  Fields<Fetch> fields(avail, fetch);
  std::uint64_t length = 0;
  // Records are aligned and at least a type and flag word long: nothing ever
  // advances the walk by 0 or leaves it between records.
  if (!RawLength(fields, length) || length < kShortRecordLength || length % 4 != 0 || length > avail ||
      length > kMaxLength) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(length);
}

// Does no range check of its own: Fields has already compared the offset with |avail|, which
// therefore must not exceed bytes.size().
struct SpanFetch {
  std::span<const std::uint8_t> bytes;
  bool operator()(std::uint64_t at, std::size_t size, std::uint8_t* out) const {
    std::memcpy(out, bytes.data() + at, size);
    return true;
  }
};

// Record fields read from a prefix of the record that is known to hold them.
std::int64_t I16(std::span<const std::uint8_t> r, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(r[at] | r[at + 1] << 8));
}
std::int64_t I32(std::span<const std::uint8_t> r, std::size_t at) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(r[at]) | static_cast<std::uint32_t>(r[at + 1]) << 8 |
                                   static_cast<std::uint32_t>(r[at + 2]) << 16 |
                                   static_cast<std::uint32_t>(r[at + 3]) << 24);
}
std::uint32_t U32(std::span<const std::uint8_t> r, std::size_t at) {
  return static_cast<std::uint32_t>(r[at]) | static_cast<std::uint32_t>(r[at + 1]) << 8 |
         static_cast<std::uint32_t>(r[at + 2]) << 16 | static_cast<std::uint32_t>(r[at + 3]) << 24;
}

std::int32_t Clamp(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

// Bounds kept in 64 bits while they are grown, clamped at the end.
struct WideBounds {
  std::int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
  void AddPoint(std::int64_t x, std::int64_t y) {
    left = std::min(left, x);
    top = std::min(top, y);
    // Points are inclusive and bounds exclusive, hence the + 1: a single point (5, 5) makes the
    // box 5, 5, 6, 6.
    right = std::max(right, x + 1);
    bottom = std::max(bottom, y + 1);
  }
  [[nodiscard]] Bounds Grown(std::int64_t by) const {
    if (right < left) return {};  // no points
    return {Clamp(left - by), Clamp(top - by), Clamp(right + by), Clamp(bottom + by)};
  }
};

// Moves each edge outward by |grow|. The stored right and bottom count as exclusive already, so
// nothing else is added: 10, 20, 30, 40 grown by 3 gives 7, 17, 33, 43.
Bounds RectAt(std::span<const std::uint8_t> r, std::size_t at, bool wide, std::int64_t grow) {
  const auto value = [&](std::size_t i) { return wide ? I32(r, at + 4 * i) : I16(r, at + 2 * i); };
  return {Clamp(value(0) - grow), Clamp(value(1) - grow), Clamp(value(2) + grow), Clamp(value(3) + grow)};
}

// The points of a complete type 50 record (its length already checked).
Bounds SegmentBounds(std::span<const std::uint8_t> r, std::int64_t grow) {
  const bool wide = (r[1] & kFlagWide) != 0;
  const std::size_t point = wide ? 8 : 4;
  const auto kind = static_cast<std::uint16_t>(r[kSegmentsKind] | r[kSegmentsKind + 1] << 8);
  const std::uint32_t count = U32(r, kSegmentsCount);
  WideBounds box;
  const auto add_points = [&](std::size_t at, std::size_t end) {
    for (; at + point <= end; at += point) {
      box.AddPoint(wide ? I32(r, at) : I16(r, at), wide ? I32(r, at + 4) : I16(r, at + 2));
    }
  };
  if (kind == kSegmentShapes) {
    std::size_t at = kSegmentsData;
    for (std::uint32_t i = 0; i < count; ++i) {
      // Not negative here, because SegmentsLength refuses such a count; converted to size_t it
      // would become a huge loop bound.
      const auto n = static_cast<std::size_t>(I16(r, at));
      // Shape values come in (x, y) pairs: left, top, right, bottom.
      for (std::size_t v = 0; v + 1 < n; v += 2) box.AddPoint(I16(r, at + 8 + 2 * v), I16(r, at + 10 + 2 * v));
      at += 8 + 2 * n;
    }
  } else if (kind == kSegmentPolyPolygon || kind == kSegmentPolyPolyline) {
    add_points(kSegmentsData + 4 * static_cast<std::size_t>(count), r.size());
  } else {
    add_points(kSegmentsData, r.size());
  }
  return box.Grown(grow);
}

// The destination rectangle at the start of an image's data; empty when the
// data is too short to hold one.
Bounds ImageBounds(std::span<const std::uint8_t> prefix, std::uint32_t length) {
  const bool masked = prefix[0] == kMaskedImage;
  const std::size_t data = (masked ? kMaskedImageHeadSize : kImageHeadSize) +
                           ((prefix[1] & kFlagTransform1) == 0 ? 0
                            : masked                           ? kMaskedImageTransform1Extra
                                                               : kImageTransform1Extra);
  // The furthest rectangle, in a masked image with the Transform1 flag, ends at 20 + 16 + 16 = 52
  // and so fits in the 64-byte scan prefix.
  if (data + 16 > length || data + 16 > prefix.size()) return {};
  return RectAt(prefix, data, true, 0);
}

// A prefix long enough for every field the pre-scan reads, except in type
// 50 whose points all count.
constexpr std::uint32_t kScanPrefix = 64;

// What Classify carries from one record to the next, so it has to see them in stream order. Before
// the first pen, pen_half is 0 and paths are not grown.
struct ScanState {
  bool in_group = false;
  std::int64_t pen_half = 0;  // half the width of the last pen, rounded up
};

// Kind, flags and bounds of one record; |r| is its prefix (the whole record
// for type 50).
void Classify(std::span<const std::uint8_t> r, PageObject& object, ScanState& state) {
  const std::uint8_t flags = r[1];
  switch (object.type) {
    case kGlyphRun:
      object.bounds = RectAt(r, kBoundsOffset, false, 0);
      break;
    case kGlyphDefinition:
      object.flags = kObjectAnyBand;
      object.bounds = RectAt(r, kBoundsOffset, false, 0);
      break;
    case kRasterOp:
    case kFillRule:
    case kBrush:
    case kColorManaged:
    case kAlwaysMarker:
      object.flags = kObjectAnyBand;
      object.bounds = kUnbounded;
      break;
    case kPen:
      object.flags = kObjectAnyBand;
      object.bounds = kUnbounded;
      // Widened before the + 1 so that a width of 0xFFFFFFFF does not wrap to 0. A width of 5
      // gives 3.
      state.pen_half = (std::int64_t{U32(r, kPenWidth)} + 1) / 2;
      break;
    case kBeginPath:
      object.flags = kObjectGroupMember | ((flags & kFlagClipPath) != 0 ? kObjectClipPath : 0);
      object.bounds = (flags & kFlagHasRect) == 0
                          ? kUnbounded
                          : RectAt(r, kPathHeadSize, (flags & kFlagWide) != 0,
                                   (flags & kFlagPenGrow) != 0 ? state.pen_half : 0);
      state.in_group = true;
      break;
    case kPathSegments:
      object.flags = state.in_group ? kObjectGroupMember : 0;
      object.bounds = SegmentBounds(r, state.pen_half);
      break;
    case kEndPath:
      object.flags = state.in_group ? kObjectGroupMember | kObjectGroupEnd : kObjectNeverDrawn;
      state.in_group = false;
      break;
    case kImage:
    case kMaskedImage:
      object.bounds = ImageBounds(r, object.length);
      break;
    case kClipRect:
      // A clip record without a rectangle is still drawn in every band, but it leaves a closed
      // gate closed.
      object.flags = kObjectAnyBand | ((flags & kFlagHasRect) != 0 ? kObjectOpensGate : 0);
      object.bounds =
          (flags & kFlagHasRect) == 0 ? kUnbounded : RectAt(r, kPathHeadSize, (flags & kFlagWide) != 0, 0);
      break;
    case kDrawReset:
      object.flags = kObjectOpensGate;
      break;
    default:  // 17-22
      object.flags = kObjectNeverDrawn;
      break;
  }
  // Segments inside a group are left out because the group's first record decides for them. A
  // loose path or an image is tested by its own bounds, and with empty ones a banded walk would
  // otherwise skip it everywhere.
  const bool loose_path = object.type == kPathSegments && (object.flags & kObjectGroupMember) == 0;
  const bool image = object.type == kImage || object.type == kMaskedImage;
  if ((loose_path || image) && object.bounds.Empty()) object.flags |= kObjectLastBand;
}

// Encodes the clip as a wide 20-byte record, low byte first, so the drawer gets it in the same
// form as one from the spool. An edge of 1000 is written as E8 03 00 00.
std::vector<std::uint8_t> SyntheticClip(const Bounds& clip) {
  std::vector<std::uint8_t> record(kPathHeadSize + 16);
  record[0] = kClipRect;
  record[1] = kSyntheticClipFlags;
  const std::int32_t values[4] = {clip.left, clip.top, clip.right, clip.bottom};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto v = static_cast<std::uint32_t>(values[i]);
    for (std::size_t b = 0; b < 4; ++b) record[kPathHeadSize + 4 * i + b] = static_cast<std::uint8_t>(v >> (8 * b));
  }
  return record;
}

}  // namespace

std::optional<std::uint32_t> RecordLength(std::span<const std::uint8_t> bytes) {
  SpanFetch fetch{bytes};
  return CheckedLength(bytes.size(), fetch);
}

std::optional<RecordParts> SplitParts(std::span<const std::uint8_t> record) {
  if (record.size() < 2 || (record[0] != kGlyphRun && record[0] != kGlyphDefinition)) return std::nullopt;
  const std::size_t head = record[0] == kGlyphRun ? kGlyphRunHeadSize : kGlyphDefinitionHeadSize;
  // LayParts does not test the head. Without part flags it would place three empty parts past the
  // end of a short record, where subspan is undefined.
  if (record.size() < head) return std::nullopt;
  SpanFetch fetch{record};
  Fields<SpanFetch> fields(record.size(), fetch);
  PartLayout layout;
  if (!LayParts(fields, record[0], record[1], layout)) return std::nullopt;
  RecordParts parts;
  std::span<const std::uint8_t>* out[3] = {&parts.part1, &parts.part2, &parts.part3};
  for (std::size_t i = 0; i < 3; ++i) {
    *out[i] = record.subspan(static_cast<std::size_t>(layout.begin[i]),
                             static_cast<std::size_t>(layout.end[i] - layout.begin[i]));
  }
  return parts;
}

ObjectList ObjectList::Build(PageSpool& spool, const Bounds& clip, std::uint32_t& error) {
  ObjectList list;
  // Object 0 is always this clip, so record n of the spool, counted from 0, becomes object n + 1.
  list.private_records_.push_back(SyntheticClip(clip));
  PageObject clip_object;
  clip_object.type = kClipRect;
  clip_object.length = static_cast<std::uint32_t>(list.private_records_.back().size());
  clip_object.flags = kObjectOpensGate | kObjectAnyBand | kObjectPrivateCopy;
  clip_object.bounds = clip;
  clip_object.private_copy = 1;
  list.objects_.push_back(clip_object);

  const std::uint64_t total = spool.record_bytes();
  std::vector<std::uint8_t> field_scratch, record_scratch;
  ScanState state;
  std::uint64_t offset = 0;
  while (offset < total) {
    // |at| is relative to the current record, hence the added |offset|. A short read counts as a
    // failure, so no field is built from part of its bytes.
    const auto fetch = [&](std::uint64_t at, std::size_t size, std::uint8_t* out) {
      const auto bytes = spool.Read(offset + at, static_cast<std::uint32_t>(size), field_scratch);
      if (bytes.size() != size) return false;
      std::memcpy(out, bytes.data(), size);
      return true;
    };
    const std::optional<std::uint32_t> length = CheckedLength(total - offset, fetch);
    std::span<const std::uint8_t> prefix;
    if (length) {
      // The type decides how much to read. |first| may lie in record_scratch, which the next Read
      // uses again, so its byte is tested before that call.
      const auto first = spool.Read(offset, 1, record_scratch);
      const bool whole = !first.empty() && first[0] == kPathSegments;
      prefix = spool.Read(offset, whole ? *length : std::min(*length, kScanPrefix), record_scratch);
    }
    if (!length || prefix.size() < kShortRecordLength) {
      list.bad_spool_ = true;
      error |= kErrorOpen | (spool.error() & kErrorMap);
      break;
    }
    PageObject object;
    object.offset = offset;
    object.length = *length;
    object.type = prefix[0];
    Classify(prefix, object, state);
    list.objects_.push_back(object);
    // CheckedLength returned at least 4 and at most total - offset, so the loop always moves
    // forward and cannot pass |total|.
    offset += *length;
  }
  return list;
}

void ObjectList::SetPrivateRecord(std::size_t index, std::vector<std::uint8_t> record) {
  PageObject& object = objects_[index];
  // Taken before the vector is moved from. Deliver compares this length with the bytes it gets, so
  // the two have to change together; type and bounds stay as the pre-scan set them.
  object.length = static_cast<std::uint32_t>(record.size());
  if (object.private_copy != 0) {
    private_records_[object.private_copy - 1] = std::move(record);
  } else {
    private_records_.push_back(std::move(record));
    object.private_copy = static_cast<std::uint32_t>(private_records_.size());
  }
  object.flags |= kObjectPrivateCopy;
}

std::span<const std::uint8_t> ObjectList::RecordOf(PageSpool& spool, const PageObject& object,
                                                   std::vector<std::uint8_t>& scratch) const {
  if (object.private_copy != 0) return private_records_[object.private_copy - 1];
  return spool.Read(object.offset, object.length, scratch);
}

WalkResult ObjectList::Deliver(PageSpool& spool, const PageObject& object, ObjectDrawer& drawer,
                               std::vector<std::uint8_t>& scratch) const {
  const auto record = RecordOf(spool, object, scratch);
  // A failed or short read ends the walk here, so the drawer does not get a partial or empty
  // record.
  if (record.size() != object.length || record.empty()) return WalkResult::kBadSpool;
  return drawer.Draw(object, record) ? WalkResult::kDone : WalkResult::kDrawFailed;
}

// Besides the flags, three locals decide: the gate, whether a group is open and whether that group
// is hidden. Every call starts them afresh, so a band does not depend on the ones walked before
// it.
WalkResult ObjectList::DrawBand(PageSpool& spool, const Bounds& band, bool last_band, ObjectDrawer& drawer) {
  std::vector<std::uint8_t> scratch;
  bool gate = true;
  bool in_group = false;
  bool group_hidden = false;
  for (const PageObject& object : objects_) {
    if (drawer.Cancelled()) return WalkResult::kCancelled;
    const std::uint32_t f = object.flags;
    if ((f & kObjectNeverDrawn) != 0) continue;
    // Comes before the band tests, so an object can open the gate for itself. A reset leaves
    // through the continue and so does not end an open group.
    if ((f & kObjectOpensGate) != 0) {
      gate = true;
      if (object.type == kDrawReset) continue;  // opens the gate, draws nothing
    }
    // State records such as pens pass even in the middle of a hidden group, and neither end nor
    // reveal it.
    if ((f & kObjectAnyBand) != 0) {
      // Drawn whatever the band.
    } else if (in_group) {
      if ((f & kObjectGroupMember) == 0) {
        in_group = false;
        continue;
      }
      // The end record shares the fate of its group: in a hidden one it is not delivered either
      // and only clears the marker for the next group.
      const bool ends = (f & kObjectGroupEnd) != 0;
      if (ends) in_group = false;
      if (group_hidden) {
        if (ends) group_hidden = false;
        continue;
      }
    } else if ((f & kObjectGroupEnd) != 0) {
      // The end of a group that an object outside it already ended: there is
      // no group to open, and opening one would swallow the next object.
      continue;
    } else if ((f & kObjectGroupMember) != 0) {
      in_group = true;
      // The first record's rectangle decides for all members; their own bounds are not consulted.
      // A clip path also sets the gate, in both directions and before the gate is tested, so one
      // that meets the band is drawn even when the gate was closed. Other groups leave the gate
      // alone.
      const bool meets = object.bounds.Meets(band);
      if ((f & kObjectClipPath) != 0) gate = meets;
      if (!gate || !meets) {
        group_hidden = true;
        continue;
      }
    } else if ((!gate || !object.bounds.Meets(band)) && !((f & kObjectLastBand) != 0 && last_band)) {
      continue;
    }
    const WalkResult result = Deliver(spool, object, drawer, scratch);
    if (result != WalkResult::kDone) return result;
    // Reached only after a delivery, so an object that misses the band cannot close the gate.
    if ((f & kObjectClosesGate) != 0) gate = false;
  }
  return bad_spool_ ? WalkResult::kBadSpool : WalkResult::kDone;
}

// Consults no bounds and tracks no groups, so here only kObjectClosesGate can close the gate; a
// clip path does not.
WalkResult ObjectList::DrawAll(PageSpool& spool, ObjectDrawer& drawer) {
  std::vector<std::uint8_t> scratch;
  bool gate = true;
  for (const PageObject& object : objects_) {
    if (drawer.Cancelled()) return WalkResult::kCancelled;
    const std::uint32_t f = object.flags;
    if ((f & kObjectNeverDrawn) != 0) continue;
    if ((f & kObjectOpensGate) != 0) {
      gate = true;
      if (object.type == kDrawReset) continue;
    }
    // Drawing state applies whatever the gate, as in a band.
    if (!gate && (f & kObjectAnyBand) == 0) continue;
    const WalkResult result = Deliver(spool, object, drawer, scratch);
    if (result != WalkResult::kDone) return result;
    if ((f & kObjectClosesGate) != 0) gate = false;
  }
  return bad_spool_ ? WalkResult::kBadSpool : WalkResult::kDone;
}

}  // namespace vrx::render::spool
