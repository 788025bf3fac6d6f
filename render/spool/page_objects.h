// Page objects: one per record of the page spool, with its kind, flags and
// bounds; the pre-scan that builds a slot's object list and the walks that
// decide which objects are drawn into a band. Drawing itself goes to an
// ObjectDrawer (the sheet renderer dispatches to the raster engine).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "render/layout/page_spool_layout.h"
#include "render/spool/page_spool.h"

namespace vrx::render::spool {

struct Bounds {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;  // right, bottom exclusive
  [[nodiscard]] bool Meets(const Bounds& other) const {
    return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
  }
  [[nodiscard]] bool Empty() const { return right <= left || bottom <= top; }
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

// Bounds of an object that meets every band (a path group without a
// rectangle, records that apply everywhere).
inline constexpr Bounds kUnbounded{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};

// Object flags.
// Drawn on the last band even when outside it. Given to objects with empty
// bounds (an image with an empty destination, a path without points): they
// meet no band, and the last band hands them to the drawer exactly once so
// that the state they carry (an image's conversion state) still reaches the
// engine.
inline constexpr std::uint32_t kObjectLastBand = 0x2;
inline constexpr std::uint32_t kObjectGroupMember = 0x10;
inline constexpr std::uint32_t kObjectGroupEnd = 0x40;
inline constexpr std::uint32_t kObjectNeverDrawn = 0x80;
inline constexpr std::uint32_t kObjectOpensGate = 0x100;
inline constexpr std::uint32_t kObjectClosesGate = 0x200;
inline constexpr std::uint32_t kObjectAnyBand = 0x400;
// A path group that clips (type 49 with kFlagClipPath): its rectangle
// becomes the drawing gate of the band.
inline constexpr std::uint32_t kObjectClipPath = 0x800;
inline constexpr std::uint32_t kObjectPrivateCopy = 0x20000000;

// Kinds and flags by type:
//   17-22                        kObjectNeverDrawn
//   33                           bounds from the record
//   34, 35, 36, 97, 98, 99, 100  kObjectAnyBand (drawing state, or no bounds)
//   49                           kObjectGroupMember (+ kObjectClipPath); bounds
//                                from its rectangle, grown by half the pen
//                                width with kFlagPenGrow; kUnbounded without
//   50                           kObjectGroupMember inside a group; bounds
//                                from its points grown by half the pen width
//   51                           kObjectGroupMember | kObjectGroupEnd; a 51
//                                with no group open ends nothing and is
//                                kObjectNeverDrawn
//   65, 66                       bounds from the image's destination
//   81                           kObjectAnyBand (the clip applies to every
//                                band), with a rectangle also
//                                kObjectOpensGate and bounds from it
//   82                           kObjectOpensGate; nothing to draw
struct PageObject {
  std::uint64_t offset = 0;        // in the record stream
  std::uint32_t length = 0;        // record length
  std::uint32_t flags = 0;
  Bounds bounds;                   // meaningful unless kObjectAnyBand or kObjectNeverDrawn
  std::uint32_t private_copy = 0;  // index + 1 into the list's private records, 0 = none
  std::uint8_t type = 0;
};
static_assert(sizeof(PageObject) <= 40);

// The length of the record at the start of |bytes| (which holds everything
// from the record to the end of the stream). nullopt for an unknown type, a
// length under 4, one that is not a multiple of 4, one that runs past
// |bytes| or whose counts overflow.
[[nodiscard]] std::optional<std::uint32_t> RecordLength(std::span<const std::uint8_t> bytes);

// The parts of a type 33 or 34 record (empty spans for absent parts); nullopt
// for another type or when a part runs past the record. Each part starts with
// its own leading field: part 1 with its u32 length, part 3 with its i32
// count.
struct RecordParts {
  std::span<const std::uint8_t> part1, part2, part3;
};
[[nodiscard]] std::optional<RecordParts> SplitParts(std::span<const std::uint8_t> record);

class ObjectDrawer {
 public:
  virtual ~ObjectDrawer() = default;
  // Draws one object; false is a drawing failure.
  [[nodiscard]] virtual bool Draw(const PageObject& object, std::span<const std::uint8_t> record) = 0;
  // True when the render was cancelled (job flag 0x1000000): the walk stops.
  [[nodiscard]] virtual bool Cancelled() { return false; }
};

enum class WalkResult { kDone, kDrawFailed, kBadSpool, kCancelled };

class ObjectList {
 public:
  ObjectList() = default;

  // The pre-scan: one object per record from offset 0 to the end of the
  // stream (the summary is a marker like the others), with |clip| installed
  // first as a synthetic clip record (type 81, flags kSyntheticClipFlags) in
  // a private copy. An unknown type, a bad length or a read that fails ends
  // the scan with kErrorOpen in |error| (plus the spool's kErrorMap when a
  // file could not be mapped); the objects made so far are kept, and the
  // walks draw them and then answer kBadSpool.
  [[nodiscard]] static ObjectList Build(PageSpool& spool, const Bounds& clip, std::uint32_t& error);

  [[nodiscard]] std::span<const PageObject> objects() const { return objects_; }
  // For later stages that adjust an object (flags) before the walk.
  [[nodiscard]] PageObject& object(std::size_t index) { return objects_[index]; }
  // Gives an object a changed record of its own (kObjectPrivateCopy); the
  // walks hand it to the drawer instead of the spool's bytes.
  void SetPrivateRecord(std::size_t index, std::vector<std::uint8_t> record);
  // The bytes the drawer gets for |object|: its private copy or the spool's
  // (|scratch| as for PageSpool::Read). Empty when the spool cannot be read.
  [[nodiscard]] std::span<const std::uint8_t> RecordOf(PageSpool& spool, const PageObject& object,
                                                       std::vector<std::uint8_t>& scratch) const;
  // True when the pre-scan stopped at a bad record.
  [[nodiscard]] bool bad_spool() const { return bad_spool_; }

  // Banded walk over |band| (page coordinates). Cancel is asked before every
  // object.
  [[nodiscard]] WalkResult DrawBand(PageSpool& spool, const Bounds& band, bool last_band, ObjectDrawer& drawer);
  // Unbanded: every object in order, subject only to the gate (objects with
  // kObjectAnyBand, drawing state, pass a closed gate as they do in a band).
  [[nodiscard]] WalkResult DrawAll(PageSpool& spool, ObjectDrawer& drawer);

 private:
  [[nodiscard]] WalkResult Deliver(PageSpool& spool, const PageObject& object, ObjectDrawer& drawer,
                                   std::vector<std::uint8_t>& scratch) const;

  std::vector<PageObject> objects_;
  std::vector<std::vector<std::uint8_t>> private_records_;
  bool bad_spool_ = false;
};

}  // namespace vrx::render::spool
