/*
 * Drives the controls of a status dialog in groups, each a view over a horizontal band of the
 * dialog. Initialize collects a view's controls and measures its band in window coordinates,
 * MoveView shifts those controls, and SetViewStatus fills them from the printer status or the
 * progress record. Some bands are measured from mark controls that another view collects and
 * moves, so all views need to be initialised before one is moved. What is shown or enabled depends
 * on the flags passed in and on what the view knows, such as the layout, the captions that loaded
 * or the current job.
 */
#include "monitor/window/status_views_win.h"

#include <algorithm>
#include <span>

#include "common/log/procedure_guard_win.h"
#include "monitor/resources/resource_ids.h"
#include "monitor/status/printer_status.h"
#include "monitor/status/url_format.h"

namespace vrx::window {

namespace rec = progress::record;
using progress::ReadField;
using progress::ReadText;

namespace {

void SetText(HWND control, const std::wstring& text) {
  if (control != nullptr) SetWindowTextW(control, text.c_str());
}

// The buffer has one extra place for the terminator that GetWindowTextW writes. The text is then
// cut to the count really copied, because GetWindowTextLengthW may report more than the text has.
// A missing control reads as empty.
std::wstring GetText(HWND control) {
  if (control == nullptr) return {};
  const int length = GetWindowTextLengthW(control);
  std::wstring text(static_cast<size_t>(std::max(length, 0)) + 1, L'\0');
  const int got = GetWindowTextW(control, text.data(), length + 1);
  text.resize(static_cast<size_t>(std::max(got, 0)));
  return text;
}

void Show(HWND control, bool show) {
  if (control != nullptr) ::ShowWindow(control, show ? SW_SHOW : SW_HIDE);
}

void Enable(HWND control, bool enable) {
  if (control != nullptr) EnableWindow(control, enable ? TRUE : FALSE);
}

// Has the signature of EnableWindow, so that StatusMessageView::Apply can take either function,
// and turns the flag into a show command.
BOOL ShowControl(HWND control, BOOL show) { return ::ShowWindow(control, show ? SW_SHOW : SW_HIDE); }

// A pattern from the resource module with numbers; the pattern itself when
// it does not format.
std::wstring Format(const std::wstring& pattern, std::span<const int32_t> numbers) {
  const auto text = FormatPattern(pattern, numbers, {}, 1024);
  return text ? *text : pattern;
}

int Frame() { return GetSystemMetrics(SM_CYDLGFRAME); }

int Caption() { return GetSystemMetrics(SM_CYCAPTION); }

}  // namespace

// With a buffer size of 0, LoadStringW stores a pointer to the string inside the module's
// resources instead of copying it. That text need not end in a null character, so the copy is made
// with the returned length. A missing and an empty string both give nullopt.
std::optional<std::wstring> LoadModuleText(HINSTANCE module, int id) {
  const wchar_t* text = nullptr;
  const int length = LoadStringW(module, static_cast<UINT>(id), reinterpret_cast<LPWSTR>(&text), 0);
  if (length <= 0 || text == nullptr) return std::nullopt;
  return std::wstring(text, static_cast<size_t>(length));
}

// ---- GroupView ----

int GroupView::WindowTop(int id) const {
  // The result counts from the top of the dialog's outer window, frame and caption included. A
  // control that does not exist gives 0, so a missing mark moves a band's limit to the top of the
  // window.
  const HWND control = Item(id);
  if (control == nullptr) return 0;
  RECT outer{};
  RECT item{};
  GetWindowRect(dialog_, &outer);
  GetWindowRect(control, &item);
  return item.top - outer.top;
}

int GroupView::WindowBottom() const {
  RECT client{};
  GetClientRect(dialog_, &client);
  // Client coordinates start below the caption, so frame and caption are added to make the result
  // comparable with WindowTop.
  return client.bottom + Frame() + Caption();
}

void GroupView::Measure(int top, int bottom) {
  RECT outer{};
  GetWindowRect(dialog_, &outer);
  const int f = Frame();
  // The band runs the width of the dialog less a frame on each side: with a width of 400 and a
  // frame of 3 it goes from 3 to 397. The height is held at 0 or more in case the marks are
  // missing or out of order.
  compact_ = {f, 0, (outer.right - outer.left) - f, std::max(bottom - top, 0)};
  origin_ = {f, top};
}

// Looks the handles up once; ids without a control are left out, so MoveView needs no null check.
void GroupView::Collect(std::initializer_list<int> ids) {
  for (const int id : ids) {
    if (const HWND control = Item(id)) controls_.push_back(control);
  }
}

// Moves by the difference from the last origin: from y 200 to y 150 each control goes up by 50.
// The origin has to be updated with each move, or the next one would add the same distance again.
int GroupView::MoveView(int x, int y) {
  const int dx = x - origin_.x;
  const int dy = y - origin_.y;
  if (dx != 0 || dy != 0) {
    for (const HWND control : controls_) MoveControl(control, dx, dy);
  }
  origin_ = {x, y};
  return 1;
}

// ---- Status message view ----

int StatusMessageView::Initialize(HWND dialog, HINSTANCE resources, LPARAM extra) {
  CViewBase::Initialize(dialog, resources, extra);
  Collect({IDC_MSG_BANNER, IDC_MSG_PICTURE, IDC_MSG_TEXT, IDC_MSG_TITLE, IDC_MSG_TS_ICON, IDC_MSG_TS_BUTTON,
           IDC_MSG_DOCUMENT, IDC_MARK_MESSAGE_END});
  // This sets origin_, which the text rectangles further down are measured against, so it has to
  // run before them.
  Measure(Frame() + Caption(), WindowTop(IDC_MARK_MESSAGE_END));
  if (const HWND banner = Item(IDC_MSG_BANNER); banner != nullptr && banner_.Attach(banner, resources)) {
    banner_.SetDrawingSize(IDB_BANNER_WIDTH, IDB_BANNER_HEIGHT);
    banner_.SetBitmap(IDB_BANNER);
  }
  if (const HWND picture = Item(IDC_MSG_PICTURE); picture != nullptr && picture_.Attach(picture, resources)) {
    picture_.SetDrawingSize(IDB_STATUS_WIDTH, IDB_STATUS_HEIGHT);
  }
  if (const HWND title = Item(IDC_MSG_TITLE)) {
    LOGFONTW font{};
    if (const auto current = reinterpret_cast<HFONT>(SendMessageW(title, WM_GETFONT, 0, 0))) {
      GetObjectW(current, sizeof(font), &font);
    }
    const HDC dc = GetDC(title);
    // A negative height asks for a character height in pixels: 12 points at 96 dots per inch give
    // 12 * 96 / 72 = 16, so -16.
    font.lfHeight = -MulDiv(12, GetDeviceCaps(dc, LOGPIXELSY), 72);
    ReleaseDC(title, dc);
    font.lfWeight = FW_BOLD;
    // The control uses the font without owning it, so the view keeps it in title_font_ for as long
    // as the control may draw with it.
    title_font_.reset(CreateFontIndirectW(&font));
    SendMessageW(title, WM_SETFONT, reinterpret_cast<WPARAM>(title_font_.get()), FALSE);
  }
  if (const HWND icon = Item(IDC_MSG_TS_ICON)) {
    ts_icon_.reset(static_cast<HICON>(
        LoadImageW(resources, MAKEINTRESOURCEW(IDI_TROUBLE_SHOOTING), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR)));
    SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(ts_icon_.get()), 0);
  }
  if (const HWND text = Item(IDC_MSG_TEXT)) {
    const POINT at = controls::DialogPosition(dialog, text);
    RECT r{};
    GetWindowRect(text, &r);
    // Tops relative to the view's origin, both in window coordinates (the
    // origin is one): SetLayout turns them back into client coordinates.
    const int top = WindowTop(IDC_MSG_TEXT) - origin_.y;
    text_popup_ = {at.x, top, at.x + (r.right - r.left), top + (r.bottom - r.top)};
    // In the detail layout the document line is hidden, and the message text starts at that line's
    // top to use the space. Without a document control both layouts share one rectangle.
    text_detail_ = text_popup_;
    if (Item(IDC_MSG_DOCUMENT) != nullptr) text_detail_.top = WindowTop(IDC_MSG_DOCUMENT) - origin_.y;
  }
  return 1;
}

