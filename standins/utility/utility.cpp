// Stand-in of the maker's utility module (contract: monitor/status/
// utility_module.h). It shows no windows; every call is recorded under
// HKCU kStandInKey, so that tests can see what the monitor asked:
//
//   UtIsSupportTypeW answers the DWORD "IsSupportType" of kStandInKey (1,
//   "supported", when missing) and records "LastPrinter", "LastDriver",
//   "LastQuestion" and counts "SupportCalls". When the DWORD "Fault" is
//   non-zero it raises an access violation instead of answering.
//   The actions record "LastAction" (the entry's name), "LastPrinter",
//   "LastDriver", "LastPort", "LastModel" and, for WndInkReplacementW,
//   "LastParam"; each answers 0.
//
//   The four maintenance entries the tray calls (nozzle check, head
//   cleaning, gap alignment, automatic cleaning) record "LastAction",
//   "LastPrinter" and count "MaintenanceCalls". Before returning they wait
//   for the event named by the string "HoldEvent" (at most 10 s) when it is
//   set, else sleep "DelayMs" milliseconds when that is set, so that a test
//   can keep a call running.
//
// What a module exports is its .def file's choice: utility.def exports every
// entry, utility_partial.def only UtSetupfromVrxW and UtInkReplacementW.
#include <windows.h>

#include <cstdint>
#include <string>
#include <type_traits>

#include "monitor/status/utility_module.h"

namespace {

constexpr wchar_t kStandInKey[] = L"Software\\ORVEK\\VRX3\\StandIn\\Utility";

class StandInKey {
 public:
  StandInKey() {
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kStandInKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr) !=
        ERROR_SUCCESS) {
      key_ = nullptr;
    }
  }
  ~StandInKey() {
    if (key_) RegCloseKey(key_);
  }
  StandInKey(const StandInKey&) = delete;
  StandInKey& operator=(const StandInKey&) = delete;

  void Text(const wchar_t* name, const wchar_t* value) const {
    if (!key_) return;
    const std::wstring text = value ? value : L"<null>";
    RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }
  void Number(const wchar_t* name, DWORD value) const {
    if (key_) RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  }
  DWORD Read(const wchar_t* name, DWORD fallback) const {
    DWORD value = 0, size = sizeof value, type = 0;
    if (!key_ || RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
                     ERROR_SUCCESS || type != REG_DWORD) {
      return fallback;
    }
    return value;
  }
  std::wstring ReadText(const wchar_t* name) const {
    wchar_t text[256] = {};
    DWORD size = sizeof text - sizeof(wchar_t), type = 0;
    if (!key_ || RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
      return {};
    }
    return text;
  }

 private:
  HKEY key_ = nullptr;
};

int RecordAction(const wchar_t* action, const wchar_t* printer, const wchar_t* driver, const wchar_t* port,
                 const wchar_t* model) {
  const StandInKey key;
  key.Text(L"LastAction", action);
  key.Text(L"LastPrinter", printer);
  key.Text(L"LastDriver", driver);
  key.Text(L"LastPort", port);
  key.Text(L"LastModel", model);
  return 0;
}

int RecordMaintenance(const wchar_t* action, const wchar_t* printer) {
  std::wstring hold;
  DWORD delay = 0;
  {
    const StandInKey key;
    key.Text(L"LastAction", action);
    key.Text(L"LastPrinter", printer);
    key.Number(L"MaintenanceCalls", key.Read(L"MaintenanceCalls", 0) + 1);
    hold = key.ReadText(L"HoldEvent");
    delay = key.Read(L"DelayMs", 0);
  }
  if (!hold.empty()) {
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, hold.c_str());
    if (event) {
      WaitForSingleObject(event, 10000);
      CloseHandle(event);
    }
  } else if (delay != 0) {
    Sleep(delay < 10000 ? delay : 10000);
  }
  return 0;
}

}  // namespace

extern "C" {

int WINAPI UtPrintNozzleTestPatternW(const wchar_t* printer, const wchar_t*, const wchar_t*, const wchar_t*) {
  return RecordMaintenance(L"UtPrintNozzleTestPatternW", printer);
}
int WINAPI UtCleanHeadW(const wchar_t* printer, const wchar_t*, const wchar_t*, const wchar_t*) {
  return RecordMaintenance(L"UtCleanHeadW", printer);
}
int WINAPI UtAlignGapW(const wchar_t* printer, const wchar_t*, const wchar_t*, const wchar_t*) {
  return RecordMaintenance(L"UtAlignGapW", printer);
}
int WINAPI UtAutoCleanHeadW(const wchar_t* printer, const wchar_t*, const wchar_t*, const wchar_t*) {
  return RecordMaintenance(L"UtAutoCleanHeadW", printer);
}

int WINAPI UtSetupfromVrxW(const wchar_t* printer, const wchar_t* driver, const wchar_t* port, const wchar_t* model) {
  return RecordAction(L"UtSetupfromVrxW", printer, driver, port, model);
}

int WINAPI UtInkReplacementW(const wchar_t* printer, const wchar_t* driver, const wchar_t* port, const wchar_t* model) {
  return RecordAction(L"UtInkReplacementW", printer, driver, port, model);
}

int WINAPI UtIsSupportTypeW(const wchar_t* printer, const wchar_t* driver, int question) {
  DWORD answer = 1, fault = 0;
  {
    const StandInKey key;
    key.Text(L"LastPrinter", printer);
    key.Text(L"LastDriver", driver);
    key.Number(L"LastQuestion", static_cast<DWORD>(question));
    key.Number(L"SupportCalls", key.Read(L"SupportCalls", 0) + 1);
    answer = key.Read(L"IsSupportType", 1);
    fault = key.Read(L"Fault", 0);
  }
  if (fault != 0) RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr);
  return static_cast<int>(answer);
}

int WINAPI WndInkReplacementW(const wchar_t* printer, const wchar_t* driver, const wchar_t* port, const wchar_t* model,
                              uint16_t param) {
  StandInKey().Number(L"LastParam", param);
  return RecordAction(L"WndInkReplacementW", printer, driver, port, model);
}

int WINAPI WndMethodPaperJamW(const wchar_t* printer, const wchar_t* driver, const wchar_t* port,
                              const wchar_t* model) {
  return RecordAction(L"WndMethodPaperJamW", printer, driver, port, model);
}

}  // extern "C"

// The exports keep to the contract the monitor calls them by.
static_assert(std::is_same_v<decltype(&UtSetupfromVrxW), vrx::utility::ActionFn>);
static_assert(std::is_same_v<decltype(&UtInkReplacementW), vrx::utility::ActionFn>);
static_assert(std::is_same_v<decltype(&UtIsSupportTypeW), vrx::utility::IsSupportTypeFn>);
static_assert(std::is_same_v<decltype(&WndInkReplacementW), vrx::utility::WindowActionFn>);
static_assert(std::is_same_v<decltype(&WndMethodPaperJamW), vrx::utility::ActionFn>);
