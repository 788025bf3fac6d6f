// A temporary file that carries one buffer from one program to another: the
// writer creates it under a new "VXT" name in the temporary directory, the
// reading program reads it whole and deletes it.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/win/handles_win.h"

namespace vrx {

// Refused beyond this size: options files are a few kilobytes.
inline constexpr size_t kMaxTempFileBytes = 1u << 20;

// The temporary directory with a trailing backslash, or ".\" when the
// platform gives none that fits 260 characters.
[[nodiscard]] std::wstring TempDirectory();

class TempFile {
 public:
  TempFile() = default;
  ~TempFile() = default;  // closes, never deletes: the reader owns the file
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Creates a new file with a unique "VXT" name in the temporary directory
  // and writes |size| bytes; on a write error the file is deleted.
  [[nodiscard]] bool Write(const void* buffer, size_t size);
  // Reads the whole file (at most kMaxTempFileBytes), shared for reading;
  // the data is followed by two zero bytes.
  [[nodiscard]] bool Read(const wchar_t* path);
  // Deletes the file last written or read.
  [[nodiscard]] bool Delete();

  [[nodiscard]] const std::wstring& path() const { return path_; }
  [[nodiscard]] size_t path_length() const { return path_.size(); }
  // The file's bytes, without the two terminating zero bytes.
  [[nodiscard]] std::span<const uint8_t> data() const { return {data_.data(), size_}; }
  [[nodiscard]] size_t size() const { return size_; }

 private:
  win::UniqueFile file_;
  std::wstring path_;
  std::vector<uint8_t> data_;
  size_t size_ = 0;
};

}  // namespace vrx