void StatusMessageView::Uninitialize() {
  banner_.Detach();
  picture_.Detach();
}

// Empties the document name on each switch; the next SetViewStatus that has a status writes it
// again. The document control is shown and enabled in layout 1 only, and then only if the view
// itself is.
void StatusMessageView::SetLayout(int layout) {
  dialog_type_ = layout;
  const HWND document = Item(IDC_MSG_DOCUMENT);
  SetText(document, L"");
  Show(document, visible_ != 0 && layout == 1);
  Enable(document, enabled_ != 0 && layout == 1);
  if (const HWND text = Item(IDC_MSG_TEXT)) {
    const RECT& r = layout == kTypeDetail ? text_detail_ : text_popup_;
    // SetWindowPos wants client coordinates for a child. At the first origin, which is frame plus
    // caption, the terms cancel out and r.top is used as it is; after a move the difference is
    // added.
    const int top = r.top + origin_.y - Frame() - Caption();
    SetWindowPos(text, nullptr, r.left, top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// Applies one function to three groups: four controls follow the flag alone, the two
// trouble-shooting controls also need troubleshooting_, and the document name also needs layout 1.
void StatusMessageView::Apply(BOOL (*act)(HWND, BOOL), int on) {
  for (const int id : {IDC_MSG_BANNER, IDC_MSG_PICTURE, IDC_MSG_TEXT, IDC_MSG_TITLE}) {
    if (const HWND c = Item(id)) act(c, on != 0);
  }
  for (const int id : {IDC_MSG_TS_ICON, IDC_MSG_TS_BUTTON}) {
    if (const HWND c = Item(id)) act(c, on != 0 && troubleshooting_);
  }
  if (const HWND c = Item(IDC_MSG_DOCUMENT)) act(c, on != 0 && dialog_type_ == 1);
}

int StatusMessageView::SetEnable(int enable) {
  const int previous = CViewBase::SetEnable(enable);
  Apply(&EnableWindow, enable);
  return previous;
}

int StatusMessageView::ShowWindow(int show) {
  const int previous = CViewBase::ShowWindow(show);
  Apply(&ShowControl, show);
  return previous;
}

// Without a status nothing changes, the document name included, even if a progress record is
// given.
int StatusMessageView::SetViewStatus(const CPrinterStatus* status, const progress::ProgressRecord* progress) {
  if (status == nullptr) return 1;
  const StatusInfo& info = status->Info();
  // 1. Message text, with the affected cartridges where the message names them.
  if (const HWND text = Item(IDC_MSG_TEXT)) {
    const auto pattern = LoadModuleText(resources_, info.DetailId);
    std::wstring message;
    if (pattern) {
      // Without a lookup an empty one takes its place: it answers each question with an empty
      // string, so MessageText needs no special case.
      FakeInkInfoLookup none;
      InkInfoLookup& lookup = lookup_ != nullptr ? *lookup_ : none;
      message = MessageText(info.DetailId, *pattern, status->Record(), printer_, lookup);
    }
    // Writes the text only when it differs, so that repeated statuses do not make the control
    // repaint.
    if (GetText(text) != message) SetText(text, message);
  }
  // 2. Picture and its blinking overlay.
  const DisplayEntry& display = status->Display();
  if (display.IconId != shown_icon_) {
    shown_icon_ = display.IconId;
    picture_.SetBitmap(display.IconId);
  }
  if (display.BlinkIconId != shown_overlay_) {
    // The last overlay id is remembered, so the icon is loaded again only on a change. Id 0 passes
    // an empty icon and false, which replaces the overlay shown before.
    shown_overlay_ = display.BlinkIconId;
    win::UniqueIcon overlay;
    if (display.BlinkIconId != 0) {
      overlay.reset(static_cast<HICON>(LoadImageW(resources_, MAKEINTRESOURCEW(display.BlinkIconId), IMAGE_ICON,
                                                  IDB_STATUS_WIDTH, IDB_STATUS_HEIGHT, LR_DEFAULTCOLOR)));
    }
    picture_.SetOverlay(std::move(overlay), display.BlinkIconId != 0);
  }
  // 3. Title.
  if (const HWND title = Item(IDC_MSG_TITLE)) SetText(title, LoadModuleText(resources_, info.MessageId).value_or(L""));
  // 4. Trouble-shooting controls.
  troubleshooting_ = status->GetTsInfo().dwType != 0;
  // The need for these controls can change with each status, so their state is set here as well
  // and does not wait for the next ShowWindow or SetEnable.
  for (const int id : {IDC_MSG_TS_ICON, IDC_MSG_TS_BUTTON}) {
    Show(Item(id), troubleshooting_ && visible_ != 0);
    Enable(Item(id), troubleshooting_ && visible_ != 0 && enabled_ != 0);
  }
  // 5. Document name (popup layout only shows it).
  if (const HWND document = Item(IDC_MSG_DOCUMENT)) {
    std::wstring name;
    // Job id 0 means there is no current job, and the name is then left blank.
    if (progress != nullptr && ReadField<rec::JobId>(*progress) != 0) name = ReadText<rec::Document>(*progress);
    if (GetText(document) != name) SetText(document, name);
  }
  return 1;
}

// ---- Progress view ----

int ProgressView::Initialize(HWND dialog, HINSTANCE resources, LPARAM extra) {
  CViewBase::Initialize(dialog, resources, extra);
  Collect({IDC_PRG_BANNER, IDC_PRG_DOCUMENT, IDC_PRG_SHEETS, IDC_PRG_TIME, IDC_PRG_PRINTER, IDC_PRG_BAR,
           IDC_PRG_JOBINFO, IDC_PRG_CANCEL, IDC_PRG_PAUSE, IDC_PRG_LINK, IDC_MARK_PROGRESS_TOP});
  // This band has no end mark; it reaches from its top mark to the bottom of the dialog.
  Measure(WindowTop(IDC_MARK_PROGRESS_TOP), WindowBottom());
  if (const HWND banner = Item(IDC_PRG_BANNER); banner != nullptr && banner_.Attach(banner, resources)) {
    banner_.SetDrawingSize(IDB_BANNER_WIDTH, IDB_BANNER_HEIGHT);
    banner_.SetBitmap(IDB_BANNER);
  }
  if (const HWND printer = Item(IDC_PRG_PRINTER); printer != nullptr && printer_.Attach(printer, resources)) {
    printer_.SetDrawingSize(IDB_STATUS_WIDTH, IDB_STATUS_HEIGHT);
    // The frames are three consecutive resource ids. A larger IDB_PRINTER_FRAME_COUNT would
    // compile and leave the added entries 0, so this list has to grow with it.
    const std::array<uint16_t, IDB_PRINTER_FRAME_COUNT> frames = {IDB_PRINTER_FRAME_FIRST,
                                                                  IDB_PRINTER_FRAME_FIRST + 1,
                                                                  IDB_PRINTER_FRAME_FIRST + 2};
    printer_.SetFrames(frames);
  }
  if (const HWND bar = Item(IDC_PRG_BAR); bar != nullptr && bar_.Attach(bar)) {
    bar_.data().bar = GetSysColor(COLOR_ACTIVECAPTION);
    bar_.data().background = 0xFFFFFF;
    bar_.data().minimum = 0;
    bar_.data().maximum = 100;
    bar_.Recompute(true);
  }
  return 1;
}

void ProgressView::Uninitialize() {
  banner_.Detach();
  printer_.Detach();
  bar_.Detach();
}

// Cancel and Pause are switched off with the rest, but come back only when the last progress
// record named a job.
int ProgressView::SetEnable(int enable) {
  const int previous = CViewBase::SetEnable(enable);
  for (const int id : {IDC_PRG_BANNER, IDC_PRG_DOCUMENT, IDC_PRG_SHEETS, IDC_PRG_TIME, IDC_PRG_PRINTER, IDC_PRG_BAR,
                       IDC_PRG_JOBINFO, IDC_PRG_LINK}) {
    Enable(Item(id), enable != 0);
  }
  if (enable == 0) {
    Enable(Item(IDC_PRG_CANCEL), false);
    Enable(Item(IDC_PRG_PAUSE), false);
  } else if (last_job_ != 0) {
    Enable(Item(IDC_PRG_CANCEL), true);
    Enable(Item(IDC_PRG_PAUSE), true);
  }
  return previous;
}

int ProgressView::ShowWindow(int show) {
  const int previous = CViewBase::ShowWindow(show);
  for (const HWND control : controls_) {
    // The mark is among the collected controls so that it moves with the view, but its visibility
    // is left alone.
    if (control != Item(IDC_MARK_PROGRESS_TOP)) Show(control, show != 0);
  }
  return previous;
}

int ProgressView::SetViewStatus(const CPrinterStatus* /*status*/, const progress::ProgressRecord* progress) {
  if (progress == nullptr) return 1;
  const progress::ProgressRecord& b = *progress;
  SetText(Item(IDC_PRG_DOCUMENT), ReadText<rec::Document>(b));
  const std::array<int32_t, 2> sheets = {static_cast<int32_t>(ReadField<rec::Sheets0>(b)),
                                         static_cast<int32_t>(ReadField<rec::Sheets1>(b))};
  SetText(Item(IDC_PRG_SHEETS), Format(LoadModuleText(resources_, IDS_SHEETS).value_or(L""), sheets));
  const std::array<uint16_t, 3> properties = {ReadField<rec::Property0>(b), ReadField<rec::Property1>(b),
                                              ReadField<rec::Property2>(b)};
  // The three property words serve as the change key: while they stay the same, the media and
  // paper texts are neither read nor compared.
  if (properties != properties_) {
    const std::wstring info = LoadModuleText(resources_, IDS_MEDIA_TYPE).value_or(L"") + L" : " +
                              ReadText<rec::MediaType>(b) + L"\r\n" +
                              LoadModuleText(resources_, IDS_PAPER_SIZE).value_or(L"") + L" : " +
                              ReadText<rec::PaperSize>(b) + L"\r\n";
    const HWND job_info = Item(IDC_PRG_JOBINFO);
    if (GetText(job_info) != info) {
      SetText(job_info, info);
      HideCaret(job_info);
    }
    properties_ = properties;
  }
  std::wstring time;
  if (ReadField<rec::Info104Present>(b) != 0) {
    const uint32_t seconds = ReadField<rec::Info104>(b);
    // Whole minutes are shown from 60 seconds on, rounded down: 59 gives the seconds text with 59,
    // and 119 gives the minutes text with 1.
    if (seconds / 60 != 0) {
      const std::array<int32_t, 1> n = {static_cast<int32_t>(std::min<uint32_t>(seconds / 60, INT32_MAX))};
      time = Format(LoadModuleText(resources_, IDS_TIME_MINUTES).value_or(L""), n);
    } else {
      const std::array<int32_t, 1> n = {static_cast<int32_t>(seconds)};
      time = Format(LoadModuleText(resources_, IDS_TIME_SECONDS).value_or(L""), n);
    }
  }
  SetText(Item(IDC_PRG_TIME), time);
  // The bar: done of total; an unknown total shows an empty bar.
  const auto total = static_cast<int32_t>(ReadField<rec::ProgressTotal>(b));
  const auto done = static_cast<int32_t>(ReadField<rec::ProgressDone>(b));
  // A total of 0 or less gives an empty bar from 0 to 100. With a valid total the record's own
  // numbers are the range, so 2 of 8 fills a quarter. A negative done value leaves the bar as it
  // was.
  if (total < 1) {
    bar_.data().minimum = 0;
    bar_.data().maximum = 100;
    bar_.SetPosition(0);
  } else if (done >= 0) {
    bar_.data().minimum = 0;
    bar_.data().maximum = total;
    bar_.SetPosition(done);
  }
  const uint32_t job = ReadField<rec::JobId>(b);
  // Enables the buttons on a change of job only, so a button that was disabled during the same job
  // is not switched on again by the next record.
  if (job != last_job_ && enabled_ != 0) {
    Enable(Item(IDC_PRG_CANCEL), true);
    Enable(Item(IDC_PRG_PAUSE), true);
  }
  last_job_ = job;
  const bool paused = (ReadField<rec::JobStatus>(b) & progress::kJobStatusPaused) != 0;
  const std::wstring pause =
      LoadModuleText(resources_, paused ? IDS_JOB_PAUSE_RESUME : IDS_JOB_RESUME).value_or(L"");
  // The caption also stands for the paused state: badge, caption and focus are touched only when
  // it changes.
  if (pause != pause_text_) {
    pause_text_ = pause;
    SetText(Item(IDC_PRG_PAUSE), pause);
    if (paused) {
      printer_.SetBadge(IDI_PAUSED_BADGE, 32, 0, 32, 32, true);
    } else {
      printer_.SetBadge(0, 0, 0, 0, 0, false);
    }
    const HWND pause_button = Item(IDC_PRG_PAUSE);
    const HWND cancel = Item(IDC_PRG_CANCEL);
    // Applies when Pause alone was disabled while Cancel stayed usable: after the caption change
    // it is enabled again and gets the focus. If both are disabled, neither is touched.
    if (pause_button != nullptr && cancel != nullptr && !IsWindowEnabled(pause_button) && IsWindowEnabled(cancel) &&
        enabled_ != 0) {
      EnableWindow(pause_button, TRUE);
      SetFocus(pause_button);
    }
  }
  return 1;
}

// ---- Support view ----

int SupportView::Initialize(HWND dialog, HINSTANCE resources, LPARAM extra) {
  CViewBase::Initialize(dialog, resources, extra);
  Collect({IDC_SUPPORT_BUTTON, IDC_MARK_SUPPORT_END});
  // The band starts at the end mark of the message view, which that view collects and moves along
  // with its own controls.
  Measure(WindowTop(IDC_MARK_MESSAGE_END), WindowTop(IDC_MARK_SUPPORT_END));
  return 1;
}

int SupportView::SetEnable(int enable) {
  const int previous = CViewBase::SetEnable(enable);
  // Two separate flags are used: htm_ decides whether the button can be pressed and address_
  // whether it is shown, so it can be visible but disabled.
  Enable(Item(IDC_SUPPORT_BUTTON), enable != 0 && htm_);
  return previous;
}

int SupportView::ShowWindow(int show) {
  const int previous = CViewBase::ShowWindow(show);
  Show(Item(IDC_SUPPORT_BUTTON), show != 0 && address_);
  return previous;
}

// ---- Button view ----

int ButtonView::Initialize(HWND dialog, HINSTANCE resources, LPARAM extra) {
  CViewBase::Initialize(dialog, resources, extra);
  Collect({IDOK, IDC_BTN_SECOND, IDC_BTN_LINK, IDC_MARK_BUTTON_END});
  Measure(WindowTop(IDC_MARK_TANK_END), WindowTop(IDC_MARK_BUTTON_END));
  if (const HWND link = Item(IDC_BTN_LINK)) {
    const auto text = LoadModuleText(resources, IDS_BUTTON_LINK);
    // A resource module without this string, or with an empty one, gets no link; ShowWindow keeps
    // the control hidden then.
    has_link_ = text.has_value() && !text->empty();
    SetText(link, text.value_or(L""));
    LOGFONTW font{};
    if (const auto current = reinterpret_cast<HFONT>(SendMessageW(link, WM_GETFONT, 0, 0))) {
      GetObjectW(current, sizeof(font), &font);
    } else {
      GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
    }
    font.lfWeight = FW_BOLD;
    link_font_.reset(CreateFontIndirectW(&font));
    SendMessageW(link, WM_SETFONT, reinterpret_cast<WPARAM>(link_font_.get()), FALSE);
    // The value is a COLORREF with red in the lowest byte: red 255, green 204, blue 0. LinkColour
    // sets the same value as text background, so the two have to change together.
    link_brush_.reset(CreateSolidBrush(0x00CCFF));
  }
  return 1;
}

// The two flags are in the order of the table in SetButtons; each id other than IDOK reads the
// second one.
bool ButtonView::Captioned(int id) const { return id == IDOK ? captioned_[0] : captioned_[1]; }

int ButtonView::SetEnable(int enable) {
  const int previous = CViewBase::SetEnable(enable);
  // Layouts 1 and 2 are the ones with buttons of their own, and a button also needs a caption that
  // SetButtons could load.
  const bool own = dialog_type_ == 1 || dialog_type_ == 2;
  Enable(Item(IDOK), own && Captioned(IDOK));
  Enable(Item(IDC_BTN_SECOND), own && Captioned(IDC_BTN_SECOND));
  Enable(Item(IDC_BTN_LINK), enable != 0);
  return previous;
}

int ButtonView::ShowWindow(int show) {
  const int previous = CViewBase::ShowWindow(show);
  const bool own = dialog_type_ == 1 || dialog_type_ == 2;
  Show(Item(IDOK), own && Captioned(IDOK));
  Show(Item(IDC_BTN_SECOND), own && Captioned(IDC_BTN_SECOND));
  Show(Item(IDC_BTN_LINK), own && has_link_);
  return previous;
}

// Layout 1 prefers the second button and layout 2 the OK button. The return value is 0 when the
// layout has no target or the target is not visible, so the caller can tell that the focus did not
// move.
int ButtonView::SetDefaultFocus() {
  const HWND target = dialog_type_ == 1 ? Item(IDC_BTN_SECOND) : dialog_type_ == 2 ? Item(IDOK) : nullptr;
  if (target == nullptr || !IsWindowVisible(target)) return 0;
  // With TRUE as the last argument the message takes a window handle. Unlike a plain SetFocus it
  // also lets the dialog update its default button.
  SendMessageW(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(target), TRUE);
  return 1;
}

// A string id of 0 or a string that does not load hides and disables the button, and its old text
// stays. The result is kept in captioned_, which later SetEnable and ShowWindow calls read.
void ButtonView::SetButtons(int32_t button1, int32_t button2) {
  const std::array<std::pair<int, int32_t>, 2> buttons = {{{IDOK, button1}, {IDC_BTN_SECOND, button2}}};
  for (size_t i = 0; i < buttons.size(); ++i) {
    const HWND control = Item(buttons[i].first);
    const auto caption = buttons[i].second != 0 ? LoadModuleText(resources_, buttons[i].second) : std::nullopt;
    captioned_[i] = caption.has_value();
    if (caption) SetText(control, *caption);
    Show(control, captioned_[i]);
    Enable(control, captioned_[i]);
  }
}

void ButtonView::OnCommand(int control, WPARAM /*wparam*/, LPARAM /*lparam*/) {
  if (control == IDC_BTN_LINK && on_link) on_link();
}

// Returns null for each control other than the link, so the caller can fall back to the usual
// colours. The brush stays owned by the view.
HBRUSH ButtonView::LinkColour(HDC dc, HWND control) {
  if (control == nullptr || control != Item(IDC_BTN_LINK)) return nullptr;
  SetBkColor(dc, 0x00CCFF);
  SetTextColor(dc, 0x000000);
  return static_cast<HBRUSH>(link_brush_.get());
}

// ---- Tip view ----

TipView::~TipView() { Uninitialize(); }

int TipView::Initialize(HWND dialog, HINSTANCE resources, LPARAM extra) {
  CViewBase::Initialize(dialog, resources, extra);
  Collect({IDC_TIP_CAPTION, IDC_TIP_TEXT, IDC_TIP_ICON, IDC_TIP_NEXT});
  Measure(WindowTop(IDC_MARK_BUTTON_END), WindowTop(IDC_MARK_PROGRESS_TOP));
  // The distance from the top of the band to the tip text is the height that GetViewSize reports
  // while tips are off.
  tips_off_height_ = std::max(WindowTop(IDC_TIP_TEXT) - WindowTop(IDC_MARK_BUTTON_END), 0);
  // Lets TipIds read strings through LoadModuleText. The adapter is a local that ends with this
  // call, so nothing may keep a reference to it.
  struct Adapter : ResourceModule {
    HINSTANCE module;
    explicit Adapter(HINSTANCE m) : module(m) {}
    std::optional<std::wstring> LoadText(uint32_t id) override {
      return LoadModuleText(module, static_cast<int>(id));
    }
    const void* FindHelpPage(uint32_t /*id*/) override { return nullptr; }
  } adapter(resources);
  // The ink tip takes part only if both of its strings exist in the module.
  const bool ink_tip = LoadModuleText(resources, kStringInkTip) && LoadModuleText(resources, kStringInkTipPair);
  rotation_.Reset(TipIds(adapter), ink_tip);
  if (const HWND icon = Item(IDC_TIP_ICON)) {
    icon_.reset(static_cast<HICON>(
        LoadImageW(resources, MAKEINTRESOURCEW(IDI_TROUBLE_SHOOTING), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR)));
    SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(icon_.get()), 0);
  }
  text_ = Item(IDC_TIP_TEXT);
  if (text_ != nullptr) {
    // The property has to be set before the procedure is replaced, because TextProcedure finds its
    // object through it.
    SetPropW(text_, L"VrxTipView", this);
    previous_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(text_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TipView::TextProcedure)));
  }
  ShowCurrent();
  return 1;
}

