// jobpreview natively: the preview's portable core over the stand-ins.
#include <algorithm>

#include "render/preview/preview_handle.h"
#include "standins/preview/standin_preview_platform.h"
#include "tools/jobpreview/preview_api.h"

namespace vrx::jobpreview {

namespace {

namespace pv = render::preview;

// Owns one preview handle from Init to destruction. Analyze, PageData and Render dereference it,
// so they may be called only after Init has returned true.
class NativeApi : public PreviewApi {
 public:
  ~NativeApi() override { pv::FreePreview(handle_); }
  bool Init(const std::u16string& ui_module) override {
    handle_ = pv::InitPreview(standin::preview::MakeStandinPreviewPlatform(), ui_module);
    return handle_ != nullptr;
  }
  std::uint32_t Analyze(const std::u16string& page_file) override { return pv::AnalyzePage(*handle_, page_file.c_str()); }
  bool PageData(std::uint32_t id, std::array<std::int32_t, 44>& data) override {
    // Fetched into a local first, so the caller's array is left untouched when the id has no data.
    // The copy relies on the page holding no more than 44 values.
    pv::PageData page{};
    if (!pv::GetPageData(*handle_, id, page)) return false;
    std::copy(page.begin(), page.end(), data.begin());
    return true;
  }
  bool Render(std::uint32_t id, std::uint8_t* bitmap, std::int32_t x, std::int32_t y, double scale,
              bool whole_poster) override {
    return pv::RenderRect(*handle_, id, bitmap, {x, y}, scale, whole_poster);
  }

 private:
  pv::PreviewHandle* handle_ = nullptr;
};

}  // namespace

// Leaves the error text unused, as there is no library to load; a failed start shows up in Init
// instead.
std::unique_ptr<PreviewApi> MakePreviewApi(std::string&) { return std::make_unique<NativeApi>(); }

}  // namespace vrx::jobpreview
