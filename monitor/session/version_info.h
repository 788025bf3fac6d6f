// The version dialog's data: what the pieces involved report about their
// versions, and the texts shown for them. Portable: the files, the profile
// and the registry are read on the Windows side.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrx {

// Longest version text shown; longer data from a file or the registry is cut.
inline constexpr size_t kMaxVersionChars = 64;

// What was found, as read (texts still unchecked).
struct VersionFacts {
  std::optional<std::wstring> environment;  // file version of the environment program ("VXT_ENV")
  std::optional<std::wstring> own;          // file version of the status monitor library
  std::wstring profile;                     // the model's profile value "OVWVER"
  std::wstring library;                     // the communication library's file name ("KXAPI32")
  std::optional<std::wstring> library_version;   // from the library version records
  std::optional<std::wstring> receiver_version;  // file version of the receiver program ("VXT_RCV")
  bool library_has_env_info = false;        // the library exports "KXGetEnvInfo"
};

// The texts of the dialog; empty where nothing is shown.
struct VersionTexts {
  std::wstring environment;
  std::wstring own;
  std::wstring profile;
  std::wstring library;  // the library's file name
  std::wstring library_version;
  std::wstring receiver_version;  // only for the generation with a receiver program
  bool env_info_notice = false;   // the two notice controls are shown
  friend bool operator==(const VersionTexts&, const VersionTexts&) = default;
};

// The library's file name without any directory part; "KXAPI.DLL" when the
// name is empty.
[[nodiscard]] std::wstring LibraryFileName(std::wstring_view configured);

// The values of the library version records that hold |library|'s version,
// in the order they are tried.
[[nodiscard]] std::vector<std::wstring> LibraryVersionValueNames(std::wstring_view library);

// Whether the library's generation has a receiver program ("KXAPI3.DLL").
[[nodiscard]] bool UsesReceiverProgram(std::wstring_view library);

// A version text from outside: up to the first control character, without
// surrounding blanks, at most kMaxVersionChars.
[[nodiscard]] std::wstring CleanVersionText(std::wstring_view text);

// "Ver. " + version; empty without a version.
[[nodiscard]] std::wstring ShownVersion(const std::optional<std::wstring>& version);

[[nodiscard]] VersionTexts FormVersionTexts(const VersionFacts& facts);

}  // namespace vrx
