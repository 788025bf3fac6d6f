#include "monitor/api/get_printer_status_win.h"

#include <vector>

#include "common/log/scope_log.h"
#include "common/registry/printer_info_win.h"
#include "common/registry/profile_win.h"
#include "common/registry/machine_reg_key_win.h"
#include "common/registry/registry_layout.h"
#include "common/setupdata/dat_reader_win.h"
#include "common/win/module_loader_win.h"
#include "monitor/comm/kx_api_win.h"

namespace vrx {
namespace {

constexpr int kMaxLibraryBuffer = 1 << 20;
constexpr uint32_t kQueryChannels[] = {kxapi::kChannelNetwork, kxapi::kChannelStatus, kxapi::kChannelStatus2,
                                       kxapi::kChannelStatus3, kxapi::kChannelHbm};

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The library for a one-shot query.
std::wstring OneShotLibrary(const PrinterIdentity& id, bool& failed) {
  LogScope log(L"CGetPrinterStatus::LoadLibrary");
  failed = false;
  std::wstring name = DriverValueString(id, reg::kKxApi32);
  if (name.empty()) {
    const std::wstring driver = id.driver.empty() ? GetDriverName(id.printer) : id.driver;
    if (!driver.empty()) name = MachineRegKey(DriverKeyPath(driver)).QueryString(reg::kKxApi32);
  }
  if (name.empty()) name = reg::kDefaultKxApi;
  const DWORD version = GetKxApiVersion(id);
  if (CGetPrinterStatus::CheckOSVersion() == 6 &&
      (version > 3 || (version == 0 && _wcsicmp(name.c_str(), L"KXAPI4.DLL") == 0))) {
    const auto install = GetInstallPath(id);
    if (!install) {
      log.Print(L"Error : Get Driver Directory\n");
      failed = true;
      return {};
    }
    name = *install + name;
  }
  log.Print(L"KXAPI full path : %ls\n", name.c_str());
  return name;
}

}  // namespace

struct CGetPrinterStatus::Library {
  win::UniqueModule module;
  KxApiTable table;
};

const wchar_t* DescribeQueryResult(int result) {
  switch (result) {
    case kQueryNoPrinterName: return L"printer name missing or empty";
    case kQueryNoBufferPointer: return L"no place for the buffer pointer";
    case kQueryLibraryNotLoaded: return L"the communication library could not be loaded";
    case kQueryEntryMissing: return L"the communication library lacks an entry point";
    case kQueryNoStatusChannel: return L"the printer offers no known status channel";
    case kQueryOutOfMemory: return L"out of memory, or the name has no ANSI form";
    case kQueryWrongModel: return L"the printer's model differs from the driver's model";
    case kQueryThreadFailed: return L"the query thread could not be started";
    case kQueryFault: return L"a fault inside the communication library";
    case kQueryEmptyDeviceId: return L"the printer reported an empty device ID";
    case kxapi::kStatusNotAvailable: return L"the status cannot be had now";
    default: return result > 0 ? L"status reply" : L"communication library error";
  }
}

int CGetPrinterStatus::CheckOSVersion() {
  const PlatformVersion v = CurrentPlatformVersion();
  if (v.is_nt) {
    if (v.major >= 5) return 6;
    if (v.major == 4) return 5;
    if (v.major == 3 && v.minor > 50) return 4;
    return 0;
  }
  return v.minor >= 10 ? 3 : 1;
}

int CGetPrinterStatus::StartProc(Library& library) {
  LogScope log(L"CGetPrinterStatus::StartProc");
  bool failed = false;
  const std::wstring path = OneShotLibrary({printer_, L"", L"", L""}, failed);
  if (failed) return kQueryLibraryNotLoaded;
  library.module = win::LoadModule(path);
  log.Print(L"KXAPI.DLL Instance Handle : 0x%08X\n",
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(library.module.get())));
  if (!library.module) return kQueryLibraryNotLoaded;
  ResolveKxApi(library.module.get(), library.table);
  const KxApiTable& t = library.table;
  if (!t.initialize || !t.release || !t.get_available_channel || !t.open_channel || !t.close_channel ||
      !t.get_status || !t.get_device_id) {
    return kQueryEntryMissing;
  }
  const auto initialize = t.initialize;
  return GuardedKxCall("KXInitialize", [&] { return initialize(); });
}

int CGetPrinterStatus::CheckModelID(Library& library) {
  LogScope log(L"CGetPrinterStatus::CheckModelID");
  const std::wstring model = GetModelId({printer_, L"", L"", L""});
  log.Print(L"Target ModelID : %ls\n", model.c_str());
  const auto get = library.table.get_device_id;
  int size = 0;
  int result = GuardedKxCall("KXGetDeviceID(1st)",
                             [&] { return get(kxapi::kNameByPrinter, printer_ansi_.c_str(), nullptr, &size); });
  if (result != kxapi::kBufferTooSmall) return result;
  if (size <= 0 || size > kMaxLibraryBuffer) return kQueryEmptyDeviceId;
  std::vector<char> id(static_cast<size_t>(size) + 1, '\0');
  result = GuardedKxCall("KXGetDeviceID(2nd)",
                         [&] { return get(kxapi::kNameByPrinter, printer_ansi_.c_str(), id.data(), &size); });
  if (result < 0) return result;
  id.back() = '\0';
  const std::string model_text = DeviceIdModel(id.data());
  log.Print(L"DeviceID : %ls\n", std::wstring(model_text.begin(), model_text.end()).c_str());
  const std::string wanted(model.begin(), model.end());
  return model_text == wanted ? 1 : kQueryWrongModel;
}

