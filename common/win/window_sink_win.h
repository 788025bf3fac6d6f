// A worker's results posted to a window's message queue.
#pragma once

#include <windows.h>

#include "common/thread/message_sink.h"

namespace vrx::win {

class WindowSink final : public MessageSink {
 public:
  explicit WindowSink(HWND window) : window_(window) {}
  bool Post(uint32_t message, intptr_t wparam, intptr_t lparam) override {
    return window_ && PostMessageW(window_, message, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam)) != FALSE;
  }
  [[nodiscard]] HWND window() const { return window_; }

 private:
  HWND window_;
};

}  // namespace vrx::win
