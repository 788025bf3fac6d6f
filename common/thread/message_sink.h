// Where a worker's results go: a window's message queue on Windows (posted,
// never sent: a worker must not wait for the window thread), a callback, or
// a recording fake in tests.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace vrx {

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // False when the message could not be queued (the window is gone, its
  // queue is full): the caller then drops what the message announced.
  [[nodiscard]] virtual bool Post(uint32_t message, intptr_t wparam, intptr_t lparam) = 0;
};

// Calls a function with a user value, for workers started without a window.
class CallbackSink final : public MessageSink {
 public:
  using Callback = void (*)(void* user, uint32_t message, intptr_t wparam, intptr_t lparam);
  CallbackSink(Callback callback, void* user) : callback_(callback), user_(user) {}
  bool Post(uint32_t message, intptr_t wparam, intptr_t lparam) override {
    if (!callback_) return false;
    callback_(user_, message, wparam, lparam);
    return true;
  }

 private:
  Callback callback_;
  void* user_;
};

// Keeps every message; |accept| false makes Post fail (a window that is gone).
class RecordingSink final : public MessageSink {
 public:
  struct Message {
    uint32_t message;
    intptr_t wparam;
    intptr_t lparam;
    friend bool operator==(const Message&, const Message&) = default;
  };
  bool Post(uint32_t message, intptr_t wparam, intptr_t lparam) override {
    const std::lock_guard lock(mutex_);
    if (!accept_) return false;
    messages_.push_back({message, wparam, lparam});
    return true;
  }
  void set_accept(bool accept) {
    const std::lock_guard lock(mutex_);
    accept_ = accept;
  }
  [[nodiscard]] std::vector<Message> messages() const {
    const std::lock_guard lock(mutex_);
    return messages_;
  }

 private:
  mutable std::mutex mutex_;
  bool accept_ = true;
  std::vector<Message> messages_;
};

}  // namespace vrx
