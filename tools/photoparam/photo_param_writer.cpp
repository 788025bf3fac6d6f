/*
 * Serialises a FileContent into the bytes of a parameter file, in the byte order the content asks
 * for. SampleContent supplies a valid content, WriteFile turns it into bytes, and DamagedFile
 * breaks it either before writing, by changing the content, or afterwards, by changing the bytes.
 * WriteFile does not validate, which is what lets the damaged contents through. ExpectedError
 * gives the code that belongs to each kind of damage.
 */
#include "tools/photoparam/photo_param_writer.h"

#include <cstring>

namespace vrx::photoparam {

namespace {

// Growing byte buffer that fixes the byte order once, at construction. U32 is built from two U16
// calls and those from U8, so the order is decided at both levels: 0x20240101 becomes 20 24 01 01
// in big-endian order and 01 01 24 20 otherwise.
class Out {
 public:
  explicit Out(bool big) : big_(big) {}
  void U8(std::uint8_t v) { bytes.push_back(v); }
  void U16(std::uint16_t v) {
    if (big_) {
      U8(static_cast<std::uint8_t>(v >> 8)), U8(static_cast<std::uint8_t>(v));
    } else {
      U8(static_cast<std::uint8_t>(v)), U8(static_cast<std::uint8_t>(v >> 8));
    }
  }
  void U32(std::uint32_t v) {
    if (big_) {
      U16(static_cast<std::uint16_t>(v >> 16)), U16(static_cast<std::uint16_t>(v));
    } else {
      U16(static_cast<std::uint16_t>(v)), U16(static_cast<std::uint16_t>(v >> 16));
    }
  }
  void Raw(const std::uint8_t* p, std::size_t n) { bytes.insert(bytes.end(), p, p + n); }
  std::vector<std::uint8_t> bytes;

