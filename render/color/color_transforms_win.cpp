/*
 * Turns a job's two profile names and its intent selector into an mscms transform.
 * CreateJobTransform maps the selector, then takes source and target in turn through
 * OpenNamedProfile, which asks the resolver for an indirect name, has ResolveProfilePath pin the
 * file to the colour directory and lets OpenValidProfile open it. The first step that fails ends
 * the job with its reason and an empty transform. Handles are owned by the win::Unique types, so
 * early returns need no cleanup.
 */
#include "render/color/color_transforms_win.h"

#include <icm.h>

#include "common/text/text.h"
#include "render/color/profile_names.h"

namespace vrx::render::color {
namespace {

constexpr DWORD kTransformFlags = ENABLE_GAMUT_CHECKING | BEST_MODE;  // 0x10003
static_assert(kTransformFlags == 0x10003);
constexpr std::size_t kPathChars = MAX_PATH;  // including the terminator

std::optional<std::wstring> LongPath(const std::wstring& path) {
  wchar_t buffer[kPathChars] = {};
  const DWORD n = GetLongPathNameW(path.c_str(), buffer, static_cast<DWORD>(kPathChars));
  // On success n leaves out the terminator; when the buffer is too small it is the size needed
  // with it. A path of 259 characters gives 259 and fits, one of 260 gives 261 and is refused.
  // Zero is a failure, such as a file that does not exist.
  if (n == 0 || n >= kPathChars) return std::nullopt;
  return std::wstring(buffer, n);
}

// "." and ".." resolved, as the file system will see the path.
std::optional<std::wstring> FullPath(const std::wstring& path) {
  wchar_t buffer[kPathChars] = {};
  const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(kPathChars), buffer, nullptr);
  if (n == 0 || n >= kPathChars) return std::nullopt;
  return std::wstring(buffer, n);
}

bool EqualIgnoringCase(const wchar_t* a, std::size_t a_length, const wchar_t* b, std::size_t b_length) {
  return CompareStringOrdinal(a, static_cast<int>(a_length), b, static_cast<int>(b_length), TRUE) == CSTR_EQUAL;
}

// The expanded path names a file directly inside |directory|.
bool DirectlyInside(const std::wstring& path, const std::wstring& directory) {
  // The backslash right after the prefix keeps a sibling out: for C:\color, 8 characters,
  // C:\colors\a.icm has an s at index 8. The size test leaves at least one character for the name.
  if (path.size() <= directory.size() + 1 || path[directory.size()] != L'\\') return false;
  if (!EqualIgnoringCase(path.data(), directory.size(), directory.data(), directory.size())) return false;
  return path.find_first_of(L"\\/", directory.size() + 1) == std::wstring::npos;
}

// Profile name from the settings to an opened, valid profile.
enum class Lookup { opened, missing, unresolved };
Lookup OpenNamedProfile(const std::u16string& name, const IndirectResolver& resolve_indirect,
                        win::UniqueColorProfile& profile) {
  std::wstring file = FromU16(name);
  if (IsIndirectProfileName(name)) {
    std::optional<std::wstring> resolved = resolve_indirect ? resolve_indirect(file) : std::nullopt;
    if (!resolved) return Lookup::unresolved;
    // An answer goes on as a plain file name: it is not looked up a second time, and it meets the
    // same checks as a direct name.
    file = std::move(*resolved);
  }
  const std::optional<std::wstring> path = ResolveProfilePath(file);
  if (!path) return Lookup::missing;
  profile = OpenValidProfile(*path);
  return profile ? Lookup::opened : Lookup::missing;
}

}  // namespace

const wchar_t* TransformReasonName(TransformReason reason) {
  switch (reason) {
    case TransformReason::created: return L"created";
    case TransformReason::no_intent: return L"no intent";
    case TransformReason::source_missing: return L"source profile missing";
    case TransformReason::target_missing: return L"target profile missing";
    case TransformReason::indirect_unresolved: return L"indirect profile name unresolved";
    case TransformReason::create_failed: return L"transform not created";
  }
  return L"?";
}

