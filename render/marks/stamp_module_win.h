// The stamp module on Windows: its language-specific copy and the stamp
// resources (custom type 16000) read from it as from a data file.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vrx::render::marks {

// |configured| (the stamp module of the driver information file), or its
// language-specific copy when the printer named in the job's PageParams
// belongs to a driver whose selected language differs from its default and
// that copy exists. A null PageParams, a printer name without terminator,
// an unknown printer, an unbound registry access module or a candidate that
// does not fit gives |configured|.
[[nodiscard]] std::wstring LocaliseStampModule(const void* job, const std::wstring& configured);

// The bytes of stamp resource |number| of |module_path|, loaded as a data
// file; false when the module or the resource is missing.
[[nodiscard]] bool ReadStampResource(const std::wstring& module_path, std::uint16_t number,
                                     std::vector<std::uint8_t>& data);

}  // namespace vrx::render::marks
