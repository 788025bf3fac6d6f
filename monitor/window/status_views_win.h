// The status dialog's views and CDialogView, which owns them, switches the
// dialog between its four types and stacks the visible views. The decisions
// come from dialog_layout.h and ink_tank.h; these classes carry them out on
// the controls of the status dialog template.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/win/handles_win.h"
#include "monitor/controls/animated_picture_win.h"
#include "monitor/controls/control_classes_win.h"
#include "monitor/controls/progress_bar_win.h"
#include "monitor/controls/view_base_win.h"
#include "monitor/progress/progress_record.h"
#include "monitor/window/dialog_layout.h"
#include "monitor/window/ink_info_lookup.h"
#include "monitor/window/ink_tank.h"

namespace vrx::window {

// String resource |id| of |module|; nullopt when it is missing.
[[nodiscard]] std::optional<std::wstring> LoadModuleText(HINSTANCE module, int id);

// A view made of dialog controls between a top and a bottom mark.
class GroupView : public controls::CViewBase {
 public:
  int MoveView(int x, int y) override;

 protected:
  [[nodiscard]] HWND Item(int id) const { return dialog_ != nullptr ? GetDlgItem(dialog_, id) : nullptr; }
  // Window y of a control's top (the coordinates MoveView takes).
  [[nodiscard]] int WindowTop(int id) const;
  // The client bottom in window coordinates.
  [[nodiscard]] int WindowBottom() const;
  // Origin (frame, top) and the compact rectangle from top to bottom.
  void Measure(int top, int bottom);
  void Collect(std::initializer_list<int> ids);
  std::vector<HWND> controls_;
};

class StatusMessageView : public GroupView {
 public:
  explicit StatusMessageView(InkInfoLookup* lookup) : lookup_(lookup) {}
  int Initialize(HWND dialog, HINSTANCE resources, LPARAM extra) override;
  void Uninitialize() override;
  int SetEnable(int enable) override;
  int ShowWindow(int show) override;
  int SetViewStatus(const CPrinterStatus* status, const progress::ProgressRecord* progress) override;
  void SetLayout(int layout);
  void set_printer(std::wstring printer) { printer_ = std::move(printer); }
  [[nodiscard]] controls::AnimatedPicture& picture() { return picture_; }

 private:
  void Apply(BOOL (*act)(HWND, BOOL), int on);
  InkInfoLookup* lookup_;
  std::wstring printer_;
  controls::AnimatedPicture banner_;
  controls::AnimatedPicture picture_;
  win::UniqueGdiObject title_font_;
  win::UniqueIcon ts_icon_;
  bool troubleshooting_ = false;
  int shown_icon_ = -1;
  int shown_overlay_ = -1;
  RECT text_popup_{};   // the message text's place below the document name
  RECT text_detail_{};  // ... and over it, where the document name is hidden
};

class ProgressView : public GroupView {
 public:
  int Initialize(HWND dialog, HINSTANCE resources, LPARAM extra) override;
  void Uninitialize() override;
  int SetEnable(int enable) override;
  int ShowWindow(int show) override;
  int SetViewStatus(const CPrinterStatus* status, const progress::ProgressRecord* progress) override;
  [[nodiscard]] controls::AnimatedPicture& printer() { return printer_; }

 private:
  controls::AnimatedPicture banner_;
  controls::AnimatedPicture printer_;
  controls::ProgressBar bar_;
  std::array<uint16_t, 3> properties_{};
  uint32_t last_job_ = 0;
  std::wstring pause_text_;
};

class SupportView : public GroupView {
 public:
  int Initialize(HWND dialog, HINSTANCE resources, LPARAM extra) override;
  int SetEnable(int enable) override;
  int ShowWindow(int show) override;
  // Set at window start: a support address exists; the ".HTM" class is registered.
  void SetSupport(bool address, bool htm) {
    address_ = address;
    htm_ = htm;
  }

 private:
  bool address_ = false;
  bool htm_ = false;
};

class ButtonView : public GroupView {
 public:
  int Initialize(HWND dialog, HINSTANCE resources, LPARAM extra) override;
  int SetEnable(int enable) override;
  int ShowWindow(int show) override;
  int SetDefaultFocus() override;
  void OnCommand(int control, WPARAM wparam, LPARAM lparam) override;
  void SetButtons(int32_t button1, int32_t button2);
  // WM_CTLCOLORSTATIC of the link: its brush, or null for other controls.
  [[nodiscard]] HBRUSH LinkColour(HDC dc, HWND control);
  std::function<void()> on_link;

 private:
  [[nodiscard]] bool Captioned(int id) const;
  win::UniqueGdiObject link_font_;
  win::UniqueGdiObject link_brush_;
  bool has_link_ = false;
  std::array<bool, 2> captioned_{};
};

class TipView : public GroupView {
 public:
  ~TipView() override;
  int Initialize(HWND dialog, HINSTANCE resources, LPARAM extra) override;
  void Uninitialize() override;
  int SetEnable(int enable) override;
  int ShowWindow(int show) override;
  void GetViewSize(int* width, int* height) override;
  int SetViewStatus(const CPrinterStatus* status, const progress::ProgressRecord* progress) override;
  void OnCommand(int control, WPARAM wparam, LPARAM lparam) override;
  void SetDisplayTips(bool on);
  // One timer tick (the subclassed text's timer calls it).
  void Tick();
  [[nodiscard]] const TipRotation& rotation() const { return rotation_; }

