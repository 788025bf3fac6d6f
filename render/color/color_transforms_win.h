// The job's ICM colour transforms: profile names to files in the colour
// directory (indirect names through the driver's UI module), validated
// profiles, and the two-profile transform for the job's intent selector.
// A transform that cannot be made is not an error; the reason says why.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/win/handles_win.h"

namespace vrx::render::color {

// Answers the file name for an indirect profile name, nullopt when it has
// none. The job passes one that asks the driver's UI module, loading it only
// when it is called.
using IndirectResolver = std::function<std::optional<std::wstring>(const std::wstring& indirect_name)>;

enum class TransformReason {
  created,
  no_intent,            // intent selector outside 1-4; nothing was opened
  source_missing,       // source profile: unsafe name, no file, or not a valid profile
  target_missing,       // the same for the target profile
  indirect_unresolved,  // the UI module gave no file name for an indirect name
  create_failed,        // both profiles opened, the transform was refused
};

[[nodiscard]] const wchar_t* TransformReasonName(TransformReason reason);

struct TransformResult {
  win::UniqueColorTransform transform;
  TransformReason reason = TransformReason::create_failed;
};

// The full path of a profile file in the system colour directory, expanded
// to its long form. nullopt for an unsafe file name, a path that does not fit
// 260 characters, a file that does not exist (its long form cannot be
// found, and the profile could not open anyway), or an expansion that leaves
// the colour directory.
[[nodiscard]] std::optional<std::wstring> ResolveProfilePath(const std::wstring& file_name);

// Opens a file-name profile for reading; empty unless mscms calls it valid.
[[nodiscard]] win::UniqueColorProfile OpenValidProfile(const std::wstring& path);

// The transform from a source to a target profile, both named as in the job
// settings, with the same intent for both. The intent is checked before any
// profile is looked at; an indirect name is resolved only when it occurs,
// and an answer from |resolve_indirect| must itself be a safe file name.
[[nodiscard]] TransformResult CreateJobTransform(const std::u16string& source_name,
                                                 const std::u16string& target_name, std::uint32_t intent_selector,
                                                 const IndirectResolver& resolve_indirect);

}  // namespace vrx::render::color
