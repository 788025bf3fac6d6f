// The built-in help dialog: pages of a picture and a text, described by a
// help resource of the UI resource module, paged with back and next.
#pragma once

#include <windows.h>

namespace vrx::controls {

// What RunHelpDialog answers.
inline constexpr INT_PTR kHelpEnded = IDOK;      // finish, close or the window's close box
inline constexpr INT_PTR kHelpBadResource = 0;  // the help resource could not be read
inline constexpr INT_PTR kHelpNoDialog = -1;    // the template could not be loaded

// Runs dialog template 103 of |ui_module| modally over |owner| with the help
// resource |help| (an RCDATA resource of |ui_module|). Page texts, pictures
// and the template all come from |ui_module|.
INT_PTR RunHelpDialog(HINSTANCE ui_module, HRSRC help, HWND owner);

}  // namespace vrx::controls
