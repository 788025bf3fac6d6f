/*
 * Runs the printer status window as a modal dialog. DoModal prepares the meter and the views;
 * OnInitDialog claims the printer in the shared window table, builds the status objects and starts
 * the threads last. From then on worker results arrive as window messages: they replace status_ or
 * progress_, CheckDialogCondition picks a layout from both, and layout 0 normally closes the
 * window. Dialogs opened by handlers run nested message loops, so handlers can be re-entered and
 * several test ending_ or another flag first. EndProc takes everything down once, whichever path
 * ends the window.
 */
#include "monitor/detail/detail_win.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "common/gui/desktop_services_win.h"
#include "common/gui/modal_dialog_win.h"
#include "common/log/procedure_guard_win.h"
#include "common/log/scope_log.h"
#include "common/registry/printer_info_win.h"
#include "common/registry/profile_win.h"
#include "common/registry/reg_key_win.h"
#include "common/text/text.h"
#include "common/win/fault_guard_win.h"
#include "common/win/handles_win.h"
#include "common/win/module_loader_win.h"
#include "common/win/two_call_win.h"
#include "common/win/window_sink_win.h"
#include "common/window_messages.h"
#include "common/windowtable/window_table.h"
#include "common/windowtable/window_table_win.h"
#include "monitor/comm/command_channel.h"
#include "monitor/comm/command_channel_win.h"
#include "monitor/comm/kx_api_win.h"
#include "monitor/comm/status_channel.h"
#include "monitor/comm/status_channel_win.h"
#include "monitor/contract/kxapi_contract.h"
#include "monitor/controls/animated_picture_win.h"
#include "monitor/controls/help_dialog_win.h"
#include "monitor/detail/detail_rules.h"
#include "monitor/ink/ink_info_dialog_win.h"
#include "monitor/ink/ink_monitor_popup_win.h"
#include "monitor/ink/support_link.h"
#include "monitor/progress/progress_meter_win.h"
#include "monitor/resources/resource_ids.h"
#include "monitor/session/session_environment_win.h"
#include "monitor/session/version_dialog_win.h"
#include "monitor/session/version_info_win.h"
#include "monitor/session/watchdog_win.h"
#include "monitor/snmp/snmp_contract.h"
#include "monitor/status/status_info.h"
#include "monitor/status/status_platform_win.h"
#include "monitor/status/status_store_win.h"
#include "monitor/status/utility_module.h"
#include "monitor/window/status_views_win.h"

namespace vrx::detail {
namespace {

namespace rec = progress::record;
using window::kTypeDetail;
using window::kTypeHideProgress;
using window::kTypePopup;
using window::kTypeProgress;

// Window timers.
constexpr UINT_PTR kTimerProgress = 9;     // the finished job stays visible one second
constexpr UINT_PTR kTimerWaitRetry = 10;   // a wait deferred while the user moves the window
constexpr UINT_PTR kTimerStartDelay = 11;  // communication errors show as "searching" meanwhile
constexpr UINT_PTR kTimerResetRetry = 12;  // the pause before the job reset is sent again
constexpr UINT kProgressTimerMs = 1000;
constexpr UINT kWaitRetryMs = 100;

constexpr int kWatchdogSeconds = 45;
// Limits how long a second start waits for the running window to answer a message, so a busy
// window holds the new process up for 5 seconds at most.
constexpr DWORD kNotifyExistingTimeoutMs = 5000;

// Resource strings.
constexpr int kIdsVersionItem = 1131;
constexpr int kIdsTableError = 1202;
constexpr int kIdsInstallPathUnknown = 1223;
constexpr int kIdsLocalTimer = 1340;
struct ExtraMessage {
  const wchar_t* value;
  int text_id;
};
// Each value that equals 1 in the common key brings up the text beside it. ShowExtraMessages goes
// through the list once per window.
constexpr ExtraMessage kExtraMessages[] = {
    {L"RST_FREPLACE", 1233}, {L"ERR_KXAPIINUSE", 1234}, {L"ERR_OTHERS", 1235}};
constexpr wchar_t kCommonKey[] = L"Software\\ORVEK\\VRX3\\VRXCommon";
constexpr wchar_t kServiceMessageKey[] = L"Software\\ORVEK\\VRX3\\VRXData";

// Controls and commands.
constexpr int kButtonStop = IDC_PRG_CANCEL;  // 308
constexpr int kButtonPause = IDC_PRG_PAUSE;  // 309
constexpr int kButtonCancel = 310;
constexpr int kButtonTrouble = IDC_MSG_TS_BUTTON;  // 215
constexpr int kButtonServiceMessage = 91;
constexpr int kButtonTipHelp = IDC_TIP_NEXT;  // 320
// Windows uses the low four bits of WM_SYSCOMMAND's WPARAM itself, so the item 912 (0x390) can
// arrive as anything up to 927 (0x39F). The whole range of 16 therefore belongs to one menu item,
// and another item must not be given a number inside it.
constexpr UINT kVersionItemFirst = 912;
constexpr UINT kVersionItemLast = 927;

// Button types (strings 1600-1614).
constexpr int32_t kTypeClose = 1600;
constexpr int32_t kTypeStop = 1601;
constexpr int32_t kTypeDischarge = 1605;
constexpr int32_t kTypeInkCancel = 1606;
constexpr int32_t kTypeInkReturn = 1608;
constexpr int32_t kTypeInkStopReset = 1612;
constexpr int32_t kTypeOfflineCancel = 1614;

constexpr uint32_t kCancelReason = 0x10000;

// Commands of the command channel.
constexpr std::array<uint8_t, 5> kPaperDischarge = {0x70, 0x6A, 0x01, 0x00, 0x01};  // "pj"
constexpr std::array<uint8_t, 5> kInkReturn = {0x70, 0x65, 0x01, 0x00, 0x01};       // "pe"
constexpr std::array<uint8_t, 5> kInkReset = {0x72, 0x73, 0x01, 0x00, 0x01};        // "rs"

// Both lists end with 0. The reset thread can also open the network channel; DetailFlag and
// SendResetCommand ask open_channel() which one it got and act differently on the network.
constexpr uint32_t kCommandChannels[] = {kxapi::kChannelStatus, 0};
constexpr uint32_t kResetChannels[] = {kxapi::kChannelNetwork, kxapi::kChannelStatus, 0};

// The meter masks: the job status bits that keep waiting for the window.
constexpr uint32_t kWaitMaskLanguage = ~uint32_t{0x885};
constexpr uint32_t kWaitMaskPlain = ~uint32_t{0x8A5};

// Spooler access for the offline cancel in OnButton2. Each call opens and closes its own printer
// handle, so nothing is kept between calls.
class SpoolerPrintQueue final : public PrintQueue {
 public:
  // Returns the numbers of up to |count| jobs from the head of the queue. An empty list stands for
  // an empty queue as well as for a failure. The handle is opened with administer access, so a
  // user without that right gets an empty list too, even though this call only reads.
  std::vector<uint32_t> FirstJobs(const std::wstring& printer, int count) override {
    LogScope log(L"SpoolerPrintQueue::FirstJobs");
    std::vector<uint32_t> jobs;
    win::UniquePrinter handle;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE | PRINTER_ACCESS_ADMINISTER};
    if (!OpenPrinterW(const_cast<wchar_t*>(printer.c_str()), handle.put(), &defaults)) return jobs;
    log.Print(L"OpenPrinter Success\n");
    DWORD returned = 0;
    const auto bytes = win::TwoCallBytes([&](BYTE* buffer, DWORD size, DWORD* needed) {
      return EnumJobsW(handle.get(), 0, static_cast<DWORD>(count), 1, buffer, size, needed, &returned);
    });
    if (!bytes || returned == 0) return jobs;
    log.Print(L"Job info is found\n");
    // The buffer also holds the strings the entries point to, so this is an upper bound and not
    // the number of jobs. It keeps the loop inside the buffer whatever |returned| says.
    const size_t fits = bytes->size() / sizeof(JOB_INFO_1W);
    const auto* info = reinterpret_cast<const JOB_INFO_1W*>(bytes->data());
    for (size_t i = 0; i < returned && i < fits; ++i) jobs.push_back(info[i].JobId);
    log.Print(L"Job Info Num : %d\n", static_cast<int>(jobs.size()));
    return jobs;
  }
  // False covers both a printer that could not be opened and a job the spooler would not delete.
  // The caller then leaves the job in the meter.
  bool DeleteJob(const std::wstring& printer, uint32_t job) override {
    win::UniquePrinter handle;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE | PRINTER_ACCESS_ADMINISTER};
    if (!OpenPrinterW(const_cast<wchar_t*>(printer.c_str()), handle.put(), &defaults)) return false;
    return SetJobW(handle.get(), job, 0, nullptr, JOB_CONTROL_DELETE) != FALSE;
  }
};

// Every wait reason counts as handled until the job-wait dialogs exist.
class NoWaitDialogs final : public WaitHandling {
 public:
  // OnProgressIFWait takes 1 as handled and clears the reason, so its loop goes on to the next one
  // without any dialog. A result of 2 would cancel instead.
  int HandleWaitReason(HWND, uint32_t, uint32_t) override { return 1; }
};

// Stands in when the caller supplies no ink services, so services_.ink can be called everywhere
// without a null test. The object is shared by all windows of the process.
InkServices& IdleInkServices() {
  static InkServices idle;
  return idle;
}

// A missing string becomes an empty one, so callers need just one test for having no text.
std::wstring ModuleText(HMODULE module, int id) { return window::LoadModuleText(module, id).value_or(L""); }

// The printer's job name against the host information's: name type 1
// compares the table's length in bytes, the others up to a zero byte.
bool JobNameMatches(const StatusRecord& record, uint8_t name_type, std::span<const uint8_t> table) {
  const std::span<const uint8_t> printer(reinterpret_cast<const uint8_t*>(record.JobName), kJobNameBytes);
  // Here the table has no terminator and only its own length counts: a table of 4 bytes matches
  // any printer name that starts with those 4 bytes. A table longer than the printer's field
  // cannot match.
  if (name_type == 1) {
    return table.size() <= printer.size() && std::equal(table.begin(), table.end(), printer.begin());
  }
  // Past its end the table reads as zero. A table AB therefore matches the printer's AB followed
  // by a zero byte, but not ABC, where 0 meets C at index 2. When the whole field is equal and
  // holds no zero, the names match as well.
  for (size_t i = 0; i < printer.size(); ++i) {
    const uint8_t ours = i < table.size() ? table[i] : 0;
    if (ours != printer[i]) return false;
    if (ours == 0) return true;
  }
  return true;
}

// A channel that is not open has no positive handle and must not match, or a message carrying 0
// would be taken for a reply to it.
bool SameHandle(WPARAM handle, int channel_handle) {
  return channel_handle > 0 && static_cast<int>(handle) == channel_handle;
}

}  // namespace

