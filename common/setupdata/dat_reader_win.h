// Answers driver values from the printer driver's setup-data file, located
// through the spooler. Every lookup locates, reads and interprets the file
// anew; nothing is cached.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "common/setupdata/setup_data.h"

namespace vrx {

inline constexpr DWORD kMissingDword = static_cast<DWORD>(-1);

// The installed driver's name, directory (no trailing backslash) and data file.
struct DriverFiles {
  std::wstring name;
  std::wstring directory;
  std::wstring data_file;
};

[[nodiscard]] std::optional<DriverFiles> LocateDriverByPrinter(const wchar_t* printer);
// The same through a printer handle already open.
[[nodiscard]] std::optional<DriverFiles> LocateDriverOfPrinter(HANDLE printer);
// The first installed driver of that name (exactly, or ignoring letter case).
[[nodiscard]] std::optional<DriverFiles> LocateDriverByName(const wchar_t* driver, bool ignore_case = false);
// The driver directory joined with "SADatI" of the data file's section
// "User Mode Printer Driver Information".
[[nodiscard]] std::optional<std::wstring> SetupDataFilePath(const DriverFiles& driver);
[[nodiscard]] PlatformVersion CurrentPlatformVersion();
// The declarations of the driver's setup-data file, read and interpreted.
[[nodiscard]] std::optional<SetupData> LoadSetupData(const DriverFiles& driver);

class CDatReader {
 public:
  // With a non-empty printer name the file is located by printer, otherwise
  // by driver name. Empty string / kMissingDword when anything is missing.
  [[nodiscard]] static std::wstring GetPrivateRegString(const wchar_t* printer, const wchar_t* driver,
                                                        const wchar_t* key_path, const wchar_t* value_name);
  [[nodiscard]] static DWORD GetPrivateRegDword(const wchar_t* printer, const wchar_t* driver,
                                                const wchar_t* key_path, const wchar_t* value_name);

 private:
  [[nodiscard]] static std::optional<SetupData> Load(const wchar_t* printer, const wchar_t* driver);
};

}  // namespace vrx
