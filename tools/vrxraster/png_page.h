// Writes decoded pages as PNG files with libpng, one row at a time, with the
// page's resolution as its pixel density.
#pragma once

#include <cstdint>
#include <string>

#include "tools/vrxraster/pwg_decode.h"

namespace vrx::tools::vrxraster {

class PngPageSink : public PageSink {
 public:
  // Page N goes to "<prefix>-N.png".
  explicit PngPageSink(std::string prefix) : prefix_(std::move(prefix)) {}
  ~PngPageSink() override;
  PngPageSink(const PngPageSink&) = delete;
  PngPageSink& operator=(const PngPageSink&) = delete;

  bool BeginPage(const PageInfo& info) override;
  bool Line(const PageInfo& info, std::uint32_t y, const std::uint8_t* line) override;
  bool EndPage(const PageInfo& info) override;

  [[nodiscard]] const std::string& error() const { return error_; }
  [[nodiscard]] std::string PathOf(std::uint32_t page) const { return prefix_ + "-" + std::to_string(page) + ".png"; }

 private:
  void Discard();

  std::string prefix_;
  std::string error_;
  struct State;
  State* state_ = nullptr;
};

}  // namespace vrx::tools::vrxraster
