// colorcheck on Windows: the job's kind of mscms transform, from profile
// files named by Unix paths (Wine's drive Z:) or Windows paths.
#include <windows.h>

#include <icm.h>

#include <cstdio>
#include <vector>

#include "common/text/text.h"
#include "render/color/mscms_transform_win.h"
#include "tools/colorcheck/color_check.h"

namespace vrx::colorcheck {
namespace {

// Builds an mscms transform from two profile files and returns it as a ColorTransform.
// MakeTransform opens both profiles by name, combines them, closes them again and wraps the result
// in a class that frees it. Paths must be ASCII, because characters are widened and narrowed one
// by one; /tmp/a.icc becomes Z:\tmp\a.icc.
std::wstring WindowsPath(const std::string& path) {
  std::wstring wide = FromU16(std::u16string(path.begin(), path.end()));
  if (!wide.empty() && wide[0] == L'/') wide = L"Z:" + wide;
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  return wide;
}

HPROFILE OpenProfile(const std::string& path) {
  // Must outlive the open call, since profile only points into its buffer.
  std::wstring name = WindowsPath(path);
  PROFILE profile = {};
  profile.dwType = PROFILE_FILENAME;
  profile.pProfileData = name.data();
  // Counts bytes and includes the terminating null: with two-byte wchar_t, a 10-character name
  // gives 22.
  profile.cbDataSize = static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t));
  return OpenColorProfileW(&profile, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
}

// The base class works with the handle while owned_ keeps it for deletion; copying is disabled so
// that the handle is deleted once.
class OwnedTransform : public render::color::MscmsTransform {
 public:
  explicit OwnedTransform(HTRANSFORM transform) : MscmsTransform(transform), owned_(transform) {}
  ~OwnedTransform() override { DeleteColorTransform(owned_); }
  OwnedTransform(const OwnedTransform&) = delete;
  OwnedTransform& operator=(const OwnedTransform&) = delete;

 private:
  HTRANSFORM owned_;
};

}  // namespace

std::unique_ptr<render::color::ColorTransform> MakeTransform(const std::string& source, const std::string& target,
                                                             int intent) {
  HPROFILE profiles[2] = {OpenProfile(source), OpenProfile(target)};
  HTRANSFORM transform = nullptr;
  if (profiles[0] != nullptr && profiles[1] != nullptr) {
    DWORD intents[2] = {static_cast<DWORD>(intent), static_cast<DWORD>(intent)};
    transform = CreateMultiProfileTransform(profiles, 2, intents, 2, ENABLE_GAMUT_CHECKING | BEST_MODE, 0);
  }
  // Runs on success and failure alike, so a profile that opened is closed even when the other one
  // did not.
  for (HPROFILE p : profiles) {
    if (p != nullptr) CloseColorProfile(p);
  }
  if (transform == nullptr) {
    std::fprintf(stderr, "colorcheck: no transform from %s to %s\n", source.c_str(), target.c_str());
    return nullptr;
  }
  return std::make_unique<OwnedTransform>(transform);
}

}  // namespace vrx::colorcheck

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    const std::u16string wide = vrx::ToU16(argv[i]);
    args.emplace_back(wide.begin(), wide.end());  // profile paths are ASCII here
  }
  return vrx::colorcheck::RunColorCheck(argc, args.data());
}
