#include "common/gui/desktop_services_win.h"

#include <mmsystem.h>
#include <shellapi.h>

#include "common/win/file_system_win.h"
#include "common/win/module_loader_win.h"

namespace vrx::gui {
namespace {

static_assert(kHelpContext == HELP_CONTEXT && kHelpQuit == HELP_QUIT && kHelpFinder == HELP_FINDER);

HWND AsWindow(WindowRef window) { return static_cast<HWND>(window); }

// HtmlHelpW's commands (htmlhelp.h, which the cross toolchain may lack).
constexpr UINT kHhDisplayTopic = 0x0000;
constexpr UINT kHhHelpContext = 0x000F;

using HtmlHelpFunction = HWND(WINAPI*)(HWND, LPCWSTR, UINT, DWORD_PTR);

// hhctrl.ocx of the system directory, never one that lies in the current or
// the program's directory. It stays loaded once used: the help window it
// opens lives on after the call returns.
HtmlHelpFunction HtmlHelpEntry() {
  static const HtmlHelpFunction entry = [] {
    const std::wstring system = win::SystemDirectory();
    HMODULE module = system.empty() ? nullptr : win::LoadModule(system + L"\\hhctrl.ocx").release();
    return module ? reinterpret_cast<HtmlHelpFunction>(
                        reinterpret_cast<void (*)()>(GetProcAddress(module, "HtmlHelpW")))
                  : nullptr;
  }();
  return entry;
}

}  // namespace

bool SystemSoundPlayer::PlayResource(ModuleRef module, int sound_id) {
  // Asynchronous play answers TRUE before it looks for the sound, so a
  // missing one is caught here; and no default sound plays in its place.
  if (!FindResourceW(static_cast<HMODULE>(module), MAKEINTRESOURCEW(sound_id), L"WAVE")) return false;
  return PlaySoundW(MAKEINTRESOURCEW(sound_id), static_cast<HMODULE>(module),
                    SND_RESOURCE | SND_ASYNC | SND_NODEFAULT) != FALSE;
}

void SystemSoundPlayer::Stop() { PlaySoundW(nullptr, nullptr, 0); }

bool SystemHelpViewer::ShowWinHelp(WindowRef owner, const std::wstring& file, unsigned command,
                                   std::uintptr_t data) {
  return WinHelpW(AsWindow(owner), file.c_str(), command, static_cast<ULONG_PTR>(data)) != FALSE;
}

bool SystemHelpViewer::ShowHtmlHelpContext(WindowRef owner, const std::wstring& file, unsigned context) {
  const HtmlHelpFunction entry = HtmlHelpEntry();
  return entry && entry(AsWindow(owner), file.c_str(), kHhHelpContext, static_cast<DWORD_PTR>(context)) != nullptr;
}

bool SystemHelpViewer::ShowHtmlHelpTopic(WindowRef owner, const std::wstring& file, const std::wstring& topic) {
  const HtmlHelpFunction entry = HtmlHelpEntry();
  if (!entry) return false;
  // "file.chm::/page.htm" names a page; the bare file its default page.
  const std::wstring target = topic.empty() ? file : file + L"::/" + topic;
  return entry(AsWindow(owner), target.c_str(), kHhDisplayTopic, 0) != nullptr;
}

bool SystemShellOpener::Open(WindowRef owner, const std::wstring& target) {
  if (target.empty()) return false;
  // ShellExecute answers a value above 32 for success.
  const auto answer = reinterpret_cast<INT_PTR>(
      ShellExecuteW(AsWindow(owner), L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return answer > 32;
}

int SystemMessageBoxes::Show(WindowRef owner, const std::wstring& text, const std::wstring& caption,
                             unsigned flags) {
  return MessageBoxW(AsWindow(owner), text.c_str(), caption.c_str(), flags);
}

DesktopServices SystemDesktopServices() {
  static SystemSoundPlayer sound;
  static SystemHelpViewer help;
  static SystemShellOpener shell;
  static SystemMessageBoxes message_boxes;
  return {&sound, &help, &shell, &message_boxes};
}

bool HtmlHelpAvailable() { return HtmlHelpEntry() != nullptr; }

}  // namespace vrx::gui
