#include "common/gui/modal_dialog_win.h"

#include "common/log/procedure_guard_win.h"

namespace vrx::gui {
namespace {

// What one run knows about its dialog; lives on the runner's stack and is
// found from the dialog window through a property.
struct ModalRun {
  DLGPROC procedure = nullptr;
  LPARAM init_param = 0;
  HWND dialog = nullptr;
  bool ended = false;
  INT_PTR result = 0;
};

constexpr wchar_t kRunProperty[] = L"VrxModalRun";

// The run whose dialog is being created on this thread: its window is not
// known before the first message reaches the procedure below.
thread_local ModalRun* creating_run = nullptr;

ModalRun* RunOf(HWND dialog) { return static_cast<ModalRun*>(GetPropW(dialog, kRunProperty)); }

// Stands between the dialog manager and the caller's procedure to tie the
// window to its run before the caller sees WM_INITDIALOG (which may already
// end the dialog).
INT_PTR RunMessage(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  ModalRun* run = RunOf(dialog);
  if (!run && creating_run && !creating_run->dialog) {
    run = creating_run;
    run->dialog = dialog;
    SetPropW(dialog, kRunProperty, run);
  }
  if (!run) return FALSE;
  if (message == WM_INITDIALOG) lparam = run->init_param;
  const INT_PTR answer = run->procedure ? run->procedure(dialog, message, wparam, lparam) : FALSE;
  if (message == WM_NCDESTROY) RemovePropW(dialog, kRunProperty);
  return answer;
}

INT_PTR CALLBACK RunProcedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  return GuardDialogProcedure(L"RunModalDialog", message, [&] { return RunMessage(dialog, message, wparam, lparam); });
}

// Creates the dialog with `create` (which calls CreateDialog... with
// RunProcedure and the run), disables the owner and runs the loop.
template <typename Create>
INT_PTR Run(HWND owner, DLGPROC procedure, LPARAM init_param, Create create) {
  ModalRun run;
  run.procedure = procedure;
  run.init_param = init_param;
  // Dialogs are owned by top-level windows; that is the window to disable.
  HWND top_owner = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  if (owner && !top_owner) top_owner = owner;

  // The owner is disabled already while the dialog initialises, which may
  // show boxes or dialogs of its own.
  const bool disabled_owner = top_owner && IsWindowEnabled(top_owner);
  if (disabled_owner) EnableWindow(top_owner, FALSE);

  ModalRun* outer_creating = creating_run;
  creating_run = &run;
  HWND dialog = create(reinterpret_cast<LPARAM>(&run));
  creating_run = outer_creating;
  if (!dialog) {
    if (disabled_owner) EnableWindow(top_owner, TRUE);
    return -1;
  }

  // As with the system's dialog boxes, a dialog created hidden is shown when
  // the queue first runs empty (it may hide itself again when it wants to).
  bool show_pending = !(GetWindowLongW(dialog, GWL_STYLE) & WS_VISIBLE);
  bool foreign_quit = false;
  WPARAM quit_code = 0;
  while (!run.ended) {
    MSG message;
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (show_pending) {
        show_pending = false;
        ShowWindow(dialog, SW_SHOWNORMAL);
        continue;
      }
      if (top_owner && !(GetWindowLongW(dialog, GWL_STYLE) & DS_NOIDLEMSG)) {
        SendMessageW(top_owner, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(dialog));
        if (run.ended) break;
      }
      if (GetMessageW(&message, nullptr, 0, 0) == -1) break;
    }
    if (message.message == WM_QUIT) {
      // The dialog still runs, so this quit is not its own.
      foreign_quit = true;
      quit_code = message.wParam;
      run.result = IDCANCEL;
      break;
    }
    if (!IsWindow(dialog)) break;
    if (!IsDialogMessageW(dialog, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (!IsWindow(dialog)) break;
  }

  // Give the activation back to the owner before the dialog goes, so that it
  // does not pass to another program's window.
  if (disabled_owner) EnableWindow(top_owner, TRUE);
  if (top_owner && IsWindow(dialog)) {
    HWND active = GetActiveWindow();
    if (active == dialog || IsChild(dialog, active)) SetActiveWindow(top_owner);
  }
  if (IsWindow(dialog)) DestroyWindow(dialog);

  if (foreign_quit) {
    PostQuitMessage(static_cast<int>(quit_code));
  } else {
    // A quit posted while the dialog ended (or was destroyed) is the dialog's
    // own: it must not reach the loop of the window beneath.
    MSG quit;
    PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  }
  return run.result;
}

}  // namespace

INT_PTR RunModalDialog(HINSTANCE module, int template_id, HWND owner, DLGPROC procedure, LPARAM init_param) {
  return Run(owner, procedure, init_param, [&](LPARAM run) {
    return CreateDialogParamW(module, MAKEINTRESOURCEW(template_id), owner, RunProcedure, run);
  });
}

INT_PTR RunModalDialogIndirect(HINSTANCE module, const DLGTEMPLATE* dialog_template, HWND owner, DLGPROC procedure,
                               LPARAM init_param) {
  if (!dialog_template) return -1;
  return Run(owner, procedure, init_param, [&](LPARAM run) {
    return CreateDialogIndirectParamW(module, dialog_template, owner, RunProcedure, run);
  });
}

void EndModalDialog(HWND dialog, INT_PTR result) {
  ModalRun* run = dialog ? RunOf(dialog) : nullptr;
  if (!run) {
    EndDialog(dialog, result);
    return;
  }
  run->ended = true;  // a later end replaces the result, as with EndDialog
  run->result = result;
}

}  // namespace vrx::gui
