// CCheckBid: the generation of the communication library a driver uses, read
// from its driver values, and whether monitoring is allowed for it.
#pragma once

#include <windows.h>

#include <string>

namespace vrx {

class CCheckBid {
 public:
  CCheckBid(const std::wstring& driver, const std::wstring& printer);
  [[nodiscard]] int generation() const { return generation_; }
  [[nodiscard]] bool AllowMonitoring() const;

 private:
  std::wstring driver_;
  std::wstring printer_;
  int generation_ = 1;
};

// Whether the request router marks a shared printer set-up.
[[nodiscard]] bool IsSharedPrinterSetupInRegistry();

}  // namespace vrx
