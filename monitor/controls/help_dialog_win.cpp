/*
 * Runs a modal dialog that pages through a help resource. RunHelpDialog keeps the state on its
 * stack and passes its address to WM_INITDIALOG, which stores it in the dialog's user data for
 * later messages. Initialisation parses the resource, attaches the picture and shows page 0; after
 * that, back and next go through ShowPage, which sets text, picture, buttons and focus together.
 * The ways out in HelpMessage detach the picture before ending the dialog, except when the
 * resource could not be loaded and no picture was attached.
 */
#include "monitor/controls/help_dialog_win.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/gui/modal_dialog_win.h"
#include "common/log/procedure_guard_win.h"
#include "common/log/scope_log.h"
#include "monitor/controls/animated_picture_win.h"
#include "monitor/controls/help_resource.h"
#include "monitor/resources/resource_ids.h"

namespace vrx::controls {
namespace {

struct HelpDialog {
  HINSTANCE module = nullptr;
  HRSRC help = nullptr;
  HelpResource pages;
  // Index into pages.pages, kept in range by ClampPage.
  int page = 0;
  AnimatedPicture picture;
};

std::wstring FromAnsi(const std::string& text) {
  if (text.empty()) return {};
  // The size is passed explicitly, so neither the count nor the output includes a terminating
  // zero. The first call only measures; the result depends on the system's ANSI code page.
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::wstring LoadText(HINSTANCE module, unsigned id) {
  const wchar_t* text = nullptr;
  // With a zero length LoadString answers a pointer into the resource itself.
  const int length = LoadStringW(module, id, reinterpret_cast<wchar_t*>(&text), 0);
  if (length <= 0 || text == nullptr) return {};
  // Strings in a string table are not zero-terminated, so the length has to come from LoadString.
  return std::wstring(text, static_cast<std::size_t>(length));
}

// Reads and checks the help resource; false (with the reason logged) when it
// is missing or malformed.
bool LoadPages(HelpDialog& dialog) {
  LogScope log(L"HelpDialog::LoadPages");
  if (dialog.module == nullptr || dialog.help == nullptr) return false;
  const DWORD size = SizeofResource(dialog.module, dialog.help);
  const HGLOBAL loaded = LoadResource(dialog.module, dialog.help);
  // Locked resource memory belongs to the module and is not released here; the parser copies what
  // it keeps.
  const auto* bytes = static_cast<const std::uint8_t*>(loaded != nullptr ? LockResource(loaded) : nullptr);
  if (bytes == nullptr) {
    log.Print(L"help resource cannot be locked\n");
    return false;
  }
  const HelpError error = ParseHelpResource(std::span<const std::uint8_t>(bytes, size), dialog.pages);
  if (error != HelpError::kOk) {
    const std::string_view why = Describe(error);
    // The descriptions are plain ASCII, so widening them character by character is enough.
    log.Print(L"help resource refused: %ls\n", std::wstring(why.begin(), why.end()).c_str());
    return false;
  }
  return true;
}

void SetButtonStyle(HWND dialog, int id, bool is_default) {
  if (HWND button = GetDlgItem(dialog, id)) {
    // TRUE asks the button to redraw at once with its new border.
    SendMessageW(button, BM_SETSTYLE, is_default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
  }
}

void Show(HWND dialog, int id, bool shown) {
  if (HWND item = GetDlgItem(dialog, id)) ShowWindow(item, shown ? SW_SHOW : SW_HIDE);
}

void Enable(HWND dialog, int id, bool enabled) {
  if (HWND item = GetDlgItem(dialog, id)) EnableWindow(item, enabled ? TRUE : FALSE);
}

// Needs a successful LoadPages: with no pages ClampPage answers 0 and the lookup below would run
// out of bounds. An index beyond either end shows the nearest page, so back on page 0 shows page 0
// again.
void ShowPage(HWND window, HelpDialog& dialog, std::int64_t index) {
  dialog.page = ClampPage(dialog.pages, index);
  const HelpPage& page = dialog.pages.pages[static_cast<std::size_t>(dialog.page)];
  SetDlgItemTextW(window, IDC_HELP_TEXT, LoadText(dialog.module, page.text_id).c_str());

  const HelpButtons buttons = ButtonsFor(page, dialog.page);
  if (buttons.picture_shown) {
    // The parser made sure the consecutive ids stay below 65536.
    std::vector<std::uint16_t> frames(page.frames);
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<std::uint16_t>(page.first_frame + i);
    (void)dialog.picture.SetFrames(frames);
    Show(window, IDC_HELP_PICTURE, true);
  } else {
    dialog.picture.Stop();
    Show(window, IDC_HELP_PICTURE, false);
  }

  Show(window, IDC_HELP_CLOSE, buttons.close_shown);
  // Hiding alone is not enough, as a hidden button can still be reached by its keyboard mnemonic.
  Enable(window, IDC_HELP_CLOSE, buttons.close_shown);
  Enable(window, IDC_HELP_BACK, buttons.back_enabled);
  Show(window, IDC_HELP_NEXT, buttons.next_shown);
  Enable(window, IDC_HELP_NEXT, buttons.next_enabled);
  Show(window, IDOK, buttons.finish_shown);
  if (buttons.finish_shown) Enable(window, IDOK, true);

  if (buttons.default_button != 0) {
    // All four are restyled so that the previous default loses its heavy border; DM_SETDEFID then
    // tells the dialog which button Enter presses.
    for (const int id : {IDC_HELP_BACK, IDC_HELP_NEXT, IDC_HELP_CLOSE, IDOK}) {
      SetButtonStyle(window, id, id == buttons.default_button);
    }
    SendMessageW(window, DM_SETDEFID, static_cast<WPARAM>(buttons.default_button), 0);
  }
  if (buttons.focus != 0) {
    if (HWND item = GetDlgItem(window, buttons.focus)) {
      // WM_NEXTDLGCTL moves the focus and keeps the dialog's default-button state in step, which a
      // bare SetFocus does not. It comes last because the target has to be visible and enabled by
      // then.
      SendMessageW(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(item), TRUE);
    }
  }
}

INT_PTR HelpMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Null until WM_INITDIALOG has stored it; a dialog receives some messages, such as WM_SETFONT,
  // before that.
  auto* dialog = reinterpret_cast<HelpDialog*>(GetWindowLongPtrW(window, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      dialog = reinterpret_cast<HelpDialog*>(lparam);
      SetWindowLongPtrW(window, DWLP_USER, lparam);
      if (dialog == nullptr || !LoadPages(*dialog)) {
        gui::EndModalDialog(window, kHelpBadResource);
        return TRUE;
      }
      dialog->page = 0;
      SetWindowTextW(window, FromAnsi(dialog->pages.title).c_str());
      // A picture that cannot be attached does not end the help; the texts are still shown.
      if (dialog->picture.Attach(GetDlgItem(window, IDC_HELP_PICTURE), dialog->module)) {
        dialog->picture.SetDrawingSize(kHelpPictureWidth, kHelpPictureHeight);
      }
      ShowPage(window, *dialog, 0);
      // Shown only after the page is filled in, so the window does not appear empty first.
      ShowWindow(window, SW_SHOW);
      return FALSE;  // the page chose the focus
    }
    case WM_COMMAND:
      if (dialog == nullptr) return FALSE;
      switch (LOWORD(wparam)) {
        case IDC_HELP_BACK:
          // Computed in 64 bits and clamped by ShowPage, so no range check is needed here.
          ShowPage(window, *dialog, static_cast<std::int64_t>(dialog->page) - 1);
          return TRUE;
        case IDC_HELP_NEXT:
          ShowPage(window, *dialog, static_cast<std::int64_t>(dialog->page) + 1);
          return TRUE;
        case IDOK:
        case IDC_HELP_CLOSE:
        // The dialog manager sends IDCANCEL for Escape.
        case IDCANCEL:
          dialog->picture.Detach();
          gui::EndModalDialog(window, kHelpEnded);
          return TRUE;
        default:
          return FALSE;
      }
    case WM_CLOSE:
      if (dialog != nullptr) dialog->picture.Detach();
      gui::EndModalDialog(window, kHelpEnded);
      return TRUE;
    default:
      return FALSE;
  }
}

INT_PTR CALLBACK HelpProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  // HelpMessage can throw when it allocates strings and frame lists, and an exception must not
  // unwind through the system's dialog code.
  return GuardDialogProcedure(L"HelpProcedure", message, [&] { return HelpMessage(window, message, wparam, lparam); });
}

}  // namespace

INT_PTR RunHelpDialog(HINSTANCE ui_module, HRSRC help, HWND owner) {
  LogScope log(L"RunHelpDialog");
  // May live on the stack because the modal call returns only once the dialog has ended.
  HelpDialog dialog;
  dialog.module = ui_module;
  dialog.help = help;
  return gui::RunModalDialog(ui_module, IDD_HELP, owner, &HelpProcedure, reinterpret_cast<LPARAM>(&dialog));
}

}  // namespace vrx::controls
