// vrxview: the status dialog for one status reply, in one of its layouts,
// as a person would see it; optionally written to a PNG.
//
//   vrxview.exe [--resources MODULE] [--layout popup|detail|progress|hideprogress]
//               [--channel HEX] [--printer NAME] [--port NAME]
//               [--progress DONE/TOTAL] [--paused] [--document NAME] [--job ID] [--param N]
//               [--minimize] [--tips-ticks N] [--no-tips] [--out FILE.png] [--stay]
//               (REPLY | --sample NAME | --query PRINTER)
//
// REPLY is what vrxstat decode takes (@FILE, hex text, "-"); --sample NAME
// reads vrxstat's sample NAME.bin; --query asks an installed printer once.
// The status comes from the same decision vrxstat prints, so the numbers
// shown equal what vrxstat decodes for the same reply.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/gui/window_capture_win.h"
#include "common/text/text_win.h"
#include "common/win/handles_win.h"
#include "monitor/api/get_printer_status_win.h"
#include "monitor/comm/kxapi_contract.h"
#include "monitor/progress/progress_record.h"
#include "monitor/resources/resource_ids.h"
#include "monitor/status/printer_status.h"
#include "monitor/status/status_info.h"
#include "monitor/window/status_views_win.h"
#include "tools/vrxstat/decode.h"

#ifndef VRXVIEW_SAMPLES
#define VRXVIEW_SAMPLES ""
#endif

namespace {

namespace window = vrx::window;
namespace rec = vrx::progress::record;

struct Options {
  std::wstring resources;
  int layout = window::kTypePopup;
  uint32_t channel = vrx::kxapi::kChannelStatus;
  std::wstring printer = L"ORVEK VRX-7";
  std::wstring port = L"USB001";
  std::optional<std::pair<uint32_t, uint32_t>> progress;
  bool paused = false;
  std::wstring document = L"Invoice 2024-03.pdf";
  uint32_t job = 7;
  uint32_t param = 20;
  bool minimize = false;
  int tips_ticks = 0;
  bool tips = true;
  std::wstring out;
  bool stay = false;
  std::string reply_arg;
  std::string sample;
  std::wstring query;
};

std::string Narrow(const std::wstring& text) { return vrx::ToUtf8(text).value_or(std::string()); }

bool ParseLayout(const std::wstring& name, int& layout) {
  if (name == L"popup") layout = window::kTypePopup;
  else if (name == L"detail") layout = window::kTypeDetail;
  else if (name == L"progress") layout = window::kTypeProgress;
  else if (name == L"hideprogress") layout = window::kTypeHideProgress;
  else return false;
  return true;
}

bool ParseOptions(int argc, wchar_t** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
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
    } else if (arg == L"--progress" && has_value) {
      unsigned done = 0;
      unsigned total = 0;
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
    } else if (arg == L"--out" && has_value) {
      o.out = argv[++i];
    } else if (arg == L"--stay") {
      o.stay = true;
    } else if (arg == L"--sample" && has_value) {
      o.sample = Narrow(argv[++i]);
    } else if (arg == L"--query" && has_value) {
      o.query = argv[++i];
    } else if (!arg.empty() && (arg[0] != L'-' || arg == L"-") && o.reply_arg.empty()) {
      o.reply_arg = Narrow(arg);
    } else {
      return false;
    }
  }
  const int sources = (o.reply_arg.empty() ? 0 : 1) + (o.sample.empty() ? 0 : 1) + (o.query.empty() ? 0 : 1);
  if (sources != 1) return false;
  if (o.resources.empty()) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    o.resources = (std::filesystem::path(path).parent_path() / L"VRX7RES.dll").wstring();
  }
  return true;
}

