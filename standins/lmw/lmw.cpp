// Stand-in of the driver's LMW module: answers library paths from the
// driver data file it was initialised with (section and key as asked, the
// file name joined to the data file's directory).
//
// Tests make an entry point fault (a real access violation) by naming it in
// the string "Fault" under HKCU Software\ORVEK\VRX3\StandIn\Lmw.
#include <windows.h>

#include <cwchar>
#include <string>

#include "common/registry/lmw_module_win.h"

namespace {

struct Session {
  std::wstring driver;
  std::wstring data_file;
};

constexpr wchar_t kStandInKey[] = L"Software\\ORVEK\\VRX3\\StandIn\\Lmw";

// Faults when the test asked for a fault in |entry|.
void FaultIfAsked(const wchar_t* entry) {
  wchar_t chosen[64] = {};
  DWORD size = sizeof chosen;
  if (RegGetValueW(HKEY_CURRENT_USER, kStandInKey, L"Fault", RRF_RT_REG_SZ, nullptr, chosen, &size) != ERROR_SUCCESS ||
      wcscmp(chosen, entry) != 0) {
    return;
  }
  volatile int* volatile target = nullptr;
  *target = 1;
}

int CopyOut(const std::wstring& text, wchar_t* buffer, DWORD* size) {
  if (!size) return 0;
  const DWORD needed = static_cast<DWORD>(text.size() + 1);
  if (!buffer || *size < needed) {
    *size = needed;
    return 0;
  }
  text.copy(buffer, text.size());
  buffer[text.size()] = L'\0';
  *size = needed;
  return vrx::lmw::kOk;
}

}  // namespace

extern "C" {

__declspec(dllexport) int WINAPI LMWInitialize(int version, const vrx::lmw::DriverPair* pair, HANDLE* handle) {
  FaultIfAsked(L"LMWInitialize");
  if (version != vrx::lmw::kVersion || !pair || !pair->driver_name || !pair->data_file || !handle) return 0;
  *handle = new Session{pair->driver_name, pair->data_file};
  return vrx::lmw::kOk;
}

__declspec(dllexport) int WINAPI LMWUnInitialize(HANDLE handle) {
  FaultIfAsked(L"LMWUnInitialize");
  delete static_cast<Session*>(handle);
  return vrx::lmw::kOk;
}

__declspec(dllexport) int WINAPI LMWGetLibraryPath(HANDLE handle, const wchar_t* section, const wchar_t* key,
                                                   wchar_t* buffer, DWORD* size) {
  FaultIfAsked(L"LMWGetLibraryPath");
  const auto* session = static_cast<const Session*>(handle);
  if (!session || !section || !key) return 0;
  wchar_t name[MAX_PATH] = {};
  if (!GetPrivateProfileStringW(section, key, L"", name, MAX_PATH, session->data_file.c_str())) return 0;
  const size_t slash = session->data_file.rfind(L'\\');
  const std::wstring directory = slash == std::wstring::npos ? L"" : session->data_file.substr(0, slash + 1);
  return CopyOut(directory + name, buffer, size);
}

__declspec(dllexport) int WINAPI LMWGetInformation(HANDLE handle, DWORD item, wchar_t* buffer, DWORD* size) {
  const auto* session = static_cast<const Session*>(handle);
  if (!session) return 0;
  if (item == 1) return CopyOut(session->driver, buffer, size);
  if (item == 2) return CopyOut(session->data_file, buffer, size);
  return 0;
}

}  // extern "C"
