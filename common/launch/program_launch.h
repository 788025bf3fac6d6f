// Starting another program: where a named program is looked for and how its
// command line is written. The tray starts the launcher, utilities and the
// driver's programs; the monitor starts the tray and the ink programs. The
// Win32 half (program_launch_win.h) creates the process.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vrx {

// Where a named program or module is looked for: an absolute path as it is;
// a relative one in the install directory, then the system directory (both
// end with a backslash), never the current directory. A name with a drive
// but no root, or a root but no drive, is refused: it would depend on the
// current directory. Paths must fit an option value (260 characters).
using FileExists = std::function<bool(const std::u16string& path)>;
[[nodiscard]] std::optional<std::u16string> ResolveProgram(std::u16string_view name, std::u16string_view install_dir,
                                                           std::u16string_view system_dir, const FileExists& exists);

// |text| in double quotes (it never contains one: file names cannot).
[[nodiscard]] std::u16string Quote(std::u16string_view text);

// The command line that hands a program its options file: "prog" /FU "file".
[[nodiscard]] std::u16string BuildOptionFileCommand(std::u16string_view program, std::u16string_view option_file);

}  // namespace vrx