// The reply and its channel, from the argument, a sample or the printer.
std::optional<std::vector<uint8_t>> ReadReply(Options& o) {
  std::string error;
  if (!o.query.empty()) {
    vrx::CGetPrinterStatus query;
    uint8_t* buffer = nullptr;
    const int result = query.ProcMain(o.query.c_str(), &buffer);
    const vrx::win::UniqueGlobal owned(buffer);
    if (result <= 0 || buffer == nullptr) {
      std::fprintf(stderr, "vrxview: the printer gave no status (%d)\n", result);
      return std::nullopt;
    }
    o.channel = query.selected_channel();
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

// Ink names until the cartridge information answers them: the slot's colour
// and a cartridge type.
class SampleInkNames : public window::InkInfoLookup {
 public:
  std::wstring InkLabel(const std::wstring&, int cartridge) override {
    switch (cartridge) {
      case 2: return L"Cyan\r\nC-72";
      case 3: return L"Magenta\r\nM-72";
      case 4: return L"Yellow\r\nY-72";
      case 0: return L"Black\r\nK-72";
      default: return {};
    }
  }
  std::wstring CartridgeTypeLine(const std::wstring&, int string_id, int cartridge) override {
    const auto name = window::LoadModuleText(resources, string_id);
    if (!name) return {};
    return *name + InkLabel(L"", cartridge).substr(InkLabel(L"", cartridge).find(L'\n') + 1);
  }
  HINSTANCE resources = nullptr;
};

struct App {
  Options* options = nullptr;
  HINSTANCE resources = nullptr;
  std::unique_ptr<vrx::CPrinterStatus> status;
  std::optional<vrx::progress::ProgressRecord> progress;
  SampleInkNames names;
  std::unique_ptr<window::CDialogView> view;
};

INT_PTR CALLBACK DialogProcedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* app = reinterpret_cast<App*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      app = reinterpret_cast<App*>(lparam);
      SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      if (!app->view->Initialize(dialog, app->resources, 0, app->options->tips)) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      app->view->SetPrinter(app->options->printer, app->options->port);
      app->view->ChangeDialogType(app->options->layout);
      app->view->SetViewStatus(app->status.get(), app->progress ? &*app->progress : nullptr);
      return FALSE;
    }
    case WM_CTLCOLORSTATIC:
      if (app != nullptr && app->view) {
        if (HBRUSH brush = app->view->OnCtlColor(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam))) {
          return reinterpret_cast<INT_PTR>(brush);
        }
      }
      return FALSE;
    case WM_COMMAND:
      if (app != nullptr && app->view) app->view->OnCommand(LOWORD(wparam), wparam, lparam);
      if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) DestroyWindow(dialog);
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(dialog);
      return TRUE;
    case WM_DESTROY:
      PostQuitMessage(0);
      return TRUE;
    default:
      return FALSE;
  }
}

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

int wmain(int argc, wchar_t** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: vrxview [--resources MODULE] [--layout popup|detail|progress|hideprogress] "
                 "[--progress DONE/TOTAL] [--paused] [--minimize] [--out FILE.png] (REPLY | --sample NAME | "
                 "--query PRINTER)\n");
    return 2;
  }
  auto reply = ReadReply(options);
  if (!reply) return 1;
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
  const vrx::win::UniqueModule module(
      LoadLibraryExW(options.resources.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  if (!module) {
    std::fprintf(stderr, "vrxview: cannot load %s\n", Narrow(options.resources).c_str());
    return 1;
  }
  app.resources = module.get();
  app.names.resources = module.get();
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
  app.view = std::make_unique<window::CDialogView>(app.resources, &app.names);
  const HWND dialog = CreateDialogParamW(app.resources, MAKEINTRESOURCEW(IDD_STATUS), nullptr, &DialogProcedure,
                                         reinterpret_cast<LPARAM>(&app));
  if (dialog == nullptr) {
    std::fprintf(stderr, "vrxview: the status dialog could not be made (%lu)\n", GetLastError());
    return 1;
  }
  for (int i = 0; i < options.tips_ticks; ++i) app.view->tips().Tick();
  if (options.minimize) {
    ShowWindow(dialog, SW_MINIMIZE);
    app.view->SetViewStatus(app.status.get(), app.progress ? &*app.progress : nullptr);
  }
  Pump(700);
  std::wstring title(256, L'\0');
  title.resize(static_cast<size_t>(GetWindowTextW(dialog, title.data(), 256)));
  std::printf("title: %s\n", Narrow(title).c_str());
  int status = 0;
  if (!options.out.empty()) {
    vrx::gui::WindowImage image;
    if (!vrx::gui::CaptureWindowImage(dialog, image) || !vrx::gui::WriteWindowImagePng(image, options.out)) {
      std::fprintf(stderr, "vrxview: the screenshot could not be written\n");
      status = 1;
    } else {
      std::printf("wrote %s (%ux%u)\n", Narrow(options.out).c_str(), image.width, image.height);
    }
  }
  if (options.stay) {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (!IsDialogMessageW(dialog, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
  } else if (IsWindow(dialog)) {
    DestroyWindow(dialog);
  }
  app.view.reset();
  return status;
}