int CGetPrinterStatus::SelectChannel(Library& library) {
  LogScope log(L"CGetPrinterStatus::SelectChannel");
  const auto get = library.table.get_available_channel;
  int size = 0;
  int result = GuardedKxCall("KXGetAvailableChannel(1st)",
                             [&] { return get(kxapi::kNameByPrinter, printer_ansi_.c_str(), nullptr, &size); });
  if (result != kxapi::kBufferTooSmall) return result < 0 ? result : kQueryNoStatusChannel;
  if (size <= 0 || size > kMaxLibraryBuffer) return kQueryNoStatusChannel;
  std::vector<uint8_t> buffer(static_cast<size_t>(size) + 1, 0);
  result = GuardedKxCall("KXGetAvailableChannel(2nd)",
                         [&] { return get(kxapi::kNameByPrinter, printer_ansi_.c_str(), buffer.data(), &size); });
  if (result <= 0) return result < 0 ? result : kQueryNoStatusChannel;
  const auto entries = ParseChannelEntries(std::span(buffer).first(buffer.size() - 1), result);
  for (uint32_t channel : kQueryChannels) {
    log.Print(L"Target Channel : 0x%08x\n", channel);
    for (const auto& entry : entries) {
      log.Print(L"ChanBuff.Channel : 0x%08x, ChanBuff.Mode : 0x%04x\n", entry.channel, entry.mode);
      if (entry.channel != channel || !(entry.mode & kxapi::kModeStatus)) continue;
      log.Print(L"Open Channel : 0x%08x\n", channel);
      const auto open = library.table.open_channel;
      channel_ = entry.channel;
      mode_ = entry.mode;
      return GuardedKxCall("KXOpenChannel",
                           [&] { return open(kxapi::kNameByPrinter, printer_ansi_.c_str(), channel); });
    }
  }
  return kQueryNoStatusChannel;
}

int CGetPrinterStatus::GetPrnStatus(Library& library, int handle, uint8_t** buffer) {
  LogScope log(L"CGetPrinterStatus::GetPrnStatus");
  const auto get = library.table.get_status;
  int size = 0;
  int result = GuardedKxCall("KXGetStatus(1st)", [&] { return get(handle, nullptr, &size); });
  log.Print(L"hChannel = %#x, iRet = %d\n", handle, result);
  if (result != kxapi::kBufferTooSmall) return result;
  if (size <= 0 || size > kMaxLibraryBuffer) return kQueryOutOfMemory;
  log.Print(L"iSize = %d\n", size);
  auto* block = static_cast<uint8_t*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(size) + 1));
  if (!block) return kQueryOutOfMemory;
  *buffer = block;
  int capacity = size;
  result = GuardedKxCall("KXGetStatus(2nd)", [&] { return get(handle, block, &capacity); });
  // The library reports the bytes copied; never more than the block holds.
  if (result > size) result = size;
  return result;
}

void CGetPrinterStatus::EndProc(Library& library, int handle) {
  LogScope log(L"CGetPrinterStatus::EndProc");
  if (handle > 0 && library.table.close_channel) {
    const auto close = library.table.close_channel;
    (void)GuardedKxCall("KXCloseChannel", [&] { return close(handle); });
  }
  if (library.table.release) {
    const auto release = library.table.release;
    (void)GuardedKxCall("KXRelease", [&] { return release(); });
  }
  library.module.reset();
}

int CGetPrinterStatus::ProcMain(const wchar_t* printer, uint8_t** buffer) {
  LogScope log(L"CGetPrinterStatus::ProcMain");
  if (!printer || !*printer) return kQueryNoPrinterName;
  if (!buffer) return kQueryNoBufferPointer;
  printer_ = printer;
  log.Print(L"PrinterName = %ls\n", printer);
  const auto ansi = ToAnsiCodePage(std::u16string(printer_.begin(), printer_.end()));
  if (!ansi) return kQueryOutOfMemory;
  printer_ansi_ = *ansi;

  Library library;
  int result = StartProc(library);
  if (result < 0) {
    log.Print(L"Error : StartProc() : %d\n", result);
    if (result != kQueryLibraryNotLoaded && result != kQueryEntryMissing) EndProc(library, 0);
    return result;
  }
  result = CheckModelID(library);
  if (result < 0) {
    log.Print(L"Error : CheckModelID() : %d\n", result);
    EndProc(library, 0);
    return result;
  }
  const int handle = SelectChannel(library);
  if (handle <= 0) {
    log.Print(L"Error : SelectChannel() : %d\n", handle);
    EndProc(library, 0);
    return handle;
  }
  result = GetPrnStatus(library, handle, buffer);
  EndProc(library, handle);
  if (result > 0) {
    log.Print(L"StatusSize : %d\n", result);
    LogDump(log, *buffer, result, L"Binary_Data:");
  }
  return result;
}

int CheckModelID(const wchar_t* printer, const wchar_t* model) {
  LogScope log(L"CheckModelID");
  CKxApi api(CKxApiBase::Process());
  if (!api.enabled() || !printer || !*printer) {
    log.Print(L"Error : kxapi is disable\n");
    return -1;
  }
  log.Print(L"Name = %ls\n", printer);
  int result = 0;
  const std::wstring name(printer);
  const std::string device_id =
      api.base().KXGetDeviceID(kxapi::kNameByPrinter, std::u16string(name.begin(), name.end()), &result);
  if (result < 0) {
    log.Print(L"KXAPI last error = %d\n", result);
    return result;
  }
  const std::wstring wanted = model ? model : L"";
  return EqualsIgnoreAsciiCase(DeviceIdModel(device_id), std::string(wanted.begin(), wanted.end())) ? 1 : -1;
}

}  // namespace vrx
