/*
 * Gives control tests a real window to work against. The constructor registers a class and creates
 * the parent, whose window procedure finds its object through the window's user data and stores
 * the children's notifications in received_. Update forces pending painting through, so that
 * PixelAt and SaveScreen, which read through the window's DC, see finished output. Messages that
 * were posted rather than sent arrive only once PumpMessages has run.
 */
#include "monitor/controls/control_test_window_win.h"

#include <cstdint>

#include "common/win/handles_win.h"

namespace vrx::controls::test {
namespace {

constexpr wchar_t kParentClass[] = L"VrxControlsTestParent";

}  // namespace

ParentWindow::ParentWindow(int width, int height) {
  brush_.reset(::CreateSolidBrush(kParentColour));
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = Proc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.hbrBackground = static_cast<HBRUSH>(brush_.get());
  wc.lpszClassName = kParentClass;
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  ::RegisterClassExW(&wc);
  // |this| travels as the creation parameter and is picked up in WM_NCCREATE. A bare popup has no
  // frame, so the client area is the full width x height.
  window_ = ::CreateWindowExW(0, kParentClass, L"controls", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr,
                              nullptr, wc.hInstance, this);
  Update();
}

ParentWindow::~ParentWindow() {
  // The window goes first, taking its children with it: a class cannot be unregistered while a
  // window of it exists.
  if (window_) ::DestroyWindow(window_);
  ::UnregisterClassW(kParentClass, ::GetModuleHandleW(nullptr));
}

HWND ParentWindow::AddChild(const wchar_t* class_name, int x, int y, int w, int h, int id, DWORD style) {
  // For a child window the menu argument carries the control id; intptr_t widens it to pointer
  // size.
  const HWND child = ::CreateWindowExW(0, class_name, L"", WS_CHILD | WS_VISIBLE | style, x, y, w, h, window_,
                                       reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)),
                                       ::GetModuleHandleW(nullptr), nullptr);
  Update();
  return child;
}

// Nothing is invalidated here, so windows without a pending update region are not repainted.
void ParentWindow::Update() const {
  ::RedrawWindow(window_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

LRESULT CALLBACK ParentWindow::Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Messages sent before WM_NCCREATE find no object and take the default path. WM_NCCREATE itself
  // also goes on to DefWindowProc, whose TRUE lets the creation proceed.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<ParentWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self && (message == WM_COMMAND || message == WM_HSCROLL)) {
    self->received_.push_back({message, wparam, lparam});
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

COLORREF PixelAt(HWND window, int x, int y) {
  // GetPixel answers CLR_INVALID for a point outside the clipping region, for instance outside the
  // client area.
  const win::WindowDc dc(window);
  return ::GetPixel(dc.get(), x, y);
}

bool SaveScreen(HWND window, const std::wstring& name) {
  RECT client{};
  ::GetClientRect(window, &client);
  const int width = static_cast<int>(client.right);
  const int height = static_cast<int>(client.bottom);
  if (width <= 0 || height <= 0) return false;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A positive height asks for bottom-up rows, the usual BMP order, so the bits can be written out
  // unchanged.
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const win::WindowDc screen(window);
  const win::UniqueGdiObject section(::CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  const win::UniqueMemoryDc memory(::CreateCompatibleDC(screen.get()));
  if (!section || !memory || bits == nullptr) return false;
  {
    // GDI may batch the blit, hence the GdiFlush before the bits are read directly.
    const win::SelectedObject keep(memory.get(), section.get());
    ::BitBlt(memory.get(), 0, 0, width, height, screen.get(), 0, 0, SRCCOPY);
  }
  ::GdiFlush();
  // BMP rows are padded to four bytes: a width of 5 needs 15 bytes and takes 16.
  const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
  const std::uint32_t image = stride * static_cast<std::uint32_t>(height);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  file.bfSize = file.bfOffBits + image;

  wchar_t path[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A result of MAX_PATH means the path was cut off.
  if (length == 0 || length >= MAX_PATH) return false;
  std::wstring directory(path, length);
  // The first cut drops the program's name, the second its directory: C:\out\bin\t.exe leads to
  // C:\out\screens. A directory that already exists is no error, and any other failure shows when
  // the file is created.
  directory = directory.substr(0, directory.rfind(L'\\'));
  directory = directory.substr(0, directory.rfind(L'\\')) + L"\\screens";
  ::CreateDirectoryW(directory.c_str(), nullptr);
  const win::UniqueFile out(::CreateFileW((directory + L"\\" + name + L".bmp").c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!out) return false;
  const auto write = [&](const void* data, DWORD size) {
    DWORD written = 0;
    // A short write counts as a failure too.
    return ::WriteFile(out.get(), data, size, &written, nullptr) && written == size;
  };
  return write(&file, sizeof(file)) && write(&info.bmiHeader, sizeof(BITMAPINFOHEADER)) && write(bits, image);
}

void PumpMessages() {
  MSG msg{};
  // Never waits; messages posted while these are dispatched are handled as well.
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

}  // namespace vrx::controls::test
