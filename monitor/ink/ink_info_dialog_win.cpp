/*
 * Puts the cartridge dialog on screen for a model that holds its texts and icons, and supplies the
 * strings, registry data, driver data and command channel that the model and the support lookup
 * read. DoModal hands the object to the window procedure, which stores it in the window, starts
 * the model and then feeds it one reply per WM_KXCMD_REPLY. After each such step the texts are
 * copied from the model to the controls again. Closing goes the other way round: the model is
 * closed first, then the modal loop ends. The data sources report a missing item as nullopt or an
 * empty list.
 */
#include "monitor/ink/ink_info_dialog_win.h"

#include <array>
#include <utility>
#include <vector>

#include <winspool.h>

#include <cstring>

#include "common/gui/modal_dialog_win.h"
#include "common/log/procedure_guard_win.h"
#include "common/log/scope_log.h"
#include "common/registry/printer_info_win.h"
#include "common/win/handles_win.h"

namespace vrx {
namespace {

constexpr UINT kStaticSetIcon = 0x0170;  // STM_SETICON

}  // namespace

CInkInfoDlg::CInkInfoDlg(HINSTANCE resources, CartridgeChannel& channel, CsicReader csic,
                         InkInfoDialogModel::Options options)
    : resources_(resources), model_(channel, ModuleStrings(resources), std::move(csic), options) {}

INT_PTR CInkInfoDlg::DoModal(HWND owner) {
  return gui::RunModalDialog(resources_, 106, owner, &CInkInfoDlg::Procedure, reinterpret_cast<LPARAM>(this));
}

// Posted while the dialog initialises, sent later.
void CInkInfoDlg::ShowIcon(int control, bool post) const {
  const auto shown = model_.icons().find(control);
  // Null stays in place for a control without an entry in the model's icon map, and sending it
  // clears the picture. An icon that is mapped but fails to load leaves the old picture instead.
  HANDLE icon = nullptr;
  if (shown != model_.icons().end()) {
    // LR_SHARED leaves ownership with the system, so nobody destroys the handle, and loading the
    // same resource again gives the same handle.
    icon = LoadImageW(resources_, MAKEINTRESOURCEW(shown->second), IMAGE_ICON, 0, 0, LR_SHARED);
    if (!icon) return;
  }
  if (post) {
    PostMessageW(GetDlgItem(window_, control), kStaticSetIcon, reinterpret_cast<WPARAM>(icon), 0);
  } else {
    SendMessageW(GetDlgItem(window_, control), kStaticSetIcon, reinterpret_cast<WPARAM>(icon), 0);
  }
}

void CInkInfoDlg::SetInkIcon(const StatusRecord* record) {
  LogScope log(L"CInkInfoDlg::SetInkIcon");
  // window_ is set only between WM_INITDIALOG and WM_DESTROY. Outside that time the call returns
  // before it touches the model.
  if (!window_) return;
  for (const int control : model_.SetInkIcons(record)) ShowIcon(control, false);
}

void CInkInfoDlg::ShowTexts() {
  for (const auto& [id, text] : model_.texts()) SetDlgItemTextW(window_, id, text.c_str());
}

// An exception must not travel through the Windows code that calls this procedure, so the guard
// catches it and logs it with the message number.
INT_PTR CALLBACK CInkInfoDlg::Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  return GuardDialogProcedure(L"CInkInfoDlg::Procedure", message,
                              [&] { return OnMessage(window, message, wparam, lparam); });
}

