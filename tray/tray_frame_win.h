// The tray program's hidden frame window: one printer's notification icon,
// its menu, the timers that notice a vanished or switched-off printer, and
// what the menu starts (the launcher, declared programs, the driver updater,
// utility calls on a worker thread).
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <array>
#include <functional>
#include <string>

#include "common/gui/desktop_services.h"
#include "common/thread/worker.h"
#include "common/win/handles_win.h"
#include "common/window_messages.h"
#include "tray/tray_core.h"

namespace vrx::tray {

inline constexpr wchar_t kTrayClassName[] = L"TrayIconWClass";
inline constexpr wchar_t kTrayWindowTitle[] = L"VRX3 TrayIcon";
inline constexpr UINT_PTR kTimerPrinterCheck = 2;
inline constexpr UINT_PTR kTimerMaskCheck = 4;
inline constexpr UINT kMaskCheckMs = 3000;
inline constexpr int kMenuResource = 801;
inline constexpr int kFirstIcon = 700;

// What the frame learns about its printer from the spooler.
enum class MonitorState { kOn, kOff, kGone, kUnknown };

// The platform the frame acts on; tests replace parts of it.
struct TrayEnvironment {
  // The printer check (OpenPrinter with use access).
  std::function<PrinterState(const std::wstring& printer)> check_printer;
  // The monitoring switch: present printers read their printer data.
  std::function<MonitorState(const std::wstring& printer)> monitor_state;
  // Creates a process with |command_line|; false when it could not start.
  std::function<bool(const std::wstring& command_line)> start_process;
  gui::MessageBoxes* message_boxes = nullptr;
  // The program ends its message loop when the window goes; tests do not.
  bool post_quit = true;
  // Whether Ctrl, Shift and Space are all held down now (the hidden close).
  std::function<bool()> close_keys_held;
};
[[nodiscard]] TrayEnvironment SystemTrayEnvironment();

// The per-printer utility call: one worker at a time, guarded by a named
// semaphore so that another process cannot run one for the same printer.
class UtyCall {
 public:
  UtyCall() = default;
  ~UtyCall();
  UtyCall(const UtyCall&) = delete;
  UtyCall& operator=(const UtyCall&) = delete;

  // 1 started, 0 a call runs already, -1 the command or module is unusable
  // or the worker could not start (the semaphore is free again).
  [[nodiscard]] int Start(const std::wstring& printer, const std::wstring& module_path, int function);
  // Waits until a running worker has finished.
  void Wait();

 private:
  win::UniqueHandle semaphore_;
  Worker worker_;  // declared after the semaphore: it ends first
};

struct TrayStart {
  std::wstring printer, driver, port, model;
  bool remove = false;        // /R
  bool icon_install = false;  // /I
};

class TrayFrame {
 public:
  TrayFrame(TrayStart start, TrayEnvironment environment);
  ~TrayFrame();
  TrayFrame(const TrayFrame&) = delete;
  TrayFrame& operator=(const TrayFrame&) = delete;

  // Registers the class and creates the hidden window (minimised, overlapped).
  [[nodiscard]] bool Create(HINSTANCE instance);
  // 1 started, 0 stop quietly, -1 stop and remove this printer's start entry.
  [[nodiscard]] int StartUp();
  // The clean-up of a -1 start: Run value, options file, tray switch off.
  void DisableStart(const std::wstring& option_file);

  [[nodiscard]] HWND window() const { return window_; }
  [[nodiscard]] HMENU menu() const { return menu_.get(); }
  [[nodiscard]] int icon_index() const { return icon_index_; }
  [[nodiscard]] bool icon_added() const { return icon_added_; }
  [[nodiscard]] const std::wstring& layer_key() const { return layer_key_; }
  [[nodiscard]] const std::wstring& key_name() const { return key_name_; }
  [[nodiscard]] const TrayStart& start() const { return start_; }

  // True unless the printer is really gone; a gone printer's Run value,
  // options file and layer key are removed first.
  [[nodiscard]] bool ChkDelPrn();
  // Commands of the menu (900, 901, 920-999).
  [[nodiscard]] bool StartRUZExe(bool preferences);
  void OnUniAux(int id);
  UtyCall& uty_call() { return uty_; }
  // The driver menu's Menu value of |id|.
  [[nodiscard]] std::wstring MenuCommand(int id) const;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);

  [[nodiscard]] int DuplicationChk();
  [[nodiscard]] bool LoadRegSet();
  [[nodiscard]] bool LoadResDll();
  [[nodiscard]] bool AddTrayIcon(int index, bool modify);
  void AddExMenu(HMENU menu);
  void OnNotify(LPARAM mouse_message);
  void OnTimer(UINT_PTR id);
  void ReloadIconChoice();
  void OnMeasureItem(MEASUREITEMSTRUCT* item);
  void OnDrawItem(const DRAWITEMSTRUCT* item);
  void DestroyFrame();
  void ShowError(const std::wstring& text) const;
  void RemovePrinterData();
  [[nodiscard]] std::wstring InstallPath() const;
  [[nodiscard]] std::wstring Resolve(const std::wstring& name) const;

  TrayStart start_;
  TrayEnvironment env_;
  std::wstring key_name_;  // printer name, else port name
  std::wstring profile_;
  std::wstring res_path_;
  std::wstring layer_key_;
  bool network_ = false;
  win::UniqueModule res_module_;
  win::UniqueModule bmp_module_;
  HMODULE image_module_ = nullptr;  // icons and bitmaps: the bitmap module, else the UI module
  HINSTANCE instance_ = nullptr;
  HWND window_ = nullptr;
  win::UniqueMenu menu_;
  NOTIFYICONDATAW icon_data_{};
  bool icon_added_ = false;
  std::array<win::UniqueIcon, 3> icons_;
  int icon_index_ = 0;
  win::UniqueHandle mapping_;
  bool registered_ = false;
  UINT printer_check_ms_ = 0;
  bool printer_timer_ = false;
  bool mask_timer_ = false;
  bool destroyed_ = false;
  struct Item {
    win::UniqueGdiObject bitmap;
    int id = 0;
    std::wstring caption;
  };
  std::array<Item, kDriverItemCount> items_;
  int driver_update_id_ = 0;
  UtyCall uty_;
};

// The Run value of the tray entry |name| goes; without a name, the first
// value whose data names |option_file|.
void DeleteStartupReg(const std::wstring& name, const std::wstring& option_file);

}  // namespace vrx::tray
