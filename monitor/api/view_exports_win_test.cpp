// The window and dialog exports with their hosts replaced: the status
// window's start, the document properties sheet and the queue window.
#include <windows.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "common/registry/machine_reg_key_win.h"
#include "common/win/handles_win.h"
#include "monitor/api/view_hosts_win.h"
#include "monitor/api/vrxmon_exports_win.h"

namespace vrx {
namespace {

constexpr wchar_t kPrinter[] = L"ORVEK VRX-7";
constexpr wchar_t kDriver[] = L"ORVEK VRX-7 Series";
constexpr wchar_t kPort[] = L"FILE:";
constexpr wchar_t kModel[] = L"VRX-7";

struct FakeShell : ShellPrinterCommand {
  bool OpenQueue(HWND owner, const std::wstring& printer) override {
    calls.push_back(printer);
    last_owner = owner;
    return succeed;
  }
  bool succeed = true;
  std::vector<std::wstring> calls;
  HWND last_owner = nullptr;
};

struct FakeView : ViewHost {
  void OfferTrayEntry(const std::wstring& printer, const std::wstring&) override { offers.push_back(printer); }
  int RunStatusWindow(const ViewRequest& request, HMODULE resources) override {
    requests.push_back(request);
    had_resources = resources != nullptr;
    return answer;
  }
  int answer = kStartViewShown;
  std::vector<std::wstring> offers;
  std::vector<ViewRequest> requests;
  bool had_resources = false;
};

// The driver's sheet: answers its device mode size, and on the prompt copies
// the input to the output with 3 copies, then OK or Cancel.
struct FakeSheet : DocumentPropertiesHost {
  LONG Call(HANDLE, const std::wstring&, DEVMODEW* out, const DEVMODEW* in, DWORD mode) override {
    modes.push_back(mode);
    if (mode == 0) return size;
    if (mode == DM_OUT_BUFFER) {
      out->dmSize = sizeof(DEVMODEW);
      out->dmDriverExtra = static_cast<WORD>(size - static_cast<LONG>(sizeof(DEVMODEW)));
      return IDOK;
    }
    separate = out != in;
    std::memcpy(out, in, sizeof(DEVMODEW));
    out->dmCopies = 3;
    out->dmFields |= DM_COPIES;
    return answer;
  }
  LONG size = static_cast<LONG>(sizeof(DEVMODEW)) + 64;
  LONG answer = IDOK;
  bool separate = false;
  std::vector<DWORD> modes;
};

// Counts this program's spooler opens: while the counter lives, the
// program's import of OpenPrinterW points at a function that counts the call
// and passes it on. The exports under test are linked into this program, so
// every open they make goes through that import.
std::atomic<int> g_printer_opens{0};
void* g_open_printer = nullptr;

BOOL WINAPI CountingOpenPrinter(LPWSTR name, LPHANDLE handle, LPPRINTER_DEFAULTSW defaults) {
  ++g_printer_opens;
  return reinterpret_cast<decltype(&OpenPrinterW)>(g_open_printer)(name, handle, defaults);
}

// The import address slot of |function| from |dll| in this program, or null.
void** ImportSlot(const char* dll, const char* function) {
  auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name;
       ++entry) {
    if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), dll) != 0 || !entry->OriginalFirstThunk) continue;
    const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* named = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(named->Name), function) == 0) {
        return reinterpret_cast<void**>(&slots->u1.Function);
      }
    }
  }
  return nullptr;
}

class PrinterOpenCounter {
 public:
  PrinterOpenCounter() : slot_(ImportSlot("winspool.drv", "OpenPrinterW")) {
    if (!slot_) return;
    g_open_printer = *slot_;
    g_printer_opens = 0;
    Point(reinterpret_cast<void*>(&CountingOpenPrinter));
  }
  ~PrinterOpenCounter() {
    if (slot_) Point(g_open_printer);
  }
  PrinterOpenCounter(const PrinterOpenCounter&) = delete;
  PrinterOpenCounter& operator=(const PrinterOpenCounter&) = delete;

