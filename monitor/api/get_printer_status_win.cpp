/*
 * Runs a one-shot status query: it loads the communication library, compares the printer's model
 * with the driver's, opens a channel that offers status and hands the reply to the caller in a
 * global memory block. ProcMain drives these steps in a fixed order, because each later step uses
 * the entry points or the handle an earlier one obtained. The steps share the printer name, kept
 * in wide and ANSI form, and one Library object. Negative results are errors, and a positive
 * result of the query is the length of the reply in bytes. Once KXInitialize has been called,
 * EndProc must run before ProcMain returns.
 */
#include "monitor/api/get_printer_status_win.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "common/layout/registry_layout.h"
#include "common/log/scope_log.h"
#include "common/registry/machine_reg_key_win.h"
#include "common/registry/printer_info_win.h"
#include "common/registry/profile_win.h"
#include "common/setupdata/dat_reader_win.h"
#include "common/text/text.h"
#include "common/text/text_win.h"
#include "common/win/module_loader_win.h"
#include "monitor/comm/kx_api_win.h"

namespace vrx {
namespace {

// One probe serves the whole process; it is atomic because it may be set while a query runs on
// another thread.
std::atomic<QueryProbe> g_probe{nullptr};

// The library for a one-shot query: the configured name (else "KXAPI.DLL"),
// from the driver's install directory for the newer library generations.
std::wstring OneShotLibrary(const PrinterIdentity& id, bool& failed) {
  LogScope log(L"CGetPrinterStatus::LoadLibrary");
  // Set on each call, so that the caller can tell a missing install directory from a usable name.
  failed = false;
  std::wstring name = ConfiguredKxApiName(id);
  if (name.empty()) name = reg::kDefaultKxApi;
  const DWORD version = GetKxApiVersion(id);
  // On NT 5 and later, version 4 is taken from the install directory and version 3 keeps its bare
  // name. Version 0 is decided by the file name: KXAPI4.DLL gets the directory, KXAPI.DLL does
  // not.
  if (CGetPrinterStatus::CheckOSVersion() == 6 &&
      (version > 3 || (version == 0 && EqualsIgnoreAsciiCase(name, L"KXAPI4.DLL")))) {
    const auto install = GetInstallPath(id);
    if (!install) {
      log.Print(L"Error : Get Driver Directory\n");
      failed = true;
      return {};
    }
    // Joined without a separator, so the install path has to end in one.
    name = *install + name;
  }
  log.Print(L"KXAPI full path : %ls\n", name.c_str());
  return name;
}

}  // namespace

void SetQueryProbe(QueryProbe probe) noexcept { g_probe.store(probe); }

// The pointer is loaded once, so a probe removed between the test and the call cannot turn into a
// call through null.
void ProbeQuery(QueryEvent event, const void* block) {
  if (const QueryProbe probe = g_probe.load()) probe(event, block);
}

// The table holds addresses inside the module, so its entries may be called only while |module| is
// held.
struct CGetPrinterStatus::Library {
  win::UniqueModule module;
  KxApiTable table;
};

// Gives a text for each value: a positive result without a case of its own is a reply length, and
// the remaining ones count as errors of the library.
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

// Condenses the version into one number: 6 for Windows 2000 (5.0) and later, 5 for NT 4, 4 for NT
// 3.51, 0 for older NT. Outside NT, version 4.10 gives 3 and 4.0 gives 1. OneShotLibrary depends
// on the 6.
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

// Loads the library, resolves its entry points and initialises it. The two results for a missing
// library or entry point are returned before KXInitialize is called, and ProcMain relies on that
// to decide whether EndProc is due.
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
  // Checking the whole set here lets the later steps call their entry points without a test of
  // their own.
  if (!t.initialize || !t.release || !t.get_available_channel || !t.open_channel || !t.close_channel ||
      !t.get_status || !t.get_device_id) {
    return kQueryEntryMissing;
  }
  const auto initialize = t.initialize;
  return GuardedKxCall("KXInitialize", [&] { return initialize(); });
}

