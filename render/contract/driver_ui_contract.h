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

// ---- The preview's job data ----------------------------------------------------
// DRVUIGetJobDataEx2 (driver data, buffer, UI query name), DRVUIGetJobDataEx
// (driver data, buffer) and DRVUIGetJobData (driver data, buffer): non-zero
// when the buffer was filled. The caller zero-fills the buffer and sets its
// first i32 to 1 (Ex entries) and the driver information path.
inline constexpr char kGetJobDataEx2[] = "DRVUIGetJobDataEx2";
inline constexpr char kGetJobDataEx[] = "DRVUIGetJobDataEx";
inline constexpr char kGetJobData[] = "DRVUIGetJobData";
inline constexpr std::size_t kJobDataExSize = 2132;
inline constexpr std::size_t kJobDataExPath = 20;        // UTF-16
inline constexpr std::size_t kJobDataExPathUnits = 260;
// Printable margin i (left, top, right, bottom; device pixels) is the sum of
// i32 [1 + i] and i32 [136 + i]; i32 [135] overrides the page length (0:
// none).
inline constexpr std::size_t kJobDataExMarginA = 1;       // i32 index
inline constexpr std::size_t kJobDataExMarginB = 136;     // i32 index
inline constexpr std::size_t kJobDataExPaperExtent = 135; // i32 index
inline constexpr std::size_t kJobDataSize = 536;
inline constexpr std::size_t kJobDataPath = 16;          // UTF-16
inline constexpr std::size_t kJobDataPathUnits = 260;
inline constexpr std::size_t kJobDataMargins = 0;        // four i32, device pixels

// DRVUIExFunc1 (function, 0, in, out) -> 1 on success. Function 3 opens a
// query: in = {driver data, UI query name}, out = the query handle; 7 reads
// the disc label mask (five i32) into out; 4 closes the query (out null).
inline constexpr char kExFunc1[] = "DRVUIExFunc1";
inline constexpr std::int32_t kExOpenQuery = 3;
inline constexpr std::int32_t kExDiscMask = 7;
inline constexpr std::int32_t kExCloseQuery = 4;
struct ExQueryInput {
  void* driver_data;
  const char16_t* ui_query_name;
};

}  // namespace vrx::render::drvui
