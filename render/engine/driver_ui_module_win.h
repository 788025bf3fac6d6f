// Entry points of the driver's UI module as jobrender calls them, and the
// binding that calls them. Every function answers non-zero on success.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/win/handles_win.h"
#include "render/contract/driver_ui_contract.h"

namespace vrx::render::drvui {

// (driver data, UI data buffer of kUiDataSize bytes, driver information file
// path, UI query name)
using GetUiData2Fn = int(__cdecl*)(void* driver_data, void* ui_data, const wchar_t* driver_info_path,
                                   const wchar_t* ui_query_name);
// (driver data, UI data buffer, driver information file path)
using GetUiDataFn = int(__cdecl*)(void* driver_data, void* ui_data, const wchar_t* driver_info_path);
// (driver data, profile context, name buffer, its size in characters,
// indirect profile name) -> non-zero with a file name in the buffer.
using GetIccNameFn = int(__cdecl*)(void* driver_data, std::int64_t profile_context, wchar_t* buffer,
                                   std::uint32_t buffer_chars, const wchar_t* name);

// The preview's entries (driver_ui_contract.h): job data and DRVUIExFunc1.
using GetJobDataEx2Fn = int(__cdecl*)(void* driver_data, void* buffer, const wchar_t* ui_query_name);
using GetJobDataExFn = int(__cdecl*)(void* driver_data, void* buffer);
using GetJobDataFn = int(__cdecl*)(void* driver_data, void* buffer);
using ExFunc1Fn = int(__cdecl*)(std::int32_t function, std::int32_t zero, void* in, void* out);

}  // namespace vrx::render::drvui

namespace vrx::render {

// The driver's UI module, loaded by full path and freed when this goes.
// Every call runs inside the fault guard; a fault counts as a refusal.
class DriverUiModule {
 public:
  DriverUiModule() = default;

  // Empty (not loaded) when the file is missing or does not load.
  [[nodiscard]] static DriverUiModule Load(const std::wstring& full_path);

  [[nodiscard]] bool loaded() const { return static_cast<bool>(module_); }
  // DRVUIGetUIData2 or DRVUIGetUIData is exported.
  [[nodiscard]] bool has_ui_data() const { return loaded() && (ui_data2_ || ui_data_); }
  [[nodiscard]] bool has_icc_name() const { return loaded() && icc_name_; }

  // The printable-area query. The buffer is zero-filled first; with
  // DRVUIGetUIData2 exported it is used (with the query name), else
  // DRVUIGetUIData. False, with the buffer zero again, when neither exists,
  // the module answers 0 or it faults.
  [[nodiscard]] bool QueryUiData(void* driver_data, std::span<std::uint8_t, drvui::kUiDataSize> buffer,
                                 const wchar_t* driver_info_path, const wchar_t* ui_query_name);

  // The file name of an indirect profile name. nullopt when the entry is
  // missing, refuses, faults, or answers an empty or unterminated name.
  [[nodiscard]] std::optional<std::wstring> GetIccName(void* driver_data, std::int64_t profile_context,
                                                       const std::wstring& name);

  // The preview's entries: nullopt when the module does not export the
  // entry, else its answer (a fault answers 0).
  [[nodiscard]] std::optional<int> JobDataEx2(void* driver_data, void* buffer, const wchar_t* ui_query_name);
  [[nodiscard]] std::optional<int> JobDataEx(void* driver_data, void* buffer);
  [[nodiscard]] std::optional<int> JobData(void* driver_data, void* buffer);
  [[nodiscard]] std::optional<int> ExFunc1(std::int32_t function, std::int32_t zero, void* in, void* out);

 private:
  win::UniqueModule module_;
  drvui::GetUiData2Fn ui_data2_ = nullptr;
  drvui::GetUiDataFn ui_data_ = nullptr;
  drvui::GetIccNameFn icc_name_ = nullptr;
  drvui::GetJobDataEx2Fn job_data_ex2_ = nullptr;
  drvui::GetJobDataExFn job_data_ex_ = nullptr;
  drvui::GetJobDataFn job_data_ = nullptr;
  drvui::ExFunc1Fn ex_func1_ = nullptr;
};

}  // namespace vrx::render
