// The version dialog from both stand-in UI resource modules: the texts of
// the facts appear in their controls, the notices only when due.
#include "monitor/session/version_dialog_win.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "common/win/handles_win.h"
#include "monitor/resources/resource_ids.h"
#include "tests/support/capture_window_win.h"

namespace vrx {
namespace {

// Directory of the running program with its trailing separator, so "C:\t\a.exe" gives "C:\t\" and
// a module name can be appended directly. Without any separator, npos + 1 wraps to 0 and the
// result is empty.
std::wstring ModuleDir() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path, length);
  return dir.substr(0, dir.find_last_of(L"\\/") + 1);
}

// What Watch reads while the dialog is up; the tests check it after the modal call has returned
// and the controls are gone.
struct Seen {
  bool done = false;
  std::map<int, std::wstring> texts;
  std::map<int, bool> visible;
  const wchar_t* screenshot = nullptr;
  bool captured = false;
};
// A thread timer's callback gets no user pointer, so Watch reaches the current record through this
// global. It is null outside Show.
Seen* g_seen = nullptr;

// Recognises the dialog by one of its controls, not by its title. FALSE ends the enumeration at
// the first match; without a match the caller's handle stays null.
BOOL CALLBACK FindDialog(HWND window, LPARAM out) {
  if (GetDlgItem(window, IDC_VER_ENVIRONMENT)) {
    *reinterpret_cast<HWND*>(out) = window;
    return FALSE;
  }
  return TRUE;
}

// Called from the dialog's message loop on the test's own thread, which is why enumerating the
// current thread's windows finds the dialog.
void CALLBACK Watch(HWND, UINT, UINT_PTR, DWORD) {
  HWND dialog = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), &FindDialog, reinterpret_cast<LPARAM>(&dialog));
  // Once it shows: the runner makes it visible after it initialised.
  if (!dialog || !g_seen || g_seen->done || !IsWindowVisible(dialog)) return;
  // Set before the work below, so that a further tick while the dialog closes neither reads nor
  // clicks again.
  g_seen->done = true;
  for (const int id : {IDC_VER_ENVIRONMENT, IDC_VER_OWN, IDC_VER_PROFILE, IDC_VER_LIBRARY, IDC_VER_LIBRARY_VERSION,
                       IDC_VER_RECEIVER}) {
    wchar_t text[128] = {};
    GetDlgItemTextW(dialog, id, text, 128);
    g_seen->texts[id] = text;
  }
  // Reads the control's own style bit; IsWindowVisible would also depend on the parent windows.
  for (const int id : {IDC_VER_NOTICE_FIRST, IDC_VER_NOTICE_SECOND})
    g_seen->visible[id] = (GetWindowLongW(GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0;
  if (g_seen->screenshot) {
    // Paints at once, so the capture does not depend on paint messages still waiting in the queue.
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    g_seen->captured = test::CaptureWindow(dialog, g_seen->screenshot);
  }
  // The click ends the modal run with IDOK, the result Show expects.
  SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
}

// Lends its local record to Watch for the length of the modal call and withdraws it before
// returning, so the global never points to a dead frame.
Seen Show(const wchar_t* module_name, const VersionFacts& facts, const wchar_t* screenshot = nullptr) {
  const win::UniqueModule resources(LoadLibraryW((ModuleDir() + module_name).c_str()));
  EXPECT_TRUE(resources);
  Seen seen;
  seen.screenshot = screenshot;
  g_seen = &seen;
  // Without a window the id passed in is ignored and a new one is returned, which KillTimer needs.
  // Watch then polls every 20 ms.
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, &Watch);
  EXPECT_EQ(ShowVersionDialog(nullptr, resources.get(), facts), IDOK);
  KillTimer(nullptr, timer);
  g_seen = nullptr;
  return seen;
}

TEST(VersionDialogWin, ShowsTheFactsInBothModules) {
  VersionFacts facts;
  facts.environment = L"3.1.0.7";
  facts.own = L"5.0.2.0";
  facts.profile = L"1.20";
  facts.library = L"C:\\Windows\\System32\\KXAPI3.DLL";
  facts.library_version = L"3.0.4.1";
  facts.receiver_version = L"3.0.0.9";
  // Together with a library other than KXAPI.DLL this makes both notices due.
  facts.library_has_env_info = false;
  for (const wchar_t* module : {L"VRX7RES.DLL", L"VRX7RESR.DLL"}) {
    const bool rtl = std::wstring(module) == L"VRX7RESR.DLL";
    SCOPED_TRACE(rtl ? "right to left" : "left to right");
    const Seen seen = Show(module, facts, rtl ? L"version_dialog_rtl.png" : L"version_dialog.png");
    ASSERT_TRUE(seen.done);
    EXPECT_EQ(seen.texts.at(IDC_VER_ENVIRONMENT), L"Ver. 3.1.0.7");
    EXPECT_EQ(seen.texts.at(IDC_VER_OWN), L"Ver. 5.0.2.0");
    EXPECT_EQ(seen.texts.at(IDC_VER_PROFILE), L"Ver. 1.20");
    EXPECT_EQ(seen.texts.at(IDC_VER_LIBRARY), L"KXAPI3.DLL");
    EXPECT_EQ(seen.texts.at(IDC_VER_LIBRARY_VERSION), L"Ver. 3.0.4.1");
    EXPECT_EQ(seen.texts.at(IDC_VER_RECEIVER), L"Ver. 3.0.0.9");
    EXPECT_TRUE(seen.visible.at(IDC_VER_NOTICE_FIRST));
    EXPECT_TRUE(seen.visible.at(IDC_VER_NOTICE_SECOND));
    EXPECT_TRUE(seen.captured);
  }
}

TEST(VersionDialogWin, TheBaseLibraryNeedsNoNoticeAndNAIsNotShown) {
  VersionFacts facts;
  facts.own = L"5.0.2.0";
  facts.profile = L"N/A";
  facts.library = L"KXAPI.DLL";
  facts.receiver_version = L"9.9";  // only the receiver generation shows it
  const Seen seen = Show(L"VRX7RES.DLL", facts);
  ASSERT_TRUE(seen.done);
  EXPECT_EQ(seen.texts.at(IDC_VER_ENVIRONMENT), L"");
  EXPECT_EQ(seen.texts.at(IDC_VER_OWN), L"Ver. 5.0.2.0");
  EXPECT_EQ(seen.texts.at(IDC_VER_PROFILE), L"");
  EXPECT_EQ(seen.texts.at(IDC_VER_LIBRARY), L"KXAPI.DLL");
  EXPECT_EQ(seen.texts.at(IDC_VER_RECEIVER), L"");
  EXPECT_FALSE(seen.visible.at(IDC_VER_NOTICE_FIRST));
  EXPECT_FALSE(seen.visible.at(IDC_VER_NOTICE_SECOND));
}

// The test program's own module serves as one without the template, so no timer is needed to close
// anything.
TEST(VersionDialogWin, NoTemplateNoDialog) {
  EXPECT_EQ(ShowVersionDialog(nullptr, GetModuleHandleW(nullptr), VersionFacts{}), -1);
}

}  // namespace
}  // namespace vrx
