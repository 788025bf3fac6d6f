// The small services of the desktop that the windows of the system use:
// sounds, help viewers, the shell's "open" and message boxes. Code takes them
// as interfaces so that its tests can record what it asked for instead of
// making noise, starting viewers or waiting on a box (see
// fake_desktop_services.h); desktop_services_win.h has the real ones.
#pragma once

#include <cstdint>
#include <string>

namespace vrx::gui {

// A window or module handle (HWND, HINSTANCE) as this portable header sees it.
using WindowRef = void*;
using ModuleRef = void*;

// Commands of classic (WinHelp) help that the system uses; same values as
// the platform's HELP_* constants.
inline constexpr unsigned kHelpContext = 0x0001;
inline constexpr unsigned kHelpQuit = 0x0002;
inline constexpr unsigned kHelpFinder = 0x000B;

class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  // Starts sound resource `sound_id` of `module` and returns at once; a
  // sound still playing stops. False when the sound cannot be played.
  [[nodiscard]] virtual bool PlayResource(ModuleRef module, int sound_id) = 0;
  // Stops whatever this process plays.
  virtual void Stop() = 0;
};

class HelpViewer {
 public:
  virtual ~HelpViewer() = default;
  // Classic help: `command` (kHelpContext, ...) with its `data` for `file`.
  [[nodiscard]] virtual bool ShowWinHelp(WindowRef owner, const std::wstring& file, unsigned command,
                                         std::uintptr_t data) = 0;
  // HTML help (a .chm file) at a context number of its map.
  [[nodiscard]] virtual bool ShowHtmlHelpContext(WindowRef owner, const std::wstring& file, unsigned context) = 0;
  // HTML help at a topic (a page inside the file; empty for its default page).
  [[nodiscard]] virtual bool ShowHtmlHelpTopic(WindowRef owner, const std::wstring& file,
                                               const std::wstring& topic) = 0;
};

class ShellOpener {
 public:
  virtual ~ShellOpener() = default;
  // Opens a file or an address with the program the shell associates with
  // it (the "open" verb). False when the shell could not.
  [[nodiscard]] virtual bool Open(WindowRef owner, const std::wstring& target) = 0;
};

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Shows a message box (`flags` as MessageBox's MB_* type) and returns the
  // button chosen (IDOK, ...), 0 when no box could be shown.
  [[nodiscard]] virtual int Show(WindowRef owner, const std::wstring& text, const std::wstring& caption,
                                 unsigned flags) = 0;
};

// The four together, as the windows of the system are handed them.
struct DesktopServices {
  SoundPlayer* sound = nullptr;
  HelpViewer* help = nullptr;
  ShellOpener* shell = nullptr;
  MessageBoxes* message_boxes = nullptr;
};

}  // namespace vrx::gui