INT_PTR CInkInfoDlg::OnMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Null until WM_INITDIALOG has stored the pointer. Windows sends some messages, such as
  // WM_SETFONT, before that, hence the checks of self below.
  auto* self = reinterpret_cast<CInkInfoDlg*>(GetWindowLongPtrW(window, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      self = reinterpret_cast<CInkInfoDlg*>(lparam);
      // Stored before the model starts: if Start throws, later messages still find the object and
      // the dialog can be closed normally.
      SetWindowLongPtrW(window, DWLP_USER, lparam);
      // ShowTexts and ShowIcon address their controls through window_, so it has to be set before
      // either runs.
      self->window_ = window;
      self->ShowTexts();  // all sixteen empty
      ShowWindow(window, SW_SHOW);
      self->model_.Start(window);
      // Slot icons once per dialog; shared icons of the resource module.
      for (const auto& shown : self->model_.icons()) self->ShowIcon(shown.first, true);
      // Start can settle texts at once, for example when the channel does not open. No reply
      // message would follow to show them, so they are copied here.
      self->ShowTexts();
      return TRUE;
    }
    case WM_KXCMD_REPLY:
      if (!self) return FALSE;
      // wparam carries the channel handle and lparam the size of the reply in bytes; the reply
      // itself is fetched through the channel.
      self->model_.OnReply(static_cast<int>(wparam), static_cast<int>(lparam));
      self->ShowTexts();
      return TRUE;
    case WM_COMMAND:
      if (self && LOWORD(wparam) == IDCANCEL) {
        // The model closes while the window still exists, because that window is the receiver of
        // the channel's replies.
        self->model_.Close();
        gui::EndModalDialog(window, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      if (self) self->model_.Close();
      gui::EndModalDialog(window, IDCANCEL);
      return TRUE;
    case WM_DESTROY:
      // From here on window() answers null and SetInkIcon does nothing. FALSE leaves the message
      // to the default handling.
      if (self) self->window_ = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}

StringSource ModuleStrings(HINSTANCE module) {
  // The closure keeps only the handle, so the module must stay loaded for as long as the source is
  // used.
  return [module](int id) -> std::optional<std::wstring> {
    const wchar_t* text = nullptr;
    // With a buffer size of 0 the call answers a pointer into the resource.
    const int length = LoadStringW(module, static_cast<UINT>(id), reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || !text) return std::nullopt;
    // Strings in a resource are not zero-terminated, so the copy relies on the returned length.
    return std::wstring(text, static_cast<size_t>(length));
  };
}

CsicReader InfoFileCsic(const std::wstring& info_file) {
  return [info_file](std::wstring_view key) -> std::optional<std::string> {
    std::array<wchar_t, 512> buffer{};
    // A string_view need not end in a zero, which the profile function requires, hence the copy.
    const std::wstring name(key);
    const DWORD length = GetPrivateProfileStringW(L"CSIC", name.c_str(), L"", buffer.data(),
                                                  static_cast<DWORD>(buffer.size()), info_file.c_str());
    if (length == 0) return std::nullopt;
    std::string value;
    for (DWORD i = 0; i < length; ++i) {
      const wchar_t c = buffer[i];
      // One character outside ASCII replaces the whole value, so the narrowing cast below never
      // loses bits.
      if (c > 0x7F) return std::string("?");  // not hexadecimal: refused by the decoder
      value.push_back(static_cast<char>(c));
    }
    return value;
  };
}

bool KxCartridgeChannel::Open(void* receiver) {
  static constexpr uint32_t kChannels[] = {0x10000005, 0x00000004, 0};
  return StartBlockingThread(channel_, static_cast<HWND>(receiver), kChannels);
}

std::optional<std::vector<uint8_t>> KxCartridgeChannel::TakeReply() {
  auto reply = channel_.FirstReply();
  if (!reply) return std::nullopt;
  // Dropped only after a first reply was seen, so an empty queue is left alone.
  channel_.DropFirstReply();
  return std::move(reply->reply);
}

namespace {

win::UniqueHKey OpenMachineKey(const std::wstring& key) {
  // The fallback works per key, not per value: once the key opens in the first view, a value
  // missing there is not looked up in the 32-bit view.
  for (const REGSAM view : {REGSAM{0}, REGSAM{KEY_WOW64_32KEY}}) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | view, &handle) == ERROR_SUCCESS)
      return win::UniqueHKey(handle);
  }
  return win::UniqueHKey();
}

}  // namespace

bool WinSupportRegistry::KeyExists(const std::wstring& key) { return static_cast<bool>(OpenMachineKey(key)); }

std::optional<std::wstring> WinSupportRegistry::ReadString(const std::wstring& key, const std::wstring& value) {
  const win::UniqueHKey handle = OpenMachineKey(key);
  if (!handle) return std::nullopt;
  std::array<wchar_t, 1024> buffer{};
  // Keeps one character back, since registry strings may be stored without their terminator. A
  // value over 2046 bytes fails the query and gives nullopt rather than a cut text.
  DWORD bytes = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
  DWORD type = 0;
  if (RegQueryValueExW(handle.get(), value.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes) !=
          ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return std::nullopt;
  std::wstring text(buffer.data(), bytes / sizeof(wchar_t));
  // The byte count includes a stored terminator: "AB" comes back as 6 bytes, thus 3 characters,
  // and is cut to 2 here.
  if (const size_t end = text.find(L'\0'); end != std::wstring::npos) text.resize(end);
  return text;
}

std::vector<std::wstring> WinSupportRegistry::Subkeys(const std::wstring& key) {
  std::vector<std::wstring> names;
  const win::UniqueHKey handle = OpenMachineKey(key);
  if (!handle) return names;
  for (DWORD index = 0; index < 1024; ++index) {
    std::array<wchar_t, 256> name{};
    // The call overwrites length with the size of the name, so it is reset to the full buffer on
    // every pass. Key names have at most 255 characters, which fits with the terminator.
    DWORD length = static_cast<DWORD>(name.size());
    if (RegEnumKeyExW(handle.get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    names.emplace_back(name.data(), length);
  }
  return names;
}

std::optional<std::wstring> WinDriverDataFile::DataFileOf(const std::wstring& printer) {
  auto driver = GetDriverFiles(printer);
  if (!driver || driver->data_file.empty()) return std::nullopt;
  return std::move(driver->data_file);
}

std::optional<std::wstring> WinDriverDataFile::InkInfo(const std::wstring& data_file, std::wstring_view key) {
  std::array<wchar_t, kMaxInkInfoValue + 1> buffer{};
  const std::wstring name(key);
  const DWORD length = GetPrivateProfileStringW(L"InkInfo", name.c_str(), L"", buffer.data(),
                                                static_cast<DWORD>(buffer.size()), data_file.c_str());
  if (length == 0) return std::nullopt;
  return std::wstring(buffer.data(), length);
}

bool SupportFileExists(const std::wstring& path) {
  WIN32_FIND_DATAW data{};
  const win::UniqueFind find(FindFirstFileW(path.c_str(), &data));
  // The attributes are looked at only when the search succeeded, and a directory of that name does
  // not count as a file.
  return static_cast<bool>(find) && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace vrx
