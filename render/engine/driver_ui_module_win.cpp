/*
 * Loads a driver UI module and turns its optional exports into calls that cannot bring the caller
 * down with a fault. Load looks up the entry pointers once and leaves null for an export that is
 * absent; the calling methods test their pointer first and then run it inside GuardedCall.
 * QueryUiData and GetIccName treat a fault, a zero answer and a missing entry alike, while the job
 * data methods and ExFunc1 go through Guarded, which keeps a missing entry apart from a failed
 * call. The pointers are valid only as long as module_ holds the DLL.
 */
#include "render/engine/driver_ui_module_win.h"

#include <algorithm>

#include "common/win/fault_guard_win.h"
#include "common/win/module_loader_win.h"

namespace vrx::render {
namespace {

template <typename Fn>
Fn Resolve(HMODULE module, const char* name) {
  // GetProcAddress gives null for a name that is not exported, and the cast keeps it null, so a
  // null pointer means "not exported" everywhere below.
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

DriverUiModule DriverUiModule::Load(const std::wstring& full_path) {
  DriverUiModule ui;
  ui.module_ = win::LoadModule(full_path);
  // When loading fails the pointers keep their null defaults and the object is still returned; the
  // caller finds out through loaded().
  if (const HMODULE m = ui.module_.get()) {
    ui.ui_data2_ = Resolve<drvui::GetUiData2Fn>(m, drvui::kGetUiData2);
    ui.ui_data_ = Resolve<drvui::GetUiDataFn>(m, drvui::kGetUiData);
    ui.icc_name_ = Resolve<drvui::GetIccNameFn>(m, drvui::kGetIccName);
    ui.job_data_ex2_ = Resolve<drvui::GetJobDataEx2Fn>(m, drvui::kGetJobDataEx2);
    ui.job_data_ex_ = Resolve<drvui::GetJobDataExFn>(m, drvui::kGetJobDataEx);
    ui.job_data_ = Resolve<drvui::GetJobDataFn>(m, drvui::kGetJobData);
    ui.ex_func1_ = Resolve<drvui::ExFunc1Fn>(m, drvui::kExFunc1);
  }
  return ui;
}

bool DriverUiModule::QueryUiData(void* driver_data, std::span<std::uint8_t, drvui::kUiDataSize> buffer,
                                 const wchar_t* driver_info_path, const wchar_t* ui_query_name) {
  // Cleared before the entry check, so a missing module also leaves zeros and not the caller's old
  // bytes.
  std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
  if (!has_ui_data()) return false;
  void* const data = buffer.data();
  const auto ui_data2 = ui_data2_;
  const auto ui_data = ui_data_;
  const win::GuardedResult result = win::GuardedCall([&]() -> int {
    // has_ui_data() has shown that at least one pointer is set, so when the newer entry is null
    // the older one is not.
    return ui_data2 ? ui_data2(driver_data, data, driver_info_path, ui_query_name)
                    : ui_data(driver_data, data, driver_info_path);
  });
  if (result.faulted() || result.value == 0) {
    // What a refusing or faulting module left there is not an answer.
    std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
    return false;
  }
  return true;
}

std::optional<std::wstring> DriverUiModule::GetIccName(void* driver_data, std::int64_t profile_context,
                                                      const std::wstring& name) {
  if (!has_icc_name()) return std::nullopt;
  // Starts as zeros, so a module that answers success without writing anything yields length 0 and
  // is turned down below.
  wchar_t buffer[drvui::kIccNameChars] = {};
  const auto icc_name = icc_name_;
  const wchar_t* const query = name.c_str();
  const win::GuardedResult result = win::GuardedCall([&]() -> int {
    return icc_name(driver_data, profile_context, buffer, static_cast<std::uint32_t>(drvui::kIccNameChars), query);
  });
  if (result.faulted() || result.value == 0) return std::nullopt;
  // The module may fill the buffer to the end; only a terminated answer counts.
  const std::size_t length = static_cast<std::size_t>(std::find(buffer, buffer + drvui::kIccNameChars, L'\0') - buffer);
  // std::find returns the end of the buffer when there is no terminator, which makes the length
  // equal to kIccNameChars.
  if (length == 0 || length == drvui::kIccNameChars) return std::nullopt;
  return std::wstring(buffer, length);
}

namespace {

// One guarded call of an optional entry.
template <typename Call>
std::optional<int> Guarded(bool exported, Call&& call) {
  // nullopt means that no call took place, so a caller can tell an absent entry from one that
  // refused.
  if (!exported) return std::nullopt;
  const win::GuardedResult result = win::GuardedCall([&]() -> int { return call(); });
  // A fault becomes 0, the same value as a refusal by the module.
  return result.faulted() ? 0 : result.value;
}

}  // namespace

// Nothing here falls back from one job data entry to an older one, unlike QueryUiData: each method
// tries only its own entry, and nullopt lets the caller choose the next.
std::optional<int> DriverUiModule::JobDataEx2(void* driver_data, void* buffer, const wchar_t* ui_query_name) {
  const auto entry = job_data_ex2_;
  return Guarded(loaded() && entry, [&] { return entry(driver_data, buffer, ui_query_name); });
}

std::optional<int> DriverUiModule::JobDataEx(void* driver_data, void* buffer) {
  const auto entry = job_data_ex_;
  return Guarded(loaded() && entry, [&] { return entry(driver_data, buffer); });
}

std::optional<int> DriverUiModule::JobData(void* driver_data, void* buffer) {
  const auto entry = job_data_;
  return Guarded(loaded() && entry, [&] { return entry(driver_data, buffer); });
}

std::optional<int> DriverUiModule::ExFunc1(std::int32_t function, std::int32_t zero, void* in, void* out) {
  const auto entry = ex_func1_;
  return Guarded(loaded() && entry, [&] { return entry(function, zero, in, out); });
}

}  // namespace vrx::render