 private:
  bool big_;
};

// Makes an entry with the same a to f in every case, so the sample's entries differ in tag and
// values unless a caller changes a field afterwards.
Entry Values(std::uint16_t tag, std::vector<std::uint16_t> values) {
  Entry e;
  e.tag = tag;
  e.a = 0, e.b = 1, e.c = 2, e.d = 0, e.e = 1, e.f = 3;
  e.values = std::move(values);
  return e;
}

}  // namespace

std::vector<std::uint8_t> WriteFile(const FileContent& content) {
  Out out(content.big_endian);
  const char magic[20] = "ORVEKImageRefinerRP";
  // The text has 19 characters, and its terminating zero is written as the 20th byte. The version
  // then fills offsets 20 to 23, the mark 24 and 25, and the tags begin at 28; DamagedFile depends
  // on these offsets.
  out.Raw(reinterpret_cast<const std::uint8_t*>(magic), 20);
  // The version word is stored as read: its bytes do not follow the mark.
  for (int k = 0; k < 4; ++k) out.U8(static_cast<std::uint8_t>(content.version >> (8 * k)));
  const std::uint8_t mark = content.big_endian ? 0x4D : 0x49;
  out.U8(mark), out.U8(mark);
  out.U16(content.word26);
  out.U16(0x1101), out.U32(0x20240101);
  out.U16(0x1102);
  // The literal has 31 characters, so the last of the 32 bytes is its terminating zero.
  for (int k = 0; k < 32; ++k) out.U8(static_cast<std::uint8_t>("VRX-7 photo parameters sample  "[k]));
  out.U16(0x1103);
  for (int k = 0; k < 16; ++k) out.U8(static_cast<std::uint8_t>(k));
  out.U32(7);
  out.U16(0x1104), out.U16(1);
  out.U16(0x1105);
  // A declared count of zero or more wins over the real one, which lets a file announce entries it
  // does not hold.
  const int count = content.declared_count >= 0 ? content.declared_count : static_cast<int>(content.entries.size());
  out.U16(static_cast<std::uint16_t>(count));
  for (const Entry& e : content.entries) {
    out.U16(e.tag), out.U16(e.a), out.U16(e.b), out.U16(e.c);
    out.U8(e.d), out.U8(e.e);
    out.U16(e.f);
    // This tag has its own body and ignores the values: three count bytes, one per list, then the
    // pairs of all lists in turn. The sample's lists of 3, 0 and 1 pairs give 3 + 4 * 2 = 11
    // bytes.
    if (e.tag == 0x1310) {
      for (const auto& list : e.pairs) out.U8(static_cast<std::uint8_t>(list.size()));
      for (const auto& list : e.pairs) {
        for (const auto& pair : list) out.U8(pair[0]), out.U8(pair[1]);
      }
      continue;
    }
    for (const std::uint16_t v : e.values) out.U16(v);
    // Each sub-entry takes 8 + 8 + 2 + 2 = 20 bytes. Their number is not written here: it has to
    // stand in values already, so whoever fills the entry keeps the two in step.
    for (const SubEntry& s : e.sub_entries) {
      for (const std::uint16_t w : s.words) out.U16(w);
      out.Raw(s.bytes.data(), s.bytes.size());
      out.U16(s.last);
      out.Raw(s.tail.data(), s.tail.size());
    }
  }
  // The buffer is a member of a local object and would be copied without the explicit move.
  return std::move(out.bytes);
}

// The order of the entries matters, because DamagedFile picks the 0x130F entry by index 5 and the
// 0x1310 entry by index 6.
FileContent SampleContent(bool big_endian) {
  FileContent content;
  content.big_endian = big_endian;
  content.entries.push_back(Values(0x1201, {40}));
  content.entries.push_back(Values(0x1208, {1, 2, 3, 4}));
  content.entries.push_back(Values(0x1218, {10, 20, 30, 40, 50, 60, 70, 80}));
  content.entries.push_back(Values(0x1220, {1, 1, 2, 3, 5, 8, 13, 21, 34}));
  content.entries.push_back(Values(0x1311, {300, 200, 100}));
  Entry sub = Values(0x130F, {2});
  sub.sub_entries.resize(2);
  sub.sub_entries[0] = {{1, 2, 3, 4}, {9, 8, 7, 6, 5, 4, 3, 2}, 0x1234, {0xAB, 0xCD}};
  sub.sub_entries[1] = {{5, 6, 7, 8}, {1, 1, 2, 2, 3, 3, 4, 4}, 0x4321, {0x01, 0x02}};
  content.entries.push_back(sub);
  Entry pairs = Values(0x1310, {});
  pairs.pairs[0] = {{{0, 0}}, {{128, 120}}, {{255, 255}}};
  pairs.pairs[2] = {{{16, 32}}};
  content.entries.push_back(pairs);
  Entry refused = Values(0x1303, {5});
  refused.a = 600;  // over 511: the slot is kept, marked invalid
  content.entries.push_back(refused);
  return content;
}

// Cases that break out of the switch have altered the content and share the write at the end;
// those that return have altered finished bytes or need none.
std::vector<std::uint8_t> DamagedFile(Damage damage, bool big_endian) {
  FileContent content = SampleContent(big_endian);
  std::vector<std::uint8_t> bytes;
  switch (damage) {
    case Damage::kEmpty: return {};
    case Damage::kShortMagic:
      bytes = WriteFile(content);
      // Stops 12 bytes into the 20-byte magic.
      bytes.resize(12);
      return bytes;
    case Damage::kMagic:
      bytes = WriteFile(content);
      bytes[5] = 'i';
      return bytes;
    case Damage::kByteOrder:
      bytes = WriteFile(content);
      // A valid file has the same letter twice here, so a mixed pair names neither byte order.
      bytes[24] = 0x49, bytes[25] = 0x4D;
      return bytes;
    case Damage::kHeaderOrder: {
      bytes = WriteFile(content);
      // 0x1101 (2 + 4 bytes) and the 0x1102 tag swap their tags.
      const std::size_t first = 28, second = 28 + 6;
      // Both bytes of each tag move as they are, so the swap works in either byte order. The data
      // behind the tags stays where it was.
      std::swap(bytes[first], bytes[second]);
      std::swap(bytes[first + 1], bytes[second + 1]);
      return bytes;
    }
    case Damage::kUnknownTag: content.entries.insert(content.entries.begin() + 2, Values(0x1250, {1})); break;
    case Damage::kTooManySubEntries: {
      Entry& sub = content.entries[5];
      // The stored count and the list grow to 9 together, so the entry stays consistent and the
      // count alone is at fault.
      sub.values[0] = 9;
      sub.sub_entries.resize(9);
      break;
    }
    case Damage::kTooManyPairs: content.entries[6].pairs[1].resize(11); break;
    case Damage::kTruncatedEntry:
      bytes = WriteFile(content);
      // Takes away half of the last entry's single 16-bit value.
      bytes.resize(bytes.size() - 1);
      return bytes;
    case Damage::kTruncatedHeader:
      bytes = WriteFile(content);
      // Ends at offset 44, which is 8 bytes into the 32-byte text of tag 0x1102.
      bytes.resize(28 + 6 + 10);
      return bytes;
    case Damage::kMissingEntries: content.declared_count = static_cast<int>(content.entries.size()) + 1; break;
  }
  return WriteFile(content);
}

std::string_view DamageName(Damage damage) {
  switch (damage) {
    case Damage::kEmpty: return "empty";
    case Damage::kShortMagic: return "short-magic";
    case Damage::kMagic: return "magic";
    case Damage::kByteOrder: return "byte-order";
    case Damage::kHeaderOrder: return "header-order";
    case Damage::kUnknownTag: return "unknown-tag";
    case Damage::kTooManySubEntries: return "too-many-sub-entries";
    case Damage::kTooManyPairs: return "too-many-pairs";
    case Damage::kTruncatedEntry: return "truncated-entry";
    case Damage::kTruncatedHeader: return "truncated-header";
    case Damage::kMissingEntries: return "missing-entries";
  }
  return "";
}

// The default covers the four variants that end too early. A new kind of damage gets 290 as well
// unless it is given a case here.
int ExpectedError(Damage damage) {
  switch (damage) {
    case Damage::kEmpty: return 256;
    case Damage::kMagic: return 514;
    case Damage::kByteOrder: return 515;
    case Damage::kHeaderOrder:
    case Damage::kUnknownTag:
    case Damage::kTooManySubEntries:
    case Damage::kTooManyPairs: return 512;
    default: return 290;
  }
}

}  // namespace vrx::photoparam
