// The one way the system's own dialogs run modally.
//
// The dialog is created modeless and runs in a message loop of our own
// rather than the system's: a dialog that posts a quit message while it ends
// (as the status window does) would otherwise also close the dialog or window
// beneath it, because a quit received inside a modal loop is posted again for
// the loop outside. Here that quit is consumed; only a quit that arrives while
// the dialog still runs (someone else asked the thread to stop) ends the
// dialog and is posted again for the outer loop. Dialogs may run dialogs.
#pragma once

#include <windows.h>

namespace vrx::gui {

// Runs dialog template `template_id` of `module` modally over `owner` and
// returns what the dialog ended with (-1 when it could not be created; IDCANCEL
// when a quit message ended it).
[[nodiscard]] INT_PTR RunModalDialog(HINSTANCE module, int template_id, HWND owner, DLGPROC procedure,
                                     LPARAM init_param);
// The same for a template in memory; `module` is the instance its controls'
// classes are looked up by.
[[nodiscard]] INT_PTR RunModalDialogIndirect(HINSTANCE module, const DLGTEMPLATE* dialog_template, HWND owner,
                                             DLGPROC procedure, LPARAM init_param);
// Ends a dialog started by RunModalDialog: the runner returns `result` once the
// message being handled is done. Also allowed while the dialog initialises.
// A dialog that was not started here is ended with EndDialog.
void EndModalDialog(HWND dialog, INT_PTR result);

}  // namespace vrx::gui
