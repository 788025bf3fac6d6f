// jobpreview in the Windows tree: jobrender.dll from the program's own
// directory, its JCP exports bound by name.
#include <windows.h>

#include "common/text/text.h"
#include "common/win/handles_win.h"
#include "common/win/module_loader_win.h"
#include "tools/jobpreview/preview_api.h"

namespace vrx::jobpreview {

namespace {

using InitFn = void*(__cdecl*)(const wchar_t*);
using FreeFn = int(__cdecl*)(void*);
using AnalyzeFn = std::uint32_t(__cdecl*)(void*, const wchar_t*);
using PageDataFn = int(__cdecl*)(void*, std::uint32_t, std::int32_t*);
using RenderExFn = int(__cdecl*)(void*, std::uint32_t, std::uint8_t*, void*, const std::int32_t*, double, std::int32_t);

// A missing export gives null, which bound() catches later. Nothing checks Fn against the library,
// so its parameters and calling convention must match the export exactly.
template <typename Fn>
Fn Bind(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// Callers must see bound() return true before Init, and Init return true before the other calls,
// because the methods use the pointers and the handle unchecked.
class DllApi : public PreviewApi {
 public:
  explicit DllApi(win::UniqueModule module) : module_(std::move(module)) {
    // Binding reads module_, since the parameter has already been moved from.
    init_ = Bind<InitFn>(module_.get(), "JCPInit");
    free_ = Bind<FreeFn>(module_.get(), "JCPFree");
    analyze_ = Bind<AnalyzeFn>(module_.get(), "JCPAnalyzePage");
    page_data_ = Bind<PageDataFn>(module_.get(), "JCPGetPageData");
    render_ = Bind<RenderExFn>(module_.get(), "JCPRenderRectEx");
  }
  ~DllApi() override {
    // This body runs before module_ is destroyed, so the library is still held when its own free
    // function is called.
    if (handle_ && free_) (void)free_(handle_);
  }
  [[nodiscard]] bool bound() const { return init_ && free_ && analyze_ && page_data_ && render_; }
  bool Init(const std::u16string& ui_module) override {
    // The converted string is a temporary that lives until the call returns.
    handle_ = init_(FromU16(ui_module).c_str());
    return handle_ != nullptr;
  }
  std::uint32_t Analyze(const std::u16string& page_file) override {
    return analyze_(handle_, FromU16(page_file).c_str());
  }
  bool PageData(std::uint32_t id, std::array<std::int32_t, 44>& data) override {
    // Only a return of exactly 1 counts as success. The export writes straight into the caller's
    // 44 values.
    return page_data_(handle_, id, data.data()) == 1;
  }
  bool Render(std::uint32_t id, std::uint8_t* bitmap, std::int32_t x, std::int32_t y, double scale,
              bool whole_poster) override {
    const std::int32_t origin[2] = {x, y};
    return render_(handle_, id, bitmap, nullptr, origin, scale, whole_poster ? 1 : 0) == 1;
  }

 private:
  win::UniqueModule module_;
  InitFn init_ = nullptr;
  FreeFn free_ = nullptr;
  AnalyzeFn analyze_ = nullptr;
  PageDataFn page_data_ = nullptr;
  RenderExFn render_ = nullptr;
  void* handle_ = nullptr;
};

}  // namespace

std::unique_ptr<PreviewApi> MakePreviewApi(std::string& error) {
  // A full path is built from the program's own location, so the current directory plays no part:
  // C:\t\jobpreview.exe leads to C:\t\jobrender.dll.
  const std::wstring self = win::ModulePath(nullptr);
  const std::size_t slash = self.find_last_of(L"\\/");
  const std::wstring directory = slash == std::wstring::npos ? std::wstring() : self.substr(0, slash);
  win::UniqueModule module = win::LoadModule(directory + L"\\jobrender.dll");
  if (!module) {
    error = "cannot load jobrender.dll";
    return nullptr;
  }
  auto api = std::make_unique<DllApi>(std::move(module));
  // Checked once here so that no method has to test its pointer. On failure the object is dropped
  // with a null handle, and its destructor then skips the free call.
  if (!api->bound()) {
    error = "jobrender.dll lacks a JCP export";
    return nullptr;
  }
  return api;
}

}  // namespace vrx::jobpreview