// Undoes Initialize in reverse: the old procedure is back before the property is removed, so
// TextProcedure does not run without its object. The null check makes a second call, such as the
// one from the destructor, harmless.
void TipView::Uninitialize() {
  if (text_ == nullptr) return;
  if (timer_ != 0) KillTimer(text_, timer_);
  timer_ = 0;
  if (previous_ != nullptr) SetWindowLongPtrW(text_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
  RemovePropW(text_, L"VrxTipView");
  text_ = nullptr;
  previous_ = nullptr;
}

LRESULT CALLBACK TipView::TextProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  return GuardWindowProcedure(L"TipView::TextProcedure", window, message, wparam, lparam, [&]() -> LRESULT {
    auto* self = static_cast<TipView*>(GetPropW(window, L"VrxTipView"));
    // The previous procedure is known only through the object, so without one the default
    // procedure has to answer.
    if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    // Handles the view's own timer and ends there; timers with another id go on to the control's
    // original procedure.
    if (message == WM_TIMER && wparam == static_cast<WPARAM>(kTipTimerId)) {
      self->Tick();
      return 0;
    }
    return CallWindowProcW(self->previous_, window, message, wparam, lparam);
  });
}

void TipView::ShowCurrent() {
  const int id = rotation_.current();
  SetText(text_, id != 0 ? LoadModuleText(resources_, id).value_or(L"") : L"");
}

