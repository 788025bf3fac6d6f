// The driver's setup-data file declares the machine registry values that its
// installer writes (REGPATH / REGENTER lines in section "Install"). Driver
// values are answered from these declarations, interpreted for the running
// platform, rather than read back from the registry.
//
// This is the portable parser and lookup; locating the file through the
// spooler is the Win32 layer (dat_reader_win.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vrx {

struct PlatformVersion {
  bool is_nt = true;
  uint32_t major = 6;
  uint32_t minor = 1;
};

// What the interpretation of a file depends on besides its bytes.
struct SetupDataContext {
  std::u16string driver_dir;  // without a trailing backslash
  std::u16string system_dir;
  PlatformVersion platform;
};

enum class SetupValueType : uint32_t { kString = 1, kDword = 4 };  // REG_SZ, REG_DWORD

struct SetupPath {
  std::u16string name;
  std::u16string key_path;  // below HKEY_LOCAL_MACHINE\ .
};

struct SetupValue {
  std::u16string path_name;
  std::u16string value_name;
  SetupValueType type = SetupValueType::kString;
  std::u16string text;  // kString
  uint32_t number = 0;  // kDword
};

class SetupData {
 public:
  // Interprets one file. Succeeds only when at least one path and one value
  // were declared; otherwise both lists are left empty.
  [[nodiscard]] bool Load(std::span<const uint8_t> file, const SetupDataContext& context);

  [[nodiscard]] std::optional<std::u16string> FindString(std::u16string_view key_path,
                                                         std::u16string_view value_name) const;
  [[nodiscard]] std::optional<uint32_t> FindDword(std::u16string_view key_path,
                                                  std::u16string_view value_name) const;

  [[nodiscard]] const std::vector<SetupPath>& paths() const { return paths_; }
  [[nodiscard]] const std::vector<SetupValue>& values() const { return values_; }

 private:
  [[nodiscard]] const SetupValue* Find(std::u16string_view key_path, std::u16string_view value_name,
                                       SetupValueType type) const;

  std::vector<SetupPath> paths_;
  std::vector<SetupValue> values_;
};

// The building blocks, exposed for tests and tools.
[[nodiscard]] std::vector<std::string> SplitSetupFields(std::string_view value);
// Removes enclosing double quotes and turns "" into "; nullopt when |field| is not quoted.
[[nodiscard]] std::optional<std::string> UnquoteSetupField(std::string_view field);
[[nodiscard]] bool SetupFilterMatches(std::string_view filter, const PlatformVersion& platform);

}  // namespace vrx
