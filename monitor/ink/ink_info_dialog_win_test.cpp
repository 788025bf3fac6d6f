// The cartridge information dialog from the stand-in UI resource module,
// against a fake command channel that answers the four slots with one
// cartridge of another maker.
#include "monitor/ink/ink_info_dialog_win.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/win/handles_win.h"
#include "monitor/ink/fake_cartridge_channel.h"
#include "tests/support/capture_window_win.h"
#include "common/log/scope_log_capture.h"

namespace vrx {
namespace {

// The result keeps its trailing separator, so a file name can be appended directly. Without a
// separator in the path, npos + 1 wraps to 0 and the result is empty.
std::wstring ModuleDir() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path, length);
  return dir.substr(0, dir.find_last_of(L"\\/") + 1);
}

// Puts the frame and the II field in front, so that each test reply lists only the fields that
// differ.
std::vector<uint8_t> Info(std::string_view fields) {
  const std::string text = std::string(kReplyFrame) + "II:01;" + std::string(fields);
  return {text.begin(), text.end()};
}

// Writes two digits per character: "@K" is 0x40 0x4B and becomes "404B". The casts to uint8_t keep
// a negative char from giving a negative index.
std::string Hex(std::string_view text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    out.push_back(kDigits[static_cast<uint8_t>(c) >> 4]);
    out.push_back(kDigits[static_cast<uint8_t>(c) & 0xF]);
  }
  return out;
}

std::wstring ItemText(HWND dialog, int id) {
  wchar_t text[256] = {};
  GetDlgItemTextW(dialog, id, text, 256);
  return text;
}

struct Seen {
  bool done = false;
  std::vector<std::wstring> texts;  // the sixteen, slot by slot
  const wchar_t* screenshot = nullptr;
  bool captured = false;
};
// A timer callback has no user argument, so Watch reaches the running test's record through this
// pointer. It is null while no test wants results.
Seen* g_seen = nullptr;

