// What jobrender expects of the driver's UI module (the module named by
// "UIModuleI64" in the driver information file): entry points, their
// arguments and the UI data buffer that the printable-area query fills.
// Portable: layout constants only; the function types are in
// driver_ui_module_win.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vrx::render::drvui {

inline constexpr char kGetUiData2[] = "DRVUIGetUIData2";
inline constexpr char kGetUiData[] = "DRVUIGetUIData";
inline constexpr char kGetIccName[] = "DRVUIGetICCName";

// The UI data buffer is zero-filled by the caller and this large; a module
// must not write past it.
inline constexpr std::size_t kUiDataSize = 512;

// Fields of the UI data buffer, lengths in 1/360 inch.
inline constexpr std::size_t kUiMarginLeft = 0;     // i32
inline constexpr std::size_t kUiMarginTop = 4;      // i32
inline constexpr std::size_t kUiMarginRight = 8;    // i32
inline constexpr std::size_t kUiMarginBottom = 12;  // i32
inline constexpr std::size_t kUiRollFlag = 16;      // u16, non-zero: roll extents valid
inline constexpr std::size_t kUiRollExtentX = 20;   // i32
inline constexpr std::size_t kUiRollExtentY = 24;   // i32

// DRVUIGetICCName's name buffer, in UTF-16 units including the terminator.
inline constexpr std::size_t kIccNameChars = 260;

}  // namespace vrx::render::drvui
