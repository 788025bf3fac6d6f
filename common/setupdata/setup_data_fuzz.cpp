// libFuzzer target: any file through the setup-data interpretation and lookup.
#include <cstddef>
#include <cstdint>

#include "common/setupdata/setup_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const vrx::SetupDataContext context{u"C:\\drivers", u"C:\\windows\\system32", {true, 6, 1}};
  vrx::SetupData setup;
  if (setup.Load({data, size}, context)) {
    for (const auto& path : setup.paths()) {
      // Every stored path is tried with every stored value name, also names declared under another
      // path, and as both types, so the lookups meet misses as well as hits.
      for (const auto& value : setup.values()) {
        (void)setup.FindString(path.key_path, value.value_name);
        (void)setup.FindDword(path.key_path, value.value_name);
      }
    }
  }
  return 0;
}
