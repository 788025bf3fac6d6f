/*
 * Implements the reader's file layer with one heap object per open file, passed around as an
 * opaque pointer. Open creates it, Map and Unmap give it a view and take it away, and Close
 * deletes it. Map and Unmap may alternate freely, since the file handle and size stay until Close.
 */
#include "render/spool/page_spool_win.h"

#include <windows.h>

#include <utility>

#include "common/text/text.h"
#include "common/win/handles_win.h"

namespace vrx::render::spool {
namespace {

// Members are destroyed in reverse order, so Close without Unmap still releases the view, then the
// mapping, then the file.
struct OpenFile {
  win::UniqueFile file;
  std::uint64_t size = 0;
  win::UniqueHandle mapping;
  win::UniqueMappedView view;
};

// The view of an empty file.
const std::uint8_t kNoBytes[1] = {};

}  // namespace

void* Win32SpoolFiles::Open(const std::u16string& path, std::uint64_t& size) {
  win::UniqueFile file(CreateFileW(FromU16(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                   nullptr));
  LARGE_INTEGER length{};
  if (!file || !GetFileSizeEx(file.get(), &length) || length.QuadPart < 0) return nullptr;
  auto* open = new OpenFile;
  open->file = std::move(file);
  open->size = static_cast<std::uint64_t>(length.QuadPart);
  size = open->size;
  return open;
}

const std::uint8_t* Win32SpoolFiles::Map(void* file) {
  auto* open = static_cast<OpenFile*>(file);
  // Views are not counted: a repeated Map returns the same pointer, and one Unmap ends it.
  if (open->view) return static_cast<const std::uint8_t*>(open->view.get());
  if (open->size == 0) return kNoBytes;
  open->mapping.reset(
      CreateFileMappingW(open->file.get(), nullptr, preview_ ? PAGE_WRITECOPY : PAGE_READONLY, 0, 0, nullptr));
  if (!open->mapping) return nullptr;
  open->view.reset(MapViewOfFile(open->mapping.get(), preview_ ? FILE_MAP_COPY : FILE_MAP_READ, 0, 0, 0));
  if (!open->view) {
    open->mapping.reset();
    return nullptr;
  }
  return static_cast<const std::uint8_t*>(open->view.get());
}

void Win32SpoolFiles::Unmap(void* file) {
  auto* open = static_cast<OpenFile*>(file);
  open->view.reset();
  open->mapping.reset();
}

void Win32SpoolFiles::Close(void* file) { delete static_cast<OpenFile*>(file); }

SpoolFiles& WinSpoolFiles(bool preview) {
  static Win32SpoolFiles printing(false);
  static Win32SpoolFiles previewing(true);
  return preview ? static_cast<SpoolFiles&>(previewing) : printing;
}

}  // namespace vrx::render::spool