std::optional<std::wstring> ResolveProfilePath(const std::wstring& file_name) {
  // Checked before anything touches the file system.
  if (!IsSafeProfileFileName(ToU16(file_name))) return std::nullopt;
  wchar_t directory[kPathChars] = {};
  DWORD size = sizeof directory;  // bytes
  if (!GetColorDirectoryW(nullptr, directory, &size)) return std::nullopt;
  directory[kPathChars - 1] = L'\0';
  // DirectlyInside expects the separator at the index just past the directory, and the join below
  // adds its own, so trailing backslashes go first.
  std::wstring dir(directory);
  while (!dir.empty() && dir.back() == L'\\') dir.pop_back();
  if (dir.empty()) return std::nullopt;
  const std::wstring joined = dir + L"\\" + file_name;
  if (joined.size() >= kPathChars) return std::nullopt;
  // The expansion needs the file; a missing one would not open either.
  const std::optional<std::wstring> expanded = LongPath(joined);
  if (!expanded) return std::nullopt;
  // Whatever the name check missed, the file must lie in the directory.
  const std::optional<std::wstring> full = FullPath(*expanded);
  // The directory is expanded like the file, as a short 8.3 form on one side would make the
  // prefixes differ.
  const std::optional<std::wstring> full_dir = FullPath(LongPath(dir).value_or(dir));
  if (!full || !full_dir || !DirectlyInside(*full, *full_dir)) return std::nullopt;
  return full;
}

win::UniqueColorProfile OpenValidProfile(const std::wstring& path) {
  if (path.empty() || path.size() >= kPathChars) return {};
  PROFILE profile = {};
  profile.dwType = PROFILE_FILENAME;
  profile.pProfileData = const_cast<wchar_t*>(path.c_str());
  // In bytes, terminator included: a path of 10 characters gives 22.
  profile.cbDataSize = static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t));
  win::UniqueColorProfile handle(OpenColorProfileW(&profile, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING));
  if (!handle) return {};
  BOOL valid = FALSE;
  // The call can succeed and still report an invalid profile, so both results count. Returning
  // here closes the handle.
  if (!IsColorProfileValid(handle.get(), &valid) || !valid) return {};
  return handle;
}

TransformResult CreateJobTransform(const std::u16string& source_name, const std::u16string& target_name,
                                   std::uint32_t intent_selector, const IndirectResolver& resolve_indirect) {
  const std::optional<std::uint32_t> intent = MapIntentSelector(intent_selector);
  if (!intent) return {{}, TransformReason::no_intent};
  // Both handles live to the end of the function, because the array passed to mscms below only
  // borrows them.
  win::UniqueColorProfile source;
  switch (OpenNamedProfile(source_name, resolve_indirect, source)) {
    case Lookup::opened: break;
    case Lookup::missing: return {{}, TransformReason::source_missing};
    case Lookup::unresolved: return {{}, TransformReason::indirect_unresolved};
  }
  win::UniqueColorProfile target;
  switch (OpenNamedProfile(target_name, resolve_indirect, target)) {
    case Lookup::opened: break;
    case Lookup::missing: return {{}, TransformReason::target_missing};
    case Lookup::unresolved: return {{}, TransformReason::indirect_unresolved};
  }
  HPROFILE profiles[2] = {source.get(), target.get()};
  DWORD intents[2] = {*intent, *intent};
  // Preferred module index 0: no preference. The profiles close on return,
  // after the transform exists.
  win::UniqueColorTransform transform(CreateMultiProfileTransform(profiles, 2, intents, 2, kTransformFlags, 0));
  if (!transform) return {{}, TransformReason::create_failed};
  return {std::move(transform), TransformReason::created};
}

}  // namespace vrx::render::color
