#include "common/gui/modal_dialog_win.h"

namespace vrx::gui {

INT_PTR RunModalDialog(HINSTANCE module, int template_id, HWND owner, DLGPROC procedure, LPARAM init_param) {
  return DialogBoxParamW(module, MAKEINTRESOURCEW(template_id), owner, procedure, init_param);
}

void EndModalDialog(HWND dialog, INT_PTR result) { EndDialog(dialog, result); }

}  // namespace vrx::gui
