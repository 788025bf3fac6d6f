// Test output of the version dialog's texts.
#pragma once

#include <ostream>

#include "monitor/session/version_info.h"

namespace vrx {

// GoogleTest finds this through the argument's namespace, so it has to stay in vrx. Narrowing
// converts character by character, which is enough for the ASCII texts compared here.
inline void PrintTo(const VersionTexts& t, std::ostream* out) {
  const auto narrow = [](const std::wstring& text) { return std::string(text.begin(), text.end()); };
  *out << "{" << narrow(t.environment) << " | " << narrow(t.own) << " | " << narrow(t.profile) << " | "
       << narrow(t.library) << " | " << narrow(t.library_version) << " | " << narrow(t.receiver_version) << " | "
       << (t.env_info_notice ? "notice" : "no notice") << "}";
}

}  // namespace vrx