DetailServices SystemDetailServices() {
  // The services hold just a pointer to the queue, so it is static and outlives every window that
  // uses it.
  static SpoolerPrintQueue queue;
  DetailServices services;
  services.desktop = gui::SystemDesktopServices();
  services.queue = &queue;
  return services;
}

// Holds everything one status window owns. The window's handlers work on this object; the threads
// reach it through messages to window_. The members are destroyed in reverse order, and several
// hold raw pointers to members declared above them, so their order matters.
class CDetail::Impl {
 public:
  explicit Impl(DetailServices services) : services_(services) {
    if (!services_.ink) services_.ink = &IdleInkServices();
    if (!services_.wait) services_.wait = &no_wait_dialogs_;
    if (!services_.queue) services_.queue = &spooler_queue_;
    if (!services_.ink_monitor) services_.ink_monitor = &logging_ink_monitor_;
  }
  // EndProc does nothing when it has already run, so this matters only if the object goes away
  // before DoModal got that far. It stops the threads while the members they use still exist.
  ~Impl() { EndProc(); }

  // One object runs one dialog. EndProc sets ending_ and ended_ and nothing clears them, so a
  // second run would ignore its messages and skip its cleanup.
  INT_PTR DoModal(const DetailRequest& request);

 private:
  static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
  INT_PTR OnMessage(UINT message, WPARAM wparam, LPARAM lparam);

  // False makes Procedure end the dialog with kDetailCancel. Steps already done need no undoing at
  // the point of failure, because EndProc checks for each part whether it exists.
  [[nodiscard]] bool OnInitDialog();
  [[nodiscard]] bool NotifyExisting(HWND existing);
  [[nodiscard]] bool StartChannels();
  void InitializeSound();
  void InitializeMenuAndIcons();
  void InitializeLinks();
  void InitializePeriods();

  void UpdateStatus(int reason, int result);
  void StatusProc(int reason, int result);
  void GetStatus(int source);  // source 1: the stored status; else an error code
  void SetDefStatus();
  void SetStatusNo(int32_t status_no, uint32_t channel);
  // Returns the layout the window has after the check, or 0 when it should close. It does not
  // close the window itself; the caller has to run EndProc and End.
  [[nodiscard]] int CheckDialogCondition();
  void SetSoundStatus();
  void ShowView();

  void OnProgressIFStatus(int source);
  void ProgressTimer();
  void OnProgressIFWait(uint32_t job);
  void OnKxSendRev(WPARAM handle, LPARAM result);
  void OnCopyData(const COPYDATASTRUCT* data);
  void OnUserDetail();
  void OnTimer(UINT_PTR id);
  void OnCommand(int control, WPARAM wparam, LPARAM lparam);
  void OnButton1();
  void OnButton2();
  void OnStop(bool reset);
  void OnPause();
  void OnTroubleShoot();
  void OnLink();
  void OnTipHelp();
  void OnServiceMessage();
  void OnCartridgeInformation();
  void OnVersion();

  // True means the command was handed to the reset channel, not that the printer has carried it
  // out. Callers count an attempt only then.
  [[nodiscard]] bool SendResetCommand(bool forced);
  void CancelPrintingData();
  void CancelShownJob();
  void EnableJobButtons(bool enable);
  void ShowExtraMessages();
  void MessageBoxOf(int text_id, UINT flags);
  [[nodiscard]] SubstituteFacts Facts();
  // The user's switches for the current status, read once per status.
  [[nodiscard]] NotifyDecision Notification();
  [[nodiscard]] bool Offline();
  [[nodiscard]] int32_t DetailFlag() const;
  [[nodiscard]] std::unique_ptr<CPrinterStatus> MakeStatus(uint32_t channel, const std::vector<uint8_t>* reply,
                                                           int32_t forced_no);
  void EndProc();
  void End(INT_PTR code);

  DetailServices services_;
  NoWaitDialogs no_wait_dialogs_;
  SpoolerPrintQueue spooler_queue_;
  LoggingInkMonitorExecutor logging_ink_monitor_;
  DetailRequest request_;
  HWND window_ = nullptr;
  int view_type_ = kTypeDetail;

  // Status interpretation.
  WinSpooler spooler_;
  // status_info_ keeps raw pointers to spooler_, status_resources_ and trouble_. They are declared
  // before it so that they are destroyed after it.
  std::unique_ptr<WinResourceModule> status_resources_;
  std::unique_ptr<WinTroubleQueries> trouble_;
  std::unique_ptr<CStatusInfo> status_info_;
  std::unique_ptr<CPrinterStatus> status_;
  WinDriverDataFile data_file_;
  // The view is given a raw pointer to these names, so they are created before view_ and must be
  // destroyed after it.
  std::unique_ptr<CPrnInkInfo> ink_names_;
  std::unique_ptr<window::CDialogView> view_;

  // Threads.
  std::unique_ptr<win::WindowSink> sink_;
  std::unique_ptr<CDetailKxStatus> status_channel_;
  std::unique_ptr<CKxCmdChnl> command_;
  std::unique_ptr<CKxCmdChnl> ink_remain_;
  std::unique_ptr<CKxCmdChnl> reset_;
  std::unique_ptr<progress::win::ProgressMeterWin> meter_;
  std::unique_ptr<CWatchDog> watchdog_;

  // The shared window table.
  win::UniqueHandle table_mapping_;
  // Set only when the table entry belongs to this window. Without it, a second start that found
  // another window would remove that window's entry on its way out.
  bool registered_ = false;

  // Sounds.
  win::UniqueModule sound_library_;
  // Not owned: it is either sound_library_ or the resource module of the request, so it must be
  // cleared when the library is freed.
  HMODULE sound_module_ = nullptr;
  SoundGate sound_gate_;

  win::UniqueIcon small_icon_, big_icon_;
  win::UniqueGdiObject link_brush_;
  SupportAddress support_;

  // State.
  bool ending_ = false;
  bool ended_ = false;
  // Feeds the start delay rule. It is false only while the delay runs; the timer, a stored status
  // that was read, or a layout other than detail sets it again.
  bool status_received_ = true;
  // Lets the condition table close or hide the window by itself once nothing is left to show. A
  // user who asks for the details clears it.
  bool auto_close_ = false;
  // While set, WM_MOVE stores the window's position. It is set for popup and progress starts and
  // cleared when a hidden window is opened for its details.
  bool position_flag_ = false;
  // Set while a troubleshooting action runs. Status results are dropped meanwhile, and
  // OnTroubleShoot asks for a fresh reading at its end.
  bool update_suspended_ = false;
  // True while the wait loop runs its dialogs. Progress messages are then ignored, and the loop
  // sends one itself when it is done.
  bool wait_dialog_shown_ = false;
  bool moving_ = false;
  bool first_error_shown_ = false;
  bool progress_timer_running_ = false;
  bool inside_progress_timer_ = false;
  // The real status number of the previous layout check. It starts at -1 and is updated after the
  // condition table was asked, so that an error already shown can be told from a new one.
  int32_t last_real_no_ = -1;
  const CPrinterStatus* notified_ = nullptr;  // the status |notify_| was read for
  NotifyDecision notify_{};
  ProgressCheckState progress_;
  // The job of a wait message that came while the window was being moved. Just the latest one is
  // kept, as the timer can repeat only one message.
  uint32_t deferred_wait_job_ = 0;
  HWND wait_dialog_ = nullptr;
  // Counts reset commands handed on since the last completed one. DecideResetRetry uses it to
  // choose between sending again and giving up.
  int reset_attempts_ = 0;
  // Points to a dialog on the stack of OnCartridgeInformation and is valid only while that call
  // runs. It also marks the dialog as open.
  CInkInfoDlg* ink_info_ = nullptr;
  INT_PTR result_ = kDetailCancel;
};

// ---- Start ------------------------------------------------------------------

INT_PTR CDetail::Impl::DoModal(const DetailRequest& request) {
  LogScope log(L"CDetail::DoModal");
  request_ = request;
  // A type outside popup to hidden progress is shown as the detail window instead of being
  // refused.
  view_type_ = request.view_type >= kTypePopup && request.view_type <= kTypeHideProgress ? request.view_type
                                                                                           : kTypeDetail;
  // Only a progress start passes a request block on. The block begins with its 32-bit size, so
  // with fewer than 4 bytes there is nothing to read and it counts as missing.
  if (view_type_ != kTypeProgress) request_.extra.clear();
  if (request_.extra.size() < 4) request_.extra.clear();
  if (request_.install_path.empty()) {
    MessageBoxOf(kIdsInstallPathUnknown, MB_OK | MB_ICONWARNING);
    return kDetailCancel;
  }
  meter_ = std::make_unique<progress::win::ProgressMeterWin>();
  (void)meter_->Initialize(request_.printer, request_.port);
  // The view registers the meter classes the template's controls use: it
  // exists before the dialog is made.
  ink_names_ = std::make_unique<CPrnInkInfo>(data_file_, ModuleStrings(request_.resources));
  view_ = std::make_unique<window::CDialogView>(request_.resources, ink_names_.get(), request_.ink_slots);
  // |this| travels as the creation parameter and reaches Procedure in WM_INITDIALOG. The call
  // returns only after End, or at once with a negative value when the dialog could not be made.
  const INT_PTR result = gui::RunModalDialog(request_.resources, IDD_STATUS, nullptr, &Impl::Procedure,
                                             reinterpret_cast<LPARAM>(this));
  // Needed for the paths that end the dialog without cleaning up, such as a failed OnInitDialog.
  // After a normal close it returns at once.
  EndProc();
  if (result < 0) return kDetailNotShown;
  return result_;
}

INT_PTR CALLBACK CDetail::Impl::Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  return GuardDialogProcedure(L"CDetail", message, [&]() -> INT_PTR {
    // Messages such as WM_SETFONT can arrive before WM_INITDIALOG has stored the pointer. It is
    // still null then, and the message is left to the default handling.
    auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(window, DWLP_USER));
    if (message == WM_INITDIALOG) {
      self = reinterpret_cast<Impl*>(lparam);
      SetWindowLongPtrW(window, DWLP_USER, lparam);
      self->window_ = window;
      if (!self->OnInitDialog()) self->End(kDetailCancel);
      // FALSE tells Windows not to set the keyboard focus itself, so a popup or a hidden window
      // does not take it while being set up.
      return FALSE;
    }
    return self != nullptr ? self->OnMessage(message, wparam, lparam) : FALSE;
  });
}

