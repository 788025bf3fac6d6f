/*
 * Provides the preview with its platform services: plain C file calls, a UI module that forwards
 * to the drvui functions, and a raster module whose entries come from a function linked into the
 * program. StandinPlatform owns the module host and the page file reader and hands out references
 * to them, so they must not be used after it is gone. Its own file calls open and close the file
 * each time and keep no handle between them. The options decide whether a UI module is offered and
 * which job data calls it answers.
 */
#include "standins/preview/standin_preview_platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "standins/drvui/job_data.h"
#include "standins/raster/raster_entries.h"

namespace vrx::standin::preview {

namespace rp = render::preview;

namespace {

// Works on single UTF-16 units and replaces those from 0x80 up with '?', so only ASCII paths reach
// the C file functions unchanged.
std::string Narrow(const std::u16string& path) {
  std::string narrow;
  for (const char16_t unit : path) narrow.push_back(static_cast<char>(unit < 0x80 ? unit : u'?'));
  return narrow;
}

class StandinUi : public rp::PreviewUiModule {
 public:
  explicit StandinUi(UiVariant variant) : variant_(variant) {}
  std::optional<int> JobDataEx2(void* driver_data, std::span<std::uint8_t> buffer, const char16_t* name) override {
    // Only kAll answers this call, while JobDataEx below is refused by kNoEx alone and JobData has
    // no variant check. The size check comes first because the fill function gets a bare pointer
    // without a length.
    if (variant_ != UiVariant::kAll || buffer.size() < render::drvui::kJobDataExSize) return std::nullopt;
    return drvui::FillJobDataEx(driver_data, buffer.data(), name, true);
  }
  std::optional<int> JobDataEx(void* driver_data, std::span<std::uint8_t> buffer) override {
    if (variant_ == UiVariant::kNoEx || buffer.size() < render::drvui::kJobDataExSize) return std::nullopt;
    return drvui::FillJobDataEx(driver_data, buffer.data(), nullptr, false);
  }
  std::optional<int> JobData(void* driver_data, std::span<std::uint8_t> buffer) override {
    if (buffer.size() < render::drvui::kJobDataSize) return std::nullopt;
    return drvui::FillJobData(driver_data, buffer.data());
  }
  bool UiData(void* driver_data, std::span<std::uint8_t, render::drvui::kUiDataSize> buffer, const std::u16string&,
              const std::u16string&) override {
    drvui::Description* d = drvui::Described(driver_data);
    // Returns before the buffer is touched, so on false the caller's bytes are unchanged.
    if (d == nullptr || d->ui_data_result == 0) return false;
    // Bytes outside the seven fields below read as zero.
    std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
    auto put = [&](std::size_t offset, const void* value, std::size_t size) {
      std::memcpy(buffer.data() + offset, value, size);
    };
    put(render::drvui::kUiMarginLeft, &d->margin[0], 4);
    put(render::drvui::kUiMarginTop, &d->margin[1], 4);
    put(render::drvui::kUiMarginRight, &d->margin[2], 4);
    put(render::drvui::kUiMarginBottom, &d->margin[3], 4);
    put(render::drvui::kUiRollFlag, &d->roll_flag, 2);
    put(render::drvui::kUiRollExtentX, &d->roll_extent[0], 4);
    put(render::drvui::kUiRollExtentY, &d->roll_extent[1], 4);
    return true;
  }
  std::optional<int> ExFunc1(std::int32_t function, std::int32_t zero, void* in, void* out) override {
    return drvui::ExFunc1(function, zero, in, out);
  }

 private:
  UiVariant variant_;
};

class RasterHost : public render::engine::ModuleHost {
 public:
  std::optional<std::u16string> ModulePath(int key) override {
    // Key 27 is the one module known here, and Load accepts just the name returned for it, so the
    // two strings must stay the same.
    if (key == 27) return std::u16string(u"VRX7RAS64.DLL");
    return std::nullopt;
  }
  // The handle is the address of a member, used only as a non-null token; Entry ignores it and
  // looks up by ordinal alone.
  void* Load(const std::u16string& path) override { return path == u"VRX7RAS64.DLL" ? &loaded_ : nullptr; }
  void* Entry(void*, std::uint16_t ordinal) override {
    return const_cast<void*>(raster::RasterStandinEntry(ordinal));
  }
  void Unload(void*) override {}
  bool FlushChannel(void*) override { return true; }

