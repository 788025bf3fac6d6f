// vrxview: the status dialog for one status reply, in one of its layouts,
// as a person would see it; optionally written to a PNG.
//
//   vrxview.exe [--resources MODULE] [--layout popup|detail|progress|hideprogress]
//               [--channel HEX] [--printer NAME] [--port NAME]
//               [--progress DONE/TOTAL] [--paused] [--document NAME] [--job ID] [--param N]
//               [--minimize] [--tips-ticks N] [--no-tips] [--ink-info] [--out FILE.png] [--stay]
//               (REPLY | --sample NAME | --query PRINTER)
//
// REPLY is what vrxstat decode takes (@FILE, hex text, "-"); --sample NAME
// reads vrxstat's sample NAME.bin; --query asks an installed printer once.
// The ink names come from the printer driver's data file ("InkInfo") of
// --printer. --ink-info opens the cartridge information dialog over the
// DETAIL layout: it asks the printer for its four cartridges over a command
// channel and the screenshot shows both windows once all four answered.
// The status comes from the same decision vrxstat prints, so the numbers
// shown equal what vrxstat decodes for the same reply.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/gui/window_capture_win.h"
#include "common/registry/profile_win.h"
#include "common/text/text_win.h"
#include "common/log/procedure_guard_win.h"
#include "common/win/handles_win.h"
#include "monitor/api/get_printer_status_win.h"
#include "monitor/comm/command_channel.h"
#include "monitor/comm/kx_api_win.h"
#include "monitor/contract/kxapi_contract.h"
#include "monitor/ink/ink_info_dialog_win.h"
#include "monitor/progress/progress_record.h"
#include "monitor/resources/resource_ids.h"
#include "monitor/status/printer_status.h"
#include "monitor/status/status_info.h"
#include "monitor/window/status_views_win.h"
#include "tools/vrxstat/vrxstat.h"

#ifndef VRXVIEW_SAMPLES
// Fallback for the sample directory when the build defines none. ReadReply appends "/", the sample
// name and ".bin" to it.
#define VRXVIEW_SAMPLES ""
#endif