// The order of the steps matters. The table check comes first, since a second window for the same
// printer must not start anything. The views and the first status come before the threads, because
// thread results go straight to handlers that use view_ and status_ without a null test. A false
// return at any step ends the dialog.
bool CDetail::Impl::OnInitDialog() {
  LogScope log(L"CDetail::OnInitDialog");
  // 1. One status window per printer, system-wide.
  HWND existing = nullptr;
  const int check = MultiExecuteCheck(request_.printer.c_str(), request_.port.c_str(),
                                      window_table::kKindStatusWindow, window_, &existing, table_mapping_);
  if (check == 2) {
    MessageBoxOf(kIdsTableError, MB_OK | MB_ICONWARNING);
    return false;
  }
  if (check == 1) {
    // Dropping the mapping and leaving registered_ false keeps EndProc from releasing the entry of
    // the window that is already running.
    table_mapping_.reset();  // the entry is the other window's
    (void)NotifyExisting(existing);
    return false;
  }
  registered_ = true;
  SetCurrentStatusWindow(window_);

  // 2. Status thread and command channels.
  CKxApiBase& base = CKxApiBase::Process();
  // With a printer name the channels are opened by that name, otherwise by the port. All channels
  // of the window use the same choice, and OnCartridgeInformation repeats it for its own channel.
  const bool by_printer = !request_.printer.empty();
  const int name_kind = by_printer ? kxapi::kNameByPrinter : kxapi::kNameByPort;
  const std::u16string name = ToU16(by_printer ? request_.printer : request_.port);
  status_channel_ = std::make_unique<CDetailKxStatus>(base, ToU16(request_.printer), ToU16(request_.port),
                                                      ProcessStatusPollEnvironment());
  if (!status_channel_->Initialize(ToU16(request_.model), name)) return false;
  status_channel_->SetTimings(services_.timings.status_initial, services_.timings.status_pass);
  command_ = std::make_unique<CKxCmdChnl>(base, name_kind, name);
  ink_remain_ = std::make_unique<CKxCmdChnl>(base, name_kind, name);
  reset_ = std::make_unique<CKxCmdChnl>(base, name_kind, name);
  for (CKxCmdChnl* channel : {command_.get(), ink_remain_.get(), reset_.get()}) UseMachineCommunity(*channel);

  // 3. The watchdog: no status for 45 seconds posts the emergency here.
  watchdog_ = std::make_unique<CWatchDog>(services_.timings.watchdog_ms_per_second);
  watchdog_->SetPeriodSecond(kWatchdogSeconds);
  (void)watchdog_->Wakeup(request_.printer, request_.port, &EmergencyProc);

  // 4-5. Sounds, menu, icons.
  InitializeSound();
  InitializeMenuAndIcons();

  // 6. Status interpretation and the meter.
  const PrinterIdentity id{request_.printer, request_.driver, request_.port, request_.model};
  StatusSession session = LoadStatusSession(id);
  status_resources_ = std::make_unique<WinResourceModule>(win::ModulePath(request_.resources));
  // The callback gets copies of both names, so it does not depend on request_ when it is called
  // later.
  const std::wstring printer = request_.printer;
  const std::wstring port = request_.port;
  trouble_ = std::make_unique<WinTroubleQueries>(session.utility_path, [printer, port] {
    return IsPrinterReachedLocally(CKxApiBase::Process(), ToU16(printer), ToU16(port));
  });
  // If the resource module failed to load, null is passed on, so that no strings are looked up in
  // a module that is not there.
  CStatusInfo::Services status_services{&spooler_, status_resources_->loaded() ? status_resources_.get() : nullptr,
                                        trouble_.get()};
  status_info_ = std::make_unique<CStatusInfo>(std::move(session), status_services);
  status_info_->SetProfilePath(request_.profile);
  // The meter must know its window before a request block is read below, because the block can add
  // a job at once.
  meter_->SetWindow(window_);
  meter_->meter().SetAutoClearMask(request_.language != 0 ? kWaitMaskLanguage : kWaitMaskPlain);

  // 7. The views and the first layout.
  if (!view_->Initialize(window_, request_.resources, 0)) return false;
  view_->SetPrinter(request_.printer, request_.port);
  view_->buttons().on_link = [this] { OnLink(); };
  int first_type = kTypeDetail;
  if (view_type_ == kTypePopup) {
    // A popup start begins in the detail layout with automatic closing on. The condition table
    // then turns it into a popup, hides it or closes it with the first results.
    auto_close_ = position_flag_ = true;
    SetDefStatus();
    first_type = kTypeDetail;
    log.Print(L"First dialog type : Popup\n");
  } else if (view_type_ == kTypeProgress || view_type_ == kTypeHideProgress) {
    auto_close_ = position_flag_ = true;
    SetStatusNo(kNoSearching, kxapi::kChannelStatus);
    // The block from the command line takes the same path as one sent by another process, so both
    // go through the same size checks.
    if (!request_.extra.empty()) {
      COPYDATASTRUCT data{0, static_cast<DWORD>(request_.extra.size()), request_.extra.data()};
      OnCopyData(&data);
    }
    first_type = kTypeHideProgress;
    log.Print(L"First dialog type : ProgressMeter\n");
  } else {
    SetStatusNo(kNoSearching, kxapi::kChannelStatus);
    first_type = view_type_;
    log.Print(L"First dialog type : Detail\n");
  }

  // 8. Support address, links, the first status and the layout.
  WinSupportRegistry support_registry;
  support_ = LookupSupportAddress(support_registry, request_.driver, &SupportFileExists);
  view_->support().SetSupport(support_.kind != kSupportKindNone, status_info_->htm_registered());
  InitializeLinks();
  // The status must have been set above: the view is filled from it before the layout is chosen,
  // so that the window does not appear empty.
  view_->SetViewStatus(status_.get(), progress_.valid ? &progress_.record : nullptr);
  if (services_.observer && status_) services_.observer->OnStatusShown(first_type, status_->GetRealStatusNo());
  SetSoundStatus();
  view_->ChangeDialogType(first_type);
  if (position_flag_) {
    // The position is restored while the window is still hidden, so WM_MOVE does not write it
    // back. The values are stored as DWORD and cast back to int: -100, on a monitor left of the
    // main one, is stored as 4294967196 and becomes -100 again. Both values are needed, or the
    // default place stays.
    const RegKey layer(HKEY_CURRENT_USER, request_.layer_key);
    const auto x = layer.QueryDwordValue(L"PopupPOSX");
    const auto y = layer.QueryDwordValue(L"PopupPOSY");
    if (x && y) {
      SetWindowPos(window_, nullptr, static_cast<int>(*x), static_cast<int>(*y), 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  ShowWindow(window_, view_->type() == kTypeHideProgress ? SW_HIDE : SW_SHOW);

  // 9-10. Periods and the start delay.
  InitializePeriods();
  // The delay applies only to a window that starts in the detail layout. Until it ends, a plain
  // communication failure shows as searching, which gives a slow printer time to answer before an
  // error appears.
  if (view_->type() == kTypeDetail && request_.comm_error_delay_ms > 0) {
    status_received_ = false;
    SetTimer(window_, kTimerStartDelay, static_cast<UINT>(request_.comm_error_delay_ms), nullptr);
  } else {
    status_received_ = true;
  }

  // 11. The ink order's state, then the threads.
  services_.ink->ClearInkOrderDisableState(request_.printer);
  // Nothing may follow this step. Once the threads run, their messages queue up for this window
  // and are handled as soon as the dialog loop starts.
  return StartChannels();
}

// Passes the request of a second start to the window that already serves the printer. Each view
// type has its own message, and a hidden progress start needs none. The handle comes from a shared
// table and its window may have gone in the meantime, so it is tested first.
bool CDetail::Impl::NotifyExisting(HWND existing) {
  LogScope log(L"CDetail::NotifyExisting");
  if (existing == nullptr || !IsWindow(existing)) return false;
  DWORD_PTR answer = 0;
  switch (view_type_) {
    case kTypePopup:
      // The window brings itself up where it should; a hidden progress monitor stays hidden.
      (void)SendMessageTimeoutW(existing, WM_USERPOPUP, 0, 0, SMTO_ABORTIFHUNG, kNotifyExistingTimeoutMs, &answer);
      SetForegroundWindow(existing);
      return true;
    case kTypeProgress: {
      if (request_.extra.empty()) return true;
      COPYDATASTRUCT data{0, static_cast<DWORD>(request_.extra.size()), request_.extra.data()};
      // WM_COPYDATA has to be sent and not posted, because the block is only valid while this call
      // lasts. The timeout keeps a hung window from blocking the new process for good.
      return SendMessageTimeoutW(existing, WM_COPYDATA, reinterpret_cast<WPARAM>(window_),
                                 reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, kNotifyExistingTimeoutMs,
                                 &answer) != 0;
    }
    case kTypeHideProgress:
      return true;
    default:
      SetForegroundWindow(existing);
      // Posting is enough here, as the message carries no data and no answer is needed.
      return PostMessageW(existing, WM_USERDETAIL, 0, 0) != FALSE;
  }
}

// Uses the sound library named in the profile, or the request's resources when none is named or it
// does not load. The folder and the name are joined as they are, so one of them has to supply the
// backslash.
void CDetail::Impl::InitializeSound() {
  std::wstring library;
  if (ReadProfileLangString(L"WAVRES", library, request_.profile) == 0 && !library.empty()) {
    sound_library_ = win::LoadModule(request_.install_path + library);
  }
  sound_module_ = sound_library_ ? sound_library_.get() : request_.resources;
}

// Adds the version item to the system menu and removes the sizing entries, as the layouts set the
// window's size. Without the text there is no item, and so no separator either. The icons come
// from the bitmap module if there is one, and they are kept in members because the window goes on
// using the handles after WM_SETICON.
void CDetail::Impl::InitializeMenuAndIcons() {
  if (const HMENU menu = GetSystemMenu(window_, FALSE)) {
    if (const auto text = window::LoadModuleText(request_.resources, kIdsVersionItem)) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      AppendMenuW(menu, MF_STRING, kVersionItemFirst, text->c_str());
    }
    DeleteMenu(menu, SC_SIZE, MF_BYCOMMAND);
    DeleteMenu(menu, SC_MAXIMIZE, MF_BYCOMMAND);
  }
  const HMODULE icons = request_.bitmaps != nullptr ? request_.bitmaps : request_.resources;
  const auto load = [icons](int size) {
    return static_cast<HICON>(LoadImageW(icons, MAKEINTRESOURCEW(IDI_STATUS_WINDOW), IMAGE_ICON, size, size, 0));
  };
  small_icon_.reset(load(GetSystemMetrics(SM_CXSMICON)));
  big_icon_.reset(load(GetSystemMetrics(SM_CXICON)));
  if (small_icon_) SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon_.get()));
  if (big_icon_) SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big_icon_.get()));
}

// The link buttons work only if the driver has a URL key on this machine. Without a driver name
// the key is not even looked up. A caption in that key replaces the text of both buttons; a
// missing or empty one leaves the template's text.
void CDetail::Impl::InitializeLinks() {
  WinSupportRegistry machine;
  const std::wstring key = L"Software\\ORVEK\\" + request_.driver + L" IO_URL";
  const bool links = !request_.driver.empty() && machine.KeyExists(key);
  EnableWindow(GetDlgItem(window_, IDC_BTN_LINK), links);
  EnableWindow(GetDlgItem(window_, IDC_PRG_LINK), links);
  if (!links) return;
  const auto caption = machine.ReadString(key, L"Custom_BtnWhereToBuy");
  if (caption && !caption->empty()) {
    SetDlgItemTextW(window_, IDC_BTN_LINK, caption->c_str());
    SetDlgItemTextW(window_, IDC_PRG_LINK, caption->c_str());
  }
}

