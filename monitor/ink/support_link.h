// The status window's support address: a local support file named in the
// registry ("KeyFile", kind 1) or a support web address ("TSupportURL", kind
// 2), looked up once when the window starts, and what its support button
// (386) does with it. Registry, file system, shell and message boxes are
// reached through interfaces so that the host tests use fakes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/gui/desktop_services.h"
#include "monitor/ink/ink_info_dialog.h"

namespace vrx {

inline constexpr int kSupportButtonId = 386;
inline constexpr int kSupportKindNone = 0;
inline constexpr int kSupportKindFile = 1;
inline constexpr int kSupportKindWeb = 2;

// Strings of the UI resource module the button uses.
inline constexpr int kIdsSupportOpenFailed = 1225;  // followed by " 3" or " 4"
inline constexpr int kIdsSupportCaption = 1609;
inline constexpr int kIdsSupportQuestion = 1610;
inline constexpr int kIdsSupportQuestionCaption = 1611;

struct SupportAddress {
  std::wstring text;
  int kind = kSupportKindNone;
  bool operator==(const SupportAddress&) const = default;
};

// The machine-wide keys the driver's installer writes (under
// HKEY_LOCAL_MACHINE), by driver name.
[[nodiscard]] std::wstring SupportFileKey(const std::wstring& driver);  // ...\<driver> PSolver
[[nodiscard]] std::wstring SupportUrlKey(const std::wstring& driver);   // ...\<driver> TS_URL

// HKEY_LOCAL_MACHINE as the lookup needs it; the real one opens each key in
// the native view first and then in the 32-bit view.
class SupportRegistry {
 public:
  virtual ~SupportRegistry() = default;
  [[nodiscard]] virtual bool KeyExists(const std::wstring& key) = 0;
  // A string value of |key|; nullopt when the key or value is missing.
  [[nodiscard]] virtual std::optional<std::wstring> ReadString(const std::wstring& key, const std::wstring& value) = 0;
  // The names of |key|'s subkeys in enumeration order.
  [[nodiscard]] virtual std::vector<std::wstring> Subkeys(const std::wstring& key) = 0;
};

using FileExists = std::function<bool(const std::wstring& path)>;

// The key file (subkey "E" first, then every subkey in enumeration order; a
// name counts only when the file exists) as kind 1; otherwise the support
// web address the same way (no existence test) as kind 2; otherwise none.
[[nodiscard]] SupportAddress LookupSupportAddress(SupportRegistry& registry, const std::wstring& driver,
                                                  const FileExists& file_exists);

// Whether |text| is an http or https address (the scheme in any case).
[[nodiscard]] bool IsWebAddress(std::wstring_view text);

// Whether a text needs right-to-left reading (Hebrew, Arabic and the scripts
// near them).
[[nodiscard]] bool NeedsRightToLeft(std::wstring_view text);

enum class SupportOutcome {
  kNoAddress,  // nothing stored: the button does nothing
  kDeclined,   // the user answered the question with anything but Yes
  kOpened,
  kFailed,     // the shell could not open it, or a registry address that is not http(s)
};

struct SupportButtonContext {
  bool ask_first = false;  // the model's profile value "SupportDialog" is 1
  StringSource strings;
  gui::ShellOpener* shell = nullptr;
  gui::MessageBoxes* boxes = nullptr;
  gui::WindowRef owner = nullptr;
};

// Command 386: asks first for a web address when the profile wants it,
// opens the address with the shell's default verb and reports a failure in
// a message box. A registry web address is opened only when it is http or
// https: anything else (a program, a file share) is refused as a failure.
[[nodiscard]] SupportOutcome OnSupportButton(const SupportAddress& address, const SupportButtonContext& context);

}  // namespace vrx
