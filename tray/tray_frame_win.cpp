/*
 * Runs the notification icon of one printer behind a hidden window. Create must come first,
 * because StartUp registers that window in the shared table, then reads the settings, loads the
 * resources, adds the icon, builds the menu and starts the timers. After that WindowProc passes
 * each message to Handle and then to DefWindowProcW. Mouse clicks and timers look at the printer
 * again, and a vanished or switched-off one leads to a posted WM_CLOSE. Closing destroys the
 * window, and DestroyFrame then gives back the table entry, the icon, the menu and the timers.
 */
#include "tray/tray_frame_win.h"

#include <shellapi.h>
#include <winspool.h>

#include <cwchar>
#include <vector>

#include "common/gui/desktop_services_win.h"
#include "common/launch/program_launch_win.h"
#include "common/layout/registry_layout.h"
#include "common/logfile/line_log_win.h"
#include "common/log/procedure_guard_win.h"
#include "common/options/command_line_win.h"
#include "common/options/temp_file_win.h"
#include "common/registry/layer_key_win.h"
#include "common/registry/machine_reg_key_win.h"
#include "common/registry/printer_info_win.h"
#include "common/registry/profile_win.h"
#include "common/registry/reg_key_win.h"
#include "common/setupdata/dat_reader_win.h"
#include "common/text/text.h"
#include "common/win/fault_guard_win.h"
#include "common/win/file_system_win.h"
#include "common/win/module_loader_win.h"
#include "common/windowtable/window_table.h"
#include "common/windowtable/window_table_win.h"
#include "tray/tray_frame_internal_win.h"