// Reads both polling periods and gives them to the status thread, so it must run before
// StartChannels. The local period comes from the driver's data, then from the resources; the
// network one falls back to 30. Text that does not parse to a positive number gives 5 and 30
// seconds.
void CDetail::Impl::InitializePeriods() {
  LogScope log(L"CDetail::InitializePeriods");
  const PrinterIdentity id{request_.printer, request_.driver, request_.port, request_.model};
  std::wstring local = DriverValueString(id, L"LocalMonitoringTimer");
  if (local.empty()) local = ModuleText(request_.resources, kIdsLocalTimer);
  std::wstring network = DriverValueString(id, L"NetworkMonitoringTimer");
  if (network.empty()) network = L"30";
  const RegKey layer(HKEY_CURRENT_USER, request_.layer_key, false, KEY_SET_VALUE);
  (void)layer.SetString(L"Timer", local);
  const int local_seconds = ParseTimerPeriod(local);
  const int network_seconds = ParseTimerPeriod(network);
  log.Print(L"LocalTimer = %d, NetWorkTimer = %d\n", local_seconds, network_seconds);
  status_channel_->SetPeriods(local_seconds > 0 ? local_seconds : 5, network_seconds > 0 ? network_seconds : 30);
}

// If a thread does not start, false ends the dialog, and EndProc stops the ones already running.
// The sink is made first because the status thread posts through it from its first pass on.
bool CDetail::Impl::StartChannels() {
  sink_ = std::make_unique<win::WindowSink>(window_);
  if (!status_channel_->StartStatusThread(*sink_)) return false;
  if (!StartBlockingThread(*command_, window_, kCommandChannels)) return false;
  if (!StartBlockingThread(*ink_remain_, window_, kCommandChannels)) return false;
  if (!StartBlockingThread(*reset_, window_, kResetChannels)) return false;
  link_brush_.reset(CreateSolidBrush(RGB(255, 204, 0)));
  LogScope(L"CDetail::OnInitDialog").Print(L"Exit CDetail::OnInitDialog\n");
  return true;
}

// ---- Messages ---------------------------------------------------------------

