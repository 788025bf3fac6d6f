/*
 * Joins page headers and record bytes into finished files. MakeHeader is the base: MakeChain calls
 * it once per file with the name of the next one and appends that file's slice of the records,
 * while MakeMemoryPage calls it once with no next name. Everything is built in vectors, and
 * WriteFiles alone touches the disk. Failures come back as false, and the output is then not to be
 * used.
 */
#include "tools/pagemaker/page_builder.h"

#include <algorithm>
#include <fstream>

namespace vrx::pagemaker {

namespace sp = render::spool;

namespace {

// Stores the low byte first: 0x1234 becomes 34 12. There is no bounds check, so the buffer must
// already have its full size.
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  Put16(b, at, static_cast<std::uint16_t>(v));
  Put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// UTF-16 with its terminator inside |units| units.
bool PutName(std::vector<std::uint8_t>& b, std::size_t at, std::size_t units, const std::u16string& name) {
  // The extra unit is for the terminator. It is not written below but is the zero already in the
  // buffer, so the field must be zero beforehand.
  if (name.size() + 1 > units) return false;
  for (std::size_t i = 0; i < name.size(); ++i) Put16(b, at + 2 * i, name[i]);
  return true;
}

// Allows 0x21 to 0x7E without separators or colon. This makes the unit-by-unit widening to UTF-16
// in MakeHeader exact.
bool IsBareName(const std::string& name) {
  return !name.empty() && name.find_first_of("/\\:") == std::string::npos &&
         std::all_of(name.begin(), name.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

}  // namespace

bool MakeHeader(const PageHeaderFields& fields, const std::string& next, std::vector<std::uint8_t>& header) {
  // Also wipes whatever a reused vector held, which PutName needs for its terminators and the
  // unset fields need for their zeros.
  header.assign(sp::kHeaderSize, 0);
  const std::u16string next16(next.begin(), next.end());  // bare names are ASCII
  if (!next.empty() && !IsBareName(next)) return false;
  if (!PutName(header, sp::kHeaderNextFile, sp::kHeaderNextFileUnits, next16)) return false;
  if (!PutName(header, sp::kHeaderJobFileName, 32, fields.job_file_name)) return false;
  Put32(header, sp::kHeaderTileMask, fields.tile_mask);
  Put32(header, sp::kHeaderPhysicalPage, fields.physical_page);
  Put16(header, sp::kHeaderPhotoWord, static_cast<std::uint16_t>(fields.photo_word));
  Put32(header, sp::kHeaderPhotoWordSelect, fields.photo_word_select);
  Put16(header, sp::kHeaderPhotoWordAlt, static_cast<std::uint16_t>(fields.photo_word_alt));
  Put32(header, sp::kHeaderBindingShift, static_cast<std::uint32_t>(fields.binding_shift));
  Put32(header, sp::kHeaderJobDataSize, fields.job_data_size);
  const WatermarkFields& w = fields.watermark;
  if (w.on) {
    Put32(header, sp::kHeaderWatermarkSwitch, 1);
    Put16(header, sp::kHeaderWatermarkStyle, static_cast<std::uint16_t>(w.style));
    Put16(header, sp::kHeaderWatermarkParam, static_cast<std::uint16_t>(w.kind));
    Put16(header, sp::kHeaderWatermarkFlags, w.flags);
    // The same field holds either the stamp number or the bitmap path, and flag 0x8 tells a reader
    // which.
    if (w.flags & 0x8) {
      Put16(header, sp::kHeaderWatermarkText, w.stamp);
    } else if (!PutName(header, sp::kHeaderWatermarkText, 260, w.path)) {
      return false;
    }
    Put32(header, 636, w.color);
    Put16(header, 640, w.density);
    Put16(header, 644, static_cast<std::uint16_t>(w.anchor));
    Put16(header, sp::kHeaderWatermarkImageOn, static_cast<std::uint16_t>(w.size));
    Put16(header, 648, static_cast<std::uint16_t>(w.offset_x));
    Put16(header, 650, static_cast<std::uint16_t>(w.offset_y));
  }
  return true;
}

std::string ChainName(const std::string& first, std::size_t index) {
  return index == 0 ? first : first + "." + std::to_string(index + 1);
}

bool MakeChain(const PageHeaderFields& fields, std::span<const std::uint8_t> records, const std::string& first,
               std::span<const std::size_t> cuts, std::vector<PageFile>& files, std::string& error) {
  files.clear();
  if (!IsBareName(first)) {
    error = "page file name must be a bare name: " + first;
    return false;
  }
  std::size_t previous = 0;
  for (std::size_t cut : cuts) {
    // Only a descending cut is refused. Equal cuts pass and give a file that is a header alone.
    if (cut < previous || cut > records.size()) {
      error = "chain cuts must ascend within the record bytes";
      return false;
    }
    previous = cut;
  }
  const std::size_t count = cuts.size() + 1;
  for (std::size_t i = 0; i < count; ++i) {
    PageFile file;
    file.name = ChainName(first, i);
    const std::string next = i + 1 < count ? ChainName(first, i + 1) : std::string();
    if (!MakeHeader(fields, next, file.bytes)) {
      error = "chain file name does not fit the header: " + next;
      return false;
    }
    // Each file takes the bytes from its own cut up to the next. With 100 bytes and cuts 5 and 77
    // the slices are 0-5, 5-77 and 77-100, so nothing is lost or repeated.
    const std::size_t begin = i == 0 ? 0 : cuts[i - 1];
    const std::size_t end = i < cuts.size() ? cuts[i] : records.size();
    file.bytes.insert(file.bytes.end(), records.begin() + static_cast<std::ptrdiff_t>(begin),
                      records.begin() + static_cast<std::ptrdiff_t>(end));
    files.push_back(std::move(file));
  }
  return true;
}

std::vector<std::size_t> SpreadCuts(std::size_t size, std::size_t count) {
  std::vector<std::size_t> cuts;
  for (std::size_t i = 1; i < count; ++i) {
    // For 4,000 bytes in two files the cut is 2,000, which lies on the grid, and moves by 1 % 3 +
    // 1 = 2 to 2,002.
    std::size_t cut = size * i / count;
    // Off the 4-byte grid, where records begin: 1, 2 or 3 bytes on.
    if (cut % 4 == 0) cut += i % 3 + 1;
    // The shift can pass the end of a tiny stream or overtake the next cut, so both limits are
    // restored. Size 3 and count 6 give 2 five times, which MakeChain accepts.
    cut = std::min(cut, size);
    if (!cuts.empty()) cut = std::max(cut, cuts.back());
    cuts.push_back(cut);
  }
  return cuts;
}

bool MakeMemoryPage(const PageHeaderFields& fields, std::span<const std::uint8_t> records,
                    std::vector<std::uint8_t>& page) {
  if (!MakeHeader(fields, {}, page)) return false;
  page.insert(page.end(), records.begin(), records.end());
  return true;
}

bool WriteFiles(const std::string& directory, std::span<const PageFile> files, std::string& error) {
  for (const PageFile& file : files) {
    const std::string path = directory.empty() ? file.name : directory + "/" + file.name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
    out.close();
    // Tested once, after close, so that a failed open, write or final flush is caught alike. Files
    // written earlier in the loop stay on disk.
    if (!out) {
      error = "cannot write " + path;
      return false;
    }
  }
  return true;
}

}  // namespace vrx::pagemaker
