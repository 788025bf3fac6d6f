// Desktop services for tests: each records what it was asked and answers
// what the test set (message boxes: a script of answers, one per box).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "common/gui/desktop_services.h"

namespace vrx::gui {

class FakeSoundPlayer final : public SoundPlayer {
 public:
  struct Play {
    ModuleRef module;
    int sound_id;
  };
  [[nodiscard]] bool PlayResource(ModuleRef module, int sound_id) override {
    plays.push_back({module, sound_id});
    return answer;
  }
  void Stop() override { ++stops; }

  bool answer = true;
  std::vector<Play> plays;
  int stops = 0;
};

class FakeHelpViewer final : public HelpViewer {
 public:
  enum class Kind { kWinHelp, kHtmlContext, kHtmlTopic };
  struct Call {
    Kind kind;
    WindowRef owner;
    std::wstring file;
    unsigned command;     // WinHelp command; 0 for HTML help
    std::uintptr_t data;  // WinHelp data or HTML help context number
    std::wstring topic;
  };
  [[nodiscard]] bool ShowWinHelp(WindowRef owner, const std::wstring& file, unsigned command,
                                 std::uintptr_t data) override {
    calls.push_back({Kind::kWinHelp, owner, file, command, data, {}});
    return answer;
  }
  [[nodiscard]] bool ShowHtmlHelpContext(WindowRef owner, const std::wstring& file, unsigned context) override {
    calls.push_back({Kind::kHtmlContext, owner, file, 0, context, {}});
    return answer;
  }
  [[nodiscard]] bool ShowHtmlHelpTopic(WindowRef owner, const std::wstring& file, const std::wstring& topic) override {
    calls.push_back({Kind::kHtmlTopic, owner, file, 0, 0, topic});
    return answer;
  }

  bool answer = true;
  std::vector<Call> calls;
};

class FakeShellOpener final : public ShellOpener {
 public:
  struct Call {
    WindowRef owner;
    std::wstring target;
  };
  [[nodiscard]] bool Open(WindowRef owner, const std::wstring& target) override {
    calls.push_back({owner, target});
    return answer;
  }

  bool answer = true;
  std::vector<Call> calls;
};

class FakeMessageBoxes final : public MessageBoxes {
 public:
  struct Call {
    WindowRef owner;
    std::wstring text;
    std::wstring caption;
    unsigned flags;
  };
  // Each box takes the next scripted answer; when none is left, `answer`.
  [[nodiscard]] int Show(WindowRef owner, const std::wstring& text, const std::wstring& caption,
                         unsigned flags) override {
    calls.push_back({owner, text, caption, flags});
    if (script.empty()) return answer;
    const int next = script.front();
    script.pop_front();
    return next;
  }

  int answer = 1;  // IDOK
  std::deque<int> script;
  std::vector<Call> calls;
};

// All four, for handing to code as DesktopServices.
struct FakeDesktopServices {
  FakeSoundPlayer sound;
  FakeHelpViewer help;
  FakeShellOpener shell;
  FakeMessageBoxes message_boxes;

  [[nodiscard]] DesktopServices services() { return {&sound, &help, &shell, &message_boxes}; }
};

}  // namespace vrx::gui