INT_PTR CDetail::Impl::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  // TRUE means the message was handled, FALSE leaves it to the dialog's default handling. Sizing,
  // moving and WM_CTLCOLORSTATIC without a brush return FALSE, so Windows still does its own part.
  switch (message) {
    case WM_USERADDJOB:
      if (ending_) return TRUE;
      LogScope(L"CDetail::OnUserAddJob")
          .Print(L"JobID : 0x%08x, Option : 0x%08x\n", static_cast<unsigned>(lparam), static_cast<unsigned>(wparam));
      (void)meter_->meter().AddPMJob(static_cast<uint32_t>(lparam), static_cast<uint32_t>(wparam));
      return TRUE;
    case WM_USERDETAIL:
      OnUserDetail();
      return TRUE;
    case WM_KXCMD_REPLY:
      OnKxSendRev(wparam, lparam);
      return TRUE;
    case WM_PROGRESSIF_STATUS:
      OnProgressIFStatus(static_cast<int>(wparam));
      return TRUE;
    case WM_PROGRESSIF_WAIT:
      OnProgressIFWait(static_cast<uint32_t>(lparam));
      return TRUE;
    // The status thread's results travel in WPARAM.
    case WM_RESULT_KXDEVICEID:
      // The first argument tells UpdateStatus where the result comes from: 2 for the device ID, 3
      // for the status channel, 4 for a status reading. The watchdog message below brings its own
      // reason in WPARAM.
      UpdateStatus(2, static_cast<int>(wparam));
      return TRUE;
    case WM_RESULT_KXSTCHANNEL:
      UpdateStatus(3, static_cast<int>(wparam));
      return TRUE;
    case WM_RESULT_KXSTATUS:
      if (!update_suspended_) UpdateStatus(4, static_cast<int>(wparam));
      return TRUE;
    case WM_WATCHDOG_EMERGENCY:
      UpdateStatus(static_cast<int>(wparam), static_cast<int>(lparam));
      return TRUE;
    case WM_WAITDLG_HANDLE:
      wait_dialog_ = reinterpret_cast<HWND>(lparam);
      return TRUE;
    case WM_COPYDATA:
      OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lparam));
      // A dialog procedure's return value only says that the message was handled. The answer the
      // sender sees has to be stored in DWLP_MSGRESULT, and after that TRUE must be returned.
      SetWindowLongPtrW(window_, DWLP_MSGRESULT, TRUE);
      return TRUE;
    case WM_TIMER:
      OnTimer(static_cast<UINT_PTR>(wparam));
      return TRUE;
    case WM_COMMAND:
      OnCommand(LOWORD(wparam), wparam, lparam);
      return TRUE;
    case WM_SYSCOMMAND:
      if (wparam >= kVersionItemFirst && wparam <= kVersionItemLast) {
        OnVersion();
        return TRUE;
      }
      return FALSE;
    case WM_CTLCOLORSTATIC:
      if (view_) {
        if (const HBRUSH brush = view_->OnCtlColor(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam))) {
          // WM_CTLCOLORSTATIC is one of the few messages whose result a dialog procedure returns
          // directly, so the brush does not go through DWLP_MSGRESULT.
          return reinterpret_cast<INT_PTR>(brush);
        }
      }
      return FALSE;
    case WM_ENTERSIZEMOVE:
      moving_ = true;
      return FALSE;
    case WM_EXITSIZEMOVE:
      moving_ = false;
      return FALSE;
    case WM_MOVE:
      // A minimised window reports a place far off the screen, and a hidden one is being set up or
      // taken down. Storing either would bring the next popup up in the wrong place.
      if (position_flag_ && !ending_ && IsWindowVisible(window_) && !IsIconic(window_)) {
        RECT r{};
        GetWindowRect(window_, &r);
        const RegKey layer(HKEY_CURRENT_USER, request_.layer_key, false, KEY_SET_VALUE);
        (void)layer.SetDword(L"PopupPOSX", static_cast<DWORD>(r.left));
        (void)layer.SetDword(L"PopupPOSY", static_cast<DWORD>(r.top));
      }
      return FALSE;
    case WM_CLOSE: {
      // Closing obeys the state of the Close entry in the system menu, so a layout that greys it
      // also blocks Alt+F4 and IDCANCEL, which come here too. GetMenuState returns -1 if the entry
      // is missing, and that counts as blocked.
      const HMENU menu = GetSystemMenu(window_, FALSE);
      const UINT state = menu ? GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) : 0;
      if (menu == nullptr || (state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED)) == 0)) {
        // EndProc comes first so that the threads have stopped and ending_ is set before the
        // dialog goes away. End alone would leave workers posting to a window that no longer
        // exists.
        EndProc();
        End(kDetailCancel);
      }
      return TRUE;
    }
    case WM_POWERBROADCAST:
      if (wparam == PBT_APMSUSPEND) {
        EndProc();
        End(kDetailCancel);
      }
      return TRUE;
    case WM_ENDSESSION:
      // WPARAM is zero when another program refused the shutdown; the session then goes on and the
      // window stays.
      if (wparam != 0) {
        EndProc();
        End(kDetailCancel);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

void CDetail::Impl::OnCopyData(const COPYDATASTRUCT* data) {
  LogScope log(L"CDetail::OnCopyData");
  if (data == nullptr || data->lpData == nullptr || data->cbData == 0) return;
  // Only the bytes that arrived are read: the block's own size is not believed.
  const std::vector<uint8_t> block(static_cast<const uint8_t*>(data->lpData),
                                   static_cast<const uint8_t*>(data->lpData) + data->cbData);
  const WindowRequest request = ReadWindowRequest(block);
  log.Print(L"Request dialog : %d\n", request.request);
  if (services_.observer) services_.observer->OnWindowRequest(request.request);
  if (request.request == kRequestDetail) {
    // The request goes on as the same message other processes send, so both ways share one
    // handler. SendMessage makes it finish before the sender of the block gets its answer.
    SendMessageW(window_, WM_USERDETAIL, 0, 0);
  } else if (request.request == kRequestAddJob) {
    SendMessageW(window_, WM_USERADDJOB, request.option, static_cast<LPARAM>(request.job));
  }
}

// Brings the window up because the user asked for it, so automatic closing ends here. An open wait
// dialog is raised first. A hidden progress window gets a fresh searching status, the detail
// layout and the stored position before it is shown, so the old content does not flash up.
void CDetail::Impl::OnUserDetail() {
  auto_close_ = false;
  if (!view_) return;
  const int type = view_->type();
  if ((type == kTypePopup || type == kTypeDetail) && wait_dialog_ != nullptr && IsWindow(wait_dialog_)) {
    SetForegroundWindow(wait_dialog_);
  }
  if (type == kTypeHideProgress) {
    position_flag_ = false;
    SetStatusNo(kNoSearching, kxapi::kChannelStatus);
    view_->ChangeDialogType(kTypeDetail);
    view_->SetViewStatus(status_.get(), progress_.valid ? &progress_.record : nullptr);
    const RegKey layer(HKEY_CURRENT_USER, request_.layer_key);
    const auto x = layer.QueryDwordValue(L"PopupPOSX");
    const auto y = layer.QueryDwordValue(L"PopupPOSY");
    if (x && y) {
      SetWindowPos(window_, nullptr, static_cast<int>(*x), static_cast<int>(*y), 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ShowWindow(window_, SW_SHOW);
  }
  SetForegroundWindow(window_);
}

// The timers used here act once: each is killed before its work starts, since that work can run a
// nested message loop or set the same timer again.
void CDetail::Impl::OnTimer(UINT_PTR id) {
  LogScope log(L"CDetail::OnTimer");
  switch (id) {
    case kTimerStartDelay:
      KillTimer(window_, kTimerStartDelay);
      status_received_ = true;
      return;
    case kTimerWaitRetry:
      KillTimer(window_, kTimerWaitRetry);
      PostMessageW(window_, WM_PROGRESSIF_WAIT, 0, static_cast<LPARAM>(deferred_wait_job_));
      log.Print(L"Exit CDetail::OnTimer nIDEvent == m_hWaitTimer\n");
      return;
    case kTimerProgress:
      // The message sent below can run nested loops in which the timer fires again. The flag drops
      // such a tick instead of starting a second check inside the first.
      if (inside_progress_timer_) {
        log.Print(L"Exit CDetail::OnTimer m_TimerFlag != 0\n");
        return;
      }
      inside_progress_timer_ = true;
      KillTimer(window_, kTimerProgress);
      // Must be cleared before the message is sent, because OnProgressIFStatus returns at once
      // while it is set and the finished job would stay on the screen.
      progress_timer_running_ = false;
      SendMessageW(window_, WM_PROGRESSIF_STATUS, 1, 0);
      inside_progress_timer_ = false;
      return;
    case kTimerResetRetry:
      KillTimer(window_, kTimerResetRetry);
      // The retry is forced: the checks against the printer's record were for the first command,
      // and that record may have changed since.
      if (!ending_ && SendResetCommand(true)) ++reset_attempts_;
      return;
    default:
      return;
  }
}

// ---- Status -----------------------------------------------------------------

SubstituteFacts CDetail::Impl::Facts() {
  // The three facts are taken afresh for each failure, because the spooler's offline state and the
  // start delay can change between two results.
  return SubstituteFacts{Offline(), request_.enable_status_error, status_received_};
}

bool CDetail::Impl::Offline() {
  return status_info_ && !request_.printer.empty() && status_info_->CheckPrinterOffline(request_.printer);
}

// Looks the switches up when the status object has changed and answers from memory otherwise, so
// the layout check and the sound of one update agree. Without a status all switches are off.
NotifyDecision CDetail::Impl::Notification() {
  if (!status_) return {};
  if (notified_ != status_.get()) {
    notify_ = DecideNotificationFor(request_.printer, request_.port, status_->GetNotifyNo());
    notified_ = status_.get();
  }
  return notify_;
}

int32_t CDetail::Impl::DetailFlag() const {
  // Both values are the reset thread's atomics: read without its queues' locks.
  return reset_ && reset_->open_channel() == kxapi::kChannelNetwork &&
                 reset_->print_server_state() == snmp::kPrintServerManaged
             ? 1
             : 0;
}

std::unique_ptr<CPrinterStatus> CDetail::Impl::MakeStatus(uint32_t channel, const std::vector<uint8_t>* reply,
                                                          int32_t forced_no) {
  if (!status_info_) return nullptr;
  // Whether the printer is remote is asked at each call, as the status thread chooses the channel
  // only after it has started.
  const bool remote = status_channel_ && status_channel_->selected_remote();
  return status_info_->CreateStatusObject(channel, reply ? reply->data() : nullptr,
                                          reply ? static_cast<int>(reply->size()) : 0, forced_no, remote,
                                          DetailFlag());
}

void CDetail::Impl::SetStatusNo(int32_t status_no, uint32_t channel) {
  // "Searching" is a row of no channel's kind: on a printer channel it would
  // fall to that kind's default row.
  if (status_no == kNoSearching) channel = 0;
  // If no status object can be made, the old one stays, so the window keeps showing something.
  // Clearing notified_ is needed because a later object can be placed at the address of an earlier
  // one, and the pointer comparison in Notification would then return old switches.
  if (auto status = MakeStatus(channel, nullptr, status_no)) {
    status_ = std::move(status);
    notified_ = nullptr;
  }
}

// Common path for results of the threads and the watchdog: first replace the status, then choose
// the layout, then fill the view and decide on the sound. The view comes after the layout because
// a change of type alters what there is to fill. Layout 0 closes the window, except for reason 1,
// where it stays open.
void CDetail::Impl::UpdateStatus(int reason, int result) {
  LogScope log(L"CDetail::UpdateStatus");
  if (ending_) {
    log.Print(L"process thread end:return 0\n");
    return;
  }
  log.Print(L"CallReason = %d, iStatusResult = %d\n", reason, result);
  StatusProc(reason, result);
  const int type = CheckDialogCondition();
  if (type != 0) {
    view_->SetViewStatus(status_.get(), progress_.valid ? &progress_.record : nullptr);
    if (services_.observer && status_) services_.observer->OnStatusShown(type, status_->GetRealStatusNo());
    SetSoundStatus();
    return;
  }
  log.Print(L"CDetail::UpdateStatus : close dialog\n");
  if (reason != 1) {
    EndProc();
    End(kDetailCancel);
  }
}

// Turns a reason and a result into a new status_. Reason 4 reads the stored status, reason 1 is
// the emergency, and the others report a failure of the channel. Until the thread has selected a
// channel, the network channel stands in so that a failure can still be shown.
void CDetail::Impl::StatusProc(int reason, int result) {
  LogScope log(L"CDetail::StatusProc");
  const uint32_t selected = status_channel_ ? status_channel_->selected_channel() : 0;
  const uint32_t channel = selected != 0 ? selected : kxapi::kChannelNetwork;
  if (reason == 4) {
    GetStatus(result);
    return;
  }
  if (reason == 1) {
    std::optional<int> com_result;
    // The stored communication result means something only while the printing indicator is set.
    // Otherwise com_result stays empty, and EmergencyStatus answers with searching instead of an
    // error.
    if (status_channel_ && ProcessStatusPollEnvironment().IsPrinting(status_channel_->indicator())) {
      com_result = ComStatusResult(ReadComStatus(request_.printer, request_.port));
    }
    const EmergencyOutcome outcome = EmergencyStatus(com_result, Facts());
    if (outcome.status_no == kNoSearching && !outcome.communication_error) {
      log.Print(L"CDetail::StatusProc : status is searching\n");
    }
    if (outcome.communication_error) ShowExtraMessages();
    SetStatusNo(outcome.status_no, channel);
    return;
  }
  if (result == -1) ShowExtraMessages();
  SetStatusNo(ChannelFailureNo(result, Facts()), channel);
}

void CDetail::Impl::ShowExtraMessages() {
  if (first_error_shown_) return;
  // Set before the boxes are shown: a message box runs a message loop, and another failure
  // arriving there must not bring the same texts up again.
  first_error_shown_ = true;
  const RegKey common(HKEY_LOCAL_MACHINE, kCommonKey);
  for (const ExtraMessage& message : kExtraMessages) {
    if (common.QueryDword(message.value, 0) == 1) MessageBoxOf(message.text_id, MB_OK | MB_ICONINFORMATION);
  }
}

// Source 1 means that a reading is ready in the registry; any other value is an error code from
// the thread. A failed registry read counts as error -1. On errors the status changes only if
// StoredStatusFailureNo gives a number, so some of them leave the last good status on the screen.
void CDetail::Impl::GetStatus(int source) {
  LogScope log(L"CDetail::GetStatus");
  // Errors count as a sign of life too. The watchdog is there for a thread that reports nothing at
  // all, not for a printer that fails.
  if (watchdog_) watchdog_->IncrementCounter();
  int error = source;
  StoredStatus stored;
  if (source == 1) {
    log.Print(L"from Registry\n");
    error = ReadStoredStatus(request_.printer, request_.port, stored) ? 1 : -1;
  }
  if (error == 1) {
    uint32_t channel = stored.channel;
    // A stored reply may lack its channel. The one the thread selected is used then, since the
    // same status number can mean different rows for different channels.
    if (channel == 0 && status_channel_) channel = status_channel_->selected_channel();
    auto status = MakeStatus(channel, &stored.reply, 0);
    // If the reply cannot be interpreted, a status without channel and reply takes its place, so
    // the window does not go on showing a state that is out of date.
    if (!status) status = MakeStatus(0, nullptr, 0);
    if (status) {
      status_ = std::move(status);
      notified_ = nullptr;
    }
    status_received_ = true;
    KillTimer(window_, kTimerStartDelay);
    // The printer itself can ask for its data to be dropped. This is acted on with each reading
    // that says so; CancelPrintingData returns early when the meter has no jobs.
    if (status_ && status_->HasRecord() && status_->Record().Cancel == 1) {
      log.Print(L"Request DataCancel\n");
      CancelPrintingData();
    }
    if (status_) services_.ink->PopupInkOrder(window_, *status_);
    if (ink_info_) {
      const int32_t real = status_ ? status_->GetRealStatusNo() : 0;
      // These three numbers stand for communication failures, so there are no ink values to draw.
      // The open cartridge dialog then gets null instead of a record.
      const bool no_record = real == kNoPortBusy || real == kNoCommQuiet || real == kNoCommReported;
      ink_info_->SetInkIcon(no_record || !status_ || !status_->HasRecord() ? nullptr : &status_->Record());
    }
    return;
  }
  log.Print(L"error : %d\n", error);
  if (const auto number = StoredStatusFailureNo(error, Facts())) {
    const uint32_t selected = status_channel_ ? status_channel_->selected_channel() : 0;
    SetStatusNo(*number, selected != 0 ? selected : kxapi::kChannelNetwork);
  }
}

// Chooses the first status of a popup, which usually starts because a job is printing. A missing
// ComStatus value counts as kComStatusTaken, while a missing key is passed on as such and leads to
// a failure number. The stored status is read through GetStatus, so its side effects, such as a
// data cancel, happen here too.
void CDetail::Impl::SetDefStatus() {
  LogScope log(L"CDetail::SetDefStatus");
  if (status_channel_) status_channel_->set_printing(true);
  const RegKey layer(HKEY_CURRENT_USER, request_.layer_key);
  if (!layer.IsOpen()) log.Print(L"RegStatus.IsOpen() == 0\n");
  const DWORD com_status = layer.IsOpen() ? layer.QueryDword(L"ComStatus", kComStatusTaken) : 0;
  if (layer.IsOpen()) log.Print(L"ComStatus : %d\n", static_cast<int>(com_status));
  const DefaultStatus start = DefaultStatusFor(layer.IsOpen(), com_status, Offline());
  if (start.take_stored) {
    GetStatus(1);
    return;
  }
  SetStatusNo(start.status_no, kxapi::kChannelNetwork);
}

// Gathers the facts for the condition table and carries out the row it finds. An example: a hidden
// window with waiting jobs and a new error gets row 4 and becomes a popup; with the same error
// number at the next check it would get row 3 and stay hidden. Before that it tells an open wait
// dialog about the error, or asks for the dialog if one is due.
int CDetail::Impl::CheckDialogCondition() {
  LogScope log(L"CDetail::CheckDialogCondition");
  ConditionFacts facts;
  facts.current_type = view_->type();
  const int32_t real = status_ ? status_->GetRealStatusNo() : 0;
  facts.error = Notification().popup != 0;
  log.Print(facts.error ? L"Status is error\n" : L"Status is normal\n");
  facts.printing = progress_.valid;
  facts.jobs_waiting = meter_ && meter_->meter().JobCount() > 0;
  log.Print(facts.printing ? L"Job is printing\n" : facts.jobs_waiting ? L"Job is waiting\n" : L"Job is ready\n");
  facts.auto_close = auto_close_;
  facts.info_dialog = ink_info_ != nullptr && ink_info_->window() != nullptr;
  facts.same_status = real == last_real_no_;
  const ConditionMatch match = MatchCondition(facts);
  log.Print(L"ConditionTable[%d][1] : 0x%08x\n", match.row, static_cast<unsigned>(kConditionTable[static_cast<size_t>(match.row)].condition));

  // With these three numbers the wait dialog is left alone and may still be opened, although the
  // notification settings count them as errors.
  const bool ignorable = real == 20 || real == 21 || real == 32;
  const bool wait_open = wait_dialog_ != nullptr && IsWindow(wait_dialog_);
  if (wait_open) {
    if (facts.error && !ignorable) {
      log.Print(L"Send error message to WaitDialog.\n");
      SendMessageW(wait_dialog_, WM_WAITDLG_ERROR, 0, 0);
    }
  } else if (meter_ && meter_->meter().GetWaitReason() == 4 && !(facts.error && !ignorable)) {
    progress::MeterJob waiting{};
    if (const auto job = meter_->meter().JobAt(0)) waiting = *job;
    log.Print(L"Post WM_PROGRESSIF_WAIT message. JobID :0x%08x\n", waiting.window_job);
    // Posted and not sent, so the wait dialog opens after this update is complete. Without a job
    // at the head the number is 0, and OnProgressIFWait ignores it.
    PostMessageW(window_, WM_PROGRESSIF_WAIT, 0, static_cast<LPARAM>(waiting.window_job));
  }
  // Written only after the table was asked, and before the early return below, so the next check
  // compares with this status on every path.
  last_real_no_ = real;

  if (match.new_type == 0) {
    log.Print(L"InkMonitor Disable Clear 3\n");
    services_.ink->ClearInkOrderDisableState(request_.printer);
    return 0;
  }
  // The view closes the cartridge dialog when the layout leaves DETAIL.
  view_->SetInkInfoDialog(ink_info_ != nullptr ? ink_info_->window() : nullptr);
  if (match.new_type != view_->type()) {
    if (wait_open && !IsWindowVisible(window_) && match.new_type == kTypePopup && (real == 20 || real == 32)) {
      ShowWindow(window_, view_->type() == kTypeHideProgress ? SW_HIDE : SW_SHOW);
    }
    view_->ChangeDialogType(match.new_type);
    ShowView();
    if (match.new_type != kTypeDetail) {
      // The start delay belongs to the detail layout. Leaving it ends the delay early, so later
      // communication failures are shown as they are.
      KillTimer(window_, kTimerStartDelay);
      status_received_ = true;
    }
  }
  return view_->type();
}

// Makes the window's visibility fit its layout. It is shown without being activated, so a progress
// display does not take the keyboard from the user; only a popup comes to the front.
void CDetail::Impl::ShowView() {
  if (ending_) return;
  if (view_->type() == kTypeHideProgress) {
    ShowWindow(window_, SW_HIDE);
    return;
  }
  if (!IsWindowVisible(window_)) ShowWindow(window_, SW_SHOWNA);
  if (view_->type() == kTypePopup) SetForegroundWindow(window_);
}

// The gate is asked even when no sound is possible, since it has to forget its number while
// inactive. In that case -1 is passed and status_ is not touched. The lines after it use status_
// without a test, which relies on Decide answering false when it is inactive.
void CDetail::Impl::SetSoundStatus() {
  LogScope log(L"CDetail::SetSoundStatus");
  const bool active = status_ && status_channel_ && status_channel_->printing() && sound_module_ != nullptr &&
                      services_.desktop.sound != nullptr;
  const bool sound = active && Notification().sound != 0;
  if (!sound_gate_.Decide(active, sound, active ? status_->GetSimpleStatusNo() : -1)) return;
  log.Print(L"PlaySound : No.%d\n", status_->GetSoundId());
  (void)services_.desktop.sound->PlayResource(sound_module_, status_->GetSoundId());
  if (services_.observer) services_.observer->OnSound(status_->GetSoundId());
}

// ---- Progress ---------------------------------------------------------------

void CDetail::Impl::OnProgressIFStatus(int source) {
  LogScope log(L"CDetail::OnProgressIFStatus");
  (void)source;
  if (ending_) {
    log.Print(L"process thread end:return 0\n");
    return;
  }
  if (wait_dialog_shown_) {
    log.Print(L"m_bDispWaitDlg == TRUE\n");
    return;
  }
  if (progress_timer_running_) {
    log.Print(L"m_bUseProgressTimer == TRUE\n");
    return;
  }
  ProgressTimer();
  const int type = CheckDialogCondition();
  if (type == 0) {
    EndProc();
    End(kDetailCancel);
    return;
  }
  view_->SetViewStatus(status_.get(), progress_.valid ? &progress_.record : nullptr);
  if (progress_.finished) {
    progress_timer_running_ = true;
    SetTimer(window_, kTimerProgress, kProgressTimerMs, nullptr);
  }
}

// Passes the meter's current record, or nothing, to CheckProgress, which updates progress_ and
// says what else to do. The record is copied first, so the check works on one consistent state.
void CDetail::Impl::ProgressTimer() {
  LogScope log(L"CDetail::ProgressTimer");
  std::optional<progress::ProgressRecord> found;
  progress::ProgressRecord record;
  if (meter_ && meter_->meter().GetRecord(record)) found = record;
  if (found) {
    log.Print(L"Progress Information : Found\n");
    log.Print(L" dwJobId      : 0x%08x\n", progress::ReadField<rec::JobId>(record));
    log.Print(L" dwParam      : 0x%08x\n", progress::ReadField<rec::Param>(record));
    log.Print(L" szDocument[] : %ls\n", progress::ReadText<rec::Document>(record).c_str());
    log.Print(L" dwJobStatus  : 0x%08x\n", progress::ReadField<rec::JobStatus>(record));
    log.Print(L" Job Progress : %d/%d\n", progress::ReadField<rec::ProgressDone>(record),
              progress::ReadField<rec::ProgressTotal>(record));
  } else {
    log.Print(L"Progress Information : Not Found\n");
  }
  const ProgressCheckActions actions = CheckProgress(progress_, found);
  if (actions.clear_ink_order != 0) {
    log.Print(L"InkMonitor Disable Clear %d\n", actions.clear_ink_order);
    services_.ink->ClearInkOrderDisableState(request_.printer);
  }
  if (actions.show_job_buttons) {
    for (const int id : {IDOK, IDC_BTN_SECOND}) {
      EnableWindow(GetDlgItem(window_, id), TRUE);
    }
    // Showing the buttons with their present visibility changes nothing by itself, but it makes
    // the button view apply its state again after both were enabled.
    view_->buttons().ShowWindow(view_->buttons().IsVisible());
  }
  const InkMonitorTarget target{request_.printer,   request_.driver,    request_.port,
                                request_.model,     request_.layer_key, request_.ink_slots};
  (void)PopupInkMonitor(target, status_.get(), *services_.ink_monitor);
  log.Print(L"CDetail::ProgressTimer : exit\n");
}

// Works through the reasons the meter waits for, one dialog at a time, and asks again after each,
// because clearing one can uncover another. Job 0 is ignored. While the user moves the window the
// message is put off by 100 ms and tried again.
void CDetail::Impl::OnProgressIFWait(uint32_t job) {
  LogScope log(L"CDetail::OnProgressIFWait");
  if (job == 0 || ending_ || !meter_) return;
  if (moving_) {
    deferred_wait_job_ = job;
    SetTimer(window_, kTimerWaitRetry, kWaitRetryMs, nullptr);
    return;
  }
  wait_dialog_shown_ = true;
  if (IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
  // The reference stays valid even if a nested loop ends the window, because EndProc does not free
  // meter_. ending_ is tested after each dialog for that case.
  progress::ProgressMeter& meter = meter_->meter();
  for (uint32_t reason = meter.GetWaitReason(); reason != 0 && !ending_; reason = meter.GetWaitReason()) {
    const int result = services_.wait->HandleWaitReason(window_, reason, job);
    // The mask adds up to 0xB9E. A result of 2 cancels only if the reason has one of these bits;
    // with 0x20, for example, it is cleared like an answered one. On a cancel the reason is left
    // set and the loop stops.
    constexpr uint32_t kCancellable = 0x2 | 0x4 | 0x8 | 0x10 | 0x80 | 0x100 | 0x200 | 0x800;
    if (result == 2 && (reason & kCancellable) != 0) {
      progress_.job_buttons = false;
      break;
    }
    meter.ClearWaitReason(reason);
    log.Print(L"dwWaitReason = 0x%08x\n", meter.GetWaitReason());
  }
  wait_dialog_shown_ = false;
  // Progress messages that came during the dialogs were dropped, so one check is made now to catch
  // up.
  if (!ending_) SendMessageW(window_, WM_PROGRESSIF_STATUS, 2, 0);
}

// ---- Command replies and the job reset ------------------------------------------

void CDetail::Impl::OnKxSendRev(WPARAM handle, LPARAM result) {
  LogScope log(L"CDetail::OnKxSendRev");
  if (ending_) return;
  CKxCmdChnl* channel = nullptr;
  if (command_ && SameHandle(handle, command_->open_handle())) {
    log.Print(L"CommandChannelHandle : %d\n", command_->open_handle());
    channel = command_.get();
    if (const auto reply = channel->FirstReply()) {
      const CommandReply kind = ClassifyCommandReply(reply->reply);
      if (kind == CommandReply::kInkReturnDone || kind == CommandReply::kPaperDischargeDone) EnableJobButtons(true);
    }
  } else if (ink_remain_ && SameHandle(handle, ink_remain_->open_handle())) {
    log.Print(L"CsicRemainChannelHandle : %d\n", ink_remain_->open_handle());
    channel = ink_remain_.get();
    // Nothing asks for the remaining amounts yet; a reply is taken off the queue.
  } else if (reset_ && SameHandle(handle, reset_->open_handle())) {
    log.Print(L"ResetCommandChannelHandle : %d\n", reset_->open_handle());
    channel = reset_.get();
    if (const auto reply = channel->FirstReply()) {
      switch (DecideResetRetry(reset_->print_server_state(), static_cast<int>(result), reply->reply,
                               reset_attempts_)) {
        case ResetRetry::kDone: reset_attempts_ = 0; break;
        // The resend waits 500 ms in a timer instead of sleeping, so the window keeps reacting.
        // The attempt is counted when the command goes out, not here.
        case ResetRetry::kResend: SetTimer(window_, kTimerResetRetry, 500, nullptr); break;
        case ResetRetry::kGiveUp:
        case ResetRetry::kIgnore: break;
      }
    }
  }
  if (channel) channel->DropFirstReply();
}

// Asks the printer to drop one job, described by its number and the name from the host
// information. The shown record supplies both; without one, the first job of the meter does. A
// forced reset skips the comparison with the printer's record and is used when the user pressed a
// button or a command is repeated.
bool CDetail::Impl::SendResetCommand(bool forced) {
  LogScope log(L"CDetail::SendResetCommand");
  if (!reset_ || reset_->open_handle() <= 0) return false;
  uint32_t job = progress_.valid ? progress::ReadField<rec::JobId>(progress_.record) : 0;
  std::array<uint8_t, progress::kHostInfoBytes> host{};
  if (progress_.valid) {
    std::copy_n(progress_.record.bytes.begin() + rec::HostInfo::kOffset, host.size(), host.begin());
  } else if (meter_) {
    host = meter_->meter().GetJobHostInfo();
    if (const auto first = meter_->meter().JobAt(0)) job = first->window_job;
  }
  // Host information: name type, table length, up to 32 bytes of the job name table.
  const uint8_t name_type = host[0];
  // The length byte comes from the record and is limited to the 32 bytes of the table, so 200
  // becomes 32. With 0 there is no name to send, and the command is refused.
  const size_t length = std::min<size_t>(host[1], 32);
  if (length == 0) {
    log.Print(L"HostInfo is invalid\n");
    return false;
  }
  if (!forced) {
    if (!status_ || !status_->HasRecord()) return false;
    const StatusRecord& record = status_->Record();
    log.Print(L"Status Job ID : 0x%08X\n", record.JobId);
    const bool network = reset_->open_channel() == kxapi::kChannelNetwork;
    const bool shared = !network && status_channel_ && status_channel_->selected_remote();
    // On a local printer, or a shared one whose job is spooled as EMF, the comparison is left out.
    // On the network channel, and for other shared jobs, the printer may be working on somebody
    // else's job, so both the name and the number have to agree before anything is cancelled.
    if (!network && (!shared || status_->IsEMFSpool(job, request_.printer, request_.port, spooler_))) {
      log.Print(L"Check Job Name through !!\n");
    } else {
      log.Print(L"Check Job Name !!\n");
      if (!JobNameMatches(record, name_type, std::span<const uint8_t>(host.data() + 2, length))) {
        log.Print(L"Job name is %ls !!\n", L"different");
        return false;
      }
      log.Print(L"Check Job ID !!\n");
      if (record.JobId != job) {
        log.Print(L"Job ID is %ls !!\n", L"different");
        return false;
      }
    }
  }
  const std::span<const uint8_t> table(host.data() + 2, length);
  if (!reset_->ResetPrinterRJ(job, name_type, table)) return false;
  log.Print(L"Send command !!\n");
  return true;
}

// Carries out a cancel that the printer asked for. The reset is not forced here, so it must match
// the printer's current job. If it is not sent, the buttons and the meter stay as they are. The
// job is cancelled in the meter only after the printer was told.
void CDetail::Impl::CancelPrintingData() {
  LogScope log(L"CDetail::CancelPrintingData");
  if (!meter_ || meter_->meter().JobCount() == 0) return;
  if (!SendResetCommand(false)) return;
  ++reset_attempts_;
  progress_.job_buttons = false;
  for (const int id : {kButtonStop, kButtonPause, kButtonCancel}) EnableWindow(GetDlgItem(window_, id), FALSE);
  EnableJobButtons(false);
  log.Print(L"Job Cancel\n");
  if (const auto first = meter_->meter().JobAt(0)) (void)meter_->meter().CancelJob(first->window_job, kCancelReason);
}

// Cancels in the meter only; callers that want the printer reset send that command first. The flag
// is cleared even without a record, so the next job is taken without showing this one as finished.
void CDetail::Impl::CancelShownJob() {
  LogScope log(L"CDetail::CancelShownJob");
  progress_.job_buttons = false;
  if (!meter_ || !progress_.valid) return;
  const uint32_t job = progress::ReadField<rec::JobId>(progress_.record);
  log.Print(L"  Job ID : 0x%08X\n", job);
  (void)meter_->meter().CancelJob(job, kCancelReason);
}

void CDetail::Impl::EnableJobButtons(bool enable) {
  EnableWindow(GetDlgItem(window_, IDOK), enable);
  EnableWindow(GetDlgItem(window_, IDC_BTN_SECOND), enable);
}

// ---- Buttons ----------------------------------------------------------------

void CDetail::Impl::OnCommand(int control, WPARAM wparam, LPARAM lparam) {
  if (ending_) return;
  switch (control) {
    case IDOK: OnButton1(); return;
    case IDCANCEL:
      // Takes the same way as the Close entry, so a greyed entry also keeps Escape from closing
      // the window.
      SendMessageW(window_, WM_CLOSE, 0, 0);
      return;
    case IDC_BTN_SECOND: OnButton2(); return;
    case kButtonStop: OnStop(true); return;
    case kButtonCancel: OnStop(false); return;
    case kButtonPause: OnPause(); return;
    case kButtonTrouble: OnTroubleShoot(); return;
    case IDC_PRG_LINK: OnLink(); return;
    case kButtonServiceMessage: OnServiceMessage(); return;
    case IDC_TANK_DETAILS: OnCartridgeInformation(); return;
    case kButtonTipHelp:
      OnTipHelp();
      break;  // the tip view shows the next tip as well
    case IDC_SUPPORT_BUTTON: {
      SupportButtonContext context;
      context.ask_first = GetPrivateProfileIntW(request_.model.c_str(), L"SupportDialog", 0,
                                                request_.profile.c_str()) == 1;
      context.strings = ModuleStrings(request_.resources);
      context.shell = services_.desktop.shell;
      context.boxes = services_.desktop.message_boxes;
      context.owner = window_;
      (void)OnSupportButton(support_, context);
      return;
    }
    default:
      break;
  }
  if (view_) view_->OnCommand(control, wparam, lparam);
}

// The meaning of the button depends on the type the view gave it for the current status, so that
// is read at the time of the click. Types with a command disable both buttons first, which
// prevents a second click while the command is under way. All other types close the window.
void CDetail::Impl::OnButton1() {
  LogScope log(L"CDetail::OnButton1");
  const int32_t type = view_->button_pair().button1;
  const bool popup = view_->type() == kTypePopup;
  switch (type) {
    case kTypeStop:
      log.Print(L"ButtonType : IDS_STOP\n");
      EnableJobButtons(false);
      if (popup) {
        log.Print(L"Job Cancel\n");
        CancelShownJob();
      }
      return;
    case kTypeDischarge:
      log.Print(L"ButtonType : IDS_DISCHARGE_PAPER\n");
      EnableJobButtons(false);
      (void)command_->QueueRequest(kPaperDischarge);
      return;
    case kTypeInkCancel:
    case kTypeInkStopReset:
      log.Print(type == kTypeInkCancel ? L"ButtonType : IDS_INK_CANCEL\n" : L"ButtonType : IDS_INK_STOPRESET\n");
      EnableJobButtons(false);
      // In a popup with a detail value the reset goes out on the reset channel together with the
      // job's identity. Otherwise the plain reset command is queued on the command channel.
      if (popup && status_ && status_->Detail() != 0) {
        if (SendResetCommand(true)) ++reset_attempts_;
      } else {
        (void)command_->QueueRequest(kInkReset);
      }
      if (popup) CancelShownJob();
      return;
    default:
      break;
  }
  const bool info_open = ink_info_ != nullptr && ink_info_->window() != nullptr;
  // While jobs remain or the cartridge dialog is open, the window hides instead of ending. With
  // automatic closing on, the condition table can end it later: for type 1, no jobs and no
  // cartridge dialog lead to row 7, which closes.
  if (meter_->meter().JobCount() > 0 || info_open) {
    auto_close_ = true;
    view_->ChangeDialogType(kTypeHideProgress);
    ShowView();
    return;
  }
  EndProc();
  result_ = kDetailOk;
  End(kDetailOk);
}

void CDetail::Impl::OnButton2() {
  LogScope log(L"CDetail::OnButton2");
  switch (view_->button_pair().button2) {
    case kTypeDischarge:
      log.Print(L"ButtonType : IDS_DISCHARGE_PAPER\n");
      EnableJobButtons(false);
      (void)command_->QueueRequest(kPaperDischarge);
      return;
    case kTypeInkReturn:
      log.Print(L"ButtonType : IDS_INK_RETURN\n");
      EnableJobButtons(false);
      (void)command_->QueueRequest(kInkReturn);
      return;
    case kTypeOfflineCancel: {
      log.Print(L"ButtonType : IDS_INK_OFFLINE_CANCEL\n");
      EnableJobButtons(false);
      progress::ProgressMeter& meter = meter_->meter();
      // Each pass deletes one job. It takes the first of the two jobs at the head of the queue
      // that the meter also knows: with 5 and 6 queued and only 6 known, 5 belongs to someone else
      // and is skipped. The spooler goes first, and the meter follows only if that worked. A pass
      // that deletes nothing ends the loop.
      while (meter.JobCount() > 0) {
        const std::vector<uint32_t> queued = services_.queue->FirstJobs(request_.printer, 2);
        log.Print(L"Max Job Num: %d\n", static_cast<int>(meter.JobCount()));
        bool cancelled = false;
        for (const uint32_t id : queued) {
          bool ours = false;
          for (size_t i = 0; i < meter.JobCount() && !ours; ++i) {
            const auto entry = meter.JobAt(i);
            ours = entry && entry->window_job == id;
          }
          if (!ours) continue;
          log.Print(L"Del Job ID : %d\n", static_cast<int>(id));
          if (services_.queue->DeleteJob(request_.printer, id)) {
            log.Print(L"Del Spooler Job\n");
            (void)meter.CancelJob(id, kCancelReason);
            cancelled = true;
          }
          break;
        }
        if (!cancelled) break;
      }
      EnableJobButtons(true);
      view_->buttons().ShowWindow(view_->buttons().IsVisible());
      return;
    }
    default:
      return;
  }
}

// Serves both buttons: stop also sends the printer a reset, cancel only ends the job in the meter.
// The three buttons are disabled before anything is sent, so one job is not cancelled twice.
void CDetail::Impl::OnStop(bool reset) {
  for (const int id : {kButtonStop, kButtonPause, kButtonCancel}) EnableWindow(GetDlgItem(window_, id), FALSE);
  progress_.job_buttons = false;
  if (reset && SendResetCommand(true)) ++reset_attempts_;
  if (meter_ && progress_.valid) {
    (void)meter_->meter().CancelJob(progress::ReadField<rec::JobId>(progress_.record), kCancelReason);
  }
}

void CDetail::Impl::OnPause() {
  // Disabled until the meter has acted, since a second click would be judged by a job status that
  // has not changed yet.
  EnableWindow(GetDlgItem(window_, kButtonPause), FALSE);
  if (!meter_ || !progress_.valid) return;
  const uint32_t job = progress::ReadField<rec::JobId>(progress_.record);
  const bool paused = (progress::ReadField<rec::JobStatus>(progress_.record) & progress::kJobStatusPaused) != 0;
  // The meter keeps the pending command (resume 2, pause 1) for the job's next pass.
  (void)(paused ? meter_->meter().ResumeJob(job) : meter_->meter().PauseJob(job));
}

// Runs the action that belongs to the current status. Such an action can show its own window and
// keep messages flowing, so status readings are suspended and automatic closing is off meanwhile;
// otherwise a result could close this window underneath it.
void CDetail::Impl::OnTroubleShoot() {
  LogScope log(L"CDetail::OnTroubleShoot");
  if (!status_) return;
  const TsInfo ts = status_->GetTsInfo();
  const bool saved_auto = auto_close_;
  update_suspended_ = true;
  auto_close_ = false;
  const auto call_utility = [&](const char* entry, const wchar_t* log_text) {
    log.Print(log_text);
    // The utility module is loaded for this one call and unloaded when the lambda returns, so
    // nothing from it may be kept. A missing module or entry is passed over without a message.
    win::UniqueModule utility = win::LoadModule(status_info_->session().utility_path);
    if (!utility) return;
    const FARPROC address = GetProcAddress(utility.get(), entry);
    if (address == nullptr) return;
    const wchar_t* p = request_.printer.c_str();
    const wchar_t* d = request_.driver.c_str();
    const wchar_t* o = request_.port.c_str();
    const wchar_t* m = request_.model.c_str();
    if (ts.dwType == kTroubleshootWindow) {
      const auto call = reinterpret_cast<utility::WindowActionFn>(reinterpret_cast<void*>(address));
      (void)win::GuardedNamedCall(entry, [&] { return call(p, d, o, m, ts.param); });
    } else {
      const auto call = reinterpret_cast<utility::ActionFn>(reinterpret_cast<void*>(address));
      (void)win::GuardedNamedCall(entry, [&] { return call(p, d, o, m); });
    }
  };
  switch (ts.dwType) {
    case kTroubleshootShell:
      if (services_.desktop.shell) (void)services_.desktop.shell->Open(window_, ts.text);
      break;
    case kTroubleshootHelp:
      EnableWindow(GetDlgItem(window_, kButtonTrouble), FALSE);
      (void)controls::RunHelpDialog(request_.resources, static_cast<HRSRC>(const_cast<void*>(ts.resource)), window_);
      EnableWindow(GetDlgItem(window_, kButtonTrouble), TRUE);
      break;
    case kTroubleshootUtility: call_utility(utility::kInkReplacement, L"TROUBLESHOOT_TYPE_UTILITY\n"); break;
    case kTroubleshootWindow: call_utility(utility::kWndInkReplacement, L"TROUBLESHOOT_TYPE_WINDOW\n"); break;
    case kTroubleshootSetup: call_utility(utility::kSetupFromVrx, L"TROUBLESHOOT_TYPE_SETUP\n"); break;
    case kTroubleshootPaperJam: call_utility(utility::kWndMethodPaperJam, L"TROUBLESHOOT_TYPE_PAPERJAM\n"); break;
    default: break;
  }
  update_suspended_ = false;
  auto_close_ = saved_auto;
  // Readings that arrived meanwhile were dropped. The value 1 makes GetStatus read the stored
  // status again, so the window catches up without waiting for the next poll.
  PostMessageW(window_, WM_RESULT_KXSTATUS, 1, 0);
}

void CDetail::Impl::OnLink() {
  // The address is built from the ink data of the record, so without a record there is nothing to
  // open.
  if (!status_ || !status_->HasRecord() || !status_resources_) return;
  const std::wstring query = status_->GetInkStatusURL(status_->Record(), kInkStatusUrlChars, *status_resources_,
                                                      status_info_->session().ink_url_model, ReadNationCode());
  services_.ink->OpenBuyNowURL(request_.printer, query);
}

// Opens the help page for the tip on display. A tip of 0 means none is shown. Text that is not a
// number gives context 0 and still opens help, while a negative context is refused.
void CDetail::Impl::OnTipHelp() {
  LogScope log(L"CDetail::OnTipHelp");
  // A tip k (string 2300 + k) has its help text in string 2400 + k.
  const int tip = view_->tips().rotation().current();
  if (tip == 0) return;
  // The ink tip has a partner string of its own and does not follow the offset. For the rest,
  // string 2303 leads to 2403.
  const int help = tip == IDS_INK_TIP ? IDS_INK_TIP_PAIR : tip - IDS_TIP_FIRST + IDS_TIP_PAIR_FIRST;
  const std::wstring text = ModuleText(request_.resources, help);
  const int32_t context = HelpContextNumber(text);
  if (context < 0 || services_.desktop.help == nullptr) return;
  const std::wstring file = GetDriverHelpFile(request_.printer);
  if (file.empty()) return;
  const HWND desktop = GetDesktopWindow();
  // The last four characters, in any case, decide between the two help systems, which take the
  // same context number through different calls.
  const bool chm = file.size() >= 4 && _wcsicmp(file.c_str() + file.size() - 4, L".chm") == 0;
  if (chm) {
    (void)services_.desktop.help->ShowHtmlHelpContext(desktop, file, static_cast<unsigned>(context));
  } else {
    (void)services_.desktop.help->ShowWinHelp(desktop, file, gui::kHelpContext, static_cast<std::uintptr_t>(context));
  }
}

// The value is named after the printer, or after the port if there is no printer name. A missing
// or empty text shows nothing.
void CDetail::Impl::OnServiceMessage() {
  const RegKey data(HKEY_CURRENT_USER, kServiceMessageKey);
  const std::wstring& name = request_.printer.empty() ? request_.port : request_.printer;
  const std::wstring text = data.QueryString(name.c_str());
  if (text.empty() || services_.desktop.message_boxes == nullptr) return;
  (void)services_.desktop.message_boxes->Show(window_, text, L"Service Call Error!", MB_OK | MB_ICONINFORMATION);
}

void CDetail::Impl::OnCartridgeInformation() {
  LogScope log(L"CDetail::OnCartridgeInformation");
  // The button can be pressed again while the dialog runs its loop; a second dialog would
  // overwrite the pointer to the first.
  if (ink_info_ != nullptr) return;
  log.Print(L"IDC_CSICINFO_BTN\n");
  const bool by_printer = !request_.printer.empty();
  // The dialog gets a channel of its own instead of command_, so its replies do not mix with those
  // OnKxSendRev handles. The channel is declared before the dialog and so outlives it.
  CKxCmdChnl channel(CKxApiBase::Process(), by_printer ? kxapi::kNameByPrinter : kxapi::kNameByPort,
                     ToU16(by_printer ? request_.printer : request_.port));
  UseMachineCommunity(channel);
  KxCartridgeChannel cartridges(channel);
  InkInfoDialogModel::Options options;
  if (status_ && status_->HasRecord()) {
    options.have_ink_codes = true;
    for (int s = 0; s < kCartridgeSlots; ++s) {
      options.ink_codes[static_cast<size_t>(s)] = status_->Record().InkCode[s];
    }
  }
  CInkInfoDlg dialog(request_.resources, cartridges, InfoFileCsic(request_.profile), options);
  ink_info_ = &dialog;
  log.Print(L"DoModal\n");
  (void)dialog.DoModal(window_);
  // The dialog is about to leave the stack, so the member and the view's handle are cleared right
  // after the loop ends. While it ran, GetStatus used the pointer to refresh its icons.
  ink_info_ = nullptr;
  if (view_) view_->SetInkInfoDialog(nullptr);
}

void CDetail::Impl::OnVersion() {
  const PrinterIdentity id{request_.printer, request_.driver, request_.port, request_.model};
  const VersionFacts facts = CollectVersionFacts(id, request_.profile, controls::OwnModule());
  (void)ShowVersionDialog(window_, request_.resources, facts);
}

void CDetail::Impl::MessageBoxOf(int text_id, UINT flags) {
  // The observer hears of the box even when there is no service to show it. Before the dialog
  // exists window_ is null, and the box has no owner.
  if (services_.observer) services_.observer->OnMessageBox(text_id);
  if (services_.desktop.message_boxes == nullptr) return;
  const std::wstring text = ModuleText(request_.resources, text_id);
  const std::wstring caption = ModuleText(request_.resources, window::kStringTitle);
  (void)services_.desktop.message_boxes->Show(window_, text, caption, flags);
}

// ---- End --------------------------------------------------------------------

void CDetail::Impl::EndProc() {
  if (ended_) return;
  LogScope log(L"CDetail::EndProc");
  ending_ = true;
  ended_ = true;
  // The watchdog goes before the status thread: once that thread stops counting, it would
  // otherwise report an emergency for a window that is closing.
  if (watchdog_) watchdog_->Shutdown();
  if (ink_info_ != nullptr && ink_info_->window() != nullptr) {
    // The cartridge dialog runs a nested loop inside this window's handler, so it has to end
    // before the outer dialog can return.
    gui::EndModalDialog(ink_info_->window(), IDCANCEL);
  }
  if (view_) view_->Uninitialize();
  if (window_ != nullptr) ShowWindow(window_, SW_HIDE);
  // The entry is given back before the waits below, so a new window for this printer does not have
  // to wait until these threads have ended.
  if (registered_) {
    (void)ReleaseMapEntry(table_mapping_.get(), request_.printer.c_str(), request_.port.c_str(),
                          window_table::kKindStatusWindow);
    table_mapping_.reset();
    registered_ = false;
  }
  // The sound stops before its library goes.
  if (services_.desktop.sound) services_.desktop.sound->Stop();
  sound_library_.reset();
  sound_module_ = nullptr;
  if (status_channel_) status_channel_->EndStatusThread(true);
  if (window_ != nullptr) {
    for (const UINT_PTR timer : {kTimerProgress, kTimerWaitRetry, kTimerStartDelay, kTimerResetRetry}) {
      KillTimer(window_, timer);
    }
  }
  // Released only after the status thread has ended and the view was taken down, since the view
  // was filled from this object.
  status_.reset();
  // The three command threads are told together, then waited for: closing
  // waits for one receive at most, not for three in a row.
  for (CKxCmdChnl* channel : {command_.get(), ink_remain_.get(), reset_.get()}) {
    if (channel) channel->EndBlockingThread(false);
  }
  for (CKxCmdChnl* channel : {command_.get(), ink_remain_.get(), reset_.get()}) {
    if (channel) {
      channel->EndBlockingThread(true);
      channel->CloseChannel();
    }
  }
  // The meter stays as an object but gets no window any more, so it has nothing to post to after
  // this point.
  if (meter_) meter_->SetWindow(nullptr);
  if (CurrentStatusWindow() == window_ && window_ != nullptr) SetCurrentStatusWindow(nullptr);
}

// Records the code and asks the dialog loop to stop; the loop returns only after the current
// handler is done. DoModal returns result_, so the last call decides. It does no cleanup of its
// own.
void CDetail::Impl::End(INT_PTR code) {
  result_ = code;
  if (window_ != nullptr) gui::EndModalDialog(window_, code);
}

// ---- CDetail ----------------------------------------------------------------

CDetail::CDetail(DetailServices services) : impl_(std::make_unique<Impl>(services)) {}
// Defined here, where Impl is complete, because destroying a unique_ptr needs the full type.
CDetail::~CDetail() = default;

INT_PTR CDetail::DoModal(const DetailRequest& request) { return impl_->DoModal(request); }

}  // namespace vrx::detail
