/*
 * Turns the bytes of a tagged parameter file into a ParameterFile. ParseParameterFile checks the
 * magic and the byte-order mark, reads five header blocks in a fixed order, then walks the entries
 * twice with the same function: once to validate and count the tables, once to store. Reader
 * carries the position and byte order through both walks and checks no bounds itself, so a length
 * test has to come before its reads. ValueCount tells how many values follow an entry's head.
 */
#include "render/photo/parameter_file.h"

#include <cstring>

#include "render/photo/correction_parameters.h"

namespace vrx::render::photo {

namespace {

constexpr char kMagic[kMagicSize] = "ORVEKImageRefinerRP";
constexpr std::uint16_t kHeaderTags[] = {0x1101, 0x1102, 0x1103, 0x1104, 0x1105};
// Four u16, two u8 and one u16: 8 + 2 + 2 bytes. It must match the head reads in WalkEntries,
// which test the length once for all of them.
constexpr std::size_t kEntryHeadSize = 12;

class Reader {
 public:
  Reader(std::span<const std::uint8_t> bytes, bool big_endian) : bytes_(bytes), big_(big_endian) {}
  // Subtracting keeps the test from wrapping for a huge |n|, where at_ + n could; it relies on at_
  // never passing the end.
  [[nodiscard]] bool Has(std::size_t n) const { return n <= bytes_.size() - at_; }
  // Callers check Has() first.
  std::uint8_t U8() { return bytes_[at_++]; }
  std::uint16_t U16() {
    const std::uint8_t a = bytes_[at_], b = bytes_[at_ + 1];
    at_ += 2;
    return static_cast<std::uint16_t>(big_ ? (a << 8) | b : (b << 8) | a);
  }
  // |hi| is the first half in the file, the high one only in big-endian files. Little-endian bytes
  // 78 56 34 12 give 0x5678, then 0x1234, and so 0x12345678.
  std::uint32_t U32() {
    const std::uint32_t hi = U16(), lo = U16();
    return big_ ? (hi << 16) | lo : (lo << 16) | hi;
  }
  void Bytes(std::uint8_t* out, std::size_t n) {
    std::memcpy(out, bytes_.data() + at_, n);
    at_ += n;
  }
  void Skip(std::size_t n) { at_ += n; }
  [[nodiscard]] std::size_t at() const { return at_; }
  void Seek(std::size_t at) { at_ = at; }

