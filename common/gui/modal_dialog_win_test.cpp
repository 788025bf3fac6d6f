/*
 * Runs real dialogs on the thread's message queue and checks what the modal runner returns, which
 * windows it enables and which quit messages it leaves. A test fills a Script with callbacks and
 * passes its address as the init parameter; ScriptProcedure stores it in the dialog and calls back
 * on initialisation, on kStep and on destruction. The runner blocks, so whatever a test does
 * during a run happens in those callbacks, mostly by posting kStep from on_init so that on_step
 * runs from the message loop. Quit messages belong to the thread, so the fixture checks for
 * leftovers around each test.
 */
#include "common/gui/modal_dialog_win.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vrx::gui {
namespace {

constexpr int kResourceDialog = 501;  // gui_win_test.rc
// The WM_APP range keeps clear of the dialog manager's own messages, which begin at WM_USER.
constexpr UINT kStep = WM_APP + 1;    // posted by a dialog to itself: the test's next step

// A dialog template in memory: a caption and one OK button.
class DialogTemplate {
 public:
  // Appends the words in the order the dialog manager reads them: fixed header, menu, class,
  // caption, then the control. DS_SETFONT is not set, so no font fields may follow the caption.
  explicit DialogTemplate(const wchar_t* caption) {
    Put32(WS_POPUP | WS_CAPTION | DS_MODALFRAME);
    Put32(0);                 // extended style
    words_.push_back(1);      // one control
    Put16s({0, 0, 120, 40});  // x, y, cx, cy
    words_.push_back(0);      // no menu
    words_.push_back(0);      // standard class
    PutText(caption);
    // The header, menu and class take 11 words, then comes the caption with its terminator:
    // "Dialog" makes 18 and needs no padding, "Outer" makes 17 and gets one word.
    if (words_.size() % 2) words_.push_back(0);  // items start on a DWORD
    Put32(WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON);
    Put32(0);
    Put16s({10, 10, 40, 14});
    words_.push_back(IDOK);
    Put16s({0xFFFF, 0x0080});  // button class
    PutText(L"OK");
    words_.push_back(0);  // no creation data
  }
  // Points into the vector, so the DialogTemplate must outlive the call that creates the dialog.
  [[nodiscard]] const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  // Low word first, which is how a DWORD lies in memory on Windows.
  void Put32(DWORD value) { Put16s({LOWORD(value), HIWORD(value)}); }
  void Put16s(std::initializer_list<WORD> values) { words_.insert(words_.end(), values); }
  void PutText(const wchar_t* text) {
    for (; *text; ++text) words_.push_back(static_cast<WORD>(*text));
    words_.push_back(0);
  }
  std::vector<WORD> words_;
};

// What a test dialog does at each point; handed over as the init parameter.
struct Script {
  // An empty function means that the dialog does nothing at that point.
  std::function<void(HWND)> on_init;
  std::function<void(HWND)> on_step;     // kStep, which on_init may post
  std::function<void(HWND)> on_destroy;
  // Set at WM_INITDIALOG and kept after the run, so that a test can check that the window is gone.
  HWND window = nullptr;
};

INT_PTR CALLBACK ScriptProcedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  // Stored first, because only WM_INITDIALOG carries the script; later messages find it through
  // DWLP_USER.
  if (message == WM_INITDIALOG) SetWindowLongPtrW(dialog, DWLP_USER, lparam);
  auto* script = reinterpret_cast<Script*>(GetWindowLongPtrW(dialog, DWLP_USER));
  // Messages that arrive before WM_INITDIALOG have no script yet.
  if (!script) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      script->window = dialog;
      if (script->on_init) script->on_init(dialog);
      return TRUE;
    case kStep:
      if (script->on_step) script->on_step(dialog);
      return TRUE;
    case WM_COMMAND:
      // EndModalDialog works under both the runner and the system's dialog box, so this procedure
      // serves both.
      if (LOWORD(wparam) == IDOK) EndModalDialog(dialog, IDOK);
      return TRUE;
    case WM_DESTROY:
      if (script->on_destroy) script->on_destroy(dialog);
      return FALSE;
    default:
      return FALSE;
  }
}