// Returns 1 when the model in the printer's device ID equals the driver's model exactly; unlike in
// CheckModelIdIgnoringCase, a difference in case is a mismatch.
int CGetPrinterStatus::CheckModelID(Library& library) {
  LogScope log(L"CGetPrinterStatus::CheckModelID");
  const std::wstring model = GetModelId({printer_, L"", L"", L""});
  log.Print(L"Target ModelID : %ls\n", model.c_str());
  const auto get = library.table.get_device_id;
  std::vector<uint8_t> id;
  // The library is asked twice: with a null buffer for the size, then with a buffer for the bytes.
  // The log label follows from which of the two it is.
  const TwoCallOutcome fetched = KxTwoCallBytes(
      [&](uint8_t* bytes, int* size) {
        return GuardedKxCall(bytes ? "KXGetDeviceID(2nd)" : "KXGetDeviceID(1st)", [&] {
          return get(kxapi::kNameByPrinter, printer_ansi_.c_str(), reinterpret_cast<char*>(bytes), size);
        });
      },
      id);
  // An error of the size call is passed on as it is, while a size that cannot be used or a missing
  // buffer is reported as an empty device ID. After a second call its own result still has to be
  // checked.
  switch (fetched.stage) {
    case TwoCallOutcome::Stage::kFirstCall: return fetched.result;
    case TwoCallOutcome::Stage::kBadSize:
    case TwoCallOutcome::Stage::kNoBuffer: return kQueryEmptyDeviceId;
    case TwoCallOutcome::Stage::kSecondCall: break;
  }
  if (fetched.result < 0) return fetched.result;
  const std::string model_text = DeviceIdModel(DeviceIdText(id));
  log.Print(L"DeviceID : %ls\n", FromAnsiCodePage(model_text).value_or(L"?").c_str());
  // A model that has no form in the code page cannot be the printer's.
  const std::optional<std::string> wanted = ToAnsiCodePage(model);
  if (!wanted) return kQueryWrongModel;
  return model_text == *wanted ? 1 : kQueryWrongModel;
}

int CGetPrinterStatus::SelectChannel(Library& library) {
  LogScope log(L"CGetPrinterStatus::SelectChannel");
  const auto get = library.table.get_available_channel;
  std::vector<uint8_t> buffer;
  const TwoCallOutcome fetched = KxTwoCallBytes(
      [&](uint8_t* bytes, int* size) {
        return GuardedKxCall(bytes ? "KXGetAvailableChannel(2nd)" : "KXGetAvailableChannel(1st)",
                             [&] { return get(kxapi::kNameByPrinter, printer_ansi_.c_str(), bytes, size); });
      },
      buffer);
  // Library errors are passed on. A result of 0, or a size that gave no second call, means that no
  // channel was listed.
  if (fetched.stage != TwoCallOutcome::Stage::kSecondCall || fetched.result <= 0) {
    return fetched.result < 0 ? fetched.result : kQueryNoStatusChannel;
  }
  buffer.pop_back();  // the zeroed byte beyond what the library may write
  // Every entry is looked at: the first one of the channel need not be the
  // one with the status bit.
  const auto entries = ParseChannelEntries(buffer, fetched.result);
  // The order of StatusChannels() sets the preference, not the printer's order: if it lists A
  // before B and the printer reports B first, A is still the one opened, provided its entry has
  // the status bit.
  for (uint32_t channel : StatusChannels()) {
    log.Print(L"Target Channel : 0x%08x\n", channel);
    for (const auto& entry : entries) {
      log.Print(L"ChanBuff.Channel : 0x%08x, ChanBuff.Mode : 0x%04x\n", entry.channel, entry.mode);
      if (entry.channel != channel || !(entry.mode & kxapi::kModeStatus)) continue;
      log.Print(L"Open Channel : 0x%08x\n", channel);
      const auto open = library.table.open_channel;
      // Both are stored before the open call, so they name the chosen channel even when opening it
      // fails.
      channel_ = entry.channel;
      mode_ = entry.mode;
      return GuardedKxCall("KXOpenChannel",
                           [&] { return open(kxapi::kNameByPrinter, printer_ansi_.c_str(), channel); });
    }
  }
  return kQueryNoStatusChannel;
}

