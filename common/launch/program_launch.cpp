/*
 * Decides which full path a program name stands for and writes quoted command lines, leaving the
 * file check to the caller's |exists|.
 */
#include "common/launch/program_launch.h"

#include "common/options/command_line_info.h"
#include "common/text/text.h"

namespace vrx {

std::optional<std::u16string> ResolveProgram(std::u16string_view name, std::u16string_view install_dir,
                                             std::u16string_view system_dir, const FileExists& exists) {
  // A length equal to the limit is refused too, which keeps one unit for a terminator.
  if (name.empty() || name.size() >= kMaxOptionValue) return std::nullopt;
  // Returned without asking |exists|, so the file may be missing.
  if (IsAbsolutePath(name)) return std::u16string(name);
  // Absolute paths have already returned, so a colon here means a name like D:x.exe.
  if (name.find(u':') != std::u16string_view::npos || name[0] == u'\\' || name[0] == u'/') return std::nullopt;
  for (std::u16string_view dir : {install_dir, system_dir}) {
    if (dir.empty()) continue;
    std::u16string candidate(dir);
    candidate += name;
    if (candidate.size() < kMaxOptionValue && exists(candidate)) return candidate;
  }
  return std::nullopt;
}

std::u16string Quote(std::u16string_view text) { return u"\"" + std::u16string(text) + u"\""; }

std::u16string BuildOptionFileCommand(std::u16string_view program, std::u16string_view option_file) {
  return Quote(program) + u" /FU " + Quote(option_file);
}

}  // namespace vrx
