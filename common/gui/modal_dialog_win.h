// The one way the system's own dialogs run modally.
#pragma once

#include <windows.h>

namespace vrx::gui {

// Runs dialog template `template_id` of `module` modally over `owner` and
// returns what the dialog ended with (-1 when it could not be created).
[[nodiscard]] INT_PTR RunModalDialog(HINSTANCE module, int template_id, HWND owner, DLGPROC procedure,
                                     LPARAM init_param);
// Ends a dialog started by RunModalDialog.
void EndModalDialog(HWND dialog, INT_PTR result);

}  // namespace vrx::gui
