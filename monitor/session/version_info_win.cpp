#include "monitor/session/version_info_win.h"

#include <cstring>
#include <vector>

#include "monitor/session/check_bid.h"

namespace vrx {

std::optional<std::wstring> FileVersionString(const std::wstring& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0 || size > (1u << 20)) return std::nullopt;
  std::vector<uint8_t> data(size, 0);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data())) return std::nullopt;
  void* translation = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &translation, &length) || !translation ||
      length < 2 * sizeof(WORD)) {
    return std::nullopt;
  }
  WORD pair[2] = {};
  std::memcpy(pair, translation, sizeof pair);
  const std::wstring block = VersionBlockPath(pair[0], pair[1]) + L"FileVersion";
  void* text = nullptr;
  UINT chars = 0;
  if (!VerQueryValueW(data.data(), block.c_str(), &text, &chars) || !text || chars == 0) return std::nullopt;
  // The length counts characters, the terminator included; never read past
  // the resource.
  const auto* begin = static_cast<const wchar_t*>(text);
  const auto* end_of_data = reinterpret_cast<const wchar_t*>(data.data() + data.size());
  if (begin < reinterpret_cast<const wchar_t*>(data.data()) || begin + chars > end_of_data) return std::nullopt;
  std::wstring version(begin, chars);
  const size_t zero = version.find(L'\0');
  if (zero != std::wstring::npos) version.resize(zero);
  if (version.empty()) return std::nullopt;
  return version;
}

std::wstring ShownVersion(const std::optional<std::wstring>& version) {
  return version ? L"Ver. " + *version : std::wstring();
}

}  // namespace vrx
