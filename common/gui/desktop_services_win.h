// The real desktop services: PlaySound, WinHelp, HTML help (hhctrl.ocx,
// loaded on first use), ShellExecute and MessageBox.
#pragma once

#include <windows.h>

#include "common/gui/desktop_services.h"

namespace vrx::gui {

class SystemSoundPlayer final : public SoundPlayer {
 public:
  [[nodiscard]] bool PlayResource(ModuleRef module, int sound_id) override;
  void Stop() override;
};

class SystemHelpViewer final : public HelpViewer {
 public:
  [[nodiscard]] bool ShowWinHelp(WindowRef owner, const std::wstring& file, unsigned command,
                                 std::uintptr_t data) override;
  [[nodiscard]] bool ShowHtmlHelpContext(WindowRef owner, const std::wstring& file, unsigned context) override;
  [[nodiscard]] bool ShowHtmlHelpTopic(WindowRef owner, const std::wstring& file, const std::wstring& topic) override;
};

class SystemShellOpener final : public ShellOpener {
 public:
  [[nodiscard]] bool Open(WindowRef owner, const std::wstring& target) override;
};

class SystemMessageBoxes final : public MessageBoxes {
 public:
  [[nodiscard]] int Show(WindowRef owner, const std::wstring& text, const std::wstring& caption,
                         unsigned flags) override;
};

// The process's real services (objects without state, never destroyed).
[[nodiscard]] DesktopServices SystemDesktopServices();

// Whether HTML help can be shown at all (hhctrl.ocx and its entry found).
[[nodiscard]] bool HtmlHelpAvailable();

}  // namespace vrx::gui
