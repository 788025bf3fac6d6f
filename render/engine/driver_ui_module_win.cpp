#include "render/engine/driver_ui_module_win.h"

#include <algorithm>

#include "common/win/fault_guard_win.h"
#include "common/win/module_loader_win.h"

namespace vrx::render {
namespace {

template <typename Fn>
Fn Resolve(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

DriverUiModule DriverUiModule::Load(const std::wstring& full_path) {
  DriverUiModule ui;
  ui.module_ = win::LoadModule(full_path);
  if (const HMODULE m = ui.module_.get()) {
    ui.ui_data2_ = Resolve<drvui::GetUiData2Fn>(m, drvui::kGetUiData2);
    ui.ui_data_ = Resolve<drvui::GetUiDataFn>(m, drvui::kGetUiData);
    ui.icc_name_ = Resolve<drvui::GetIccNameFn>(m, drvui::kGetIccName);
  }
  return ui;
}

bool DriverUiModule::QueryUiData(void* driver_data, std::span<std::uint8_t, drvui::kUiDataSize> buffer,
                                 const wchar_t* driver_info_path, const wchar_t* ui_query_name) {
  std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
  if (!has_ui_data()) return false;
  void* const data = buffer.data();
  const auto ui_data2 = ui_data2_;
  const auto ui_data = ui_data_;
  const win::GuardedResult result = win::GuardedCall([&]() -> int {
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
  wchar_t buffer[drvui::kIccNameChars] = {};
  const auto icc_name = icc_name_;
  const wchar_t* const query = name.c_str();
  const win::GuardedResult result = win::GuardedCall([&]() -> int {
    return icc_name(driver_data, profile_context, buffer, static_cast<std::uint32_t>(drvui::kIccNameChars), query);
  });
  if (result.faulted() || result.value == 0) return std::nullopt;
  // The module may fill the buffer to the end; only a terminated answer counts.
  const std::size_t length = static_cast<std::size_t>(std::find(buffer, buffer + drvui::kIccNameChars, L'\0') - buffer);
  if (length == 0 || length == drvui::kIccNameChars) return std::nullopt;
  return std::wstring(buffer, length);
}

}  // namespace vrx::render