namespace {

namespace window = vrx::window;
namespace rec = vrx::progress::record;

// The command line after parsing. On success exactly one of reply_arg, sample and query is
// non-empty. ReadReply may still replace channel, printer and port, so use those only after it has
// run.
struct Options {
  std::wstring resources;
  int layout = window::kTypePopup;
  uint32_t channel = vrx::kxapi::kChannelStatus;
  std::wstring printer = L"ORVEK VRX-7";
  std::wstring port = L"USB001";
  // Lets a port given by hand win over the one the driver reports for a queried printer.
  bool port_given = false;
  // Done and total; without a value no progress record is made, and paused, document, job and
  // param have no effect.
  std::optional<std::pair<uint32_t, uint32_t>> progress;
  bool paused = false;
  std::wstring document = L"Invoice 2024-03.pdf";
  uint32_t job = 7;
  uint32_t param = 20;
  bool minimize = false;
  int tips_ticks = 0;
  bool tips = true;
  bool ink_info = false;
  std::wstring out;
  bool stay = false;
  std::string reply_arg;
  std::string sample;
  std::wstring query;
};

// Text that cannot be converted becomes empty. For a reply or sample argument this means that no
// source was given, which ParseOptions rejects.
std::string Narrow(const std::wstring& text) { return vrx::ToUtf8(text).value_or(std::string()); }

// Names must match exactly; on an unknown one the layout keeps its value.
bool ParseLayout(const std::wstring& name, int& layout) {
  if (name == L"popup") layout = window::kTypePopup;
  else if (name == L"detail") layout = window::kTypeDetail;
  else if (name == L"progress") layout = window::kTypeProgress;
  else if (name == L"hideprogress") layout = window::kTypeHideProgress;
  else return false;
  return true;
}

// Fills o from the command line and returns false for anything that should end in the usage text.
// Later options overwrite earlier ones; o may be partly changed on failure.
bool ParseOptions(int argc, wchar_t** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    // An option that needs a value but stands last matches none of its branches and, starting with
    // a dash, falls through to the final failure.
    const bool has_value = i + 1 < argc;
    if (arg == L"--resources" && has_value) {
      o.resources = argv[++i];
    } else if (arg == L"--layout" && has_value) {
      if (!ParseLayout(argv[++i], o.layout)) return false;
    } else if (arg == L"--channel" && has_value) {
      const auto channel = vrx::vrxstat::ParseChannel(Narrow(argv[++i]));
      if (!channel) return false;
      o.channel = *channel;
    } else if (arg == L"--printer" && has_value) {
      o.printer = argv[++i];
    } else if (arg == L"--port" && has_value) {
      o.port = argv[++i];
      o.port_given = true;
    } else if (arg == L"--progress" && has_value) {
      unsigned done = 0;
      unsigned total = 0;
      // Both numbers are required: "3/10" converts two, "3" only one and is refused.
      if (swscanf(argv[++i], L"%u/%u", &done, &total) != 2) return false;
      o.progress = std::make_pair(done, total);
    } else if (arg == L"--paused") {
      o.paused = true;
    } else if (arg == L"--document" && has_value) {
      o.document = argv[++i];
    } else if (arg == L"--job" && has_value) {
      o.job = static_cast<uint32_t>(wcstoul(argv[++i], nullptr, 10));
    } else if (arg == L"--param" && has_value) {
      o.param = static_cast<uint32_t>(wcstoul(argv[++i], nullptr, 10));
    } else if (arg == L"--minimize") {
      o.minimize = true;
    } else if (arg == L"--tips-ticks" && has_value) {
      o.tips_ticks = static_cast<int>(wcstol(argv[++i], nullptr, 10));
    } else if (arg == L"--no-tips") {
      o.tips = false;
    } else if (arg == L"--ink-info") {
      o.ink_info = true;
    } else if (arg == L"--out" && has_value) {
      o.out = argv[++i];
    } else if (arg == L"--stay") {
      o.stay = true;
    } else if (arg == L"--sample" && has_value) {
      o.sample = Narrow(argv[++i]);
    } else if (arg == L"--query" && has_value) {
      o.query = argv[++i];
    } else if (!arg.empty() && (arg[0] != L'-' || arg == L"-") && o.reply_arg.empty()) {
      // Takes one positional argument, where "-" stands for standard input. A second one finds
      // reply_arg filled and fails.
      o.reply_arg = Narrow(arg);
    } else {
      return false;
    }
  }
  // Counts the sources given, so a reply together with --sample makes 2 and is refused just like
  // none.
  const int sources = (o.reply_arg.empty() ? 0 : 1) + (o.sample.empty() ? 0 : 1) + (o.query.empty() ? 0 : 1);
  if (sources != 1) return false;
  if (o.resources.empty()) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A return value equal to the buffer size means the path was cut off, so it cannot be used to
    // find the resource module beside the program.
    if (length == 0 || length >= MAX_PATH) return false;
    o.resources = (std::filesystem::path(path).parent_path() / L"VRX7RES.dll").wstring();
  }
  return true;
}

// The reply and its channel, from the argument, a sample or the printer.
std::optional<std::vector<uint8_t>> ReadReply(Options& o) {
  std::string error;
  // A live query replaces the channel and printer from the options, since the reply must be judged
  // on the channel it came from.
  if (!o.query.empty()) {
    vrx::CGetPrinterStatus query;
    uint8_t* buffer = nullptr;
    const int result = query.ProcMain(o.query.c_str(), &buffer);
    // Takes ownership before the result is checked, so the failure return does not leave the
    // buffer behind.
    const vrx::win::UniqueGlobal owned(buffer);
    if (result <= 0 || buffer == nullptr) {
      std::fprintf(stderr, "vrxview: the printer gave no status (%d)\n", result);
      return std::nullopt;
    }
    o.channel = query.selected_channel();
    o.printer = o.query;
    if (!o.port_given) {
      if (const auto names = vrx::GetDriverAndPort(o.query)) o.port = names->port;
    }
    // A positive result is the number of bytes. They are copied here because the buffer ends with
    // this scope.
    return std::vector<uint8_t>(buffer, buffer + result);
  }
  std::optional<std::vector<uint8_t>> bytes;
  if (!o.sample.empty()) {
    bytes = vrx::vrxstat::ReadReplyFile(std::string(VRXVIEW_SAMPLES) + "/" + o.sample + ".bin", error);
  } else {
    bytes = vrx::vrxstat::ReadReplyArgument(o.reply_arg, std::cin, error);
  }
  if (!bytes) std::fprintf(stderr, "vrxview: %s\n", error.c_str());
  return bytes;
}

