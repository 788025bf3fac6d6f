// Page files through Win32: CreateFileW and file mappings behind the page
// spool reader's SpoolFiles.
#pragma once

#include <cstdint>
#include <string>

#include "render/spool/page_spool.h"

namespace vrx::render::spool {

// Opens page files for reading and writing, shared for both (the driver's
// front end may still hold them), existing files only. Views are read-only;
// in preview they are copy-on-write, so nothing done to a view can reach
// the page files that the preview shows again later. Holds no state of its
// own beyond the mode: one object may serve any number of spools.
class Win32SpoolFiles final : public SpoolFiles {
 public:
  explicit Win32SpoolFiles(bool preview) : preview_(preview) {}

  [[nodiscard]] void* Open(const std::u16string& path, std::uint64_t& size) override;
  // An empty file cannot be mapped by the system; it gets a view of no
  // bytes (a valid pointer that must not be read).
  [[nodiscard]] const std::uint8_t* Map(void* file) override;
  void Unmap(void* file) override;
  void Close(void* file) override;

 private:
  bool preview_;
};

// Shared instances for printing and for preview.
[[nodiscard]] SpoolFiles& WinSpoolFiles(bool preview);

}  // namespace vrx::render::spool
