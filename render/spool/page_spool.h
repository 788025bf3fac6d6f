// The page spool reader: a page given as a chain of page files (each with a
// 748-byte header; the record parts of all files form one record stream) or
// as one block in memory. Files are reached through SpoolFiles, so the
// reader runs natively in tests and fuzzing; page_spool_win.h binds Win32.
//
// Everything in a spool comes from outside the process: names, sizes and
// offsets are checked before use and nothing is read outside a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "render/layout/page_spool_layout.h"

namespace vrx::render::spool {

// ErrorFlags bits a spool sets (the job's ErrorFlags).
inline constexpr std::uint32_t kErrorMap = 0x1;    // a file could not be mapped
inline constexpr std::uint32_t kErrorOpen = 0x8;   // a file could not be opened, or a bad chain or record

// What the reader needs of the operating system.
class SpoolFiles {
 public:
  virtual ~SpoolFiles() = default;
  // Opens an existing file (read/write access, shared for reading and
  // writing); null when it cannot be opened. |size| receives its size in
  // bytes.
  [[nodiscard]] virtual void* Open(const std::u16string& path, std::uint64_t& size) = 0;
  // Maps the whole file (read-only view; copy-on-write in preview); null on
  // failure. The view stays valid until Unmap or Close. The reader maps a
  // file only while it holds no view of it.
  [[nodiscard]] virtual const std::uint8_t* Map(void* file) = 0;
  virtual void Unmap(void* file) = 0;
  virtual void Close(void* file) = 0;
};

struct SpoolOptions {
  // Keep earlier files mapped when moving to a later one (job flag 0x1000 or
  // option 0x20).
  bool keep_mapped = false;
  bool preview = false;
  // Longest chain followed.
  std::size_t max_files = 4096;
};

class PageSpool {
 public:
  // Opens a chain starting at |first_path|: every file is opened and mapped
  // to read its header (the next file's name). On failure returns null and
  // sets |error| to kErrorOpen (a file that cannot be opened or is shorter
  // than a header, a next name that is not a bare file name, a chain that
  // names a file twice or is longer than max_files, record bytes that do not
  // fit in 64 bits) or kErrorMap; everything opened so far is closed again.
  [[nodiscard]] static std::unique_ptr<PageSpool> OpenChain(SpoolFiles& files, const std::u16string& first_path,
                                                            const SpoolOptions& options, std::uint32_t& error);
  // A page in memory (header + records); null with kErrorOpen when shorter
  // than the header. The memory must outlive the reader.
  [[nodiscard]] static std::unique_ptr<PageSpool> OpenMemory(std::span<const std::uint8_t> page);

  ~PageSpool();

  // The first file's 748-byte header.
  [[nodiscard]] std::span<const std::uint8_t, kHeaderSize> header() const;
  // Total record bytes across the chain.
  [[nodiscard]] std::uint64_t record_bytes() const;

  // |length| bytes of the record stream from |offset|. A view into a mapping
  // when the bytes lie in one file, else copied into |scratch|. Empty when
  // |length| is 0, the range runs past the end or a file cannot be mapped
  // (error() then has kErrorMap). Reaching a file unmaps the files before it
  // unless keep_mapped; a file is mapped again when it is needed again. The
  // view stays valid until the next Read or Summary call.
  [[nodiscard]] std::span<const std::uint8_t> Read(std::uint64_t offset, std::uint32_t length,
                                                   std::vector<std::uint8_t>& scratch);
  // The 4-byte summary record, or empty when the stream has no usable
  // summary (4 bytes or shorter, or its first byte is not 20).
  [[nodiscard]] std::span<const std::uint8_t> Summary(std::vector<std::uint8_t>& scratch);

  // The ErrorFlags bits of failures since the spool was opened.
  [[nodiscard]] std::uint32_t error() const;
  // Number of files in the chain (1 for a page in memory).
  [[nodiscard]] std::size_t file_count() const;

  struct Impl;

 private:
  explicit PageSpool(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vrx::render::spool
