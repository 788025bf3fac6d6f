// What the tray frame's files share: the frame (tray_frame_win.cpp), its
// menu (tray_menu_win.cpp) and what the menu starts (tray_launch_win.cpp).
#pragma once

#include <string>

#include "common/text/text.h"

namespace vrx::tray {

inline constexpr wchar_t kDriverUpdateName[] = L"DriverUpdateName";

inline std::wstring W(const std::u16string& text) { return FromU16(text); }
inline std::u16string U(const std::wstring& text) { return ToU16(text); }


}  // namespace vrx::tray