// Posted rather than sent, so that on_step runs from the message loop once initialisation is over.
void PostStep(HWND dialog) { PostMessageW(dialog, kStep, 0, 0); }

// A quit message waiting in this thread's queue (taken out), or -1.
int TakeQuit() {
  MSG message;
  // The range takes out a quit only and leaves other posted messages queued. The tests post exit
  // codes from 0 upwards, which keeps -1 free to mean none.
  return PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) ? static_cast<int>(message.wParam) : -1;
}

LRESULT CALLBACK OwnerProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

// Gives each test a visible, enabled top-level window as owner.
class ModalDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = OwnerProcedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"VrxModalDialogTestOwner";
    RegisterClassW(&window_class);  // a second registration fails harmlessly
    owner_ = CreateWindowExW(0, window_class.lpszClassName, L"Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300,
                             200, nullptr, nullptr, window_class.hInstance, nullptr);
    ASSERT_NE(owner_, nullptr) << "no display?";
    // The runner would take a leftover quit for a foreign one and end the first dialog with
    // IDCANCEL.
    ASSERT_EQ(TakeQuit(), -1);
  }
  void TearDown() override {
    // TearDown also runs when an assertion in SetUp failed, so the owner may be null.
    if (owner_) DestroyWindow(owner_);
    EXPECT_EQ(TakeQuit(), -1) << "a quit message was left behind";
  }

  // Returns only when the dialog has ended, so the template on this stack frame and the caller's
  // script both outlive the window that uses them.
  INT_PTR RunScript(Script& script, const wchar_t* caption = L"Dialog") {
    DialogTemplate dialog_template(caption);
    return RunModalDialogIndirect(GetModuleHandleW(nullptr), dialog_template.get(), owner_, ScriptProcedure,
                                  reinterpret_cast<LPARAM>(&script));
  }

  HWND owner_ = nullptr;
};

