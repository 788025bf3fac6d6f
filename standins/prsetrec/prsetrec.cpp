// Stand-in of the status monitor library's PrSetRegDefaultValue: records
// each call's arguments in the key kCallKey and answers the DWORD
// "PrSetRegDefaultValueResult" of kStandInKey (0 when missing). Its
// PrStartView records its arguments in kViewKey and answers 0 (shown).
#include <windows.h>

#include <string>

namespace {

constexpr wchar_t kStandInKey[] = L"Software\\ORVEK\\VRX3\\StandIn";
constexpr wchar_t kCallKey[] = L"Software\\ORVEK\\VRX3\\StandIn\\PrSetRegDefaultValue";
constexpr wchar_t kViewKey[] = L"Software\\ORVEK\\VRX3\\StandIn\\PrStartView";

// A null pointer is stored as the text "<null>", so a reader of the key can tell a missing
// argument from an empty string. The byte count includes the terminator, as REG_SZ data requires:
// "ab" is written as (2 + 1) * 2 = 6 bytes.
void Record(HKEY key, const wchar_t* name, const wchar_t* value) {
  const std::wstring text = value ? value : L"<null>";
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

extern "C" __declspec(dllexport) int WINAPI PrSetRegDefaultValue(const wchar_t* printer, const wchar_t* driver,
                                                                 const wchar_t* port, const wchar_t* model,
                                                                 const wchar_t* dat_file) {
  HKEY key = nullptr;
  // An existing key is opened rather than replaced, so the strings of the latest call overwrite
  // the earlier ones while "Calls" goes on counting. If the key cannot be opened, the call goes
  // unrecorded but still gets its answer below.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kCallKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
      ERROR_SUCCESS) {
    Record(key, L"Printer", printer);
    Record(key, L"Driver", driver);
    Record(key, L"Port", port);
    Record(key, L"Model", model);
    Record(key, L"Dat", dat_file);
    // The count keeps its starting 0 when the value does not exist yet, so the first recorded call
    // stores 1.
    DWORD calls = 0, size = sizeof calls;
    RegQueryValueExW(key, L"Calls", nullptr, nullptr, reinterpret_cast<BYTE*>(&calls), &size);
    ++calls;
    RegSetValueExW(key, L"Calls", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&calls), sizeof calls);
    RegCloseKey(key);
  }
  DWORD result = 0, size = sizeof result;
  // Read again on each call, so a test can change the answer while the library stays loaded.
  RegGetValueW(HKEY_CURRENT_USER, kStandInKey, L"PrSetRegDefaultValueResult", RRF_RT_REG_DWORD, nullptr, &result,
               &size);
  return static_cast<int>(result);
}

extern "C" __declspec(dllexport) int WINAPI PrStartView(int view_type, const wchar_t* printer, const wchar_t* driver,
                                                        const wchar_t* port, const wchar_t* model,
                                                        const wchar_t* dat_file, const wchar_t* resource,
                                                        const void* extra, DWORD extra_size) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kViewKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    // A call that cannot be recorded answers 1, so it is not mistaken for a shown view.
    return 1;
  }
  Record(key, L"Printer", printer);
  Record(key, L"Driver", driver);
  Record(key, L"Port", port);
  Record(key, L"Model", model);
  Record(key, L"Dat", dat_file);
  Record(key, L"Resource", resource);
  // A null extra is recorded with size 0, whatever size came with it. Only the size is kept, not
  // the bytes that extra points to.
  const DWORD numbers[] = {static_cast<DWORD>(view_type), extra ? extra_size : 0};
  RegSetValueExW(key, L"ViewType", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&numbers[0]), sizeof(DWORD));
  RegSetValueExW(key, L"ExtraSize", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&numbers[1]), sizeof(DWORD));
  DWORD calls = 0, size = sizeof calls;
  RegQueryValueExW(key, L"Calls", nullptr, nullptr, reinterpret_cast<BYTE*>(&calls), &size);
  ++calls;
  RegSetValueExW(key, L"Calls", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&calls), sizeof calls);
  RegCloseKey(key);
  return 0;
}
