// The ink tank view and CDialogView.
#include <algorithm>

#include "common/log/scope_log.h"
#include "monitor/resources/resource_ids.h"
#include "monitor/status/printer_status.h"
#include "monitor/status/url_format.h"
#include "monitor/controls/ink_meter_win.h"
#include "monitor/window/status_views_win.h"

namespace vrx::window {

namespace {

// Used both as the height of the top and bottom frame and as the x position of every view.
int Frame() { return GetSystemMetrics(SM_CYDLGFRAME); }

int CaptionHeight() { return GetSystemMetrics(SM_CYCAPTION); }

// A null handle is skipped, so callers can run through their controls without testing each one.
void Show(HWND control, int how) {
  if (control != nullptr) ::ShowWindow(control, how);
}
void Enable(HWND control, bool enable) {
  if (control != nullptr) EnableWindow(control, enable ? TRUE : FALSE);
}

}  // namespace

// ---- CInkTankView ----

CInkTankView::CInkTankView(InkInfoLookup* lookup, std::unique_ptr<controls::ControlClassesUse> classes, int ink_count)
    : lookup_(lookup), classes_(std::move(classes)), model_(*this, ink_count) {}

// `meter` indexes the array unchecked and must lie in 0...kTankMeters - 1. A meter without a
// control drops the command.
void CInkTankView::Send(int meter, int command, const controls::InkMeterParam* block) {
  const HWND control = meters_[static_cast<size_t>(meter)];
  if (control != nullptr) controls::SendMeterCommand(control, command, block);
}

// The `window::` is required: inside the class this member hides the free function of the same
// name.
void CInkTankView::Enable(int meter) { window::Enable(meters_[static_cast<size_t>(meter)], true); }

// DETAIL has a caption control of its own. The answer follows dialog_type_, so the type must be
// set before the caption is enabled or greyed.
HWND CInkTankView::Caption() const { return dialog_type_ == kTypeDetail ? detail_caption_ : caption_; }

// The printer name is part of the label lookup, so a new name makes the current label texts out of
// date.
void CInkTankView::set_printer(std::wstring printer) {
  printer_ = std::move(printer);
  Relabel();
}

void CInkTankView::Relabel() {
  for (int i = 0; i < kTankMeters; ++i) {
    const HWND label = labels_[static_cast<size_t>(i)];
    if (label == nullptr) continue;
    // Clears the old name before the lookup. The label then stays empty when the ink code yields
    // no cartridge for this position or there is no lookup.
    SetWindowTextW(label, L"");
    const auto cartridge = LabelCartridge(model_.codes()[static_cast<size_t>(i)], i);
    std::wstring name;
    if (cartridge && lookup_ != nullptr) name = lookup_->InkLabel(printer_, *cartridge);
    SetWindowTextW(label, name.c_str());
  }
}

// The control handles are fetched before the model is initialised because Send and Enable drop
// whatever is aimed at a null meter.
int CInkTankView::Initialize(HWND dialog, HINSTANCE resources, LPARAM extra) {
  CViewBase::Initialize(dialog, resources, extra);
  for (int i = 0; i < kTankMeters; ++i) {
    meters_[static_cast<size_t>(i)] = Item(IDC_TANK_METER_FIRST + i);
    labels_[static_cast<size_t>(i)] = Item(IDC_TANK_LABEL_FIRST + i);
  }
  model_.Initialize(reinterpret_cast<uint64_t>(resources));
  caption_ = Item(IDC_TANK_CAPTION);
  detail_caption_ = Item(IDC_TANK_DETAIL_CAPTION);
  details_ = Item(IDC_TANK_DETAILS);
  note_ = Item(IDC_TANK_NOTE);
  if (note_ != nullptr) SetWindowTextW(note_, L"");
  Relabel();
  // Marker controls in the dialog give the view's extent. Both sizes start at the same mark; the
  // detail one copies the compact rectangle and replaces its bottom, so marks at 200 and 330 give
  // 130. The max keeps an end mark above the start from producing a negative value.
  const int top = WindowTop(IDC_MARK_SUPPORT_END);
  Measure(top, WindowTop(IDC_MARK_TANK_END));
  detail_ = compact_;
  detail_.bottom = std::max(WindowTop(IDC_MARK_TANK_DETAIL_END) - top, 0);
  return 1;
}

void CInkTankView::Uninitialize() {
  // The meter classes go through the counted release: another status window
  // of the module may still use them.
  classes_.reset();
}

// Enabling takes effect on the caption and labels only once the model has something to display;
// until then they stay grey and SetViewStatus enables them later. Disabling also fades the meters.
// The return value is the previous state, as in the base class.
int CInkTankView::SetEnable(int enable) {
  const int previous = CViewBase::SetEnable(enable);
  const bool on = enable != 0 && model_.display_active();
  if (enable == 0) model_.FadeAll();
  window::Enable(Caption(), on);
  for (const HWND label : labels_) window::Enable(label, on);
  return previous;
}

// Each dialog type hides the controls that belong to the other one, so the two captions never show
// together. It relies on dialog_type_ being set first, as ChangeDialogType does.
int CInkTankView::ShowWindow(int show) {
  const int previous = CViewBase::ShowWindow(show);
  const int how = show != 0 ? SW_SHOW : SW_HIDE;
  for (const HWND meter : meters_) window::Show(meter, how);
  if (dialog_type_ == kTypeDetail) {
    window::Show(detail_caption_, how);
    window::Show(details_, how);
    window::Show(note_, SW_SHOW);
    window::Show(caption_, SW_HIDE);
  } else {
    window::Show(detail_caption_, SW_HIDE);
    window::Show(details_, SW_HIDE);
    if (note_ != nullptr) SetWindowTextW(note_, L"");
    window::Show(note_, SW_HIDE);
    window::Show(caption_, how);
  }
  for (const HWND label : labels_) window::Show(label, how);
  return previous;
}

// The height depends on the dialog type, so it must be read after the type is set. Either pointer
// may be null; ChangeDialogSize asks for the height alone.
void CInkTankView::GetViewSize(int* width, int* height) {
  const RECT& r = dialog_type_ == kTypeDetail ? detail_ : compact_;
  if (width != nullptr) *width = r.right - r.left;
  if (height != nullptr) *height = r.bottom - r.top;
}

// The controls are shifted by the distance from the last origin, which keeps their arrangement.
// Going from (3, 122) to (3, 202) moves each one down by 80. origin_ has to be updated afterwards,
// or the next call would apply the same shift again.
int CInkTankView::MoveView(int x, int y) {
  const int dx = x - origin_.x;
  const int dy = y - origin_.y;
  for (int i = 0; i < kTankMeters; ++i) {
    MoveControl(meters_[static_cast<size_t>(i)], dx, dy);
    MoveControl(labels_[static_cast<size_t>(i)], dx, dy);
  }
  for (const HWND control : {caption_, detail_caption_, details_, note_}) MoveControl(control, dx, dy);
  origin_ = {x, y};
  return 1;
}

void CInkTankView::SetInkCodes(HWND /*dialog*/, const std::array<uint16_t, kTankMeters>& codes) {
  model_.SetInkCodes(codes);
}

int CInkTankView::SetViewStatus(const CPrinterStatus* status, const progress::ProgressRecord* /*progress*/) {
  LogScope log(L"CInkTankView::SetViewStatus");
  // A status object without a record is handled like no status: the model gets null.
  const bool valid = status != nullptr && status->HasRecord();
  const auto result = model_.ApplyStatus(valid ? &status->Record() : nullptr, enabled_ != 0);
  // While the real status number is 16 the details control is disabled, whether or not a record
  // came with it.
  const bool busy = status != nullptr && status->GetRealStatusNo() == 16;
  if (!result.shown) {
    if (note_ != nullptr) SetWindowTextW(note_, L"");
    window::Show(note_, SW_HIDE);
    window::Enable(Caption(), false);
    if (dialog_type_ == kTypeDetail) window::Enable(details_, !busy);
    return 1;
  }
  if (result.codes_changed) Relabel();
  window::Enable(Caption(), true);
  // The labels follow the caption: a view enabled before its first valid
  // status would otherwise keep them greyed until the next type change.
  for (const HWND label : labels_) window::Enable(label, enabled_ != 0);
  if (dialog_type_ == kTypeDetail) {
    window::Show(note_, SW_SHOWNORMAL);
    window::Enable(details_, !busy);
  }
  return 1;
}

void CInkTankView::ChangeTankCsicRemain(int32_t black, int32_t color) {
  LogScope log(L"CInkTankView::ChangeTankCsicRemain");
  if (note_ == nullptr) return;
  std::wstring text;
  // When the model gives no note, `text` stays empty and the final call erases the previous note.
  if (const auto note = model_.CsicNote(black, color)) {
    log.Print(black <= color ? L"Black's string\n" : L"Color's string\n");
    const std::wstring pattern = LoadModuleText(resources_, note->string_id).value_or(L"");
    if (note->amount) {
      const std::array<int32_t, 1> n = {*note->amount};
      // If the amount cannot be formatted in, the raw pattern is shown in its place.
      text = FormatPattern(pattern, n, {}, 512).value_or(pattern);
    } else {
      text = pattern;
    }
  }
  SetWindowTextW(note_, text.c_str());
}

// ---- CDialogView ----

CDialogView::CDialogView(HINSTANCE resources, InkInfoLookup* lookup, int ink_count)
    : message_(lookup),
      tank_(lookup, std::make_unique<controls::ControlClassesUse>(resources), ink_count),
      views_{&message_, &progress_, &support_, &tank_, &buttons_, &tips_},
      resources_(resources) {}

// May run after an explicit Uninitialize. For the tank view the second pass only resets a pointer
// that is already empty.
CDialogView::~CDialogView() { Uninitialize(); }

void CDialogView::Uninitialize() {
  for (auto* view : views_) view->Uninitialize();
}

bool CDialogView::Initialize(HWND dialog, HINSTANCE resources, LPARAM extra, bool display_tips) {
  LogScope log(L"CDialogView::Initialize");
  dialog_ = dialog;
  resources_ = resources;
  for (auto* view : views_) {
    // Stops at the first view that fails. The ones already initialised are not undone here;
    // Uninitialize, at the latest from the destructor, covers them.
    if (view->Initialize(dialog, resources, extra) == 0) return false;
  }
  tips_.SetDisplayTips(display_tips);
  RECT r{};
  GetWindowRect(dialog, &r);
  width_ = r.right - r.left;
  // No view is stacked yet, so the window is just caption and frame high until the first
  // ChangeDialogType computes the real height.
  height_ = Frame() + CaptionHeight();
  SetWindowPos(dialog, nullptr, 0, 0, width_, height_, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  button1_ = kButtonClose;
  button2_ = kButtonNone;
  return true;
}

void CDialogView::SetPrinter(std::wstring printer, std::wstring port) {
  printer_ = std::move(printer);
  port_ = std::move(port);
  message_.set_printer(printer_);
  tank_.set_printer(printer_);
  // Before the first type there is no title to refresh; ChangeDialogType sets it with the names
  // stored here.
  if (type_ != kTypeNone) SetTitle();
}

std::wstring CDialogView::Title() const {
  return DialogTitle(type_, LoadModuleText(resources_, kStringTitle).value_or(L""), printer_, port_);
}

void CDialogView::SetTitle() {
  if (dialog_ != nullptr) SetWindowTextW(dialog_, Title().c_str());
}

void CDialogView::SetCloseEnabled(bool enabled) {
  if (const HMENU menu = GetSystemMenu(dialog_, FALSE)) {
    EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
  }
}

// The order matters: type_ first, because the title is built from it, then each view's layout,
// visibility and enable state, then the size computed from those, and only then the window is
// brought up. Returns the previous type.
int CDialogView::ChangeDialogType(int type) {
  LogScope log(L"CDialogView::ChangeDialogType");
  // Asking for the current type does nothing at all: no new layout, and the window is not brought
  // forward again.
  if (type == type_) return type_;
  switch (type) {
    case kTypePopup: log.Print(L"Dialog type : VRX_DLGTYPE_POPUP\n"); break;
    case kTypeProgress: log.Print(L"Dialog type : VRX_DLGTYPE_PROGRESS\n"); break;
    case kTypeHideProgress: log.Print(L"Dialog type : VRX_DLGTYPE_HIDEPROGRESS\n"); break;
    default: log.Print(L"Dialog type : VRX_DLGTYPE_DETAIL\n"); break;
  }
  const int previous = type_;
  type_ = type;
  SetTitle();
  const DialogLayout layout = LayoutForType(type, button1_);
  // The layout may replace the stored button, for example 1601 by 1600 in DETAIL, and the
  // replacement is kept for later type changes. button2_ is left as it was.
  button1_ = layout.button1;
  for (int v = 0; v < kViewCount; ++v) {
    const ViewLayout& l = layout.views[static_cast<size_t>(v)];
    controls::CViewBase* view = views_[static_cast<size_t>(v)];
    if (l.layout != 0) {
      if (v == kViewMessage) {
        message_.ShowWindow(l.show);  // the layout reads the visible flag
        message_.SetLayout(l.layout);
      } else {
        view->set_dialog_type(l.layout);
      }
    }
    // The new pair goes in before the view is shown, the same order SetViewStatus uses.
    if (v == kViewButton && layout.set_buttons) buttons_.SetButtons(button1_, button2_);
    view->ShowWindow(l.show);
    view->SetEnable(l.enable);
  }
  SetCloseEnabled(layout.close_enabled);
  if (const HMENU menu = GetSystemMenu(dialog_, FALSE)) {
    EnableMenuItem(menu, SC_MINIMIZE, MF_BYCOMMAND | (layout.minimize_enabled ? MF_ENABLED : MF_GRAYED));
  }
  // The menu item and the box in the caption are separate, so both are switched. Only this one
  // style bit changes.
  LONG_PTR style = GetWindowLongPtrW(dialog_, GWL_STYLE);
  style = layout.minimize_enabled ? (style | WS_MINIMIZEBOX) : (style & ~static_cast<LONG_PTR>(WS_MINIMIZEBOX));
  SetWindowLongPtrW(dialog_, GWL_STYLE, style);
  // Must come before ChangeDialogSize: a minimised window reports the rectangle of its minimised
  // form, and that width would be taken over.
  if (IsIconic(dialog_)) ::ShowWindow(dialog_, SW_RESTORE);
  // The ink information dialog belongs to DETAIL alone. IsWindow guards against a handle whose
  // window has already been closed, and SendMessageW returns only after the close was handled.
  if (type_ != kTypeDetail && ink_info_dialog_ != nullptr && IsWindow(ink_info_dialog_)) {
    SendMessageW(ink_info_dialog_, WM_CLOSE, 0, 0);
  }
  ChangeDialogSize();
  BringForward();
  // PROGRESS is shown without activation, so the keyboard focus is left alone.
  if (type_ != kTypeProgress) buttons_.SetDefaultFocus();
  return previous;
}

void CDialogView::ChangeDialogSize() {
  LogScope log(L"CDialogView::ChangeDialogSize");
  std::array<bool, kViewCount> visible{};
  std::array<int, kViewCount> heights{};
  for (int v = 0; v < kViewCount; ++v) {
    visible[static_cast<size_t>(v)] = views_[static_cast<size_t>(v)]->IsVisible() != 0;
    views_[static_cast<size_t>(v)]->GetViewSize(nullptr, &heights[static_cast<size_t>(v)]);
  }
  const ViewStack stack = StackViews(visible, heights, Frame(), CaptionHeight());
  for (int v = 0; v < kViewCount; ++v) {
    // A view without a top is hidden and stays where it is; it is placed once it becomes visible
    // and the size is computed again.
    if (const auto top = stack.tops[static_cast<size_t>(v)]) views_[static_cast<size_t>(v)]->MoveView(Frame(), *top);
  }
  // The present width is kept; only the height follows from the stacked views.
  RECT r{};
  GetWindowRect(dialog_, &r);
  width_ = r.right - r.left;
  height_ = stack.height;
  SetWindowPos(dialog_, nullptr, 0, 0, width_, height_, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(dialog_, nullptr, TRUE);
}

void CDialogView::BringForward() {
  switch (type_) {
    case kTypeProgress:
      ::ShowWindow(dialog_, SW_SHOWNOACTIVATE);
      // Going topmost and straight back lifts the window above the others without activating it or
      // leaving it permanently on top.
      SetWindowPos(dialog_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      SetWindowPos(dialog_, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      break;
    case kTypeHideProgress:
      ::ShowWindow(dialog_, SW_HIDE);
      break;
    default:
      ::ShowWindow(dialog_, SW_SHOW);
      // Unlike PROGRESS, these types ask for the foreground, which Windows may refuse.
      SetForegroundWindow(dialog_);
      break;
  }
}

int CDialogView::SetViewStatus(const CPrinterStatus* status, const progress::ProgressRecord* progress) {
  LogScope log(L"CDialogView::SetViewStatus");
  // The destructor writes the exit line, so every return below is logged without repeating the
  // call.
  const struct Exit {
    LogScope& log;
    ~Exit() { log.Print(L"CDialogView::SetViewStatus exit\n"); }
  } exit{log};
  // The views see each status first, including a null one, before the window decides about its
  // title and buttons.
  for (auto* view : views_) view->SetViewStatus(status, progress);
  // Minimised, only the title can be seen, so it carries the percentage. Returning early loses no
  // button change, since PROGRESS has no pair to ask for.
  if (type_ == kTypeProgress && IsIconic(dialog_)) {
    if (progress != nullptr) {
      namespace rec = progress::record;
      const std::wstring title = MinimisedTitle(progress::ReadField<rec::ProgressDone>(*progress),
                                                progress::ReadField<rec::ProgressTotal>(*progress), Title());
      SetWindowTextW(dialog_, title.c_str());
    }
    return 1;
  }
  if (status == nullptr) return 1;
  const auto pair = ButtonsForStatus(type_, status->GetButtonType(), status->GetButtonType2(), status->Detail() != 0);
  // An empty answer keeps the stored pair, and an equal one is skipped so that the buttons are not
  // set again on each status.
  if (pair && !(*pair == ButtonPair{button1_, button2_})) {
    log.Print(L"Button Condition Change\n");
    buttons_.SetButtons(pair->button1, pair->button2);
    // Passes the view's own visibility back in, which applies the show state to the new pair
    // without revealing a hidden view.
    buttons_.ShowWindow(buttons_.IsVisible());
    button1_ = pair->button1;
    button2_ = pair->button2;
    // The system menu follows button 1: a change from 1600 to 1601 greys Close, and a return to
    // 1600 enables it again.
    SetCloseEnabled(button1_ == kButtonClose);
  }
  return 1;
}

void CDialogView::OnCommand(int control, WPARAM wparam, LPARAM lparam) {
  // No view can stop the loop; each one gets the command, in view order.
  for (auto* view : views_) view->OnCommand(control, wparam, lparam);
}

}  // namespace vrx::window
