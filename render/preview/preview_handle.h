// The preview handle behind the JCP exports: pages analysed into an index
// file, page data, page print bits and the watermark read and written in the
// page headers, and any rectangle of a sheet rendered into the caller's
// bitmap at any scale through the job's raster module. Portable: files, the
// driver UI module and the modules of the job are reached through
// PreviewPlatform (preview_platform_win.h binds Win32; the native pipeline
// tests and jobpreview bind the stand-ins).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "render/contract/driver_ui_contract.h"
#include "render/engine/render_engine.h"
#include "render/layout/preview_layout.h"
#include "render/preview/preview_core.h"
#include "render/spool/page_spool.h"

namespace vrx::render::preview {

// The driver UI module as the preview asks it. Each entry answers nullopt
// when the module does not export it, else the entry's result (non-zero:
// success).
class PreviewUiModule {
 public:
  virtual ~PreviewUiModule() = default;
  [[nodiscard]] virtual std::optional<int> JobDataEx2(void* driver_data, std::span<std::uint8_t> buffer,
                                                      const char16_t* ui_query_name) = 0;
  [[nodiscard]] virtual std::optional<int> JobDataEx(void* driver_data, std::span<std::uint8_t> buffer) = 0;
  [[nodiscard]] virtual std::optional<int> JobData(void* driver_data, std::span<std::uint8_t> buffer) = 0;
  // The printable area, as the start of a print job asks it (zero-filled
  // buffer; false when neither entry exists or it refuses).
  [[nodiscard]] virtual bool UiData(void* driver_data, std::span<std::uint8_t, drvui::kUiDataSize> buffer,
                                    const std::u16string& driver_info_path, const std::u16string& ui_query_name) = 0;
  [[nodiscard]] virtual std::optional<int> ExFunc1(std::int32_t function, std::int32_t zero, void* in, void* out) = 0;
};

// What the preview needs of the operating system.
class PreviewPlatform {
 public:
  virtual ~PreviewPlatform() = default;
  [[nodiscard]] virtual std::optional<std::uint64_t> FileSize(const std::u16string& path) = 0;
  // Exactly |length| bytes from |offset|; false when the file cannot be
  // opened or is shorter.
  [[nodiscard]] virtual bool ReadFile(const std::u16string& path, std::uint64_t offset, std::size_t length,
                                      std::vector<std::uint8_t>& bytes) = 0;
  // Writes in place (the file exists).
  [[nodiscard]] virtual bool WriteFile(const std::u16string& path, std::uint64_t offset,
                                       std::span<const std::uint8_t> bytes) = 0;
  // A new empty file named with the prefix "JCP" in |directory|, else in the
  // temporary directory, else in the system's directory; its path.
  [[nodiscard]] virtual std::optional<std::u16string> CreateIndexFile(const std::u16string& directory) = 0;
  [[nodiscard]] virtual bool AppendFile(const std::u16string& path, std::span<const std::uint8_t> bytes) = 0;
  virtual void RemoveFile(const std::u16string& path) = 0;
  // Null when the module cannot be loaded.
  [[nodiscard]] virtual std::unique_ptr<PreviewUiModule> LoadUiModule(const std::u16string& path) = 0;
  // The job's modules (the raster module through the job's driver
  // information file); made once per handle family, after the job exists.
  [[nodiscard]] virtual engine::ModuleHost& Modules(const void* job) = 0;
  // Page files for rendering: views are copy-on-write.
  [[nodiscard]] virtual spool::SpoolFiles& PageFiles() = 0;
  // A watermark's stamp image (false: none).
  [[nodiscard]] virtual bool LoadStamp(const void* job, std::uint16_t number, std::vector<std::uint8_t>& data) {
    (void)job, (void)number, (void)data;
    return false;
  }
};

// What a handle and its duplicates share; it lives until the last of them
// is freed.
struct PreviewShared;

// The handle. Fields in the order the preview's handle has always had
// them; the locks are the shared part's.
struct PreviewHandle {
  std::array<std::uint8_t, 548> page_info{};  // first page header from offset 104
  std::u16string* index_file = nullptr;       // the shared index file's path
  std::u16string index_path;
  std::u16string spool_dir;
  std::uint32_t handle_flags = 0;
  std::int32_t page_counter = 0;
  std::uint32_t last_page_number = 0;
  std::int32_t pages_per_sheet = 0;
  std::vector<std::uint8_t>* job_data = nullptr;  // the shared copy of the driver data
  std::int16_t sheet_orientation = 1;
  std::uint8_t* preview_job = nullptr;            // kJobContextSize bytes
  std::u16string ui_module_path;
  std::array<std::int32_t, 4> printable_margins{};
  std::int32_t paper_extent = 0;
  std::array<PageSlot, 4> slot_lists{};
  std::mutex* index_lock = nullptr;
  std::mutex* render_lock = nullptr;

  // Not in the handle's traditional block.
  std::shared_ptr<PreviewShared> shared;
  std::atomic<bool> cancel{false};
  std::atomic<std::uint64_t> objects_done{0}, objects_total{0};
  std::atomic<std::uint32_t> walk_slot{0}, walk_slots{0};
  std::atomic<std::uint32_t> walk_passes{1};  // 2 with photo correction
  std::mutex progress_lock;
  ForwardProgress progress;
};

// JCPInit: null for a path longer than 259 units (it would be cut).
[[nodiscard]] PreviewHandle* InitPreview(std::unique_ptr<PreviewPlatform> platform, std::u16string_view ui_module_path);
// JCPDuplicateHandle.
[[nodiscard]] PreviewHandle* DuplicatePreview(PreviewHandle& handle);
// JCPFree: the shared part goes with the last handle of the family.
void FreePreview(PreviewHandle* handle);

// JCPAnalyzePage: |path| null counts a page without records, empty adds
// blank records. 0, or the first page id of the sheet just completed.
[[nodiscard]] std::uint32_t AnalyzePage(PreviewHandle& handle, const char16_t* path);
[[nodiscard]] bool GetPageData(PreviewHandle& handle, std::uint32_t page_id, PageData& data);
[[nodiscard]] bool GetPagePrint(PreviewHandle& handle, std::uint32_t page_id, bool& print);
[[nodiscard]] bool SetPagePrint(PreviewHandle& handle, std::uint32_t page_id, bool print);
[[nodiscard]] bool GetWatermark(PreviewHandle& handle, std::span<std::uint8_t, kWatermarkRecordSize> record);
[[nodiscard]] bool SetWatermark(PreviewHandle& handle, std::span<const std::uint8_t, kWatermarkRecordSize> record);
// JCPRenderRect(Ex): |origin| in page pixels of the sheet, |scale| output
// pixels per page pixel; |whole_poster| shows a poster page whole.
[[nodiscard]] bool RenderRect(PreviewHandle& handle, std::uint32_t page_id, std::uint8_t* bitmap,
                              std::array<std::int32_t, 2> origin, double scale, bool whole_poster);
void CancelRender(PreviewHandle& handle);
[[nodiscard]] bool GetRenderProgress(PreviewHandle& handle, RenderProgress& progress);

// The index file's path (tests).
[[nodiscard]] std::u16string IndexPathOf(const PreviewHandle& handle);

}  // namespace vrx::render::preview