 private:
  int loaded_ = 0;
};

// Page files read whole into memory: nothing a render does reaches them.
class WholeFiles : public render::spool::SpoolFiles {
 public:
  // Hands the caller an owning pointer to the content as an opaque handle, which has to go back to
  // Close to be freed. When the file cannot be opened, size is left as it was.
  void* Open(const std::u16string& path, std::uint64_t& size) override {
    std::FILE* file = std::fopen(Narrow(path).c_str(), "rb");
    if (file == nullptr) return nullptr;
    auto content = std::make_unique<std::vector<std::uint8_t>>();
    std::uint8_t buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
      content->insert(content->end(), buffer, buffer + n);
    }
    std::fclose(file);
    size = content->size();
    return content.release();
  }
  const std::uint8_t* Map(void* file) override {
    auto* content = static_cast<std::vector<std::uint8_t>*>(file);
    // An empty vector may return a null data pointer, so an empty file gets the address of a
    // static byte instead.
    static const std::uint8_t kEmpty = 0;
    return content->empty() ? &kEmpty : content->data();
  }
  // The mapped bytes belong to the vector made in Open and stay valid until Close.
  void Unmap(void*) override {}
  void Close(void* file) override { delete static_cast<std::vector<std::uint8_t>*>(file); }
};

class StandinPlatform : public rp::PreviewPlatform {
 public:
  explicit StandinPlatform(const StandinOptions& options) : options_(options) {}

  std::optional<std::uint64_t> FileSize(const std::u16string& path) override {
    std::FILE* file = std::fopen(Narrow(path).c_str(), "rb");
    if (file == nullptr) return std::nullopt;
    const int sought = std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fclose(file);
    // Checked after the close, so that a failed seek does not leave the file open.
    if (sought != 0 || size < 0) return std::nullopt;
    return static_cast<std::uint64_t>(size);
  }
  bool ReadFile(const std::u16string& path, std::uint64_t offset, std::size_t length,
                std::vector<std::uint8_t>& bytes) override {
    std::FILE* file = std::fopen(Narrow(path).c_str(), "rb");
    if (file == nullptr) return false;
    // Sized before the read, so a short read returns false with the buffer already replaced; a
    // file that does not open leaves it alone.
    bytes.assign(length, 0);
    const bool ok = std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 &&
                    std::fread(bytes.data(), 1, length, file) == length;
    std::fclose(file);
    return ok;
  }
  bool WriteFile(const std::u16string& path, std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    // This mode keeps the existing content and fails on a missing file instead of creating it.
    std::FILE* file = std::fopen(Narrow(path).c_str(), "r+b");
    if (file == nullptr) return false;
    const bool written = std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 &&
                         std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The close comes first so that it also runs after a failed write. Its result counts because
    // buffered bytes may be written only then.
    return std::fclose(file) == 0 && written;
  }
  std::optional<std::u16string> CreateIndexFile(const std::u16string& directory) override {
    for (int n = 1; n < 10000; ++n) {
      // The name is appended directly, so the directory has to end with its separator. The first
      // try is JCP1.TMP, then JCP2.TMP, up to JCP9999.TMP.
      std::u16string path = directory + u"JCP";
      for (const char c : std::to_string(n)) path.push_back(static_cast<char16_t>(c));
      path += u".TMP";
      // With "x" the open fails if the file exists, so a name in use is passed over and never
      // truncated.
      std::FILE* file = std::fopen(Narrow(path).c_str(), "wxb");
      if (file == nullptr) continue;
      std::fclose(file);
      return path;
    }
    return std::nullopt;
  }
  bool AppendFile(const std::u16string& path, std::span<const std::uint8_t> bytes) override {
    // Unlike WriteFile, this creates the file if it is missing.
    std::FILE* file = std::fopen(Narrow(path).c_str(), "ab");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
  }
  void RemoveFile(const std::u16string& path) override { (void)std::remove(Narrow(path).c_str()); }
  std::unique_ptr<rp::PreviewUiModule> LoadUiModule(const std::u16string& path) override {
    // The path is only tested for being empty; which calls the module answers depends on the
    // options.
    if (options_.no_ui_module || path.empty()) return nullptr;
    return std::make_unique<StandinUi>(options_.ui);
  }
  render::engine::ModuleHost& Modules(const void*) override { return raster_; }
  render::spool::SpoolFiles& PageFiles() override { return files_; }

 private:
  StandinOptions options_;
  RasterHost raster_;
  WholeFiles files_;
};

}  // namespace

std::unique_ptr<rp::PreviewPlatform> MakeStandinPreviewPlatform(const StandinOptions& options) {
  return std::make_unique<StandinPlatform>(options);
}

}  // namespace vrx::standin::preview