// Looks only at top-level windows of the calling thread, so it must run on the thread that runs
// the dialog.
HWND FindInkInfoDialog() {
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM out) -> BOOL {
        wchar_t title[64] = {};
        GetWindowTextW(window, title, 64);
        if (std::wstring(title) == L"Cartridge information") {
          *reinterpret_cast<HWND*>(out) = window;
          // FALSE ends the enumeration at the first match; the handle has already gone out through
          // the LPARAM.
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// The dialog's own message loop dispatches this timer, so it runs on the same thread as the dialog
// procedure and needs no locking.
void CALLBACK Watch(HWND, UINT, UINT_PTR, DWORD) {
  HWND dialog = FindInkInfoDialog();
  if (!dialog || !g_seen || g_seen->done) return;
  // Wait until the last slot's texts are in.
  if (ItemText(dialog, InkInfoLogoId(3)).empty()) return;
  // Set before the capture and the click, so that a further tick during either does not collect
  // the texts twice.
  g_seen->done = true;
  for (int s = 0; s < kCartridgeSlots; ++s)
    for (const int id : {InkInfoDateId(s), InkInfoNameId(s), InkInfoNumberId(s), InkInfoLogoId(s)})
      g_seen->texts.push_back(ItemText(dialog, id));
  if (g_seen->screenshot) g_seen->captured = test::CaptureWindow(dialog, g_seen->screenshot);
  // The click reaches the dialog as WM_COMMAND with IDCANCEL, the same way a user's click does,
  // and this ends DoModal.
  SendMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
}

TEST(InkInfoDialogWin, FourSlotsOneLogoError) {
  const win::UniqueModule resources(LoadLibraryW((ModuleDir() + L"VRX7RES.DLL").c_str()));
  ASSERT_TRUE(resources);
  const HINSTANCE module = resources.get();

  FakeCartridgeChannel channel;
  // The fields match the expected texts as follows: PDY 18 is hexadecimal for 24 and gives 2024,
  // and IC1 0A01 is 2561, the number that opens the BLACK00 entry with K21. The last reply stops
  // inside PDM and has no closing form feed.
  channel.replies = {Info("PDY:18;PDM:06;IC1:0A01;IC2:0000;LOG:ORVEK;\f"),
                     Info("PDY:18;PDM:06;IC1:0A02;IC2:0000;LOG:ACME;\f"),
                     Info("PDY:19;PDM:01;IC1:0A03;IC2:0000;LOG:TrustORVEK;\f"), Info("PDY:19;PDM:0")};
  // The reply thread's message, as the real channel posts it.
  channel.on_request = [&channel](int slot) {
    const auto& reply = channel.replies[0];
    (void)slot;
    // Posted rather than sent, so the dialog handles the reply from its message loop after the
    // request call has returned.
    PostMessageW(static_cast<HWND>(channel.receiver), WM_KXCMD_REPLY, static_cast<WPARAM>(channel.Handle()),
                 static_cast<LPARAM>(reply.size()));
  };
  // Entries are handed over as hexadecimal text, the form in which the [CSIC] section holds them.
  // Keys not listed here count as missing.
  const CsicReader csic = [](std::wstring_view key) -> std::optional<std::string> {
    if (key == L"BLACK00") return Hex("2561,0,@K21");
    if (key == L"COLOR00") return Hex("2562,0,@M22");
    if (key == L"COLOR01") return Hex("2563,0,@Y23");
    return std::nullopt;
  };
  InkInfoDialogModel::Options options;
  options.have_ink_codes = true;
  options.ink_codes = {1, 4, 5, 3};

  CInkInfoDlg dialog(module, channel, csic, options);
  Seen seen;
  seen.screenshot = L"ink_info_dialog.png";
  g_seen = &seen;
  // A timer without a window still gets its callback from whichever loop dispatches the thread's
  // messages, here the modal one inside DoModal.
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, &Watch);
  EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
  // The timer stops before g_seen is cleared and before the local record goes out of scope.
  KillTimer(nullptr, timer);
  g_seen = nullptr;

  // Slots are requested by numbers from 1, one request each. The broken fourth reply does not lead
  // to a repeat.
  EXPECT_EQ(channel.requests, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(channel.closes, 1);
  ASSERT_TRUE(seen.done);
  const std::vector<std::wstring> expected = {
      L"2024/06", L"ORV-K21", L"No. 21", L"ORVEK genuine",            // slot 0
      L"2024/06", L"ORV-M22", L"No. 22", L"ACME",                     // another maker's logo, as read
      L"2025/01", L"ORV-Y23", L"No. 23", L"ORVEK genuine",            // slot 2
      L"---",     L"---",     L"---",    L"---",                      // the reply cut inside a field
  };
  EXPECT_EQ(seen.texts, expected);
  EXPECT_TRUE(seen.captured);
}

TEST(InkInfoDialogWin, NoChannelShowsUnknown) {
  const win::UniqueModule resources(LoadLibraryW((ModuleDir() + L"VRX7RES.DLL").c_str()));
  ASSERT_TRUE(resources);
  FakeCartridgeChannel channel;
  // With the open refused no reply message arrives, so the dashes must already be in place when
  // initialisation ends; otherwise Watch would wait for ever.
  channel.open_answer = false;
  CInkInfoDlg dialog(resources.get(), channel, {}, {});
  Seen seen;
  g_seen = &seen;
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, &Watch);
  EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
  KillTimer(nullptr, timer);
  g_seen = nullptr;
  ASSERT_TRUE(seen.done);
  for (const auto& text : seen.texts) EXPECT_EQ(text, L"---");
  EXPECT_TRUE(channel.requests.empty());
}

struct IconWatch {
  CInkInfoDlg* dialog = nullptr;
  HINSTANCE resources = nullptr;
  bool done = false;
  // Three snapshots of the slot icons: as the dialog opened, after a status without a record, and
  // after one with new codes. Handles can be compared directly because shared icons keep one
  // handle per resource.
  std::vector<HANDLE> opened, after_none, after_record;
  std::vector<HANDLE> expected;
};
IconWatch* g_icons = nullptr;

std::vector<HANDLE> SlotIcons(HWND dialog) {
  std::vector<HANDLE> icons;
  for (int s = 0; s < kCartridgeSlots; ++s)
    icons.push_back(reinterpret_cast<HANDLE>(SendDlgItemMessageW(dialog, InkInfoIconId(s), STM_GETICON, 0, 0)));
  return icons;
}

// The status window's calls while the dialog is open: a status without a
// record, then one whose ink codes differ.
void CALLBACK WatchIcons(HWND, UINT, UINT_PTR, DWORD) {
  HWND dialog = FindInkInfoDialog();
  if (!dialog || !g_icons || g_icons->done) return;
  g_icons->done = true;
  // The dialog posts its first icons, and WM_TIMER is delivered only once no posted message is
  // waiting, so they are already in place on the first tick.
  g_icons->opened = SlotIcons(dialog);
  g_icons->dialog->SetInkIcon(nullptr);
  g_icons->after_none = SlotIcons(dialog);
  StatusRecord record = InitialStatusRecord();
  // Code 0x9999 has no icon and must clear its slot, while 5 repeats the code that slot 2 opened
  // with.
  const uint16_t codes[] = {10, 0x9999, 5, 16};
  for (int s = 0; s < kCartridgeSlots; ++s) record.InkCode[s] = codes[s];
  g_icons->dialog->SetInkIcon(&record);
  g_icons->after_record = SlotIcons(dialog);
  // The icon resources expected for the four codes, in slot order; 0 stands for an empty slot.
  for (const int id : {780, 0, 785, 791})
    g_icons->expected.push_back(
        id ? LoadImageW(g_icons->resources, MAKEINTRESOURCEW(id), IMAGE_ICON, 0, 0, LR_SHARED) : nullptr);
  SendMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
}

TEST(InkInfoDialogWin, SlotIconsFollowTheStatusAndStayWithoutOne) {
  const win::UniqueModule resources(LoadLibraryW((ModuleDir() + L"VRX7RES.DLL").c_str()));
  ASSERT_TRUE(resources);
  FakeCartridgeChannel channel;
  channel.open_answer = false;
  InkInfoDialogModel::Options options;
  options.have_ink_codes = true;
  // Differs from the codes sent later in every slot but the third, so a change and a non-change
  // are both covered.
  options.ink_codes = {1, 4, 5, 3};
  CInkInfoDlg dialog(resources.get(), channel, {}, options);
  dialog.SetInkIcon(nullptr);  // not open: nothing to do
  IconWatch watch;
  watch.dialog = &dialog;
  watch.resources = resources.get();
  g_icons = &watch;
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, &WatchIcons);
  EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
  KillTimer(nullptr, timer);
  g_icons = nullptr;
  ASSERT_TRUE(watch.done);
  for (const HANDLE icon : watch.opened) EXPECT_NE(icon, nullptr);
  EXPECT_EQ(watch.after_none, watch.opened);
  EXPECT_EQ(watch.after_record, watch.expected);
  EXPECT_EQ(watch.after_record[2], watch.opened[2]) << "unchanged yellow";
}

