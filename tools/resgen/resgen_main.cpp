// resgen <directory>: writes every picture, icon, sound and help page file
// of the stand-in UI resource modules into <directory>, then the stamp file
// "resgen.stamp" that the build waits for. Files whose bytes are unchanged
// are left alone. Exit status 0, or 1 with the reason on standard error.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/resgen/catalogue.h"

namespace {

bool SameContent(const std::filesystem::path& path, const vrx::resgen::Bytes& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::vector<char> old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return old.size() == bytes.size() && std::equal(old.begin(), old.end(), bytes.begin(), [](char a, std::uint8_t b) {
           return static_cast<std::uint8_t>(a) == b;
         });
}

bool Write(const std::filesystem::path& path, const vrx::resgen::Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: resgen <output directory>\n");
    return 1;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "resgen: cannot create %s: %s\n", dir.string().c_str(), ec.message().c_str());
    return 1;
  }
  std::vector<vrx::resgen::ResourceFile> files;
  std::string error;
  if (!vrx::resgen::BuildFiles(files, error)) {
    std::fprintf(stderr, "resgen: %s\n", error.c_str());
    return 1;
  }
  std::string list;
  for (const auto& file : files) {
    const auto path = dir / file.name;
    if (!SameContent(path, file.bytes) && !Write(path, file.bytes)) {
      std::fprintf(stderr, "resgen: cannot write %s\n", path.string().c_str());
      return 1;
    }
    list += file.name + "\n";
  }
  if (!Write(dir / "resgen.stamp", vrx::resgen::Bytes(list.begin(), list.end()))) {
    std::fprintf(stderr, "resgen: cannot write the stamp file\n");
    return 1;
  }
  std::printf("resgen: %zu files in %s\n", files.size(), dir.string().c_str());
  return 0;
}
