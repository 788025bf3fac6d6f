/*
 * Supplies the preview with files, modules and stamps through Win32. Each file operation opens the
 * path, does its work and closes it again, so no file handle is kept between calls and failures
 * are reported by the return value. The index file is first created by CreateIndexFile and then
 * grows through AppendFile, which needs it to exist. The module host is the one lasting state: it
 * is made on first use and shared by rendering and stamp loading.
 */
#include "render/job/preview_win.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "common/text/text.h"
#include "common/win/handles_win.h"
#include "render/engine/driver_ui_module_win.h"
#include "render/frame/job_rules.h"
#include "render/job/pipeline_win.h"
#include "render/marks/stamp_module_win.h"
#include "render/spool/page_spool_win.h"

namespace vrx::render::job {

namespace {

// Never creates a file: a missing path fails. Sharing read and write lets it open files that
// others hold open, provided their share modes agree.
win::UniqueFile OpenExisting(const std::u16string& path, DWORD access) {
  return win::UniqueFile(::CreateFileW(FromU16(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool Seek(HANDLE file, std::uint64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  return ::SetFilePointerEx(file, to, nullptr, FILE_BEGIN) != 0;
}

// WriteFile counts in 32 bits, so the data goes out in pieces of at most 1 GiB; 2.5 GiB takes at
// least three calls. A write of zero bytes is a failure, or the loop would not end. An empty span
// succeeds without a call.
bool WriteAll(HANDLE file, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) return false;
    done += written;
  }
  return true;
}

class WinPreviewUi : public preview::PreviewUiModule {
 public:
  explicit WinPreviewUi(DriverUiModule module) : module_(std::move(module)) {}
  // Only the buffer's address reaches the module, so the caller must size it for what the entry
  // writes. The name can be recast because wchar_t has 16 bits on Windows.
  std::optional<int> JobDataEx2(void* driver_data, std::span<std::uint8_t> buffer, const char16_t* name) override {
    return module_.JobDataEx2(driver_data, buffer.data(), reinterpret_cast<const wchar_t*>(name));
  }
  std::optional<int> JobDataEx(void* driver_data, std::span<std::uint8_t> buffer) override {
    return module_.JobDataEx(driver_data, buffer.data());
  }
  std::optional<int> JobData(void* driver_data, std::span<std::uint8_t> buffer) override {
    return module_.JobData(driver_data, buffer.data());
  }
  bool UiData(void* driver_data, std::span<std::uint8_t, drvui::kUiDataSize> buffer,
              const std::u16string& driver_info_path, const std::u16string& ui_query_name) override {
    return module_.QueryUiData(driver_data, buffer, FromU16(driver_info_path).c_str(), FromU16(ui_query_name).c_str());
  }
  std::optional<int> ExFunc1(std::int32_t function, std::int32_t zero, void* in, void* out) override {
    return module_.ExFunc1(function, zero, in, out);
  }

 private:
  DriverUiModule module_;
};

class WinPreviewPlatform : public preview::PreviewPlatform {
 public:
  std::optional<std::uint64_t> FileSize(const std::u16string& path) override {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(FromU16(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    // Widened before the shift, or the high half would be lost: high 1 and low 5 give 4294967301.
    return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  }
  bool ReadFile(const std::u16string& path, std::uint64_t offset, std::size_t length,
                std::vector<std::uint8_t>& bytes) override {
    const win::UniqueFile file = OpenExisting(path, GENERIC_READ);
    if (!file || !Seek(file.get(), offset)) return false;
    bytes.assign(length, 0);
    std::size_t done = 0;
    while (done < length) {
      DWORD read = 0;
      const auto chunk = static_cast<DWORD>(std::min<std::size_t>(length - done, 1u << 30));
      // Reading zero bytes means the file ended before length, which fails the whole read. The
      // vector then keeps its full size with zeros after the part that was read.
      if (!::ReadFile(file.get(), bytes.data() + done, chunk, &read, nullptr) || read == 0) return false;
      done += read;
    }
    return true;
  }
  // Overwrites in place; bytes outside the written range stay and the file is not truncated.
  bool WriteFile(const std::u16string& path, std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    const win::UniqueFile file = OpenExisting(path, GENERIC_WRITE);
    return file && Seek(file.get(), offset) && WriteAll(file.get(), bytes);
  }
  // Tries the given directory, then the temp folder, then the Windows folder. With a unique number
  // of 0, GetTempFileNameW also creates the empty file, which reserves the name and lets
  // AppendFile open it.
  std::optional<std::u16string> CreateIndexFile(const std::u16string& directory) override {
    std::array<wchar_t, MAX_PATH + 1> name{};
    const std::wstring prefix = FromU16(preview::kIndexPrefix);
    if (!directory.empty() && ::GetTempFileNameW(FromU16(directory).c_str(), prefix.c_str(), 0, name.data()) != 0) {
      return ToU16(name.data());
    }
    std::array<wchar_t, MAX_PATH + 1> folder{};
    const DWORD temp = ::GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    // When the buffer is too small the call returns the size it needs, so a result not below the
    // buffer size means no usable path.
    if (temp != 0 && temp < folder.size() && ::GetTempFileNameW(folder.data(), prefix.c_str(), 0, name.data()) != 0) {
      return ToU16(name.data());
    }
    const UINT windows = ::GetWindowsDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    if (windows != 0 && windows < folder.size() &&
        ::GetTempFileNameW(folder.data(), prefix.c_str(), 0, name.data()) != 0) {
      return ToU16(name.data());
    }
    return std::nullopt;
  }
  bool AppendFile(const std::u16string& path, std::span<const std::uint8_t> bytes) override {
    // Append access without general write access puts each write at the end of the file, so no
    // Seek is needed.
    const win::UniqueFile file = OpenExisting(path, FILE_APPEND_DATA);
    return file && WriteAll(file.get(), bytes);
  }
  void RemoveFile(const std::u16string& path) override { (void)::DeleteFileW(FromU16(path).c_str()); }
  std::unique_ptr<preview::PreviewUiModule> LoadUiModule(const std::u16string& path) override {
    DriverUiModule module = DriverUiModule::Load(FromU16(path));
    if (!module.loaded()) return nullptr;
    return std::make_unique<WinPreviewUi>(std::move(module));
  }
  // The host takes its driver information path from the first job passed in; later calls return
  // the same host whatever their argument.
  engine::ModuleHost& Modules(const void* job) override {
    if (!modules_) modules_ = std::make_unique<WinModuleHost>(job);
    return *modules_;
  }
  spool::SpoolFiles& PageFiles() override { return spool::WinSpoolFiles(true); }
  bool LoadStamp(const void* job, std::uint16_t number, std::vector<std::uint8_t>& data) override {
    const std::optional<std::u16string> path = Modules(job).ModulePath(static_cast<int>(ModuleKey::kStamp));
    return path && marks::ReadStampResource(marks::LocaliseStampModule(job, FromU16(*path)), number, data);
  }

 private:
  std::unique_ptr<WinModuleHost> modules_;
};

}  // namespace

std::unique_ptr<preview::PreviewPlatform> MakeWinPreviewPlatform() { return std::make_unique<WinPreviewPlatform>(); }

}  // namespace vrx::render::job
