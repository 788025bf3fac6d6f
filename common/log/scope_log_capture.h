// Test helper: collects what the scope log writes while it lives.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "common/log/scope_log.h"

namespace vrx::test {

// Installs itself as the process-wide sink and on destruction sets it to null rather than to an
// earlier sink, so captures cannot be nested.
class ScopedLogCapture final : public ScopeLogSink {
 public:
  ScopedLogCapture() { SetScopeLogSink(this); }
  ~ScopedLogCapture() override { SetScopeLogSink(nullptr); }
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

  // Fixed ids and ticks give every message the same prefix apart from indentation.
  uint32_t ProcessId() override { return 1; }
  uint32_t ThreadId() override { return 1; }
  uint32_t TickCount() override { return 0; }
  void Append(std::u16string_view message) override {
    const std::lock_guard lock(mutex_);
    text_ += message;
  }

  // Searches all messages joined together, so a match may start in the middle of one, after its
  // prefix.
  [[nodiscard]] bool Contains(std::u16string_view wanted) const {
    const std::lock_guard lock(mutex_);
    return text_.find(wanted) != std::u16string::npos;
  }

 private:
  // Mutable so that the const Contains can lock it against an Append from another thread.
  mutable std::mutex mutex_;
  std::u16string text_;
};

}  // namespace vrx::test
