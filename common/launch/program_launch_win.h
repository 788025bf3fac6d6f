// Starting another program on Windows: the program found by the one rule of
// program_launch.h (install directory, then system directory, never the
// current directory) and a process created for a whole command line.
#pragma once

#include <string>

#include "common/launch/program_launch.h"

namespace vrx {

// |name| resolved against |install_dir| (ending with a backslash, or empty)
// and the system directory; empty when it is not found.
[[nodiscard]] std::wstring FindProgram(const std::wstring& name, const std::wstring& install_dir);

// Creates a process for |command_line| (the program quoted first) without
// waiting for it; false, logged, when it could not start.
[[nodiscard]] bool StartProgram(const std::wstring& command_line);

}  // namespace vrx
