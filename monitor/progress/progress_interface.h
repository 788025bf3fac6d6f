// The progress interface as the meter uses it: the eleven OVMA_* operations.
// The link object implements it over the maker's module or the progress
// service; tests implement it with fakes.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vrx::progress {

// An open progress handle; 0 is none.
using ProgressHandle = std::uintptr_t;

class ProgressInterface {
 public:
  virtual ~ProgressInterface() = default;

  // OVMA_Load: binds the module or the service for |printer|; the starting
  // job decides between them. False on failure.
  [[nodiscard]] virtual bool Load(std::u16string_view module_name, std::u16string_view printer,
                                  std::uint32_t starting_job, std::u16string_view service_name) = 0;
  // OVMA_Free.
  [[nodiscard]] virtual bool Free() = 0;
  // OVMA_Open with the opening job; 0 on failure.
  [[nodiscard]] virtual ProgressHandle Open(std::u16string_view printer, std::u16string_view port,
                                            std::uint32_t level, std::uint32_t job) = 0;
  [[nodiscard]] virtual int Close(ProgressHandle handle) = 0;
  // Non-zero while the interface reports jobs.
  [[nodiscard]] virtual int Test(ProgressHandle handle) = 0;
  // The interface's current job; 0 when none.
  [[nodiscard]] virtual std::uint32_t GetCurrentJob(ProgressHandle handle) = 0;
  // Non-zero while |job| is under way.
  [[nodiscard]] virtual int TestJob(ProgressHandle handle, std::uint32_t job) = 0;
  // Writes job information |info_id|; |data| empty sends none.
  [[nodiscard]] virtual int SetJobInfo(ProgressHandle handle, std::uint32_t job, std::uint32_t info_id,
                                       std::span<const std::uint8_t> data) = 0;
  // Reads job information |info_id| into |buffer| (never past it); |needed|
  // is the size the interface reported.
  [[nodiscard]] virtual int GetJobInfo(ProgressHandle handle, std::uint32_t job, std::uint32_t info_id,
                                       std::span<std::uint8_t> buffer, std::uint32_t& needed) = 0;
  [[nodiscard]] virtual int StartProgress(ProgressHandle handle, std::uint32_t job) = 0;
  [[nodiscard]] virtual int EndProgress(ProgressHandle handle, std::uint32_t job) = 0;
};

}  // namespace vrx::progress