void TipView::Tick() {
  if (rotation_.OnTick()) ShowCurrent();
}

int TipView::SetEnable(int enable) {
  const int previous = CViewBase::SetEnable(enable);
  for (const int id : {IDC_TIP_CAPTION, IDC_TIP_TEXT, IDC_TIP_ICON, IDC_TIP_NEXT}) {
    Enable(Item(id), enable != 0 && display_tips_);
  }
  return previous;
}

int TipView::ShowWindow(int show) {
  const int previous = CViewBase::ShowWindow(show);
  for (const int id : {IDC_TIP_CAPTION, IDC_TIP_TEXT, IDC_TIP_ICON, IDC_TIP_NEXT}) {
    Show(Item(id), show != 0 && display_tips_);
  }
  if (text_ != nullptr) {
    // The test of timer_ keeps a repeated show from restarting the interval. If SetTimer fails it
    // returns 0, so the next show tries again.
    if (show != 0 && timer_ == 0) {
      timer_ = SetTimer(text_, kTipTimerId, kTipTimerMs, nullptr);
    } else if (show == 0 && timer_ != 0) {
      KillTimer(text_, timer_);
      timer_ = 0;
    }
  }
  return previous;
}

void TipView::GetViewSize(int* width, int* height) {
  CViewBase::GetViewSize(width, height);
  if (!display_tips_ && height != nullptr) *height = tips_off_height_;
}

// Applies the current flags again so that the controls follow the new setting. The height from
// GetViewSize changes too, but no control is moved here; the layout has to be redone by the
// caller.
void TipView::SetDisplayTips(bool on) {
  display_tips_ = on;
  ShowWindow(visible_);
  SetEnable(enabled_);
}

// Status and progress feed the same rotation one after the other, and either may be null. The text
// is rewritten only when the rotation reports a change.
int TipView::SetViewStatus(const CPrinterStatus* status, const progress::ProgressRecord* progress) {
  if (status != nullptr && status->HasRecord()) {
    const StatusRecord& record = status->Record();
    if (rotation_.OnStatus(record.Condition.Warning, record.Condition.Error)) ShowCurrent();
  }
  if (progress != nullptr) {
    if (rotation_.OnProgress(ReadField<rec::JobId>(*progress), ReadField<rec::Param>(*progress))) ShowCurrent();
  }
  return 1;
}

void TipView::OnCommand(int control, WPARAM /*wparam*/, LPARAM /*lparam*/) {
  if (control != IDC_TIP_NEXT) return;
  rotation_.Next();
  ShowCurrent();
}

}  // namespace vrx::window
