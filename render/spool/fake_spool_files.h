// Test and fuzzing helpers: page files held as byte vectors behind the
// SpoolFiles interface, and small builders of page headers and records.
// Every mapping is a fresh heap copy of exactly the file's bytes, freed on
// unmap, so AddressSanitizer catches a read past a file or through a view
// that was given back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "render/layout/page_spool_layout.h"
#include "render/spool/page_spool.h"

namespace vrx::render::spool::test {

using Bytes = std::vector<std::uint8_t>;

class FakeSpoolFiles : public SpoolFiles {
 public:
  struct Handle {
    std::u16string path;
    const Bytes* bytes = nullptr;
    std::unique_ptr<std::uint8_t[]> view;
    bool closed = false;
  };

  void* Open(const std::u16string& path, std::uint64_t& size) override {
    ++opens;
    opened.push_back(path);
    const auto it = files.find(path);
    if (it == files.end()) return nullptr;
    auto handle = std::make_unique<Handle>();
    handle->path = path;
    handle->bytes = &it->second;
    size = it->second.size();
    handles.push_back(std::move(handle));
    return handles.back().get();
  }
  const std::uint8_t* Map(void* file) override {
    auto* handle = static_cast<Handle*>(file);
    ++maps;
    if (handle->closed || handle->view) ++misuse;
    if (fail_map.count(handle->path) != 0) return nullptr;
    // One byte more than asked keeps an empty file's view non-null.
    handle->view = std::make_unique<std::uint8_t[]>(handle->bytes->size() + (handle->bytes->empty() ? 1 : 0));
    if (!handle->bytes->empty()) std::memcpy(handle->view.get(), handle->bytes->data(), handle->bytes->size());
    return handle->view.get();
  }
  void Unmap(void* file) override {
    auto* handle = static_cast<Handle*>(file);
    ++unmaps;
    if (!handle->view) ++misuse;
    handle->view.reset();
  }
  void Close(void* file) override {
    auto* handle = static_cast<Handle*>(file);
    ++closes;
    if (handle->closed || handle->view) ++misuse;
    handle->closed = true;
  }

  [[nodiscard]] int mapped() const {
    int count = 0;
    for (const auto& handle : handles) count += handle->view ? 1 : 0;
    return count;
  }

  std::map<std::u16string, Bytes> files;
  std::set<std::u16string> fail_map;
  std::vector<std::unique_ptr<Handle>> handles;
  std::vector<std::u16string> opened;
  int opens = 0, maps = 0, unmaps = 0, closes = 0;
  int misuse = 0;  // a map of a mapped or closed file, an unmap of an unmapped one, a double close
};

inline void PutU16(Bytes& out, std::size_t at, std::uint32_t value) {
  out[at] = static_cast<std::uint8_t>(value);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}
inline void PutU32(Bytes& out, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A page file header naming |next| (written as given, up to the field's 32
// units).
inline Bytes Header(std::u16string_view next = u"") {
  Bytes header(kHeaderSize);
  for (std::size_t i = 0; i < next.size() && i < kHeaderNextFileUnits; ++i) {
    PutU16(header, kHeaderNextFile + 2 * i, next[i]);
  }
  return header;
}

// Record builder: little-endian fields appended in order.
class Record {
 public:
  explicit Record(std::uint8_t type, std::uint8_t flags = 0) : bytes_{type, flags} {}
  Record& U8(std::uint32_t v) {
    bytes_.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  Record& U16(std::uint32_t v) { return U8(v).U8(v >> 8); }
  Record& I16(std::int32_t v) { return U16(static_cast<std::uint32_t>(v)); }
  Record& U32(std::uint32_t v) { return U16(v).U16(v >> 16); }
  Record& I32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
  Record& Zeros(std::size_t n) {
    bytes_.insert(bytes_.end(), n, 0);
    return *this;
  }
  // Pads to a multiple of 4.
  Record& Align() { return Zeros((4 - bytes_.size() % 4) % 4); }
  [[nodiscard]] const Bytes& bytes() const { return bytes_; }
  operator const Bytes&() const { return bytes_; }  // NOLINT: builders read best without a call

 private:
  Bytes bytes_;
};

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

inline Bytes SummaryRecord(std::uint8_t flags = 0, std::uint8_t complexity = 0) {
  return {kSummary, flags, complexity, 0};
}

}  // namespace vrx::render::spool::test
