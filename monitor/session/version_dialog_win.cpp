/*
 * Shows the version texts in a modal dialog and returns how it was closed. ShowVersionDialog forms
 * the texts before the window exists and passes their address as the creation parameter;
 * WM_INITDIALOG fills the controls from it once, and nothing is kept for later messages. Messages
 * go through a guarded procedure to OnMessage, where OK, Cancel and closing the window end the
 * run.
 */
#include "monitor/session/version_dialog_win.h"

#include "common/gui/modal_dialog_win.h"
#include "common/log/procedure_guard_win.h"
#include "common/log/scope_log.h"
#include "monitor/resources/resource_ids.h"

namespace vrx {
namespace {

void ShowTexts(HWND dialog, const VersionTexts& texts) {
  const struct {
    int id;
    const std::wstring& text;
  } items[] = {
      {IDC_VER_ENVIRONMENT, texts.environment}, {IDC_VER_OWN, texts.own},
      {IDC_VER_PROFILE, texts.profile},         {IDC_VER_LIBRARY, texts.library},
      {IDC_VER_LIBRARY_VERSION, texts.library_version}, {IDC_VER_RECEIVER, texts.receiver_version},
  };
  for (const auto& item : items) SetDlgItemTextW(dialog, item.id, item.text.c_str());
  for (const int id : {IDC_VER_NOTICE_FIRST, IDC_VER_NOTICE_SECOND}) {
    // A template without a notice control is accepted. Visibility is set both ways, so the
    // template's initial style does not matter.
    if (HWND notice = GetDlgItem(dialog, id)) ShowWindow(notice, texts.env_info_notice ? SW_SHOW : SW_HIDE);
  }
}

INT_PTR OnMessage(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      ShowTexts(dialog, *reinterpret_cast<const VersionTexts*>(lparam));
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
        gui::EndModalDialog(dialog, LOWORD(wparam));
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      gui::EndModalDialog(dialog, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  return GuardDialogProcedure(L"CVersionDlg::Procedure", message,
                              [&] { return OnMessage(dialog, message, wparam, lparam); });
}

}  // namespace

INT_PTR ShowVersionDialog(HWND owner, HINSTANCE resources, const VersionFacts& facts) {
  LogScope log(L"CVersionDlg::DoModal");
  // The dialog reads this local through a raw pointer, which holds because the modal run ends
  // before the frame does.
  const VersionTexts texts = FormVersionTexts(facts);
  return gui::RunModalDialog(resources, IDD_VERSION, owner, &Procedure, reinterpret_cast<LPARAM>(&texts));
}

}  // namespace vrx
