// The band pipeline bound to Win32 for one job: the driver's modules found
// through the job's driver information file and loaded by path, page files
// mapped through the file API, the page heap, and the caller's ProgressBlock
// with its mutex.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "render/sheet/band_sheet_renderer.h"

namespace vrx::render::job {

class JobPipeline;
void DeleteJobPipeline(JobPipeline* pipeline);
struct JobPipelineDeleter {
  void operator()(JobPipeline* pipeline) const { DeleteJobPipeline(pipeline); }
};
using UniqueJobPipeline = std::unique_ptr<JobPipeline, JobPipelineDeleter>;

// The job's own pipeline (the library's sheet renderer); null when it cannot
// be made.
[[nodiscard]] UniqueJobPipeline MakeJobPipeline(void* job);
[[nodiscard]] SheetRenderer& RendererOf(JobPipeline& pipeline);

// The driver's modules of a job: found through its driver information file,
// loaded by full path (the print pipeline and the preview).
class WinModuleHost final : public engine::ModuleHost {
 public:
  explicit WinModuleHost(const void* job);

  std::optional<std::u16string> ModulePath(int key) override;
  void* Load(const std::u16string& path) override;
  void* Entry(void* module, std::uint16_t ordinal) override;
  void Unload(void* module) override;
  bool FlushChannel(void* channel) override;

 private:
  std::wstring driver_info_path_;
};

}  // namespace vrx::render::job
