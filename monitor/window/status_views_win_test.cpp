// The status dialog from the stand-in UI module: views shown and hidden per
// type, the window height, titles, the minimised percentage, the tips'
// rotation; screenshots of the layouts.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/win/handles_win.h"
#include "monitor/contract/kxapi_contract.h"
#include "monitor/resources/resource_ids.h"
#include "monitor/status/printer_status.h"
#include "monitor/status/status_info.h"
#include "monitor/window/status_views_win.h"
#include "tests/support/capture_window_win.h"

namespace vrx::window {
namespace {

namespace rec = progress::record;

// The request holds a span over the caller's characters, not a copy, so |reply| must outlive the
// call. The result can be null, so each test asserts it before use.
std::unique_ptr<CPrinterStatus> StatusOf(const std::string& reply) {
  StatusObjectRequest request;
  request.channel = kxapi::kChannelStatus;
  request.reply = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(reply.data()), reply.size());
  return CStatusInfo::DecideStatusObject(request);
}

// The three replies carry the same INK field, so the ink codes stay equal from test to test while
// the other fields vary.
const std::string kPaperOut = "@BDC ST\r\nST:00;ER:04;IQ:4B3C3250;INK:0003000400050001;\f";
const std::string kInkLow = "@BDC ST\r\nST:04;IQ:4B3C3208;INK:0003000400050001;WR:13;\f";
const std::string kPrinting = "@BDC ST\r\nST:03;IQ:4B3C3250;INK:0003000400050001;\f";

// Only the job, the document and the done and total counts are filled in beside Param; no sheet
// counts are written.
progress::ProgressRecord Progress(uint32_t job, uint32_t done, uint32_t total) {
  progress::ProgressRecord record;
  layout::Write<rec::JobId>(record.data(), job);
  layout::Write<rec::Param>(record.data(), 20);
  layout::WriteWide<rec::Document>(record.data(), u"Report.pdf");
  layout::Write<rec::ProgressDone>(record.data(), done);
  layout::Write<rec::ProgressTotal>(record.data(), total);
  return record;
}

// A missing control reads as an empty string, because the buffer starts zeroed. Text beyond 511
// characters is cut.
std::wstring Text(HWND window) {
  wchar_t buffer[512] = {};
  GetWindowTextW(window, buffer, 512);
  return buffer;
}

class StatusViewsTest : public testing::Test {
 protected:
  // The order matters: the view's constructor registers the meter classes, and a dialog template
  // naming an unregistered class cannot be created. The labels are in the lookup before the view
  // first asks for them.
  void SetUp() override {
    wchar_t path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, path, MAX_PATH), 0U);
    const auto module = std::filesystem::path(path).parent_path() / L"VRX7RES.dll";
    // Maps the module for its resources only; none of its code runs.
    resources_.reset(LoadLibraryExW(module.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    ASSERT_TRUE(resources_) << module.string();
    // The keys 2, 3, 4, 0 are each one below the INK groups 0003, 0004, 0005, 0001 and in the same
    // order, so the fourth meter is labelled "Black".
    lookup_.labels = {{2, L"Cyan"}, {3, L"Magenta"}, {4, L"Yellow"}, {0, L"Black"}};
    lookup_.lines[{4153, 0}] = L"Black: K-72";
    view_ = std::make_unique<CDialogView>(resources_.get(), &lookup_);
    dialog_ = CreateDialogParamW(resources_.get(), MAKEINTRESOURCEW(IDD_STATUS), nullptr, &Procedure, 0);
    ASSERT_NE(dialog_, nullptr) << GetLastError();
    ASSERT_TRUE(view_->Initialize(dialog_, resources_.get(), 0));
    view_->SetPrinter(L"VRX Test", L"USB001");
  }
  // Runs even when SetUp failed, hence the null check. The window goes first: its subclassed tip
  // text still calls into the view while being destroyed, and a window class cannot be
  // unregistered while a window uses it.
  void TearDown() override {
    if (dialog_ != nullptr) DestroyWindow(dialog_);
    view_.reset();
  }
  // Every message but WM_INITDIALOG gets the default handling, so button clicks do not reach the
  // view; tests call OnCommand themselves.
  static INT_PTR CALLBACK Procedure(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }
  // Reads the control's own style bit. IsWindowVisible would also answer no when the parent is
  // hidden, as it is in kTypeHideProgress, where the views must still count as shown.
  bool Visible(int id) const {
    return (GetWindowLongPtrW(GetDlgItem(dialog_, id), GWL_STYLE) & WS_VISIBLE) != 0;
  }
  bool Enabled(int id) const { return IsWindowEnabled(GetDlgItem(dialog_, id)) != 0; }
  // Empties the queue without waiting, so pending paints are done before a screenshot.
  void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }

