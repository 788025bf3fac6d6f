// Win32 implementations of the status services (status_environment.h): the
// spooler, the UI resource module, the utility module and the profile, plus
// the session values and the user's nation code they are read with.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/registry/printer_info_win.h"
#include "common/win/handles_win.h"
#include "monitor/status/status_environment.h"

namespace vrx {

class WinSpooler : public SpoolerQueries {
 public:
  [[nodiscard]] std::optional<bool> HasJobs(const std::wstring& printer) override;
  [[nodiscard]] std::optional<std::wstring> JobDataType(const std::wstring& name, uint32_t job_id) override;
  [[nodiscard]] std::optional<PrinterState> QueryPrinterState(const std::wstring& printer) override;
};

// The UI resource module, kept loaded while this object lives: help page
// handles handed out stay valid until then.
class WinResourceModule : public ResourceModule {
 public:
  explicit WinResourceModule(const std::wstring& path);
  [[nodiscard]] bool loaded() const { return static_cast<bool>(module_); }
  [[nodiscard]] HMODULE module() const { return module_.get(); }

  [[nodiscard]] std::optional<std::wstring> LoadText(uint32_t id) override;
  [[nodiscard]] const void* FindHelpPage(uint32_t id) override;

 private:
  win::UniqueModule module_;
};

class WinUtilityModule : public UtilityModule {
 public:
  explicit WinUtilityModule(win::UniqueModule module) : module_(std::move(module)) {}
  [[nodiscard]] bool Exports(UtilityEntry entry) override;
  [[nodiscard]] std::optional<int> IsSupportType(const std::wstring& printer, const std::wstring& driver,
                                                 int type) override;

 private:
  win::UniqueModule module_;
};

class WinTroubleQueries : public TroubleQueries {
 public:
  // |is_local| answers whether the printer is reached locally (the status
  // channel selection of the communication binding); without it the printer
  // counts as remote, as when that selection fails.
  explicit WinTroubleQueries(std::wstring utility_path, std::function<bool()> is_local = {})
      : utility_path_(std::move(utility_path)), is_local_(std::move(is_local)) {}

  [[nodiscard]] bool HtmClassRegistered() override;
  [[nodiscard]] std::optional<int> LanguageInt(const std::wstring& profile, const std::wstring& key,
                                               int fallback) override;
  [[nodiscard]] bool IsLocalPrinter() override;
  [[nodiscard]] std::unique_ptr<UtilityModule> LoadUtility() override;

 private:
  std::wstring utility_path_;
  std::function<bool()> is_local_;
};

// The identity and its model's profile values ("INKCOLORNUM" clamped to 1-10,
// "SetupUtility", "UTILITY" joined to the install path, "IOURLMDL"). The
// driver, port and model are completed from the spooler and driver values;
// |profile| receives the profile path (empty when there is none).
[[nodiscard]] StatusSession LoadStatusSession(const PrinterIdentity& id, std::wstring* profile = nullptr);

// "Debug_Nation" of the user's debug key when present and not empty, else
// "Nation" of the user's Geo key, else 0.
[[nodiscard]] int32_t ReadNationCode();

}  // namespace vrx
