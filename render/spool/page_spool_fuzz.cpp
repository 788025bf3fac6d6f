// libFuzzer target: any record stream, split into a chain of 1-4 page files,
// through the spool reader, the pre-scan and the walks.
// Input: byte 0 options (bits 0-1: files - 1; bit 2: keep files mapped;
// bit 3: the next-file names come from the input instead of linking the
// files in order; bits 4-5: band height 128 << n), then for every file but
// the last a u16 length of its record part, then with bit 3 one 64-byte
// name field per file, then the record stream.
// Checks: every file handed out is given back (no view or handle left, no
// double unmap or close; views are heap copies, so ASan sees any read past a
// file or through a view given back); the objects cover the stream without
// gaps unless the scan stopped at a bad record; every record reaches the
// drawer whole, with the length its own bytes give, and type 33/34 records
// split into parts.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "render/spool/fake_spool_files.h"
#include "render/spool/page_objects.h"
#include "render/spool/page_spool.h"

namespace {

using namespace vrx::render::spool;
using vrx::render::spool::test::Bytes;
using vrx::render::spool::test::FakeSpoolFiles;

class ReadingDrawer : public ObjectDrawer {
 public:
  bool Draw(const PageObject& object, std::span<const std::uint8_t> record) override {
    if (record.size() != object.length || record.empty() || record[0] != object.type) __builtin_trap();
    std::uint32_t sum = 0;
    for (const std::uint8_t byte : record) sum += byte;
    checksum += sum;
    if (object.type != kSettingsBlockA && object.type != kSettingsBlockB) {
      const auto length = RecordLength(record);
      if (!length || *length != record.size()) __builtin_trap();
    }
    if ((object.type == kGlyphRun || object.type == kGlyphDefinition) && !SplitParts(record)) __builtin_trap();
    ++draws;
    return true;
  }
  std::uint64_t checksum = 0;
  std::size_t draws = 0;
};

std::u16string FileName(std::size_t index) { return std::u16string(1, static_cast<char16_t>(u'0' + index)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t options = data[0];
  const std::size_t count = (options & 3u) + 1;
  const bool keep_mapped = (options & 4u) != 0;
  const bool raw_names = (options & 8u) != 0;
  const std::int32_t band_height = 128 << ((options >> 4) & 3u);
  std::size_t at = 1;

  std::vector<std::size_t> lengths;
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (at + 2 > size) return 0;
    lengths.push_back(static_cast<std::size_t>(data[at] | data[at + 1] << 8));
    at += 2;
  }
  std::vector<Bytes> names(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (raw_names) {
      if (at + 64 > size) return 0;
      names[i].assign(data + at, data + at + 64);
      at += 64;
    } else {
      names[i].assign(64, 0);
      if (i + 1 < count) names[i][0] = static_cast<std::uint8_t>('0' + i + 1);
    }
  }

  FakeSpoolFiles files;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t take = i + 1 < count ? std::min(lengths[i], size - at) : size - at;
    Bytes file = test::Header();
    std::copy(names[i].begin(), names[i].end(), file.begin() + kHeaderNextFile);
    file.insert(file.end(), data + at, data + at + take);
    at += take;
    files.files[u"d\\" + FileName(i)] = std::move(file);
  }

  {
    SpoolOptions spool_options;
    spool_options.keep_mapped = keep_mapped;
    spool_options.max_files = 8;
    std::uint32_t error = 0;
    auto spool = PageSpool::OpenChain(files, u"d\\0", spool_options, error);
    if (!spool) {
      if (error != kErrorOpen && error != kErrorMap) __builtin_trap();
    } else {
      std::vector<std::uint8_t> scratch;
      const auto summary = spool->Summary(scratch);
      if (!summary.empty() && (summary.size() != kSummarySize || summary[0] != kSummary)) __builtin_trap();

      const Bounds clip{0, 0, 1024, 1024};
      error = 0;
      ObjectList list = ObjectList::Build(*spool, clip, error);
      if (list.bad_spool() != (error != 0)) __builtin_trap();
      std::uint64_t covered = 0;
      for (std::size_t i = 1; i < list.objects().size(); ++i) {
        const PageObject& object = list.objects()[i];
        if (object.offset != covered || object.length < 4 || object.length % 4 != 0) __builtin_trap();
        covered += object.length;
      }
      if (!list.bad_spool() && covered != spool->record_bytes()) __builtin_trap();

      ReadingDrawer drawer;
      const WalkResult expected = list.bad_spool() ? WalkResult::kBadSpool : WalkResult::kDone;
      for (std::int32_t top = 0; top < clip.bottom; top += band_height) {
        const Bounds band{0, top, clip.right, top + band_height};
        if (list.DrawBand(*spool, band, top + band_height >= clip.bottom, drawer) != expected) __builtin_trap();
      }
      if (list.DrawAll(*spool, drawer) != expected) __builtin_trap();
    }
  }
  if (files.mapped() != 0 || files.misuse != 0 || files.closes != static_cast<int>(files.handles.size())) {
    __builtin_trap();
  }
  return 0;
}
