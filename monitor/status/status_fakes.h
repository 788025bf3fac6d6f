// Hand-written fakes of the status services, for tests of the status tables
// and of anything that owns a CStatusInfo.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "monitor/status/status_environment.h"

namespace vrx::fake {

class Spooler : public SpoolerQueries {
 public:
  std::optional<bool> has_jobs;                                 // nullopt: the printer cannot be opened
  std::map<std::pair<std::wstring, uint32_t>, std::wstring> data_types;  // (printer or port, job)
  std::optional<PrinterState> state;                            // nullopt: level 2 cannot be read
  std::vector<std::wstring> opened;                             // every name asked for

  std::optional<bool> HasJobs(const std::wstring& printer) override {
    opened.push_back(printer);
    return has_jobs;
  }
  std::optional<std::wstring> JobDataType(const std::wstring& name, uint32_t job_id) override {
    opened.push_back(name);
    const auto it = data_types.find({name, job_id});
    if (it == data_types.end()) return std::nullopt;
    return it->second;
  }
  std::optional<PrinterState> QueryPrinterState(const std::wstring& printer) override {
    opened.push_back(printer);
    return state;
  }
};

class Resources : public ResourceModule {
 public:
  std::map<uint32_t, std::wstring> texts;
  std::set<uint32_t> help_pages;

  std::optional<std::wstring> LoadText(uint32_t id) override {
    const auto it = texts.find(id);
    if (it == texts.end()) return std::nullopt;
    return it->second;
  }
  // The set's own element stands for the resource handle.
  const void* FindHelpPage(uint32_t id) override {
    const auto it = help_pages.find(id);
    return it == help_pages.end() ? nullptr : &*it;
  }
};

// What the utility module was asked, shared by every module a Trouble loads.
struct UtilityCalls {
  int loads = 0;
  std::vector<std::wstring> support_calls;  // "printer|driver|type"
};

class Utility : public UtilityModule {
 public:
  Utility(std::set<UtilityEntry> exports, std::map<int, int> answers, UtilityCalls* calls)
      : exports_(std::move(exports)), answers_(std::move(answers)), calls_(calls) {}

  bool Exports(UtilityEntry entry) override { return exports_.count(entry) != 0; }
  std::optional<int> IsSupportType(const std::wstring& printer, const std::wstring& driver, int type) override {
    if (!Exports(UtilityEntry::kIsSupportType)) return std::nullopt;
    if (calls_) calls_->support_calls.push_back(printer + L"|" + driver + L"|" + std::to_wstring(type));
    const auto it = answers_.find(type);
    return it == answers_.end() ? 1 : it->second;
  }

 private:
  std::set<UtilityEntry> exports_;
  std::map<int, int> answers_;  // by question; 1 (supported) when not listed
  UtilityCalls* calls_;
};

inline const std::set<UtilityEntry> kAllUtilityEntries = {
    UtilityEntry::kIsSupportType, UtilityEntry::kSetupFromVrx, UtilityEntry::kInkReplacement,
    UtilityEntry::kWndInkReplacement, UtilityEntry::kWndMethodPaperJam};

class Trouble : public TroubleQueries {
 public:
  bool htm = true;
  std::optional<std::map<std::wstring, int>> language = std::map<std::wstring, int>{};  // nullopt: no section
  bool local = true;
  bool loadable = true;
  std::set<UtilityEntry> exports = kAllUtilityEntries;
  std::map<int, int> answers;
  UtilityCalls calls;
  std::vector<std::wstring> keys_asked;

  bool HtmClassRegistered() override { return htm; }
  std::optional<int> LanguageInt(const std::wstring& profile, const std::wstring& key, int fallback) override {
    keys_asked.push_back(key);
    if (!language) return std::nullopt;
    const auto it = language->find(key);
    return it == language->end() ? fallback : it->second;
  }
  bool IsLocalPrinter() override { return local; }
  std::unique_ptr<UtilityModule> LoadUtility() override {
    ++calls.loads;
    if (!loadable) return nullptr;
    return std::make_unique<Utility>(exports, answers, &calls);
  }
};

}  // namespace vrx::fake
