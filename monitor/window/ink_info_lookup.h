// What the status window asks the cartridge information for: the ink name
// under a meter and the cartridge line of a message. The cartridge
// information object implements it; the views only hold the interface, so
// they are built and tested without it.
#pragma once

#include <map>
#include <string>
#include <utility>

namespace vrx::window {

class InkInfoLookup {
 public:
  virtual ~InkInfoLookup() = default;
  // The vertical ink name of cartridge |cartridge_number| of |printer| (its
  // "InkInfo" value with every "/" turned into CR LF); empty when there is
  // none or it does not fit 128 characters.
  [[nodiscard]] virtual std::wstring InkLabel(const std::wstring& printer, int cartridge_number) = 0;
  // Resource string |string_id| followed by the cartridge's "InkInfo" value;
  // empty when either is missing.
  [[nodiscard]] virtual std::wstring CartridgeTypeLine(const std::wstring& printer, int string_id,
                                                       int cartridge_number) = 0;
};

// A lookup from fixed tables, for tests and tools.
class FakeInkInfoLookup : public InkInfoLookup {
 public:
  std::map<int, std::wstring> labels;                   // cartridge number -> label
  std::map<std::pair<int, int>, std::wstring> lines;    // (string id, cartridge number) -> line
  int label_calls = 0;
  int line_calls = 0;

  std::wstring InkLabel(const std::wstring& /*printer*/, int cartridge_number) override {
    ++label_calls;
    const auto found = labels.find(cartridge_number);
    return found == labels.end() ? std::wstring() : found->second;
  }
  std::wstring CartridgeTypeLine(const std::wstring& /*printer*/, int string_id, int cartridge_number) override {
    ++line_calls;
    const auto found = lines.find({string_id, cartridge_number});
    return found == lines.end() ? std::wstring() : found->second;
  }
};

}  // namespace vrx::window