 private:
  static LRESULT CALLBACK TextProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
  void ShowCurrent();
  TipRotation rotation_;
  bool display_tips_ = true;
  int tips_off_height_ = 0;
  UINT_PTR timer_ = 0;
  WNDPROC previous_ = nullptr;
  HWND text_ = nullptr;
  win::UniqueIcon icon_;
};

class CInkTankView : public GroupView, private MeterSink {
 public:
  // |classes|: the meter classes' counted registration, released at
  // Uninitialize. |ink_count|: the model's INKCOLORNUM.
  CInkTankView(InkInfoLookup* lookup, std::unique_ptr<controls::ControlClassesUse> classes, int ink_count);
  int Initialize(HWND dialog, HINSTANCE resources, LPARAM extra) override;
  void Uninitialize() override;
  int SetEnable(int enable) override;
  int ShowWindow(int show) override;
  int SetDefaultFocus() override { return 0; }
  void GetViewSize(int* width, int* height) override;
  int MoveView(int x, int y) override;
  int SetViewStatus(const CPrinterStatus* status, const progress::ProgressRecord* progress) override;
  void SetInkCodes(HWND dialog, const std::array<uint16_t, kTankMeters>& codes);
  void ChangeTankCsicRemain(int32_t black, int32_t color);
  // The labels are looked up again for the printer.
  void set_printer(std::wstring printer);
  [[nodiscard]] const InkTankModel& model() const { return model_; }

 private:
  void Send(int meter, int command, const controls::InkMeterParam* block) override;
  void Enable(int meter) override;
  void Relabel();
  [[nodiscard]] HWND Caption() const;
  InkInfoLookup* lookup_;
  std::unique_ptr<controls::ControlClassesUse> classes_;
  InkTankModel model_;
  std::wstring printer_;
  std::array<HWND, kTankMeters> meters_{};
  std::array<HWND, kTankMeters> labels_{};
  HWND caption_ = nullptr;
  HWND details_ = nullptr;
  HWND detail_caption_ = nullptr;
  HWND note_ = nullptr;
  RECT detail_{};
};

class CDialogView {
 public:
  // Registers the meter classes for |resources|, the module whose template
  // the dialog is made from. |lookup| (not owned) answers the ink names.
  CDialogView(HINSTANCE resources, InkInfoLookup* lookup, int ink_count = kDefaultInkCount);
  ~CDialogView();
  CDialogView(const CDialogView&) = delete;
  CDialogView& operator=(const CDialogView&) = delete;

  // |display_tips|: the user's "DisplayTips" value.
  [[nodiscard]] bool Initialize(HWND dialog, HINSTANCE resources, LPARAM extra, bool display_tips = true);
  void Uninitialize();
  int SetViewStatus(const CPrinterStatus* status, const progress::ProgressRecord* progress);
  int ChangeDialogType(int type);
  void ChangeDialogSize();
  void SetPrinter(std::wstring printer, std::wstring port);
  // The cartridge information dialog, closed when the type leaves DETAIL.
  void SetInkInfoDialog(HWND dialog) { ink_info_dialog_ = dialog; }
  // Routes a WM_COMMAND to the view that owns the control.
  void OnCommand(int control, WPARAM wparam, LPARAM lparam);
  // WM_CTLCOLORSTATIC: the link's colours, or null.
  [[nodiscard]] HBRUSH OnCtlColor(HDC dc, HWND control) { return buttons_.LinkColour(dc, control); }

  [[nodiscard]] int type() const { return type_; }
  [[nodiscard]] controls::CViewBase* view(int index) const { return views_[static_cast<size_t>(index)]; }
  [[nodiscard]] StatusMessageView& message() { return message_; }
  [[nodiscard]] ProgressView& progress() { return progress_; }
  [[nodiscard]] SupportView& support() { return support_; }
  [[nodiscard]] CInkTankView& tank() { return tank_; }
  [[nodiscard]] ButtonView& buttons() { return buttons_; }
  [[nodiscard]] TipView& tips() { return tips_; }
  [[nodiscard]] ButtonPair button_pair() const { return {button1_, button2_}; }
  [[nodiscard]] std::wstring Title() const;

 private:
  void SetTitle();
  void SetCloseEnabled(bool enabled);
  void BringForward();

  StatusMessageView message_;
  ProgressView progress_;
  SupportView support_;
  CInkTankView tank_;
  ButtonView buttons_;
  TipView tips_;
  std::array<controls::CViewBase*, kViewCount> views_;
  HWND dialog_ = nullptr;
  HINSTANCE resources_ = nullptr;
  HWND ink_info_dialog_ = nullptr;
  int type_ = kTypeNone;
  int width_ = 0;
  int height_ = 0;
  int32_t button1_ = kButtonClose;
  int32_t button2_ = kButtonNone;
  std::wstring printer_;
  std::wstring port_;
};

}  // namespace vrx::window