  [[nodiscard]] bool counting() const { return slot_ != nullptr; }
  [[nodiscard]] int opens() const { return g_printer_opens; }

 private:
  void Point(void* target) {
    DWORD protection = 0;
    if (!VirtualProtect(slot_, sizeof *slot_, PAGE_READWRITE, &protection)) return;
    *slot_ = target;
    (void)VirtualProtect(slot_, sizeof *slot_, protection, &protection);
  }
  void** slot_;
};

class ViewExportsTest : public testing::Test {
 protected:
  void TearDown() override {
    SetShellPrinterCommand(nullptr);
    SetViewHost(nullptr);
    SetDocumentPropertiesHost(nullptr);
  }
};

TEST_F(ViewExportsTest, QueueWindow) {
  FakeShell shell;
  SetShellPrinterCommand(&shell);
  const HWND owner = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));
  EXPECT_EQ(PrDisplaySpoolJob(nullptr, owner), -1);
  EXPECT_EQ(PrDisplaySpoolJob(L"", owner), -1);
  EXPECT_TRUE(shell.calls.empty());
  EXPECT_EQ(PrDisplaySpoolJob(kPrinter, owner), 0);
  EXPECT_EQ(shell.last_owner, owner);
  shell.succeed = false;
  EXPECT_EQ(PrDisplaySpoolJob(kPrinter, owner), kSpoolJobShellFailed);
  EXPECT_EQ(shell.calls.size(), 2u);
}

TEST_F(ViewExportsTest, DocumentPropertiesExclusionAndTarget) {
  EXPECT_EQ(DocumentPropertiesMutexName(L"\\\\server\\VRX-7"), L"VRX3 CallDocumentProperties /DP_//server/VRX-7");
  FakeSheet sheet;
  SetDocumentPropertiesHost(&sheet);
  {
    win::UniqueHandle other(CreateMutexW(nullptr, FALSE, DocumentPropertiesMutexName(kPrinter).c_str()));
    ASSERT_TRUE(other);
    EXPECT_EQ(PrDocumentProperties(kPrinter), 0);  // another instance shows it
  }
  EXPECT_EQ(PrDocumentProperties(L""), 0);
  EXPECT_EQ(PrDocumentProperties(kPrinter), 0);  // this test program is not the driver's program
  EXPECT_TRUE(sheet.modes.empty());
}

TEST_F(ViewExportsTest, SheetShownAndSaved) {
  FakeSheet sheet;
  EXPECT_EQ(ShowDocumentProperties(kPrinter, sheet), 1);
  ASSERT_GE(sheet.modes.size(), 2u);
  EXPECT_EQ(sheet.modes.front(), 0u);  // the size first
  EXPECT_EQ(sheet.modes.back(), static_cast<DWORD>(DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER));
  EXPECT_TRUE(sheet.separate);
  sheet.answer = IDCANCEL;
  EXPECT_EQ(ShowDocumentProperties(kPrinter, sheet), 0);
  sheet.answer = IDOK;
  sheet.size = 8;  // smaller than any device mode
  EXPECT_EQ(ShowDocumentProperties(kPrinter, sheet), 0);
  EXPECT_EQ(ShowDocumentProperties(L"No Such Printer", sheet), 0);
}

TEST_F(ViewExportsTest, RegistryAccessScopeKeepsWhatWasOn) {
  RegAccessModule& module = RegAccessModule::Instance();
  module.Deactivate();
  {
    const RegistryAccessScope scope(RegAccessModule::Locate::kByPrinter, kPrinter);
    EXPECT_TRUE(scope.switched_on());
    EXPECT_TRUE(module.active());
  }
  EXPECT_FALSE(module.active());
  ASSERT_EQ(module.Activate(RegAccessModule::Locate::kByPrinter, kPrinter), 1);  // a session has it on
  {
    const RegistryAccessScope scope(RegAccessModule::Locate::kByPrinter, kPrinter);
    EXPECT_FALSE(scope.switched_on());
  }
  EXPECT_TRUE(module.active());
}

