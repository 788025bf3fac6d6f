// The band pipeline bound to Win32 for one job: the driver's modules found
// through the job's driver information file and loaded by path, page files
// mapped through the file API, the page heap, and the caller's ProgressBlock
// with its mutex.
#pragma once

#include <memory>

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

}  // namespace vrx::render::job
