#include "render/spool/page_spool.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <set>
#include <utility>

#include "common/text/text.h"

namespace vrx::render::spool {
namespace {

struct ChainFile {
  void* handle = nullptr;               // null for a page in memory
  const std::uint8_t* view = nullptr;   // whole file, header included; null while unmapped
  std::uint64_t first = 0;              // stream offset of its first record byte
  std::uint64_t records = 0;            // its record bytes
};

std::u16string FoldedName(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& c : folded) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return folded;
}

// The next file's name from a header: up to 32 UTF-16 units, ended by a 0
// unit or by the field's end.
std::u16string NextName(const std::uint8_t* header) {
  std::u16string name;
  for (std::size_t i = 0; i < kHeaderNextFileUnits; ++i) {
    const std::size_t at = kHeaderNextFile + 2 * i;
    const auto unit = static_cast<char16_t>(header[at] | header[at + 1] << 8);
    if (unit == 0) break;
    name.push_back(unit);
  }
  return name;
}

// Everything up to and including the last separator ("" for a bare name).
std::u16string_view DirectoryOf(std::u16string_view path) {
  const std::size_t cut = path.find_last_of(u"\\/");
  return cut == std::u16string_view::npos ? std::u16string_view{} : path.substr(0, cut + 1);
}

}  // namespace

struct PageSpool::Impl {
  SpoolFiles* files = nullptr;  // null for a page in memory
  SpoolOptions options;
  std::vector<ChainFile> chain;
  std::array<std::uint8_t, kHeaderSize> header{};
  std::uint64_t total = 0;
  std::uint32_t error = 0;

  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() {
    if (files == nullptr) return;
    for (ChainFile& file : chain) {
      if (file.view != nullptr) files->Unmap(file.handle);
      files->Close(file.handle);
    }
  }

  // The file holding stream offset |offset| (< total): the last file with
  // record bytes whose first offset is not above it.
  std::size_t Locate(std::uint64_t offset) const {
    const auto it = std::upper_bound(chain.begin(), chain.end(), offset,
                                     [](std::uint64_t value, const ChainFile& file) { return value < file.first; });
    auto index = static_cast<std::size_t>(it - chain.begin()) - 1;
    // Files without record bytes share their first offset with the next file.
    while (chain[index].records == 0) --index;
    return index;
  }

  // The view of file |index|, mapping it when needed; files before it are
  // released unless they are to stay mapped.
  const std::uint8_t* View(std::size_t index) {
    ChainFile& file = chain[index];
    if (file.view == nullptr) {
      file.view = files->Map(file.handle);
      if (file.view == nullptr) {
        error |= kErrorMap;
        return nullptr;
      }
    }
    if (!options.keep_mapped && files != nullptr) {
      for (std::size_t i = 0; i < index; ++i) {
        if (chain[i].view != nullptr) {
          files->Unmap(chain[i].handle);
          chain[i].view = nullptr;
        }
      }
    }
    return file.view;
  }
};

PageSpool::PageSpool(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PageSpool::~PageSpool() = default;

std::unique_ptr<PageSpool> PageSpool::OpenChain(SpoolFiles& files, const std::u16string& first_path,
                                                const SpoolOptions& options, std::uint32_t& error) {
  auto impl = std::make_unique<Impl>();
  impl->files = &files;
  impl->options = options;
  const std::u16string_view directory = DirectoryOf(first_path);
  std::set<std::u16string> seen{FoldedName(std::u16string_view(first_path).substr(directory.size()))};
  std::u16string path = first_path;
  const auto fail = [&error](std::uint32_t bits) {
    error = bits;
    return nullptr;
  };

  for (;;) {
    if (impl->chain.size() >= options.max_files) return fail(kErrorOpen);
    std::uint64_t size = 0;
    void* handle = files.Open(path, size);
    if (handle == nullptr) return fail(kErrorOpen);
    impl->chain.push_back(ChainFile{handle, nullptr, impl->total, 0});
    ChainFile& file = impl->chain.back();
    // The size of a view must fit in memory, and a header must be there.
    if (size < kHeaderSize || size > std::numeric_limits<std::size_t>::max()) return fail(kErrorOpen);
    file.records = size - kHeaderSize;
    if (impl->total > std::numeric_limits<std::uint64_t>::max() - file.records) return fail(kErrorOpen);
    impl->total += file.records;
    file.view = files.Map(handle);
    if (file.view == nullptr) return fail(kErrorMap);
    if (impl->chain.size() == 1) std::memcpy(impl->header.data(), file.view, kHeaderSize);

    const std::u16string next = NextName(file.view);
    if (next.empty()) break;
    if (!IsBareFileName(next) || !seen.insert(FoldedName(next)).second) return fail(kErrorOpen);
    path.assign(directory);
    path += next;
  }
  return std::unique_ptr<PageSpool>(new PageSpool(std::move(impl)));
}

std::unique_ptr<PageSpool> PageSpool::OpenMemory(std::span<const std::uint8_t> page) {
  if (page.size() < kHeaderSize) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->chain.push_back(ChainFile{nullptr, page.data(), 0, page.size() - kHeaderSize});
  impl->total = page.size() - kHeaderSize;
  std::memcpy(impl->header.data(), page.data(), kHeaderSize);
  return std::unique_ptr<PageSpool>(new PageSpool(std::move(impl)));
}

std::span<const std::uint8_t, kHeaderSize> PageSpool::header() const {
  return std::span<const std::uint8_t, kHeaderSize>(impl_->header);
}

std::uint64_t PageSpool::record_bytes() const { return impl_->total; }

std::uint32_t PageSpool::error() const { return impl_->error; }

std::size_t PageSpool::file_count() const { return impl_->chain.size(); }

std::span<const std::uint8_t> PageSpool::Read(std::uint64_t offset, std::uint32_t length,
                                              std::vector<std::uint8_t>& scratch) {
  Impl& impl = *impl_;
  if (length == 0 || offset > impl.total || length > impl.total - offset) return {};
  std::size_t index = impl.Locate(offset);
  const ChainFile* file = &impl.chain[index];
  std::uint64_t local = offset - file->first;
  if (length <= file->records - local) {
    const std::uint8_t* view = impl.View(index);
    if (view == nullptr) return {};
    return {view + kHeaderSize + local, length};
  }
  // The range straddles files: gather it piece by piece.
  scratch.resize(length);
  std::size_t done = 0;
  while (done < length) {
    file = &impl.chain[index];
    const std::uint64_t take = std::min<std::uint64_t>(file->records - local, length - done);
    if (take > 0) {
      const std::uint8_t* view = impl.View(index);
      if (view == nullptr) return {};
      std::memcpy(scratch.data() + done, view + kHeaderSize + local, static_cast<std::size_t>(take));
      done += static_cast<std::size_t>(take);
    }
    ++index;
    local = 0;
  }
  return {scratch.data(), length};
}

std::span<const std::uint8_t> PageSpool::Summary(std::vector<std::uint8_t>& scratch) {
  if (impl_->total <= kSummarySize) return {};
  const auto summary = Read(impl_->total - kSummarySize, kSummarySize, scratch);
  if (summary.size() != kSummarySize || summary[0] != kSummary) return {};
  return summary;
}

}  // namespace vrx::render::spool