 private:
  std::span<const std::uint8_t> bytes_;
  bool big_;
  std::size_t at_ = 0;
};

// Copies in host order; memcpy lets the value land in a byte table at any alignment.
void Put16(std::uint8_t* at, std::uint16_t value) { std::memcpy(at, &value, 2); }

// One walk over the N entries. Counting (|file| null) only sizes the
// tables; storing writes slots and tables and never beyond what counting
// found.
int WalkEntries(Reader& r, std::uint16_t count, ParameterFile* file, std::size_t& sub_tables,
                std::size_t& pair_tables) {
  sub_tables = 0;
  pair_tables = 0;
  // The number of whole tables the first pass made room for: 324 bytes allow two sub-entry tables.
  // Counting has no limit.
  const std::size_t sub_limit = file ? file->sub_entries.size() / kSubEntryTableSize : SIZE_MAX;
  const std::size_t pair_limit = file ? file->pairs.size() / kPairTableSize : SIZE_MAX;
  for (std::uint16_t i = 0; i < count; ++i) {
    if (!r.Has(kEntryHeadSize)) return kErrorFileTruncated;
    EntrySlot slot;
    slot.tag = r.U16(), slot.a = r.U16(), slot.b = r.U16(), slot.c = r.U16();
    slot.d = r.U8(), slot.e = r.U8();
    slot.f = r.U16();
    slot.valid = EntryAccepted(slot.a, slot.b, slot.c, slot.e, slot.f) ? 1 : 0;
    if (slot.tag == kTagPairs) {
      if (!r.Has(3)) return kErrorFileTruncated;
      // A braced list is evaluated left to right, so the counts arrive in file order.
      std::uint8_t counts[3] = {r.U8(), r.U8(), r.U8()};
      if (counts[0] > kMaxPairs || counts[1] > kMaxPairs || counts[2] > kMaxPairs) return kErrorTag;
      const std::size_t pair_bytes = 2 * (std::size_t{counts[0]} + counts[1] + counts[2]);
      if (!r.Has(pair_bytes)) return kErrorFileTruncated;
      if (pair_tables >= pair_limit) return kErrorState;
      if (file) {
        std::uint8_t* table = file->pairs.data() + pair_tables * kPairTableSize;
        std::memcpy(table, counts, 3);
        // Each group starts at its fixed place and the unused pairs stay zero. Counts 3, 0, 1 put
        // 6 bytes at offset 3, none at 23 and 2 at 43.
        for (int k = 0; k < 3; ++k) r.Bytes(table + 3 + 20 * k, 2 * std::size_t{counts[k]});
        slot.table_index = static_cast<std::uint32_t>(pair_tables);
      } else {
        r.Skip(pair_bytes);
      }
      ++pair_tables;
    } else {
      const int n = ValueCount(slot.tag);
      // An unknown tag has no known length, so the walk could not find the next entry and must
      // stop.
      if (n == 0) return kErrorTag;
      if (!r.Has(2 * std::size_t(n))) return kErrorFileTruncated;
      slot.value_count = static_cast<std::uint8_t>(n);
      for (int k = 0; k < n; ++k) slot.values[static_cast<std::size_t>(k)] = r.U16();
      if (slot.tag == kTagSubEntries) {
        // The single value of this tag is the number of sub-entries that follow it; zero is
        // allowed and still takes a table.
        const std::uint16_t m = slot.values[0];
        if (m > kMaxSubEntries) return kErrorTag;
        if (!r.Has(kSubEntrySize * m)) return kErrorFileTruncated;
        if (sub_tables >= sub_limit) return kErrorState;
        if (file) {
          std::uint8_t* table = file->sub_entries.data() + sub_tables * kSubEntryTableSize;
          Put16(table, m);
          for (std::uint16_t k = 0; k < m; ++k) {
            std::uint8_t* out = table + 2 + kSubEntrySize * k;
            // Only the u16 fields go through the byte-order conversion; the 8 bytes at offset 8
            // and the 2 at offset 18 are copied unchanged.
            for (int v = 0; v < 4; ++v) Put16(out + 2 * v, r.U16());
            r.Bytes(out + 8, 8);
            Put16(out + 16, r.U16());
            r.Bytes(out + 18, 2);
          }
          slot.table_index = static_cast<std::uint32_t>(sub_tables);
        } else {
          r.Skip(kSubEntrySize * m);
        }
        ++sub_tables;
      }
    }
    if (file) file->entries.push_back(slot);
  }
  return kErrorNone;
}

}  // namespace

int ValueCount(std::uint16_t tag) {
  const auto in = [tag](unsigned first, unsigned last) { return tag >= first && tag <= last; };
  if (in(0x1201, 0x1207) || in(0x120C, 0x1213) || tag == 0x1303 || tag == 0x1304 || tag == 0x1308 ||
      tag == 0x1309 || tag == 0x130E || tag == kTagSubEntries) {
    return 1;
  }
  if (in(0x1208, 0x120B) || in(0x1214, 0x1217) || tag == 0x1301 || tag == 0x1302 || in(0x1305, 0x1307) ||
      in(0x130A, 0x130D)) {
    return 4;
  }
  if (in(0x1218, 0x121F)) return 8;
  if (in(0x1220, 0x1247)) return 9;
  if (tag == 0x1311) return 3;
  return 0;
}

bool EntryAccepted(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint8_t e, std::uint16_t f) {
  // 0xFFFF passes whatever the limit; otherwise the limit itself is out, so 511 passes for |a| and
  // 512 does not. 255 plays the same part for |e|.
  const auto within = [](std::uint16_t v, unsigned limit) { return v == 0xFFFF || v < limit; };
  return within(a, 512) && within(b, 512) && within(c, 256) && within(f, 256) && (e == 255 || e < 2);
}

int ParseParameterFile(std::span<const std::uint8_t> bytes, ParameterFile& file) {
  // Nothing of an earlier parse survives. After an error the fields read so far remain, so use
  // |file| only on kErrorNone.
  file = ParameterFile{};
  if (bytes.empty()) return kErrorBadArgument;
  if (bytes.size() < kMagicSize) return kErrorFileTruncated;
  if (std::memcmp(bytes.data(), kMagic, kMagicSize) != 0) return kErrorMagic;
  if (bytes.size() < 28) return kErrorFileTruncated;
  std::memcpy(&file.version, bytes.data() + 20, 4);
  // Both marks consist of two equal bytes, so they can be read before the byte order is known.
  const std::uint16_t mark = static_cast<std::uint16_t>(bytes[24] | (bytes[25] << 8));
  if (mark != kLittleEndianMark && mark != kBigEndianMark) return kErrorByteOrder;
  file.byte_order = mark;
  Reader r(bytes, mark == kBigEndianMark);
  // Bytes 0 to 25 were handled above; after this word the reader stands at 28, on the first header
  // tag.
  r.Seek(26);
  file.word26 = r.U16();

  std::uint16_t count = 0;
  for (const std::uint16_t expected : kHeaderTags) {
    if (!r.Has(2)) return kErrorFileTruncated;
    if (r.U16() != expected) return kErrorTag;
    switch (expected) {
      case 0x1101:
        if (!r.Has(4)) return kErrorFileTruncated;
        file.tag1101 = r.U32();
        break;
      case 0x1102:
        if (!r.Has(32)) return kErrorFileTruncated;
        r.Bytes(file.tag1102.data(), 32);
        break;
      case 0x1103:
        if (!r.Has(20)) return kErrorFileTruncated;
        r.Bytes(file.tag1103_bytes.data(), 16);
        file.tag1103_word = r.U32();
        break;
      case 0x1104:
        if (!r.Has(2)) return kErrorFileTruncated;
        file.tag1104 = r.U16();
        break;
      default:
        if (!r.Has(2)) return kErrorFileTruncated;
        count = r.U16();
        break;
    }
  }

  // First pass: how many tables; second: the entries into their slots.
  const std::size_t entries_at = r.at();
  std::size_t sub_tables = 0, pair_tables = 0;
  // Refuses a bad entry before any table is allocated, so the sizes below come from entries
  // actually present in the file.
  if (const int error = WalkEntries(r, count, nullptr, sub_tables, pair_tables); error != kErrorNone) return error;
  file.sub_entries.assign(sub_tables * kSubEntryTableSize, 0);
  file.pairs.assign(pair_tables * kPairTableSize, 0);
  file.entries.reserve(count);
  // The second pass must start at the same byte, or its table indices would not fit the sizes just
  // set.
  r.Seek(entries_at);
  std::size_t stored_sub = 0, stored_pairs = 0;
  if (const int error = WalkEntries(r, count, &file, stored_sub, stored_pairs); error != kErrorNone) return error;
  if (stored_sub != sub_tables || stored_pairs != pair_tables) return kErrorState;
  return kErrorNone;
}

}  // namespace vrx::render::photo
