// The model's profile ("dat" file) and the paths of the monitor's modules.
// The lookups take the printer's context (printer_context_win.h), resolved
// once by the caller; the forms taking an identity resolve a context of their
// own on each call. Paths hold at most 260 characters and a path that would
// not fit fails the operation.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "common/registry/printer_context_win.h"
#include "common/registry/printer_info_win.h"

namespace vrx {

// Driver value "Profile" when it names an existing file, else the value named
// by the model ID under Software\ORVEK\VRX3\Profile (a context holds it as
// |profile|).
[[nodiscard]] std::optional<std::wstring> GetProfilePath(const PrinterIdentity& id);

// The language section of the profile for |language_id| (falling back as the
// resource modules dictate); see profile_text.h.
[[nodiscard]] std::optional<std::wstring> SelectProfileLanguage(const std::wstring& profile, LANGID language_id);

// |key| of the user's language section: 0 and the text, -2 when empty, -1 on failure.
[[nodiscard]] int ReadProfileLangString(const wchar_t* key, std::wstring& text, const std::wstring& profile);

// A key of a profile section (empty when missing), read whole.
[[nodiscard]] std::wstring ReadProfileString(const std::wstring& profile, const std::wstring& section,
                                             const wchar_t* key);

// Driver value "InstallPath" as an existing directory, ending with "\" (a
// context holds it as |install|).
[[nodiscard]] std::optional<std::wstring> GetInstallPath(const PrinterIdentity& id);

// "PrnDll" / "BmpDll" of the model section, in the install directory (a bare
// file name when the install directory is unknown).
[[nodiscard]] std::optional<std::wstring> GetPrnDllPath(const PrinterContext& context);
[[nodiscard]] std::optional<std::wstring> GetPrnDllPath(const PrinterIdentity& id);
[[nodiscard]] std::optional<std::wstring> GetBmpDllPath(const PrinterContext& context);
[[nodiscard]] std::optional<std::wstring> GetBmpDllPath(const PrinterIdentity& id);

// The UI resource module: asked of the LMW module when the printer's driver
// has one, else "ResDll" of the language section in the install directory.
[[nodiscard]] std::optional<std::wstring> GetResPath(const PrinterContext& context);
[[nodiscard]] std::optional<std::wstring> GetResPath(const PrinterIdentity& id);

// The install directory joined with "VRXSRV_NAME" (default "VXTSRV1.EXE").
[[nodiscard]] std::optional<std::wstring> GetServicePath(const PrinterContext& context);
[[nodiscard]] std::optional<std::wstring> GetServicePath(const PrinterIdentity& id);

// The driver value |value| when it names an existing file, else the install
// directory joined with |relative| when that file exists.
[[nodiscard]] std::optional<std::wstring> GetDriverValuePath(const wchar_t* value, const std::wstring& relative,
                                                             const PrinterContext& context);
[[nodiscard]] std::optional<std::wstring> GetDriverValuePath(const wchar_t* value, const std::wstring& relative,
                                                             const PrinterIdentity& id);

}  // namespace vrx
