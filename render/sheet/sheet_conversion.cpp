/*
 * Gives colour objects in a page's list a converted record in three stages: skip what carries no
 * page colours, look for a kept copy, and convert only on a miss. The lookup key is made from the
 * page identity, the record's offset and its bytes, so a page drawn again must come with the same
 * identity to find its copies.
 */
#include "render/sheet/sheet_conversion.h"

#include <vector>

namespace vrx::render {

void SheetConversion::ConvertObjects(spool::PageSpool& spool, spool::ObjectList& objects, std::uint64_t page,
                                     const std::array<color::ColorTransform*, 3>& transforms) {
  if (transforms[0] == nullptr && transforms[1] == nullptr && transforms[2] == nullptr) return;
  if (!converter_ || transforms != transforms_) {
    converter_.emplace(transforms);
    transforms_ = transforms;
  }
  std::vector<std::uint8_t> scratch;
  const std::size_t count = objects.objects().size();
  for (std::size_t i = 0; i < count; ++i) {
    const spool::PageObject& object = objects.objects()[i];
    if (object.private_copy != 0) continue;  // made here (the synthetic clip): no colours of the page
    if (object.type != spool::kPen && object.type != spool::kBrush && object.type != spool::kImage &&
        object.type != spool::kMaskedImage) {
      continue;
    }
    const std::span<const std::uint8_t> record = objects.RecordOf(spool, object, scratch);
    if (!converter_->Wants(record)) continue;
    const color::ConvertedRecords::Key key = color::ConvertedRecords::MakeKey(page, object.offset, record);
    if (const std::vector<std::uint8_t>* kept = kept_.Find(key)) {
      kept_.CountHit();
      objects.SetPrivateRecord(i, *kept);
      continue;
    }
    std::vector<std::uint8_t> copy(record.begin(), record.end());
    // A record that is not converted stays as it was and is not kept, so a later pass tries it
    // again.
    if (converter_->Convert(copy) != color::RecordConverter::Result::kConverted) continue;
    ++converted_;
    // Keep has to come first: after the move, the contents of copy can no longer be relied on.
    kept_.Keep(key, copy);
    objects.SetPrivateRecord(i, std::move(copy));
  }
}

// Hashes the path one UTF-16 unit at a time, up to the terminator or the unit limit. A null or
// empty path falls back to the address, which identifies the page only while its memory stays in
// place.
std::uint64_t PageIdentity(const char16_t* path, std::size_t units, const void* memory) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  if (path != nullptr && units > 0 && path[0] != 0) {
    for (std::size_t i = 0; i < units && path[i] != 0; ++i) hash = (hash ^ path[i]) * 0x100000001b3ULL;
    return hash;
  }
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(memory));
}

}  // namespace vrx::render