// State shared by wmain, the dialog procedure and the timer callbacks. Members are destroyed in
// reverse order, so the view goes before the ink names it points to, and those before the data
// file they were made with. The options and the resource module are borrowed.
struct App {
  Options* options = nullptr;
  HINSTANCE resources = nullptr;
  std::unique_ptr<vrx::CPrinterStatus> status;
  std::optional<vrx::progress::ProgressRecord> progress;
  vrx::WinDriverDataFile data_file;
  std::unique_ptr<vrx::CPrnInkInfo> names;
  std::unique_ptr<window::CDialogView> view;
  HWND dialog = nullptr;
  // Points to a local of RunInkInfo and is set only while that function runs its dialog.
  vrx::CInkInfoDlg* ink_info = nullptr;
  // These two flags make the repeating timers do their work once.
  bool ink_info_shot = false;
  bool ink_info_placed = false;
  int exit_code = 0;
};

// The timer callbacks get no pointer of their own, so they find the state here. wmain sets it once
// the dialog exists and clears it before the state goes away.
App* g_app = nullptr;

// Both windows in one picture: the status window and, over it where it
// stands on the screen, the cartridge information dialog.
bool CaptureBoth(HWND below, HWND above, vrx::gui::WindowImage& out) {
  vrx::gui::WindowImage images[2];
  RECT rects[2];
  const HWND windows[2] = {below, above};
  // Both pictures and both screen rectangles are needed before anything is composed; failure of
  // either leaves out untouched.
  for (int i = 0; i < 2; ++i) {
    if (!vrx::gui::CaptureWindowImage(windows[i], images[i]) || !GetWindowRect(windows[i], &rects[i])) return false;
  }
  RECT all;
  UnionRect(&all, &rects[0], &rects[1]);
  out.width = static_cast<uint32_t>(all.right - all.left);
  out.height = static_cast<uint32_t>(all.bottom - all.top);
  // Grey fills the parts of the enclosing rectangle that neither window covers.
  out.rgb.assign(static_cast<size_t>(out.width) * out.height * 3, 0xC0);
  // Order matters: the second window is copied over the first and hides what lies beneath it.
  for (int i = 0; i < 2; ++i) {
    // Never negative, because the union starts at the smaller left and top edges. With left edges
    // at 100 and 220, the second window gets dx = 120.
    const auto dx = static_cast<uint32_t>(rects[i].left - all.left);
    const auto dy = static_cast<uint32_t>(rects[i].top - all.top);
    for (uint32_t y = 0; y < images[i].height && dy + y < out.height; ++y) {
      // Rows and columns are clipped to the output, since an image may be larger than its window
      // rectangle allows. Pixels take 3 bytes: row 50, column 120 of a picture 400 wide starts at
      // (50 * 400 + 120) * 3 = 60360.
      const uint32_t w = std::min(images[i].width, out.width - dx);
      std::copy_n(&images[i].rgb[static_cast<size_t>(y) * images[i].width * 3], static_cast<size_t>(w) * 3,
                  &out.rgb[(static_cast<size_t>(dy + y) * out.width + dx) * 3]);
    }
  }
  return true;
}

bool WriteShot(const vrx::gui::WindowImage& image, const std::wstring& file) {
  if (!vrx::gui::WriteWindowImagePng(image, file)) {
    std::fprintf(stderr, "vrxview: the screenshot could not be written\n");
    return false;
  }
  std::printf("wrote %s (%ux%u)\n", Narrow(file).c_str(), image.width, image.height);
  return true;
}

