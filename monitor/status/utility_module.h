// Contract of the maker's utility module (the model profile's "UTILITY") as
// the status monitor uses it for trouble-shooting: the entry points looked up
// by name, their arguments and what their results mean. Shared by the
// monitor and by our stand-in of the module.
#pragma once

#include <cstdint>

#ifdef _WIN32
#define UTILITY_CALL __stdcall
#else
#define UTILITY_CALL
#endif

namespace vrx::utility {

// Whether the utility serves a trouble-shooting question for the printer:
// non-zero = it does. Questions: 0 ink replacement, 4 paper jam.
using IsSupportTypeFn = int(UTILITY_CALL*)(const wchar_t* printer, const wchar_t* driver, int question);
inline constexpr int kQuestionInkReplacement = 0;
inline constexpr int kQuestionPaperJam = 4;

// The trouble-shooting actions the status window starts: printer name,
// driver name, port name, model ID. Their results are not used.
using ActionFn = int(UTILITY_CALL*)(const wchar_t* printer, const wchar_t* driver, const wchar_t* port,
                                    const wchar_t* model);
// The ink replacement window also takes the condition's 16-bit parameter.
using WindowActionFn = int(UTILITY_CALL*)(const wchar_t* printer, const wchar_t* driver, const wchar_t* port,
                                          const wchar_t* model, uint16_t param);

inline constexpr char kIsSupportType[] = "UtIsSupportTypeW";
inline constexpr char kSetupFromVrx[] = "UtSetupfromVrxW";          // ActionFn
inline constexpr char kInkReplacement[] = "UtInkReplacementW";      // ActionFn
inline constexpr char kWndInkReplacement[] = "WndInkReplacementW";  // WindowActionFn
inline constexpr char kWndMethodPaperJam[] = "WndMethodPaperJamW";  // ActionFn

}  // namespace vrx::utility