TEST_F(ViewExportsTest, StartViewRunsTheWindowWithItsExtraData) {
  FakeView view;
  SetViewHost(&view);
  const uint32_t extra = 7;
  EXPECT_EQ(PrStartView(3, kPrinter, kDriver, kPort, kModel, nullptr, nullptr, &extra, sizeof extra), 0);
  EXPECT_EQ(PrStartView(3, kPrinter, kDriver, kPort, kModel, nullptr, nullptr, &extra, 2), 0);
  EXPECT_EQ(PrStartView(1, kPrinter, kDriver, kPort, kModel, nullptr, nullptr, &extra, sizeof extra), 0);
  ASSERT_EQ(view.requests.size(), 3u);
  EXPECT_TRUE(view.had_resources);
  EXPECT_EQ(view.requests[0].extra, &extra);
  EXPECT_EQ(view.requests[1].extra, nullptr);
  EXPECT_EQ(view.requests[2].extra, nullptr);
  EXPECT_EQ(view.requests[0].printer, kPrinter);
  EXPECT_FALSE(view.requests[0].dat_file.empty());
  EXPECT_EQ(view.offers.size(), 3u);
  // An incomplete identity, a missing resource library, monitoring switched off.
  EXPECT_EQ(PrStartView(1, kPrinter, kDriver, kPort, L"", nullptr, nullptr, nullptr, 0), 1);
  EXPECT_EQ(PrStartView(1, kPrinter, kDriver, kPort, kModel, nullptr, L"absent.dll", nullptr, 0), 1);
  EXPECT_EQ(PrStartView(1, L"No Such Printer", kDriver, kPort, kModel, nullptr, nullptr, nullptr, 0), 1);
  win::UniquePrinter printer;
  ASSERT_TRUE(OpenPrinterW(const_cast<wchar_t*>(kPrinter), printer.put(), nullptr));
  DWORD off = 1;
  ASSERT_EQ(SetPrinterDataW(printer.get(), const_cast<wchar_t*>(L"VRXSetting"), REG_DWORD,
                            reinterpret_cast<BYTE*>(&off), sizeof off), 0u);
  EXPECT_EQ(PrStartView(1, kPrinter, kDriver, kPort, kModel, nullptr, nullptr, nullptr, 0), 1);
  DWORD on = 0;
  (void)SetPrinterDataW(printer.get(), const_cast<wchar_t*>(L"VRXSetting"), REG_DWORD,
                        reinterpret_cast<BYTE*>(&on), sizeof on);
  EXPECT_EQ(view.requests.size(), 3u);
}

// Success means a window was shown: a host that could not show one, and the
// default host of a library without the status window, answer failure.
TEST_F(ViewExportsTest, StartViewSucceedsOnlyForAWindowThatWasShown) {
  FakeView view;
  view.answer = kStartViewFailed;
  SetViewHost(&view);
  EXPECT_EQ(PrStartView(1, kPrinter, kDriver, kPort, kModel, nullptr, nullptr, nullptr, 0), kStartViewFailed);
  EXPECT_EQ(view.requests.size(), 1u);
  // The real status window: a popup for a ready printer with nothing to
  // print closes itself once the printer's status came.
  SetViewHost(nullptr);
  EXPECT_EQ(PrStartView(1, kPrinter, kDriver, kPort, kModel, nullptr, nullptr, nullptr, 0), kStartViewShown);
}

// The whole start of the status window asks the spooler once: the export
// resolves the printer's context, and every lookup of the start (monitoring
// switch, profile, resource and bitmap modules, install folder) asks it.
TEST_F(ViewExportsTest, StartViewOpensThePrinterOnce) {
  FakeView view;
  SetViewHost(&view);
  const PrinterOpenCounter counter;
  ASSERT_TRUE(counter.counting());
  EXPECT_EQ(PrStartView(1, kPrinter, kDriver, kPort, kModel, nullptr, nullptr, nullptr, 0), 0);
  ASSERT_EQ(view.requests.size(), 1u);
  EXPECT_TRUE(view.had_resources);
  EXPECT_FALSE(view.requests[0].dat_file.empty());
  EXPECT_EQ(counter.opens(), 1);
}

}  // namespace
}  // namespace vrx