  // Members are destroyed in reverse order, so the view goes before the lookup it points to and
  // the module it was given.
  win::UniqueModule resources_;
  FakeInkInfoLookup lookup_;
  std::unique_ptr<CDialogView> view_;
  HWND dialog_ = nullptr;
};

TEST_F(StatusViewsTest, ViewsShownAndHiddenPerType) {
  // One status serves all rows, so the differences between them come from the type alone.
  const auto status = StatusOf(kPaperOut);
  ASSERT_TRUE(status);
  struct Case {
    int type;
    bool message, progress, tank, tips, ok;
  };
  // The rows run in sequence on one dialog. The last returns from the hidden type to check that
  // hiding is undone, and leaves kTypePopup as the type that the next change answers.
  const Case cases[] = {
      {kTypePopup, true, false, true, false, true},
      {kTypeDetail, true, false, true, false, true},
      {kTypeProgress, false, true, true, true, false},
      {kTypeHideProgress, false, true, true, true, false},
      {kTypePopup, true, false, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    view_->ChangeDialogType(c.type);
    view_->SetViewStatus(status.get(), nullptr);
    EXPECT_EQ(Visible(IDC_MSG_TEXT), c.message);
    EXPECT_EQ(Visible(IDC_PRG_BAR), c.progress);
    EXPECT_EQ(Visible(IDC_TANK_METER_FIRST), c.tank);
    EXPECT_EQ(Visible(IDC_TIP_TEXT), c.tips);
    EXPECT_EQ(Visible(IDOK), c.ok);
    EXPECT_EQ(Visible(IDC_MSG_DOCUMENT), c.type == kTypePopup);
    EXPECT_EQ(Visible(IDC_TANK_DETAILS), c.type == kTypeDetail);
    EXPECT_EQ(Enabled(IDC_TANK_LABEL_FIRST), c.type != kTypeHideProgress);
    // Relies on the numeric order of the types: both progress types sit at or above kTypeProgress,
    // popup and detail below it.
    EXPECT_EQ((GetWindowLongPtrW(dialog_, GWL_STYLE) & WS_MINIMIZEBOX) != 0, c.type >= kTypeProgress);
    EXPECT_EQ(IsWindowVisible(dialog_) != 0, c.type != kTypeHideProgress);
    // Height: the visible views, the caption and two frames.
    int sum = 0;
    for (int v = 0; v < kViewCount; ++v) {
      if (view_->view(v)->IsVisible() == 0) continue;
      int height = 0;
      view_->view(v)->GetViewSize(nullptr, &height);
      EXPECT_GT(height, 0) << "view " << v;
      sum += height;
    }
    RECT r{};
    GetWindowRect(dialog_, &r);
    EXPECT_EQ(r.bottom - r.top, sum + GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYDLGFRAME));
  }
  // The same type twice changes nothing and answers that type.
  EXPECT_EQ(view_->ChangeDialogType(kTypeProgress), kTypePopup);
  EXPECT_EQ(view_->ChangeDialogType(kTypeProgress), kTypeProgress);
}

