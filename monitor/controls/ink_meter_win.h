// The ink meter window ("OVInkMeterLIB"). A caller creates it as a child
// (CreateWindowExW or a dialog template naming the class, after
// RegisterControlClasses for the instance it is created with) and drives it
// with kMeterMessage: wParam is the command, lParam the address of an
// InkMeterParam block (commands 2-4, 8, 12, 16, 17, 24 and 27 read none and
// accept null). The window keeps its InkMeterData behind window extra slot
// 0, paints the drawing of its last command through an off-screen bitmap,
// and sends WM_COMMAND (wParam = the click id's low 16 bits, lParam = the
// meter) to its parent on a left click when a click id was set.
#pragma once

#include <windows.h>

#include "monitor/controls/ink_meter.h"

namespace vrx::controls {

inline constexpr UINT kMeterMessage = WM_USER;

// The commands (wParam of kMeterMessage); ink_meter.h says what each does.
enum MeterCommand : int {
  kMeterHalfKind = 0,        // kind and module; half-width bar of value word 1
  kMeterHalfLevel = 1,
  kMeterHalfWarning = 2,     // level 5 with the warning mark
  kMeterHalfError = 3,       // level 0 with the error mark
  kMeterBlank = 4,
  kMeterCartridgeKind = 5,   // segmented cartridge bar
  kMeterCartridgeLevels = 6,
  kMeterCartridgeWarning = 7,
  kMeterCartridgeError = 8,
  kMeterInkKind = 9,         // one ink by kind, value word [kind]
  kMeterInkLevel = 10,
  kMeterInkWarning = 11,
  kMeterInkError = 12,
  kMeterPartialSetup = 13,   // kind, index, maximum, bottom align, click id
  kMeterPartialLevel = 14,
  kMeterPartialWarning = 15,  // with the caption flag in argument A
  kMeterPartialError = 16,
  kMeterNoCaption = 17,
  kMeterPartialMarked = 18,   // mark shown (A) and kind (B)
  kMeterHalfMarked = 19,
  kMeterCartridgeMarked = 20,
  kMeterTankSetup = 21,       // as 13, drawn as a tank
  kMeterTankLevel = 22,
  kMeterTankWarning = 23,
  kMeterTankError = 24,
  kMeterTankFaded = 25,
  kMeterSolidBackground = 26,  // count word = the background COLORREF
  kMeterGreyBlack = 27,
};

LRESULT CALLBACK InkMeterWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

// The record behind a meter window (window extra slot 0); null before
// WM_CREATE and after WM_DESTROY.
[[nodiscard]] const InkMeterData* MeterRecord(HWND meter);

// Sends a command; |block| may be null for the commands that read none.
inline LRESULT SendMeterCommand(HWND meter, int command, const InkMeterParam* block = nullptr) {
  return ::SendMessageW(meter, kMeterMessage, static_cast<WPARAM>(command), reinterpret_cast<LPARAM>(block));
}

}  // namespace vrx::controls