// While the cartridge information dialog runs: once its four slots are
// answered (or given up), print them, take the picture and close it.
void CALLBACK WatchInkInfo(HWND, UINT, UINT_PTR, DWORD) {
  App* app = g_app;
  // The timer keeps firing until RunInkInfo stops it, so ticks before the dialog is ready or after
  // the picture do nothing.
  if (!app || !app->ink_info || app->ink_info_shot) return;
  const HWND info = app->ink_info->window();
  if (!info || app->ink_info->model().state() != vrx::InkInfoDialogModel::State::kDone) return;
  // Set before the work below, which sends messages to the dialog, so that no further tick can
  // repeat it.
  app->ink_info_shot = true;
  const auto& texts = app->ink_info->model().texts();
  const auto& parsed = app->ink_info->model().parse_results();
  for (int s = 0; s < vrx::kCartridgeSlots; ++s) {
    // A text the model has not set is printed as an empty string.
    const auto text = [&](int id) {
      const auto found = texts.find(id);
      return found == texts.end() ? std::string() : Narrow(found->second);
    };
    std::printf("cartridge %d: parsed %d, made %s, name %s, number %s, logo %s\n", s + 1,
                parsed[static_cast<size_t>(s)], text(vrx::InkInfoDateId(s)).c_str(), text(vrx::InkInfoNameId(s)).c_str(),
                text(vrx::InkInfoNumberId(s)).c_str(), text(vrx::InkInfoLogoId(s)).c_str());
  }
  if (!app->options->out.empty()) {
    // Paints at once, controls included, so the picture shows the final texts and not a pending
    // repaint.
    RedrawWindow(info, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    vrx::gui::WindowImage image;
    if (!CaptureBoth(app->dialog, info, image) || !WriteShot(image, app->options->out)) app->exit_code = 1;
  }
  // Clicking Cancel closes the dialog the usual way and lets DoModal in RunInkInfo return.
  SendMessageW(GetDlgItem(info, IDCANCEL), BM_CLICK, 0, 0);
}

// Once the dialog exists: the status window learns it, and it is moved off
// the status window's message so that the picture shows both.
void CALLBACK HandOverInkInfo(HWND, UINT, UINT_PTR, DWORD) {
  App* app = g_app;
  // Polls until the dialog has a window; once it is placed, later ticks leave it where it is.
  if (!app || !app->ink_info || !app->ink_info->window() || app->ink_info_placed) return;
  const HWND info = app->ink_info->window();
  app->view->SetInkInfoDialog(info);
  RECT status{};
  GetWindowRect(app->dialog, &status);
  // Only the position changes. With the status window's left edge at 100 and bottom at 600, the
  // dialog goes to 220, 550, overlapping just the lower edge.
  SetWindowPos(info, nullptr, status.left + 120, status.bottom - 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  app->ink_info_placed = true;
}

// The cartridge information dialog over the status window, as its details
// button opens it: the status's ink codes give the slot icons, the model's
// profile the cartridge names, a command channel of the printer the replies.
void RunInkInfo(App& app) {
  // Blocks until the dialog closes. The platform, base, command and channel are each built on the
  // one before and must outlive the dialog, so all are locals declared ahead of it.
  const Options& o = *app.options;
  vrx::KxWinPlatform platform;
  vrx::CKxApiBase base(platform);
  // wchar_t has 16 bits on Windows, so the name is copied unit by unit.
  vrx::CKxCmdChnl command(base, vrx::kxapi::kNameByPrinter, std::u16string(o.printer.begin(), o.printer.end()));
  vrx::KxCartridgeChannel channel(command);
  vrx::InkInfoDialogModel::Options options;
  if (app.status->HasRecord()) {
    options.have_ink_codes = true;
    for (int s = 0; s < vrx::kCartridgeSlots; ++s)
      options.ink_codes[static_cast<size_t>(s)] = app.status->Record().InkCode[s];
  }
  vrx::CsicReader csic;
  const vrx::PrinterIdentity id{o.printer, vrx::GetDriverName(o.printer), o.port, L""};
  // Without a profile the reader stays default-constructed and the dialog still opens.
  if (const auto profile = vrx::GetProfilePath(id)) csic = vrx::InfoFileCsic(*profile);
  vrx::CInkInfoDlg dialog(app.resources, channel, csic, options);
  // Must be set before the timers start, as both callbacks return early without it.
  app.ink_info = &dialog;
  // With no window the requested id is ignored and a new one is returned; keep it, because
  // KillTimer needs it.
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, &WatchInkInfo);
  // The status window learns the dialog's window once it exists.
  const UINT_PTR hand_over = SetTimer(nullptr, 0, 10, &HandOverInkInfo);
  (void)dialog.DoModal(app.dialog);
  // The timers stop before the pointer is cleared and the dialog object goes out of scope.
  KillTimer(nullptr, hand_over);
  KillTimer(nullptr, timer);
  app.view->SetInkInfoDialog(nullptr);
  app.ink_info = nullptr;
  // Reached without a picture when the dialog was closed early, for example by hand; the program
  // then ends with status 1.
  if (!app.ink_info_shot) {
    std::fprintf(stderr, "vrxview: the cartridge information dialog ended before its slots were answered\n");
    app.exit_code = 1;
  }
}

// Returns TRUE for handled messages, FALSE to leave them to the system, and a brush for static
// controls.
INT_PTR DialogMessage(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  // Still null for messages that arrive before WM_INITDIALOG, which is why the cases below test
  // it.
  auto* app = reinterpret_cast<App*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      // The pointer given to CreateDialogParamW arrives here and is stored for all later messages.
      app = reinterpret_cast<App*>(lparam);
      SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      if (!app->view->Initialize(dialog, app->resources, 0, app->options->tips)) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      app->view->SetPrinter(app->options->printer, app->options->port);
      app->view->ChangeDialogType(app->options->layout);
      // The address is taken only if a record exists; a null pointer means no progress.
      app->view->SetViewStatus(app->status.get(), app->progress ? &*app->progress : nullptr);
      return FALSE;
    }
    case WM_CTLCOLORSTATIC:
      if (app != nullptr && app->view) {
        if (HBRUSH brush = app->view->OnCtlColor(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam))) {
          // For this message the dialog procedure's return value itself is the brush, not a
          // handled flag.
          return reinterpret_cast<INT_PTR>(brush);
        }
      }
      return FALSE;
    case WM_COMMAND:
      if (app != nullptr && app->view) app->view->OnCommand(LOWORD(wparam), wparam, lparam);
      // The view sees the command first. The dialog is modeless, so it is closed by destroying it.
      if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) DestroyWindow(dialog);
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(dialog);
      return TRUE;
    case WM_DESTROY:
      // While the --stay loop runs, this makes GetMessageW return 0 and ends the loop.
      PostQuitMessage(0);
      return TRUE;
    default:
      return FALSE;
  }
}

