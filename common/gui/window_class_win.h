// Window classes registered per module instance and counted: the first user
// registers, the last one unregisters. Dialog templates loaded from a resource
// module find their local classes by that module's instance, and several
// windows (the status window, a dialog of another caller) may share a class
// in one process, so nobody unregisters a class another window still uses.
#pragma once

#include <windows.h>

#include <string>

namespace vrx::gui {

// Registers `window_class` (its hInstance and lpszClassName say which) unless
// this process already registered it for that instance; counts the use.
[[nodiscard]] bool AcquireWindowClass(const WNDCLASSEXW& window_class);
// Drops one use; the class is unregistered when none is left. Releasing a
// class that was never acquired does nothing.
void ReleaseWindowClass(HINSTANCE instance, const wchar_t* class_name);
// Uses still held (for tests and diagnostics).
[[nodiscard]] int WindowClassUseCount(HINSTANCE instance, const wchar_t* class_name);

// One use of a class for the lifetime of the owner.
class WindowClassUse {
 public:
  WindowClassUse() = default;
  explicit WindowClassUse(const WNDCLASSEXW& window_class)
      : instance_(window_class.hInstance), name_(window_class.lpszClassName ? window_class.lpszClassName : L"") {
    if (!AcquireWindowClass(window_class)) name_.clear();
  }
  ~WindowClassUse() { reset(); }
  WindowClassUse(WindowClassUse&& other) noexcept : instance_(other.instance_), name_(std::move(other.name_)) {
    other.name_.clear();
  }
  WindowClassUse& operator=(WindowClassUse&& other) noexcept {
    if (this != &other) {
      reset();
      instance_ = other.instance_;
      name_ = std::move(other.name_);
      other.name_.clear();
    }
    return *this;
  }
  WindowClassUse(const WindowClassUse&) = delete;
  WindowClassUse& operator=(const WindowClassUse&) = delete;

  [[nodiscard]] explicit operator bool() const { return !name_.empty(); }
  void reset() {
    if (!name_.empty()) ReleaseWindowClass(instance_, name_.c_str());
    name_.clear();
  }

 private:
  HINSTANCE instance_ = nullptr;
  std::wstring name_;
};

}  // namespace vrx::gui
