// libFuzzer target: any bytes as a help resource and as a packed bitmap.
// Each parser gets an exactly sized copy, so any read past the resource is
// caught; what they accept must lie inside it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "monitor/controls/help_resource.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vrx::controls;
  const std::vector<std::uint8_t> bytes(data, data + size);

  HelpResource help;
  if (ParseHelpResource(bytes, help) == HelpError::kOk) {
    Check(!help.pages.empty());
    Check(2 + 8 * help.pages.size() + help.title.size() + 1 <= size);
    for (std::size_t k = 0; k < help.pages.size(); ++k) {
      const HelpPage& page = help.pages[k];
      Check(page.frames == 0 || page.first_frame + page.frames - 1 <= 0xFFFF);
      (void)ButtonsFor(page, static_cast<int>(k));
    }
    const int last = ClampPage(help, static_cast<std::int64_t>(size) * 1000);
    Check(last == static_cast<int>(help.pages.size()) - 1);
    Check(ClampPage(help, -static_cast<std::int64_t>(size)) == 0);
  } else {
    Check(help.pages.empty() && help.title.empty());
  }

  DibInfo info;
  if (ParseDib(bytes, info) == DibError::kOk) {
    Check(info.width > 0 && info.height > 0 && info.stride > 0);
    Check(info.bits_offset == info.table_offset + info.table_size);
    Check(info.bits_offset <= size && info.bits_size <= size - info.bits_offset);
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < info.colours; ++i) sum += DibColour(bytes, info, i);
    // Touch the first and the last byte of the bits.
    if (info.bits_size > 0) {
      sum += bytes[info.bits_offset];
      sum += bytes[info.bits_offset + static_cast<std::size_t>(info.bits_size) - 1];
    }
    Check(sum != 0xFFFFFFFFu || size > 0);
  }
  return 0;
}
