// What jobpreview calls: the JCP exports, through jobrender.dll in the
// Windows tree (preview_api_win.cpp) or the portable core over the
// stand-ins natively (preview_api_native.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace vrx::jobpreview {

class PreviewApi {
 public:
  virtual ~PreviewApi() = default;
  [[nodiscard]] virtual bool Init(const std::u16string& ui_module) = 0;
  [[nodiscard]] virtual std::uint32_t Analyze(const std::u16string& page_file) = 0;
  [[nodiscard]] virtual bool PageData(std::uint32_t id, std::array<std::int32_t, 44>& data) = 0;
  [[nodiscard]] virtual bool Render(std::uint32_t id, std::uint8_t* bitmap, std::int32_t x, std::int32_t y,
                                    double scale, bool whole_poster) = 0;
};

// Null when the library cannot be loaded.
[[nodiscard]] std::unique_ptr<PreviewApi> MakePreviewApi(std::string& error);

}  // namespace vrx::jobpreview