// Every way a dialog ends by itself returns its result, leaves no quit
// message behind and gives the owner back.
TEST_F(ModalDialogTest, ReturnsTheResultOfEveryOwnEnd) {
  struct Case {
    const char* name;
    std::function<void(Script&)> arrange;
    INT_PTR expected;
  };
  // The expected results differ from case to case, so a value from the wrong path cannot pass.
  const Case cases[] = {
      {"while initialising", [](Script& s) { s.on_init = [](HWND d) { EndModalDialog(d, 11); }; }, 11},
      {"on a posted message",
       [](Script& s) {
         s.on_init = PostStep;
         s.on_step = [](HWND d) { EndModalDialog(d, 12); };
       },
       12},
      {"the last end counts",
       [](Script& s) {
         s.on_init = PostStep;
         // The first call does not leave the handler. The loop looks at the run after the handler
         // returns, by which time 13 has replaced 1.
         s.on_step = [](HWND d) {
           EndModalDialog(d, 1);
           EndModalDialog(d, 13);
         };
       },
       13},
      {"end, then quit",
       [](Script& s) {
         s.on_init = PostStep;
         // The loop tests for the end before it fetches another message, so it never reads this
         // quit; the runner removes it afterwards.
         s.on_step = [](HWND d) {
           EndModalDialog(d, 14);
           PostQuitMessage(0);
         };
       },
       14},
      {"quit, then end",
       [](Script& s) {
         s.on_init = PostStep;
         // The order within one handler makes no difference: the dialog has ended before the loop
         // could fetch the quit, so code 3 is dropped.
         s.on_step = [](HWND d) {
           PostQuitMessage(3);
           EndModalDialog(d, 15);
         };
       },
       15},
      {"quit while being destroyed",
       [](Script& s) {
         s.on_init = PostStep;
         s.on_step = [](HWND d) { EndModalDialog(d, 16); };
         // The runner destroys the window after its loop, so this quit appears later than in the
         // cases above and is caught only if the queue is cleared after the destruction.
         s.on_destroy = [](HWND) { PostQuitMessage(0); };
       },
       16},
      {"its OK button",
       [](Script& s) {
         // The click comes back to the procedure as WM_COMMAND with IDOK, which ends the dialog
         // from the loop.
         s.on_init = [](HWND d) { PostMessageW(GetDlgItem(d, IDOK), BM_CLICK, 0, 0); };
       },
       IDOK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script script;
    c.arrange(script);
    bool owner_disabled_while_running = false;
    // Copied before on_step is replaced; otherwise the wrapper would call itself.
    auto step = script.on_step;
    script.on_step = [&](HWND d) {
      owner_disabled_while_running = !IsWindowEnabled(owner_);
      if (step) step(d);
    };
    EXPECT_EQ(RunScript(script), c.expected);
    EXPECT_EQ(TakeQuit(), -1);
    EXPECT_TRUE(IsWindowEnabled(owner_));
    ASSERT_NE(script.window, nullptr);
    EXPECT_FALSE(IsWindow(script.window));
    // Cases without a step of their own never post kStep, so the flag stays false for them.
    if (step) {
      EXPECT_TRUE(owner_disabled_while_running);
    }
  }
}

// Dialog A runs dialog B over itself; however B ends, A stays open and
// usable, and A's own end then returns A's result.
TEST_F(ModalDialogTest, NestedDialogEndLeavesTheOuterOneRunning) {
  struct Case {
    const char* name;
    bool quit_while_ending;
    bool quit_in_destroy;
  };
  const Case cases[] = {{"plain end", false, false}, {"end with quit", true, false}, {"quit in destroy", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script inner;
    inner.on_init = PostStep;
    inner.on_step = [&](HWND d) {
      EndModalDialog(d, 21);
      // If the inner runner left this quit behind, A's loop would read it as foreign and A would
      // return IDCANCEL instead of IDOK.
      if (c.quit_while_ending) PostQuitMessage(0);
    };
    if (c.quit_in_destroy) inner.on_destroy = [](HWND) { PostQuitMessage(0); };

    INT_PTR inner_result = 0;
    bool outer_disabled_under_inner = false;
    bool outer_usable_after = false;
    auto inner_init = inner.on_init;
    inner.on_init = [&](HWND d) {
      // The owner of the inner dialog is A. It must be disabled already at this point, since the
      // runner does that before it creates the dialog.
      outer_disabled_under_inner = !IsWindowEnabled(GetWindow(d, GW_OWNER));
      inner_init(d);
    };
    Script outer;
    outer.on_init = PostStep;
    // Runs inside a message handler of A, so A's own loop stands still until the inner runner
    // returns.
    outer.on_step = [&](HWND a) {
      DialogTemplate inner_template(L"Inner");
      inner_result = RunModalDialogIndirect(GetModuleHandleW(nullptr), inner_template.get(), a, ScriptProcedure,
                                            reinterpret_cast<LPARAM>(&inner));
      outer_usable_after = IsWindow(a) && IsWindowEnabled(a);
      // A ends through its own button, handled by A's loop.
      PostMessageW(GetDlgItem(a, IDOK), BM_CLICK, 0, 0);
    };
    EXPECT_EQ(RunScript(outer, L"Outer"), IDOK);
    EXPECT_EQ(inner_result, 21);
    EXPECT_TRUE(outer_disabled_under_inner);
    EXPECT_TRUE(outer_usable_after);
    EXPECT_TRUE(IsWindowEnabled(owner_));
  }
}

// A quit message that someone else posts while the dialog runs ends it (as
// cancelled) and stays in the queue for the loops outside, through every
// level of nesting.
TEST_F(ModalDialogTest, ForeignQuitEndsTheDialogAndStaysQueued) {
  Script single;
  single.on_init = PostStep;
  // Nothing ends the dialog here, so it still runs when the loop reads the quit, and that makes
  // the quit foreign.
  single.on_step = [](HWND) { PostQuitMessage(5); };
  EXPECT_EQ(RunScript(single), IDCANCEL);
  EXPECT_FALSE(IsWindow(single.window));
  EXPECT_TRUE(IsWindowEnabled(owner_));
  // The runner posts the quit again with its exit code. Taking it out here also keeps it from
  // ending the nested dialogs below.
  EXPECT_EQ(TakeQuit(), 5);

  Script inner;
  inner.on_init = PostStep;
  inner.on_step = [](HWND) { PostQuitMessage(6); };
  INT_PTR inner_result = 0;
  Script outer;
  outer.on_init = PostStep;
  // The inner runner reads code 6, posts it again and returns. The step does not end A, so A's
  // loop reads the same quit as foreign and passes it on once more.
  outer.on_step = [&](HWND a) {
    DialogTemplate inner_template(L"Inner");
    inner_result = RunModalDialogIndirect(GetModuleHandleW(nullptr), inner_template.get(), a, ScriptProcedure,
                                          reinterpret_cast<LPARAM>(&inner));
  };
  EXPECT_EQ(RunScript(outer, L"Outer"), IDCANCEL);
  EXPECT_EQ(inner_result, IDCANCEL);
  EXPECT_TRUE(IsWindowEnabled(owner_));
  EXPECT_EQ(TakeQuit(), 6);
}

// The runner enables again only what it disabled itself. Tried with an owner that is already
// disabled, a child window and no owner.
TEST_F(ModalDialogTest, OwnerStateIsRestored) {
  // An owner that was disabled before stays disabled.
  EnableWindow(owner_, FALSE);
  Script script;
  script.on_init = [](HWND d) { EndModalDialog(d, 1); };
  EXPECT_EQ(RunScript(script), 1);
  EXPECT_FALSE(IsWindowEnabled(owner_));
  EnableWindow(owner_, TRUE);

  // A child window as owner: its top-level window is the one disabled.
  HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, owner_, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(child, nullptr);
  bool top_disabled = false;
  Script child_owned;
  child_owned.on_init = PostStep;
  child_owned.on_step = [&](HWND d) {
    top_disabled = !IsWindowEnabled(owner_);
    EndModalDialog(d, 2);
  };
  // Creating a dialog only reads the template, so the unowned run below uses it again.
  DialogTemplate dialog_template(L"Child-owned");
  EXPECT_EQ(RunModalDialogIndirect(GetModuleHandleW(nullptr), dialog_template.get(), child, ScriptProcedure,
                                   reinterpret_cast<LPARAM>(&child_owned)),
            2);
  EXPECT_TRUE(top_disabled);
  EXPECT_TRUE(IsWindowEnabled(owner_));

  // No owner at all.
  Script unowned;
  unowned.on_init = PostStep;
  unowned.on_step = [](HWND d) { EndModalDialog(d, 3); };
  EXPECT_EQ(RunModalDialogIndirect(GetModuleHandleW(nullptr), dialog_template.get(), nullptr, ScriptProcedure,
                                   reinterpret_cast<LPARAM>(&unowned)),
            3);
}

TEST_F(ModalDialogTest, RunsResourceTemplatesAndRefusesMissingOnes) {
  Script script;
  script.on_init = PostStep;
  script.on_step = [](HWND d) { EndModalDialog(d, 31); };
  EXPECT_EQ(RunModalDialog(GetModuleHandleW(nullptr), kResourceDialog, owner_, ScriptProcedure,
                           reinterpret_cast<LPARAM>(&script)),
            31);
  EXPECT_FALSE(IsWindow(script.window));

  // Creation with id 9999 fails after the owner was disabled, so the runner has to enable it
  // again; a null template is refused before any window is touched.
  Script never;
  EXPECT_EQ(RunModalDialog(GetModuleHandleW(nullptr), 9999, owner_, ScriptProcedure, reinterpret_cast<LPARAM>(&never)),
            -1);
  EXPECT_EQ(RunModalDialogIndirect(GetModuleHandleW(nullptr), nullptr, owner_, ScriptProcedure, 0), -1);
  EXPECT_TRUE(IsWindowEnabled(owner_));
}

// A dialog that the system's dialog box runs can still be ended through
// EndModalDialog.
TEST_F(ModalDialogTest, EndsDialogsItDidNotStart) {
  Script script;
  script.on_init = PostStep;
  // The system's box leaves the runner's window property unset, so EndModalDialog finds no run and
  // hands 41 to EndDialog.
  script.on_step = [](HWND d) { EndModalDialog(d, 41); };
  DialogTemplate dialog_template(L"System dialog box");
  EXPECT_EQ(DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog_template.get(), owner_, ScriptProcedure,
                                    reinterpret_cast<LPARAM>(&script)),
            41);
}

}  // namespace
}  // namespace vrx::gui