// Fetches the reply into a block of its own and gives it to the caller only when bytes have
// arrived. The returned length is capped by the size from the first call: a reported 80 against a
// size of 64 comes back as 64.
int CGetPrinterStatus::GetPrnStatus(Library& library, int handle, uint8_t** buffer) {
  LogScope log(L"CGetPrinterStatus::GetPrnStatus");
  const auto get = library.table.get_status;
  // The block stays with its owner until the reply is known to be there: a
  // caller that frees only after a success must not be left holding it.
  win::UniqueGlobal block;
  const TwoCallOutcome fetched = KxTwoCall(
      [&](uint8_t* bytes, int* size) {
        const int result = GuardedKxCall(bytes ? "KXGetStatus(2nd)" : "KXGetStatus(1st)",
                                         [&] { return get(handle, bytes, size); });
        if (!bytes) log.Print(L"hChannel = %#x, iRet = %d\n", handle, result);
        return result;
      },
      [&](size_t bytes) -> uint8_t* {
        log.Print(L"iSize = %d\n", static_cast<int>(bytes - 1));
        // GPTR gives fixed, zeroed memory, so the handle is also the pointer. A caller that
        // receives the block owns it and frees it with GlobalFree.
        block.reset(GlobalAlloc(GPTR, bytes));
        if (block) ProbeQuery(QueryEvent::kBlockMade, block.get());
        return static_cast<uint8_t*>(block.get());
      });
  switch (fetched.stage) {
    case TwoCallOutcome::Stage::kFirstCall: return fetched.result;
    case TwoCallOutcome::Stage::kBadSize:
    case TwoCallOutcome::Stage::kNoBuffer: return kQueryOutOfMemory;
    case TwoCallOutcome::Stage::kSecondCall: break;
  }
  if (fetched.result <= 0) {
    // A fault, an error or no bytes after all: nothing is handed out.
    ProbeQuery(QueryEvent::kBlockFreed, block.get());
    // The probe is told first, while the address still belongs to this block.
    block.reset();
    *buffer = nullptr;
    return fetched.result;
  }
  *buffer = static_cast<uint8_t*>(block.release());
  // The library reports the bytes copied; never more than the block holds.
  return std::min(fetched.result, fetched.size);
}

// Undoes the steps in reverse: channel, library state, module. The module goes last because the
// two calls before it run code inside it. A handle of 0 means that no channel was opened.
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

// Nothing is loaded until both arguments and the ANSI form of the name are in order. |*buffer| is
// written in GetPrnStatus and not before, so an earlier error leaves it as the caller had it.
int CGetPrinterStatus::ProcMain(const wchar_t* printer, uint8_t** buffer) {
  LogScope log(L"CGetPrinterStatus::ProcMain");
  ProbeQuery(QueryEvent::kQueryStart);
  if (!printer || !*printer) return kQueryNoPrinterName;
  if (!buffer) return kQueryNoBufferPointer;
  printer_ = printer;
  log.Print(L"PrinterName = %ls\n", printer);
  const auto ansi = ToAnsiCodePage(printer_);
  if (!ansi) return kQueryOutOfMemory;
  printer_ansi_ = *ansi;

  Library library;
  int result = StartProc(library);
  if (result < 0) {
    log.Print(L"Error : StartProc() : %d\n", result);
    // With these two results KXInitialize was not called, so KXRelease must not be either; the
    // module is then given up when |library| goes out of scope. A failed KXInitialize is still
    // followed by KXRelease.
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
  // The channel is closed whatever the status call returned. The dump below can follow because the
  // reply lies in the global block, not in memory of the library.
  EndProc(library, handle);
  if (result > 0) {
    log.Print(L"StatusSize : %d\n", result);
    LogDump(log, *buffer, result, L"Binary_Data:");
  }
  return result;
}

// Makes the comparison through the process-wide library object instead of loading one for the
// query. Returns 1 for a match, -1 for a mismatch, a missing printer name or a disabled library,
// and otherwise the library's own negative result.
int CheckModelIdIgnoringCase(const wchar_t* printer, const wchar_t* model) {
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
      api.base().KXGetDeviceID(kxapi::kNameByPrinter, ToU16(name), &result);
  if (result < 0) {
    log.Print(L"KXAPI last error = %d\n", result);
    return result;
  }
  const std::wstring wanted = model ? model : L"";
  const std::optional<std::string> wanted_ansi = ToAnsiCodePage(wanted);
  // The condition covers both operands of &&, so a model without an ANSI form gives -1, just as a
  // different model does.
  return wanted_ansi && EqualsIgnoreAsciiCase(DeviceIdModel(device_id), *wanted_ansi) ? 1 : -1;
}

}  // namespace vrx