namespace vrx::tray {

namespace {

// Fixed English texts of the tray program's message boxes.
constexpr wchar_t kProductTitle[] = L"Printer Status Monitor";
constexpr wchar_t kTextNoMemory[] = L"Insufficient memory.";
// Shown when the resource module named by the profile cannot be loaded.
constexpr wchar_t kTextNoFile[] = L"Could not find specified file.";

// Profile value with the period of the printer check in milliseconds; 0 or a missing value leaves
// that timer off.
constexpr wchar_t kTrayIconEndTime[] = L"TrayIconEndTime";

PrinterState CheckPrinter(const std::wstring& printer) {
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
  win::UniquePrinter handle;
  if (OpenPrinterW(const_cast<wchar_t*>(printer.c_str()), handle.put(), &defaults)) return PrinterState::kPresent;
  // The error has to be read right after the failed open, before another call overwrites it.
  return ReadPrinterCheck(false, GetLastError());
}

// A printer that cannot be opened is kGone just when the spooler does not know its name; other
// failures give kUnknown, which callers treat as a reason to carry on.
MonitorState ReadMonitorState(const std::wstring& printer) {
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
  win::UniquePrinter handle;
  if (!OpenPrinterW(const_cast<wchar_t*>(printer.c_str()), handle.put(), &defaults)) {
    return ReadPrinterCheck(false, GetLastError()) == PrinterState::kGone ? MonitorState::kGone
                                                                           : MonitorState::kUnknown;
  }
  DWORD type = 0, value = 0, needed = 0;
  // Monitoring is off only for a DWORD of exactly 1. A missing value, another type or another
  // number falls through to kOn.
  if (GetPrinterDataW(handle.get(), const_cast<wchar_t*>(reg::kPrinterDataMonitorOff), &type,
                      reinterpret_cast<BYTE*>(&value), sizeof value, &needed) == ERROR_SUCCESS &&
      type == REG_DWORD && value == 1) {
    return MonitorState::kOff;
  }
  return MonitorState::kOn;
}

// The icon's messages come from the shell, not from this thread's input:
// the keys are read as they are now.
bool CloseKeysHeld() {
  // The high bit means the key is down at this moment; the low bit would also report an earlier
  // press.
  return (GetAsyncKeyState(VK_CONTROL) & 0x8000) && (GetAsyncKeyState(VK_SHIFT) & 0x8000) &&
         (GetAsyncKeyState(VK_SPACE) & 0x8000);
}


// Strictly less, so that the closing zero still has room within the limit.
bool CopyFits(const std::wstring& text) { return text.size() < kMaxOptionValue; }

}  // namespace

TrayEnvironment SystemTrayEnvironment() {
  // The values follow the field order of TrayEnvironment; the bare true is post_quit.
  return {CheckPrinter, ReadMonitorState, StartProgram, gui::SystemDesktopServices().message_boxes, true,
          CloseKeysHeld};
}

// ---- Start entries ----

void DeleteStartupReg(const std::wstring& name, const std::wstring& option_file) {
  const RegKey run(HKEY_CURRENT_USER, reg::kRunKey, false, KEY_ALL_ACCESS);
  if (!run.IsOpen()) return;
  // The name decides alone when given: the options file is not searched for, even if no value of
  // that name exists.
  if (!name.empty()) {
    RegDeleteValueW(run.get(), name.c_str());
    return;
  }
  // An empty text is found in every string, so without this test the loop below would delete the
  // first Run value of some other program.
  if (option_file.empty()) return;
  for (DWORD i = 0;; ++i) {
    const std::wstring value = run.EnumValue(i);
    if (value.empty()) return;
    if (run.QueryString(value.c_str()).find(option_file) != std::wstring::npos) {
      // Deleting renumbers the remaining values, so the loop ends here instead of counting on.
      RegDeleteValueW(run.get(), value.c_str());
      return;
    }
  }
}

// ---- Frame ----

TrayFrame::TrayFrame(TrayStart start, TrayEnvironment environment)
    : start_(std::move(start)), env_(std::move(environment)) {
  key_name_ = start_.printer.empty() ? start_.port : start_.printer;
  // Callbacks left empty get the real ones, so later calls need no test. message_boxes may stay
  // null, and ShowError then shows nothing.
  if (!env_.check_printer) env_.check_printer = CheckPrinter;
  if (!env_.monitor_state) env_.monitor_state = ReadMonitorState;
  if (!env_.start_process) env_.start_process = StartProgram;
  if (!env_.close_keys_held) env_.close_keys_held = CloseKeysHeld;
}

TrayFrame::~TrayFrame() {
  if (window_) {
    // DestroyWindow sends WM_DESTROY before it returns, so DestroyFrame runs while the members are
    // still alive.
    DestroyWindow(window_);
  }
  // Covers a frame whose window was never created or has already gone.
  uty_.Wait();
}

bool TrayFrame::Create(HINSTANCE instance) {
  instance_ = instance;
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_BYTEALIGNWINDOW;
  window_class.lpfnWndProc = &TrayFrame::WindowProc;
  window_class.hInstance = instance;
  window_class.lpszClassName = kTrayClassName;
  // A class that is registered already is no failure, so one process can create several frames.
  if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  // The this pointer reaches WindowProc through the creation parameters. The style lacks
  // WS_VISIBLE, so the window stays hidden.
  window_ = CreateWindowExW(0, kTrayClassName, kTrayWindowTitle, WS_OVERLAPPEDWINDOW | WS_MINIMIZE, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, this);
  return window_ != nullptr;
}

void TrayFrame::ShowError(const std::wstring& text) const {
  if (env_.message_boxes) (void)env_.message_boxes->Show(window_, text, kProductTitle, MB_OK | MB_ICONEXCLAMATION);
}

// Returns 1 when this instance may go on and 0 when it must stop, because another one serves the
// same printer or the check failed.
int TrayFrame::DuplicationChk() {
  // The real window registers at once: another instance never sees a
  // placeholder it cannot post to.
  HWND existing = nullptr;
  const int result = MultiExecuteCheck(start_.printer.c_str(), start_.port.c_str(), window_table::kKindTray, window_,
                                       &existing, mapping_);
  if (result == 0) {
    // Without a mapping there is no entry to give back, so the later release depends on this flag.
    registered_ = static_cast<bool>(mapping_);
    return 1;
  }
  if (result == 2) {
    ShowError(kTextNoMemory);
  } else if (existing && IsWindow(existing)) {
    // A second start hands its wish to the running instance and ends: with /R that instance is
    // asked to close, otherwise to read its icon choice again.
    if (start_.remove) {
      PostMessageW(existing, WM_CLOSE, 0, 0);
    } else {
      PostMessageW(existing, WM_TRAY_REREAD_ICON, 0, 0);
    }
  }
  mapping_.reset();
  return 0;
}

int TrayFrame::StartUp() {
  Log(L"CMainFrame::StartUp");
  if (DuplicationChk() == 0) return 0;
  // Getting here with /R means no other instance was running. The entry just made for this window
  // is taken out again and nothing is started.
  if (start_.remove) {
    if (registered_) (void)ReleaseMapEntry(mapping_.get(), start_.printer.c_str(), start_.port.c_str(),
                                           window_table::kKindTray);
    registered_ = false;
    mapping_.reset();
    return 0;
  }
  if (!start_.printer.empty()) {
    const MonitorState state = env_.monitor_state(start_.printer);
    if (state == MonitorState::kOff || state == MonitorState::kGone) {
      Log(L"Vrx is invalid.");
      return -1;
    }
    // Not answering (the spooler starting at log-on): go on; the timers look again.
  }
  const auto profile = GetProfilePath({start_.printer, start_.driver, start_.port, start_.model});
  if (!profile) return -1;
  profile_ = *profile;
  // The order matters: LoadRegSet reads profile_ and sets res_path_, which LoadResDll then loads.
  if (!LoadRegSet() || !LoadResDll()) return -1;
  // A refused icon gives 0 and not -1, so the printer keeps its start entry.
  if (!AddTrayIcon(icon_index_, false)) return 0;

  menu_.reset(LoadMenuW(res_module_.get(), MAKEINTRESOURCEW(kMenuResource)));
  if (menu_) {
    HMENU popup = GetSubMenu(menu_.get(), 0);
    if (popup) {
      MENUITEMINFOW info{};
      info.cbSize = sizeof info;
      info.fMask = MIIM_ID | MIIM_STRING;
      info.wID = kCommandStatusWindow;
      info.dwTypeData = key_name_.data();
      // TRUE selects the first entry by position. It gets the printer or port name as its caption
      // and the status window command as its id; the next call finds it by that id.
      SetMenuItemInfoW(popup, 0, TRUE, &info);
      SetMenuDefaultItem(popup, kCommandStatusWindow, FALSE);
      AddExMenu(popup);
    }
  }
  // Must follow the icons, the menu and AddExMenu, which need the modules. image_module_ merely
  // borrows one of the two handles, so it is cleared with them.
  res_module_.reset();
  bmp_module_.reset();
  image_module_ = nullptr;

  const std::wstring model_section = start_.model;
  printer_check_ms_ = GetPrivateProfileIntW(model_section.c_str(), kTrayIconEndTime, 0, profile_.c_str());
  // SetTimer returns 0 on failure, so the flags tell whether a timer is really running.
  if (printer_check_ms_ != 0) printer_timer_ = SetTimer(window_, kTimerPrinterCheck, printer_check_ms_, nullptr) != 0;
  mask_timer_ = SetTimer(window_, kTimerMaskCheck, kMaskCheckMs, nullptr) != 0;
  return 1;
}

void TrayFrame::DisableStart(const std::wstring& option_file) {
  DeleteStartupReg(start_.printer, option_file);
  // A start that failed before LoadRegSet has no layer key yet, so it is looked up here. The 0
  // written below makes LoadRegSet refuse the next start.
  if (!layer_key_.empty() || FindLayerKey(key_name_, start_.printer.empty(), layer_key_) == kLayerKeyFound) {
    const RegKey key(HKEY_CURRENT_USER, layer_key_, false, KEY_ALL_ACCESS);
    if (key.IsOpen()) (void)key.SetDword(reg::kTrayIconEnable, 0);
  }
}

bool TrayFrame::LoadRegSet() {
  const PrinterIdentity id{start_.printer, start_.driver, start_.port, start_.model};
  (void)GetLayerKey(id, network_, layer_key_);
  bool enabled = false;
  const RegKey key(HKEY_CURRENT_USER, layer_key_, false, KEY_READ);
  // The user's own key wins as a whole. The profile supplies the icon and the switch just when
  // that key is missing or cannot be opened, not for single missing values.
  if (!layer_key_.empty() && key.IsOpen()) {
    // A missing choice arrives as -1, which IconIndex turns into icon 0.
    icon_index_ = IconIndex(static_cast<int64_t>(key.QueryDwordOrMinusOne(reg::kTrayIconSelected)));
    enabled = key.QueryDword(reg::kTrayIconEnable, 0) != 0;
  } else {
    icon_index_ = IconIndex(GetPrivateProfileIntW(start_.model.c_str(), reg::kTrayIconSelected, 0, profile_.c_str()));
    enabled = GetPrivateProfileIntW(start_.model.c_str(), reg::kTrayIconEnable, 0, profile_.c_str()) != 0;
  }
  if (!enabled) {
    Log(L"LoadRegSet: no tray icon wanted");
    return false;
  }
  std::wstring res_name;
  if (ReadProfileLangString(reg::kResDll, res_name, profile_) != 0) return false;
  // By full path only: a bare name would be looked for in the current directory.
  const std::wstring install = InstallPath();
  if (install.empty()) return false;
  res_path_ = install + res_name;
  // An overlong path fails the start here instead of being cut.
  return CopyFits(res_path_);
}

std::wstring TrayFrame::InstallPath() const {
  return GetInstallPath({start_.printer, start_.driver, start_.port, start_.model}).value_or(L"");
}

bool TrayFrame::LoadResDll() {
  // Loaded as data: the resources can be read but no code of the module runs.
  res_module_.reset(LoadLibraryExW(res_path_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
  if (!res_module_) {
    ShowError(kTextNoFile);
    return false;
  }
  image_module_ = res_module_.get();
  const auto bmp = GetBmpDllPath({start_.printer, start_.driver, start_.port, start_.model});
  // The bitmap module is optional. If it has no full path or does not load, the images come from
  // the resource module set above.
  if (bmp && IsAbsolutePath(*bmp)) {
    bmp_module_.reset(LoadLibraryExW(bmp->c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (bmp_module_) image_module_ = bmp_module_.get();
  }
  return true;
}

bool TrayFrame::AddTrayIcon(int index, bool modify) {
  // A name of 128 or more characters gets no icon at all rather than a shortened tip.
  if (!TipFits(U(key_name_))) return false;
  index = IconIndex(index);
  if (modify) {
    if (!icon_added_ || !icons_[static_cast<size_t>(index)]) return false;
    // Only the picture changes. The window and id kept in icon_data_ from the first call tell the
    // shell which icon is meant.
    icon_data_.uFlags = NIF_ICON;
    icon_data_.hIcon = icons_[static_cast<size_t>(index)].get();
    if (!Shell_NotifyIconW(NIM_MODIFY, &icon_data_)) return false;
    icon_index_ = index;
    return true;
  }
  icon_data_ = {};
  // The version-3 record: what every shell since 2000 reads.
  icon_data_.cbSize = NOTIFYICONDATAW_V3_SIZE;
  icon_data_.hWnd = window_;
  icon_data_.uID = 0;
  icon_data_.uFlags = NIF_TIP | NIF_ICON | NIF_MESSAGE;
  icon_data_.uCallbackMessage = WM_TRAY_NOTIFY;
  // All three icons, 700 to 702, are loaded now because the modules are released after the start,
  // while ReloadIconChoice may switch to another one later.
  for (size_t i = 0; i < icons_.size(); ++i) {
    icons_[i].reset(static_cast<HICON>(
        LoadImageW(image_module_, MAKEINTRESOURCEW(kFirstIcon + static_cast<int>(i)), IMAGE_ICON, 16, 16, 0)));
  }
  icon_data_.hIcon = icons_[static_cast<size_t>(index)].get();
  // wcsncpy adds no closing zero when it cuts; the record was zeroed and the last character is
  // left alone, so the tip stays terminated.
  wcsncpy(icon_data_.szTip, key_name_.c_str(), std::size(icon_data_.szTip) - 1);
  if (!Shell_NotifyIconW(NIM_ADD, &icon_data_)) {
    Log(L"AddTrayIcon: Shell_NotifyIcon failed");
    return false;
  }
  icon_added_ = true;
  icon_index_ = index;
  return true;
}

void TrayFrame::RemovePrinterData() {
  (void)CommandLine::DelOldIconRegFile(key_name_.c_str());
  {
    const RegKey run(HKEY_CURRENT_USER, reg::kRunKey, false, KEY_ALL_ACCESS);
    if (run.IsOpen()) RegDeleteValueW(run.get(), key_name_.c_str());
  }
  std::wstring path;
  if (FindLayerKey(key_name_, start_.printer.empty(), path) == kLayerKeyFound) {
    // A key tree is deleted through its parent: for A\B\C the key A\B is opened and C is removed
    // from it.
    const size_t slash = path.rfind(L'\\');
    const RegKey parent(HKEY_CURRENT_USER, path.substr(0, slash), false, KEY_ALL_ACCESS);
    if (parent.IsOpen()) (void)parent.DeleteKeyTree(path.substr(slash + 1));
  }
}

bool TrayFrame::ChkDelPrn() {
  // A network target without a printer name has no printer to open.
  if (start_.printer.empty()) return true;
  const PrinterState state = env_.check_printer(start_.printer);
  // An unknown state counts as present, so a spooler restart does not cost the printer its
  // settings.
  if (state != PrinterState::kGone) {
    if (state == PrinterState::kUnknown) Log(L"ChkDelPrn: the spooler does not answer; looking again later");
    return true;
  }
  Log(L"ChkDelPrn: the printer is gone");
  if (printer_timer_) {
    KillTimer(window_, kTimerPrinterCheck);
    printer_timer_ = false;
  }
  RemovePrinterData();
  return false;
}

void TrayFrame::OnTimer(UINT_PTR id) {
  // The timer is stopped during the check and set again afterwards, so a slow spooler cannot make
  // checks pile up and the period counts from the end of a check.
  KillTimer(window_, id);
  if (id == kTimerMaskCheck) {
    mask_timer_ = false;
    const MonitorState state =
        start_.printer.empty() ? MonitorState::kOn : env_.monitor_state(start_.printer);
    // ChkDelPrn clears the settings of a gone printer; one that is merely switched off keeps them.
    // Both close the window, while kUnknown goes on to the next round.
    if (state == MonitorState::kOff || state == MonitorState::kGone) {
      (void)ChkDelPrn();
      PostMessageW(window_, WM_CLOSE, 0, 0);
      return;
    }
    mask_timer_ = SetTimer(window_, kTimerMaskCheck, kMaskCheckMs, nullptr) != 0;
  } else if (id == kTimerPrinterCheck) {
    printer_timer_ = false;
    // A start with /I skips the printer check here and just sets the timer again.
    if (start_.icon_install || ChkDelPrn()) {
      printer_timer_ = SetTimer(window_, kTimerPrinterCheck, printer_check_ms_, nullptr) != 0;
    } else {
      PostMessageW(window_, WM_CLOSE, 0, 0);
    }
  }
}

void TrayFrame::ReloadIconChoice() {
  const RegKey key(HKEY_CURRENT_USER, layer_key_, false, KEY_READ);
  if (!layer_key_.empty() && key.IsOpen()) {
    const long value = key.QueryDwordOrMinusOne(reg::kTrayIconSelected);
    // Without a stored choice the current icon stays, unlike at the start, where -1 becomes icon
    // 0.
    if (value != -1) (void)AddTrayIcon(IconIndex(value), true);
  }
  InvalidateRect(window_, nullptr, TRUE);
}

void TrayFrame::OnNotify(LPARAM mouse_message) {
  const auto message = static_cast<UINT>(mouse_message);
  if (message != WM_LBUTTONDBLCLK && message != WM_RBUTTONDOWN) return;
  // Looked at before any menu opens, so nothing can be started for a printer that is gone.
  if (!start_.icon_install && !ChkDelPrn()) {
    PostMessageW(window_, WM_CLOSE, 0, 0);
    return;
  }
  if (message == WM_LBUTTONDBLCLK) {
    // Sent as a menu command, so a double-click takes the same path as the default entry.
    PostMessageW(window_, WM_COMMAND, kCommandStatusWindow, 0);
    return;
  }
  // The keys as they were at the click: taking the focus may make the window
  // system hand out its own view of the keyboard.
  const bool close = env_.close_keys_held();
  // The window must be in the foreground, or the menu would stay open when the user clicks
  // elsewhere.
  SetForegroundWindow(window_);
  SetFocus(window_);
  if (close) {
    PostMessageW(window_, WM_CLOSE, 0, 0);
    return;
  }
  HMENU popup = menu_ ? GetSubMenu(menu_.get(), 0) : nullptr;
  if (!popup) return;
  POINT cursor{};
  GetCursorPos(&cursor);
  TrackPopupMenu(popup, TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, window_, nullptr);
  // The usual companion of SetForegroundWindow around a tray menu: an extra message makes the
  // menu's task switch complete, so the next menu does not vanish at once.
  PostMessageW(window_, WM_NULL, 0, 0);
}

void TrayFrame::DestroyFrame() {
  if (destroyed_) return;
  destroyed_ = true;
  if (mask_timer_) KillTimer(window_, kTimerMaskCheck);
  mask_timer_ = false;
  if (registered_) {
    (void)ReleaseMapEntry(mapping_.get(), start_.printer.c_str(), start_.port.c_str(), window_table::kKindTray);
    registered_ = false;
  }
  mapping_.reset();
  if (icon_added_) {
    // The shell finds the icon by the window and id in icon_data_, so this has to happen while the
    // window still exists.
    Shell_NotifyIconW(NIM_DELETE, &icon_data_);
    icon_added_ = false;
  }
  menu_.reset();
  // The closing ChkDelPrn runs on every way out, also with /I, and removes the settings of a
  // printer that has vanished meanwhile.
  if (printer_timer_) KillTimer(window_, kTimerPrinterCheck);
  printer_timer_ = false;
  (void)ChkDelPrn();
}

LRESULT CALLBACK TrayFrame::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  // The first message that carries the frame pointer. Windows may send WM_GETMINMAXINFO earlier,
  // and then frame is null below and the default handling alone runs.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    static_cast<TrayFrame*>(create->lpCreateParams)->window_ = window;
  }
  auto* frame = reinterpret_cast<TrayFrame*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Only the frame's own handling can throw; the window's bookkeeping around
  // it happens whatever it did.
  const LRESULT result = GuardWindowProcedure(L"TrayFrame::WindowProc", window, message, wparam, lparam, [&] {
    if (frame) (void)frame->Handle(message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
  });
  // The last message of a window. With window_ cleared, the destructor does not destroy it a
  // second time.
  if (message == WM_NCDESTROY && frame) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    frame->window_ = nullptr;
  }
  return result;
}

LRESULT TrayFrame::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_DESTROY:
      // A running utility call is waited for first, so it ends before the frame gives up its
      // resources.
      uty_.Wait();
      DestroyFrame();
      if (env_.post_quit) PostQuitMessage(0);
      break;
    // Nothing to do but log: DefWindowProcW destroys the window afterwards, which brings
    // WM_DESTROY.
    case WM_CLOSE:
      Log(L"WM_CLOSE");
      break;
    case WM_MEASUREITEM:
      OnMeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lparam));
      break;
    case WM_DRAWITEM:
      OnDrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
      break;
    case WM_COMMAND: {
      // The low word holds the id. Ids from kFirstDriverItem to 999 belong to the driver's own
      // entries; others besides the two fixed commands are ignored.
      const int id = LOWORD(wparam);
      if (id == kCommandStatusWindow || id == kCommandPreferences) {
        (void)StartRUZExe(id == kCommandPreferences);
      } else if (id >= kFirstDriverItem && id <= 999) {
        OnUniAux(id);
      }
      break;
    }
    case WM_TIMER:
      OnTimer(wparam);
      break;
    case WM_TRAY_NOTIFY:
      OnNotify(lparam);
      break;
    case WM_TRAY_REREAD_ICON:
      ReloadIconChoice();
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace vrx::tray
