// The cartridge information dialog (template 106 of the UI resource module)
// over InkInfoDialogModel, and the Windows sources it reads: resource
// strings, the model file's [CSIC] section, the driver's data file, and the
// real command channel.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "common/window_messages.h"
#include "monitor/comm/command_channel_win.h"
#include "monitor/ink/ink_info_dialog.h"
#include "monitor/ink/support_link.h"

namespace vrx {

class CInkInfoDlg {
 public:
  // |resources| holds template 106, its strings and the slot icons.
  CInkInfoDlg(HINSTANCE resources, CartridgeChannel& channel, CsicReader csic, InkInfoDialogModel::Options options);

  // Runs the dialog through the modal runner; IDCANCEL when closed.
  [[nodiscard]] INT_PTR DoModal(HWND owner);
  [[nodiscard]] const InkInfoDialogModel& model() const { return model_; }
  // The dialog while it runs, else null.
  [[nodiscard]] HWND window() const { return window_; }
  // While the dialog runs: the slot icons from the status record's ink
  // codes; with none (real status 16, 21, 22: no reply behind the status)
  // they keep what they show.
  void SetInkIcon(const StatusRecord* record);

 private:
  static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
  static INT_PTR OnMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void ShowIcon(int control, bool post) const;
  void ShowTexts();

  HINSTANCE resources_;
  InkInfoDialogModel model_;
  HWND window_ = nullptr;
};

// Resource string |id| of |module| (nullopt when missing).
[[nodiscard]] StringSource ModuleStrings(HINSTANCE module);
// The [CSIC] section of the model's cartridge information file.
[[nodiscard]] CsicReader InfoFileCsic(const std::wstring& info_file);

// The command channel of the status window's cartridge requests: a
// CKxCmdChnl whose thread posts its replies to the dialog.
class KxCartridgeChannel final : public CartridgeChannel {
 public:
  explicit KxCartridgeChannel(CKxCmdChnl& channel) : channel_(channel) {}
  [[nodiscard]] bool Open(void* receiver) override;
  [[nodiscard]] int Handle() const override { return channel_.open_handle(); }
  [[nodiscard]] bool RequestCartridgeInfo(int slot) override { return channel_.RequestCartridgeInfo(slot - 1); }
  [[nodiscard]] std::optional<std::vector<uint8_t>> TakeReply() override;
  void Close() override { channel_.EndBlockingThread(true); }

 private:
  CKxCmdChnl& channel_;
};

// HKEY_LOCAL_MACHINE for the support lookup: each key in the native view,
// then in the 32-bit view.
class WinSupportRegistry final : public SupportRegistry {
 public:
  [[nodiscard]] bool KeyExists(const std::wstring& key) override;
  [[nodiscard]] std::optional<std::wstring> ReadString(const std::wstring& key, const std::wstring& value) override;
  [[nodiscard]] std::vector<std::wstring> Subkeys(const std::wstring& key) override;
};
// The driver's data file through the spooler (level-2 driver information)
// and its "InkInfo" section through the private-profile functions.
class WinDriverDataFile final : public DriverDataFile {
 public:
  [[nodiscard]] std::optional<std::wstring> DataFileOf(const std::wstring& printer) override;
  [[nodiscard]] std::optional<std::wstring> InkInfo(const std::wstring& data_file, std::wstring_view key) override;
};

// A file search that finds |path|.
[[nodiscard]] bool SupportFileExists(const std::wstring& path);

}  // namespace vrx