// Windows calls this directly, and being noexcept it would end the program if an exception got
// out; the work therefore runs inside the guard.
INT_PTR CALLBACK DialogProcedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  return vrx::GuardDialogProcedure(L"DialogProcedure", message,
                                   [&] { return DialogMessage(dialog, message, wparam, lparam); });
}

// Keeps the windows alive for about the given time: it empties the message queue, then sleeps 20
// ms, so it can run slightly over.
void Pump(DWORD milliseconds) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  MSG msg;
  while (GetTickCount64() < end) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(20);
  }
}

}  // namespace

// Exit status 2 is a usage error, 1 a failure to read, show or capture, 0 success. The status is
// decided before any window is made.
int wmain(int argc, wchar_t** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: vrxview [--resources MODULE] [--layout popup|detail|progress|hideprogress] "
                 "[--progress DONE/TOTAL] [--paused] [--minimize] [--ink-info] [--out FILE.png] (REPLY | --sample NAME | "
                 "--query PRINTER)\n");
    return 2;
  }
  auto reply = ReadReply(options);
  if (!reply) return 1;
  // Built after ReadReply because a live query changes the channel. The span only borrows the
  // reply bytes, so the vector has to stay alive.
  vrx::StatusObjectRequest request;
  request.channel = options.channel;
  request.reply = std::span<const uint8_t>(*reply);
  App app;
  app.options = &options;
  app.status = vrx::CStatusInfo::DecideStatusObject(request);
  if (!app.status) {
    std::fprintf(stderr, "vrxview: the reply gives no status\n");
    return 1;
  }
  std::printf("RealStatusNo %d, MessageId %d, DetailId %d, buttons %d/%d\n", app.status->GetRealStatusNo(),
              app.status->Info().MessageId, app.status->Info().DetailId, app.status->GetButtonType(),
              app.status->GetButtonType2());
  // Loaded for its resources only; none of the module's code runs.
  const vrx::win::UniqueModule module(
      LoadLibraryExW(options.resources.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  if (!module) {
    std::fprintf(stderr, "vrxview: cannot load %s\n", Narrow(options.resources).c_str());
    return 1;
  }
  app.resources = module.get();
  app.names = std::make_unique<vrx::CPrnInkInfo>(app.data_file, vrx::ModuleStrings(module.get()));
  // Makes up a job record from the options. DONE/TOTAL is written to both the sheet and the
  // progress fields, so 3/10 gives 3 and 10 in each pair.
  if (options.progress) {
    vrx::progress::ProgressRecord record;
    auto* bytes = record.data();
    vrx::layout::Write<rec::JobId>(bytes, options.job);
    vrx::layout::Write<rec::Param>(bytes, options.param);
    vrx::layout::WriteWide<rec::Document>(bytes, std::u16string(options.document.begin(), options.document.end()));
    vrx::layout::WriteWide<rec::MediaType>(bytes, u"Plain paper");
    vrx::layout::WriteWide<rec::PaperSize>(bytes, u"A4");
    vrx::layout::Write<rec::Property0>(bytes, 1);
    vrx::layout::Write<rec::Sheets0>(bytes, options.progress->first);
    vrx::layout::Write<rec::Sheets1>(bytes, options.progress->second);
    vrx::layout::Write<rec::ProgressDone>(bytes, options.progress->first);
    vrx::layout::Write<rec::ProgressTotal>(bytes, options.progress->second);
    vrx::layout::Write<rec::Info104Present>(bytes, 1);
    vrx::layout::Write<rec::Info104>(bytes, 150);
    vrx::layout::Write<rec::JobStatus>(bytes, options.paused ? vrx::progress::kJobStatusPaused : 0);
    app.progress = record;
  }
  app.view = std::make_unique<window::CDialogView>(app.resources, app.names.get());
  // WM_INITDIALOG runs inside this call, so the view, status and progress must already be in
  // place.
  const HWND dialog = CreateDialogParamW(app.resources, MAKEINTRESOURCEW(IDD_STATUS), nullptr, &DialogProcedure,
                                         reinterpret_cast<LPARAM>(&app));
  if (dialog == nullptr) {
    std::fprintf(stderr, "vrxview: the status dialog could not be made (%lu)\n", GetLastError());
    return 1;
  }
  app.dialog = dialog;
  g_app = &app;
  // Moves the tips on by hand, so a chosen tip can be shown without waiting for it.
  for (int i = 0; i < options.tips_ticks; ++i) app.view->tips().Tick();
  if (options.minimize) {
    ShowWindow(dialog, SW_MINIMIZE);
    app.view->SetViewStatus(app.status.get(), app.progress ? &*app.progress : nullptr);
  }
  // Gives the dialog time to lay out and paint before its title is read and its picture taken.
  Pump(700);
  // The call returns the length without the terminator, so at most 255 characters remain after the
  // resize.
  std::wstring title(256, L'\0');
  title.resize(static_cast<size_t>(GetWindowTextW(dialog, title.data(), 256)));
  std::printf("title: %s\n", Narrow(title).c_str());
  if (options.ink_info) {
    // With the cartridge dialog, WatchInkInfo takes the picture of both windows itself.
    RunInkInfo(app);
  } else if (!options.out.empty()) {
    vrx::gui::WindowImage image;
    if (!vrx::gui::CaptureWindowImage(dialog, image) || !WriteShot(image, options.out)) app.exit_code = 1;
  }
  const int status = app.exit_code;
  if (options.stay) {
    MSG msg;
    // Greater than zero excludes both the quit message, 0, and an error, -1.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      // Handles Tab, Enter and Escape as a dialog expects; only other messages are dispatched
      // here.
      if (!IsDialogMessageW(dialog, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
  } else if (IsWindow(dialog)) {
    DestroyWindow(dialog);
  }
  // Released after the window and while the resource module is still loaded.
  app.view.reset();
  g_app = nullptr;
  return status;
}
