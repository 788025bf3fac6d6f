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
};

// Object flags.
inline constexpr std::uint32_t kObjectLastBand = 0x2;
inline constexpr std::uint32_t kObjectGroupMember = 0x10;
inline constexpr std::uint32_t kObjectGroupEnd = 0x40;
inline constexpr std::uint32_t kObjectNeverDrawn = 0x80;
inline constexpr std::uint32_t kObjectOpensGate = 0x100;
inline constexpr std::uint32_t kObjectClosesGate = 0x200;
inline constexpr std::uint32_t kObjectAnyBand = 0x400;
inline constexpr std::uint32_t kObjectPrivateCopy = 0x20000000;

struct PageObject {
  std::uint64_t offset = 0;     // in the record stream
  std::uint32_t length = 0;     // record length
  std::uint32_t flags = 0;
  std::uint8_t type = 0;
  Bounds bounds;                // meaningful unless kObjectAnyBand or kObjectNeverDrawn
  std::uint32_t private_copy = 0;  // index + 1 into the list's private records, 0 = none
};

// The length of the record at the start of |bytes| (which holds everything
// from the record to the end of the stream). nullopt for an unknown type, a
// length under 4 or one that runs past |bytes|.
[[nodiscard]] std::optional<std::uint32_t> RecordLength(std::span<const std::uint8_t> bytes);

// The parts of a type 33 or 34 record (empty spans for absent parts); nullopt
// when a part runs past the record.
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
  // The pre-scan: one object per record from offset 0 to the summary, with
  // |clip| installed first as a synthetic clip record. An unknown type or a
  // bad length ends the scan with kErrorOpen in |error| (objects made so far
  // are kept).
  [[nodiscard]] static ObjectList Build(PageSpool& spool, const Bounds& clip, std::uint32_t& error);

  [[nodiscard]] std::span<const PageObject> objects() const;

  // Banded walk over |band| (page coordinates).
  [[nodiscard]] WalkResult DrawBand(PageSpool& spool, const Bounds& band, bool last_band, ObjectDrawer& drawer);
  // Unbanded: every object in order, subject only to the gate.
  [[nodiscard]] WalkResult DrawAll(PageSpool& spool, ObjectDrawer& drawer);
};

}  // namespace vrx::render::spool
