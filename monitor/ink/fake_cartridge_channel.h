// A command channel for the cartridge information dialog's tests: answers
// the replies a test lists, one per request, and records what it was asked.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "monitor/ink/ink_info_dialog.h"

namespace vrx {

class FakeCartridgeChannel final : public CartridgeChannel {
 public:
  [[nodiscard]] bool Open(void* window) override {
    ++opens;
    receiver = window;
    return open_answer;
  }
  [[nodiscard]] int Handle() const override { return 7; }
  [[nodiscard]] bool RequestCartridgeInfo(int slot) override {
    requests.push_back(slot);
    if (on_request) on_request(slot);
    return request_answer;
  }
  [[nodiscard]] std::optional<std::vector<uint8_t>> TakeReply() override {
    if (replies.empty()) return std::nullopt;
    auto reply = std::move(replies.front());
    replies.pop_front();
    return reply;
  }
  void Close() override { ++closes; }

  // Called for each request, e.g. to post the reply's message to |receiver|.
  std::function<void(int slot)> on_request;
  void* receiver = nullptr;
  bool open_answer = true;
  bool request_answer = true;
  std::deque<std::vector<uint8_t>> replies;
  std::vector<int> requests;
  int opens = 0;
  int closes = 0;
};

}  // namespace vrx
