// Puts a record stream into the page spool's containers: one page file, a
// chain of page files (each with its own header, the record bytes cut at any
// byte position) or one memory block. Files are made in memory first, so
// tests check them byte for byte; WriteFiles puts them on disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "render/layout/page_spool_layout.h"

namespace vrx::pagemaker {

// The watermark block of a page header (off unless |on|).
struct WatermarkFields {
  bool on = false;
  std::int16_t style = 0;
  std::int16_t kind = 0;         // 0: image watermark
  std::uint16_t flags = 0;       // 0x2 tint, 0x8 stamp resource
  std::uint16_t stamp = 0;       // with 0x8: the stamp number
  std::u16string path;           // without 0x8: the bitmap file, at most 259 units
  std::uint32_t color = 0;       // 0x00BBGGRR
  std::uint16_t density = 100;
  std::int16_t anchor = 0;
  std::int16_t size = 0;
  std::int16_t offset_x = 0, offset_y = 0;
};

// The header fields a test page sets; the rest of the header stays zero
// (watermark off).
struct PageHeaderFields {
  std::uint32_t tile_mask = 0xFFFFFFFFu;  // every poster tile printed
  std::uint32_t physical_page = 1;
  std::u16string job_file_name;           // at most 31 units
  std::int16_t photo_word = 0;            // 2 = correct this page (header 724)
  // With a selector (header 720) the word is read from 730 instead.
  std::uint32_t photo_word_select = 0;
  std::int16_t photo_word_alt = 0;
  std::int32_t binding_shift = 0;
  std::uint32_t job_data_size = 0;        // bytes of driver data in the job file
  WatermarkFields watermark;
};

struct PageFile {
  std::string name;  // bare file name
  std::vector<std::uint8_t> bytes;
};

// The 748-byte header with |next| (a bare name, at most 31 units; empty
// ends the chain). False when a name does not fit its field.
[[nodiscard]] bool MakeHeader(const PageHeaderFields& fields, const std::string& next,
                              std::vector<std::uint8_t>& header);

// Name of file |index| (0-based) of the chain that starts with |first|:
// first, first.2, first.3, ...
[[nodiscard]] std::string ChainName(const std::string& first, std::size_t index);

// |records| as a chain of |cuts|.size() + 1 files named after |first| (a
// bare name). |cuts| are the record offsets where each next file begins:
// ascending, each at most records.size(); equal cuts give a file without
// record bytes. False (with |error|) for bad cuts or names.
[[nodiscard]] bool MakeChain(const PageHeaderFields& fields, std::span<const std::uint8_t> records,
                             const std::string& first, std::span<const std::size_t> cuts, std::vector<PageFile>& files,
                             std::string& error);

// Cuts for a chain of |count| files over |size| record bytes: near equal
// parts, each cut moved off the 4-byte grid so that it falls inside a record
// more often than not.
[[nodiscard]] std::vector<std::size_t> SpreadCuts(std::size_t size, std::size_t count);

// A page in memory: header, then records.
[[nodiscard]] bool MakeMemoryPage(const PageHeaderFields& fields, std::span<const std::uint8_t> records,
                                  std::vector<std::uint8_t>& page);

// Writes |files| into |directory| (empty: the current directory). False
// with |error| naming the file that could not be written.
[[nodiscard]] bool WriteFiles(const std::string& directory, std::span<const PageFile> files, std::string& error);

}  // namespace vrx::pagemaker
