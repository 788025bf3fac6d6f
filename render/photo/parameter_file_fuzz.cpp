// The photo correction's parameter file parser on arbitrary bytes: every
// count and length is checked before use, nothing is read or written past
// the file or the tables the first pass sized.
#include <cstddef>
#include <cstdint>
#include <span>

#include "render/photo/parameter_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vrx::render::photo::ParameterFile file;
  const int error = vrx::render::photo::ParseParameterFile(std::span<const std::uint8_t>(data, size), file);
  if (error == 0) {
    // Every stored table index lies inside its table.
    for (const auto& entry : file.entries) {
      if (entry.tag == vrx::render::photo::kTagSubEntries &&
          (entry.table_index + 1) * vrx::render::photo::kSubEntryTableSize > file.sub_entries.size()) {
        __builtin_trap();
      }
      if (entry.tag == vrx::render::photo::kTagPairs &&
          (entry.table_index + 1) * vrx::render::photo::kPairTableSize > file.pairs.size()) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
