// Colour conversion of a slot's page records after its pre-scan: every pen,
// brush and image that a job transform serves is converted into a private
// copy of its record (the spool is read-only) with the converted bit set.
// The copies are kept for the job, so a page drawn again (the tiles of a
// poster) takes them instead of converting again.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "render/color/record_conversion.h"
#include "render/spool/page_objects.h"

namespace vrx::render {

class SheetConversion {
 public:
  // Converts the objects of |objects| read from |spool|. |page| names the
  // page (its file or memory) for the kept copies. Nothing happens without
  // transforms.
  void ConvertObjects(spool::PageSpool& spool, spool::ObjectList& objects, std::uint64_t page,
                      const std::array<color::ColorTransform*, 3>& transforms);
  // The engine's object cache is freed before a sheet when the job asks.
  void FreeCache() { kept_.Clear(); }

  // Records converted (transform work done) and records taken from the kept copies.
  [[nodiscard]] std::size_t converted() const { return converted_; }
  [[nodiscard]] std::size_t reused() const { return kept_.hits(); }

 private:
  std::optional<color::RecordConverter> converter_;
  std::array<color::ColorTransform*, 3> transforms_{};
  color::ConvertedRecords kept_;
  std::size_t converted_ = 0;
};

// A page identity for the kept copies: its first file's path, or where its
// memory lies.
[[nodiscard]] std::uint64_t PageIdentity(const char16_t* path, std::size_t units, const void* memory);

}  // namespace vrx::render
