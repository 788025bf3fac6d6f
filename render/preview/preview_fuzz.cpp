// libFuzzer target: the preview's files as another process could leave
// them. The input is cut into up to three page headers (748 bytes each, the
// record part behind them empty or not), a job file (settings, then driver
// data) and bytes appended to the index file after the analysis; every page
// header names the job file. The pages are analysed, the index is damaged,
// and page data, page print (get and set, with duplex renumbering when the
// settings ask for it) and the watermark run for ids from the input. Files
// live in memory; ASan sees any read past one.
// Layout: byte 0: bits 0-1 page count - 1 (0-2 -> 1-3), bit 2 the page
// headers' job data length comes from the input, bits 3-4 tile bits to
// set; then the pages' headers, the job file length (u16), the job file,
// the index tail.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "render/layout/job_context_layout.h"
#include "render/layout/page_spool_layout.h"
#include "render/preview/preview_handle.h"

namespace {

using namespace vrx::render;
using namespace vrx::render::preview;

using Files = std::map<std::u16string, std::vector<std::uint8_t>>;

class NoModules : public engine::ModuleHost {
 public:
  std::optional<std::u16string> ModulePath(int) override { return std::nullopt; }
  void* Load(const std::u16string&) override { return nullptr; }
  void* Entry(void*, std::uint16_t) override { return nullptr; }
  void Unload(void*) override {}
  bool FlushChannel(void*) override { return true; }
};

class NoSpool : public spool::SpoolFiles {
 public:
  void* Open(const std::u16string&, std::uint64_t&) override { return nullptr; }
  const std::uint8_t* Map(void*) override { return nullptr; }
  void Unmap(void*) override {}
  void Close(void*) override {}
};

class MemoryPlatform : public PreviewPlatform {
 public:
  explicit MemoryPlatform(Files& files) : files_(files) {}
  std::optional<std::uint64_t> FileSize(const std::u16string& path) override {
    const auto it = files_.find(path);
    if (it == files_.end()) return std::nullopt;
    return it->second.size();
  }
  bool ReadFile(const std::u16string& path, std::uint64_t offset, std::size_t length,
                std::vector<std::uint8_t>& bytes) override {
    const auto it = files_.find(path);
    if (it == files_.end() || offset > it->second.size() || it->second.size() - offset < length) return false;
    // A heap copy of exactly the bytes asked for.
    bytes.assign(it->second.begin() + static_cast<std::ptrdiff_t>(offset),
                 it->second.begin() + static_cast<std::ptrdiff_t>(offset + length));
    return true;
  }
  bool WriteFile(const std::u16string& path, std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    const auto it = files_.find(path);
    if (it == files_.end() || offset > it->second.size() || it->second.size() - offset < bytes.size()) return false;
    std::copy(bytes.begin(), bytes.end(), it->second.begin() + static_cast<std::ptrdiff_t>(offset));
    return true;
  }
  std::optional<std::u16string> CreateIndexFile(const std::u16string& directory) override {
    const std::u16string path = directory + u"JCP1.TMP";
    files_[path];
    return path;
  }
  bool AppendFile(const std::u16string& path, std::span<const std::uint8_t> bytes) override {
    auto& file = files_[path];
    file.insert(file.end(), bytes.begin(), bytes.end());
    return true;
  }
  void RemoveFile(const std::u16string& path) override { files_.erase(path); }
  std::unique_ptr<PreviewUiModule> LoadUiModule(const std::u16string&) override { return nullptr; }
  engine::ModuleHost& Modules(const void*) override { return modules_; }
  spool::SpoolFiles& PageFiles() override { return spool_; }

 private:
  Files& files_;
  NoModules modules_;
  NoSpool spool_;
};

struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::vector<std::uint8_t> Take(std::size_t n) {
    n = std::min(n, size - at);
    std::vector<std::uint8_t> out(data + at, data + at + n);
    at += n;
    return out;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t options = data[0];
  Reader in{data, size, 1};
  Files files;
  const std::size_t pages = std::min<std::size_t>(options & 3u, 2) + 1;
  std::vector<std::u16string> names;
  for (std::size_t i = 0; i < pages; ++i) {
    std::vector<std::uint8_t> header = in.Take(spool::kHeaderSize);
    header.resize(spool::kHeaderSize, 0);
    const std::u16string job_name = u"JOB.DAT";
    for (std::size_t k = 0; k < 32; ++k) {
      const char16_t unit = k < job_name.size() ? job_name[k] : u'\0';
      header[spool::kHeaderJobFileName + 2 * k] = static_cast<std::uint8_t>(unit);
      header[spool::kHeaderJobFileName + 2 * k + 1] = 0;
    }
    if (!(options & 4u)) std::memset(header.data() + spool::kHeaderJobDataSize, 0, 4);
    const std::u16string name = u"PAGE" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u".SPL";
    files[u"/spool/" + name] = header;
    names.push_back(u"/spool/" + name);
  }
  const std::vector<std::uint8_t> length = in.Take(2);
  const std::size_t job_size = length.size() == 2 ? static_cast<std::size_t>(length[0] | (length[1] << 8)) : 0;
  files[u"/spool/JOB.DAT"] = in.Take(job_size);
  const std::vector<std::uint8_t> tail = in.Take(size);

  // Direct parsers first.
  (void)ParseIndex(tail);
  (void)ParseJobFile(files[u"/spool/JOB.DAT"], static_cast<std::uint32_t>(tail.size()));

  PreviewHandle* handle = InitPreview(std::make_unique<MemoryPlatform>(files), u"UI.DLL");
  if (handle == nullptr) return 0;
  std::vector<std::uint32_t> ids;
  for (const std::u16string& name : names) {
    (void)AnalyzePage(*handle, name.c_str());
    std::uint32_t page = 0;
    std::memcpy(&page, files[name].data() + spool::kHeaderPhysicalPage, 4);
    ids.push_back(page);
    ids.push_back(page + 5);
  }
  (void)AnalyzePage(*handle, u"");
  (void)AnalyzePage(*handle, nullptr);
  const std::u16string index = IndexPathOf(*handle);
  if (!index.empty() && !tail.empty()) {
    auto& file = files[index];
    // Damage: append the tail, or overwrite the first record with it.
    if (tail[0] & 1u) {
      file.insert(file.end(), tail.begin(), tail.end());
    } else {
      const std::size_t n = std::min(tail.size(), file.size() > 32 ? file.size() - 32 : 0);
      std::copy(tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(n), file.begin() + 32);
    }
  }
  PreviewHandle* copy = DuplicatePreview(*handle);
  for (const std::uint32_t id : ids) {
    PageData page_data{};
    (void)GetPageData(*handle, id, page_data);
    bool print = false;
    (void)GetPagePrint(*handle, id, print);
    (void)SetPagePrint(*handle, id, (options & 8u) != 0);
    (void)SetPagePrint(copy != nullptr ? *copy : *handle, id, (options & 16u) != 0);
  }
  std::array<std::uint8_t, kWatermarkRecordSize> watermark{};
  if (GetWatermark(*handle, watermark)) (void)SetWatermark(*handle, watermark);
  FreePreview(handle);
  FreePreview(copy);
  return 0;
}