TEST_F(StatusViewsTest, ButtonsAndTitles) {
  const auto status = StatusOf(kInkLow);
  ASSERT_TRUE(status);
  ASSERT_EQ(status->GetButtonType(), 1601);
  view_->ChangeDialogType(kTypePopup);
  view_->SetViewStatus(status.get(), nullptr);
  EXPECT_EQ(Text(dialog_), L"VRX-7 Status Monitor : VRX Test");
  EXPECT_EQ(Text(GetDlgItem(dialog_, IDOK)), L"Stop");
  EXPECT_EQ(view_->button_pair(), (ButtonPair{1601, 0}));
  // The same status now gives "Close": the detail type does not offer the status's own button.
  view_->ChangeDialogType(kTypeDetail);
  view_->SetViewStatus(status.get(), nullptr);
  EXPECT_EQ(Text(GetDlgItem(dialog_, IDOK)), L"Close");
  EXPECT_FALSE(Visible(IDC_BTN_SECOND));
  // The message names the low cartridge; the labels come from the lookup.
  EXPECT_NE(Text(GetDlgItem(dialog_, IDC_MSG_TEXT)).find(L"Black: K-72\r\n"), std::wstring::npos);
  EXPECT_EQ(Text(GetDlgItem(dialog_, IDC_TANK_LABEL_FIRST + 3)), L"Black");
  Pump();
  EXPECT_TRUE(test::CaptureWindow(dialog_, L"status_views_detail.png"));
  view_->ChangeDialogType(kTypeProgress);
  EXPECT_EQ(Text(dialog_), L"VRX Test - USB001");
  // The title follows at once, and an empty printer name drops the " - " separator too.
  view_->SetPrinter(L"", L"USB001");
  EXPECT_EQ(Text(dialog_), L"USB001");
}

TEST_F(StatusViewsTest, MinimisedProgressShowsThePercentage) {
  const auto status = StatusOf(kPrinting);
  ASSERT_TRUE(status);
  view_->ChangeDialogType(kTypeProgress);
  // 3 of 12 gives the 25% expected below, but only once the dialog is minimised.
  const auto record = Progress(5, 3, 12);
  view_->SetViewStatus(status.get(), &record);
  EXPECT_EQ(Text(dialog_), L"VRX Test - USB001");
  // Stays 0 of 0 despite 3 of 12 done: the sheet line does not use those two counts.
  EXPECT_EQ(Text(GetDlgItem(dialog_, IDC_PRG_SHEETS)), L"Sheets printed: 0 of 0");
  ::ShowWindow(dialog_, SW_MINIMIZE);
  view_->SetViewStatus(status.get(), &record);
  EXPECT_EQ(Text(dialog_), L"(25%) VRX Test - USB001");
  // A total of 0 allows no percentage, so the minimised title has no prefix.
  const auto unknown = Progress(5, 3, 0);
  ::ShowWindow(dialog_, SW_RESTORE);
  view_->SetViewStatus(status.get(), &unknown);
  ::ShowWindow(dialog_, SW_MINIMIZE);
  view_->SetViewStatus(status.get(), &unknown);
  EXPECT_EQ(Text(dialog_), L"VRX Test - USB001");
}

TEST_F(StatusViewsTest, TipsRotate) {
  const auto status = StatusOf(kPrinting);
  ASSERT_TRUE(status);
  view_->ChangeDialogType(kTypeProgress);
  view_->SetViewStatus(status.get(), nullptr);
  const HWND tip = GetDlgItem(dialog_, IDC_TIP_TEXT);
  ASSERT_EQ(view_->tips().rotation().tips(), (std::vector<int>{2300, 2301, 2302}));
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(Text(tip).rfind(L"Tip 2300", 0), 0U);
  // Four ticks keep the tip and the fifth moves on. The test pumps no messages until its end, so
  // the real timer cannot add ticks in between.
  for (int i = 0; i < 4; ++i) view_->tips().Tick();
  EXPECT_EQ(Text(tip).rfind(L"Tip 2300", 0), 0U);
  view_->tips().Tick();
  EXPECT_EQ(Text(tip).rfind(L"Tip 2301", 0), 0U);
  // The timer itself drives the same rotation.
  SendMessageW(tip, WM_TIMER, kTipTimerId, 0);
  // A new job shows the next tip at once.
  const auto record = Progress(9, 1, 4);
  // Job 9 moves 2301 to 2302 without waiting for the remaining ticks; 2302 is the last of three,
  // so the button then returns to 2300.
  view_->SetViewStatus(status.get(), &record);
  EXPECT_EQ(Text(tip).rfind(L"Tip 2302", 0), 0U);
  // The next-tip button wraps to the first.
  view_->OnCommand(IDC_TIP_NEXT, 0, 0);
  EXPECT_EQ(Text(tip).rfind(L"Tip 2300", 0), 0U);
  Pump();
  EXPECT_TRUE(test::CaptureWindow(dialog_, L"status_views_tips.png"));
  // Hidden views keep no timer running: back to popup hides the tips.
  view_->ChangeDialogType(kTypePopup);
  EXPECT_FALSE(Visible(IDC_TIP_TEXT));
}

}  // namespace
}  // namespace vrx::window
