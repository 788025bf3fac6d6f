// photoparam: writes a photo correction parameter file (the sample, or one
// of its damaged variants) in either byte order.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/photoparam/photo_param_writer.h"

// Exit codes: 0 when the file was written, 1 when it could not be opened or fully written, 2 for
// bad arguments.
int main(int argc, char** argv) {
  std::string out, damage;
  bool big = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // The bound makes sure a value follows, so a trailing --out falls through to the usage text
    // instead of reading past the arguments.
    if (arg == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else if (arg == "--big-endian") {
      big = true;
    } else if (arg == "--damage" && i + 1 < argc) {
      damage = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: photoparam --out FILE [--big-endian] [--damage NAME]\n"
                   "  NAME: empty, short-magic, magic, byte-order, header-order, unknown-tag,\n"
                   "        too-many-sub-entries, too-many-pairs, truncated-entry, truncated-header,\n"
                   "        missing-entries\n");
      return 2;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "photoparam: --out is required\n");
    return 2;
  }
  // The whole content is built before the output is opened, so an unknown damage name leaves an
  // existing file untouched.
  std::vector<std::uint8_t> bytes;
  if (damage.empty()) {
    bytes = vrx::photoparam::WriteFile(vrx::photoparam::SampleContent(big));
  } else {
    bool found = false;
    for (const auto d : vrx::photoparam::kAllDamages) {
      if (vrx::photoparam::DamageName(d) == damage) {
        bytes = vrx::photoparam::DamagedFile(d, big);
        found = true;
      }
    }
    if (!found) {
      std::fprintf(stderr, "photoparam: unknown damage \"%s\"\n", damage.c_str());
      return 2;
    }
  }
  std::FILE* file = std::fopen(out.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "photoparam: cannot write %s\n", out.c_str());
    return 1;
  }
  // The empty variant has no bytes, so the write is skipped and a file of length zero results.
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes first in the condition so that it runs even after a short write, and its result
  // catches data that failed to flush.
  return std::fclose(file) == 0 && ok ? 0 : 1;
}