// The dialog's procedure runs inside the procedure guard: a channel that
// throws while the dialog initialises leaves a log line, and the dialog
// still runs and closes.
TEST(InkInfoDialogWin, AnExceptionWhileInitialisingIsLoggedAndTheDialogRunsOn) {
  const test::ScopedLogCapture log;
  const win::UniqueModule resources(LoadLibraryW((ModuleDir() + L"VRX7RES.DLL").c_str()));
  ASSERT_TRUE(resources);
  FakeCartridgeChannel channel;
  // Runs inside WM_INITDIALOG, because the first request is made while the model starts.
  channel.on_request = [](int) { throw std::runtime_error("printer gone"); };
  CInkInfoDlg dialog(resources.get(), channel, {}, {});
  // Does not wait for texts as Watch does, since the exception cuts the initialisation short
  // before they are shown.
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) {
    if (HWND found = FindInkInfoDialog()) SendMessageW(GetDlgItem(found, IDCANCEL), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
  KillTimer(nullptr, timer);
  // The exception left Start at the first request, so the other three slots were not asked for.
  EXPECT_EQ(channel.requests, std::vector<int>{1});
  // 0x0110 is WM_INITDIALOG, which shows that the guard caught the exception in that message.
  EXPECT_TRUE(log.Contains(u"Exception : CInkInfoDlg::Procedure : message 0x0110 : printer gone\n"));
}

}  // namespace
}  // namespace vrx
