// vrxdat: prints the driver values that the monitor answers from a printer
// driver's setup-data declarations.
//
//   vrxdat PRINTER            values of the printer's driver
//   vrxdat --driver DRIVER    values of an installed driver
//   vrxdat ... KEY_PATH VALUE one value (string or DWORD)
#include <windows.h>

#include <cstdio>
#include <string>

#include "common/setupdata/dat_reader_win.h"

namespace {

// Printed in this order when the command line names no value of its own.
constexpr const wchar_t* kDriverValues[] = {
    L"Profile",       L"InstallPath",        L"ModelID",          L"MapFileName",       L"KXAPI_VERSION",
    L"VRXSRV_NAME",   L"VRXSRV_INTERNALNAME", L"VXT_ICN",         L"VXT_ENV",           L"VXT_RUN",
    L"DepExe",        L"DriverUpdateName",   L"SAgentType",       L"SAgentControlDll",  L"SMRT_MERCAL",
    L"ProgressDllName", L"LocalMonitoringTimer", L"NetworkMonitoringTimer", L"INKMONITOR_NAME",
};

// Asks for a string first and for a DWORD only when the string is empty. An empty string is
// therefore not shown as one, and a number equal to kMissingDword counts as not declared. The
// caller sets one of |printer| and |driver| and leaves the other null.
void PrintValue(const wchar_t* printer, const wchar_t* driver, const std::wstring& key, const wchar_t* name) {
  const std::wstring text = vrx::CDatReader::GetPrivateRegString(printer, driver, key.c_str(), name);
  if (!text.empty()) {
    std::wprintf(L"  %-24ls \"%ls\"\n", name, text.c_str());
    return;
  }
  const DWORD number = vrx::CDatReader::GetPrivateRegDword(printer, driver, key.c_str(), name);
  if (number != vrx::kMissingDword) {
    std::wprintf(L"  %-24ls %lu (DWORD)\n", name, static_cast<unsigned long>(number));
  } else {
    std::wprintf(L"  %-24ls (not declared)\n", name);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const wchar_t* printer = nullptr;
  const wchar_t* driver = nullptr;
  // Index of the first argument after the printer or driver; still 1 when neither was given.
  int next = 1;
  if (argc >= 3 && std::wstring(argv[1]) == L"--driver") {
    driver = argv[2];
    next = 3;
  } else if (argc >= 2 && argv[1][0] != L'-') {
    printer = argv[1];
    next = 2;
  }
  // Either nothing follows or exactly a key path and a value name: "vrxdat P" has argc 2 and next
  // 2, "vrxdat P KEY VALUE" has argc 4. A key path alone is a usage error.
  if (next == 1 || (argc != next && argc != next + 2)) {
    std::fwprintf(stderr, L"usage: vrxdat PRINTER | --driver DRIVER [KEY_PATH VALUE]\n");
    return 2;
  }

  const auto files = printer ? vrx::LocateDriverByPrinter(printer) : vrx::LocateDriverByName(driver);
  if (!files) {
    std::fwprintf(stderr, printer ? L"printer \"%ls\" not found\n" : L"driver \"%ls\" not installed\n",
                  printer ? printer : driver);
    return 1;
  }
  if (argc == next + 2) {
    // The key path is used as typed, without the prefix added below, and the status is 0 even for
    // a value that is not declared.
    PrintValue(printer, driver, argv[next], argv[next + 1]);
    return 0;
  }
  std::wprintf(L"setup data: %ls\n", vrx::SetupDataFilePath(*files).value_or(L"(none)").c_str());
  // The located driver's name completes the key, also when a printer was given.
  const std::wstring key = L"Software\\ORVEK\\VRX3\\Driver\\" + files->name;
  std::wprintf(L"%ls\n", key.c_str());
  for (const wchar_t* name : kDriverValues) PrintValue(printer, driver, key, name);
  return 0;
}
