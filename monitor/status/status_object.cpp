/*
 * Turns one printer reply, or the lack of one, into a CPrinterStatus. DecideStatusObject works
 * without the operating system: the channel selects the kind, the reply gives a number and perhaps
 * a record, the number selects a StatusInfo row, and the buttons are adjusted on a copy of that
 * row. CreateStatusObject supplies the session's ink slots and a spooler probe and, once a profile
 * path is set, adds the trouble-shooting information through SetTroubleDialogInfo and
 * TroubleFromUtility. SetProfilePath therefore has to run before the first status that should
 * carry it.
 */
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/log/scope_log.h"
#include "monitor/contract/kxapi_contract.h"
#include "monitor/status/status_info.h"
#include "monitor/status/status_parser.h"

namespace vrx {
namespace {

// Three bytes without a terminator, so sizeof is exactly what ReadHbmStatus compares and skips.
constexpr uint8_t kHbmHeader[] = {'h', 'b', 'm'};
constexpr uint8_t kHbmStatusBlock = 0xFE;
constexpr uint8_t kHbmEndBlock = 0xFF;

// Connections other than the local status channel offer no job buttons.
bool ButtonsFollowConnection(const StatusObjectRequest& request) {
  // Channel 0 without the remote flag gives false, like the status channel; the remote flag gives
  // true on any channel.
  return request.remote || (request.channel != 0 && request.channel != kxapi::kChannelStatus);
}

// Number 1 gives TSS001. The buffer holds any int32_t: 3 letters, at most 11 characters of number
// and the terminator.
std::wstring TroubleKey(int32_t trouble_no) {
  wchar_t key[24] = {};
  std::swprintf(key, sizeof key / sizeof key[0], L"TSS%03d", static_cast<int>(trouble_no));
  return key;
}

}  // namespace

// Walks blocks of type byte, length byte and data. In h b m 01 02 AA BB FE 01 07 the first block
// moves pos from 3 to 7, and the byte at 9 gives status 7.
std::optional<int32_t> ReadHbmStatus(std::span<const uint8_t> reply) {
  if (reply.size() < sizeof kHbmHeader || std::memcmp(reply.data(), kHbmHeader, sizeof kHbmHeader) != 0) {
    return std::nullopt;
  }
  size_t pos = sizeof kHbmHeader;
  // The length check below precedes every advance, so pos stays within the reply and the unsigned
  // subtraction cannot wrap.
  while (reply.size() - pos >= 2) {
    const uint8_t type = reply[pos];
    const size_t length = reply[pos + 1];
    // Tested before the type, so FE 05 16 gives no status although its first data byte is present.
    if (reply.size() - pos - 2 < length) return std::nullopt;  // block runs past the reply
    if (type == kHbmEndBlock) return std::nullopt;
    if (type == kHbmStatusBlock) {
      if (length == 0) return std::nullopt;  // no status byte to read
      return reply[pos + 2];
    }
    pos += 2 + length;
  }
  return std::nullopt;
}

CStatusInfo::CStatusInfo(StatusSession session, Services services)
    : session_(std::move(session)), services_(services) {
  // Clamped once here for CreateStatusObject and the member GetStatusNo. The static functions use
  // the count their caller passes.
  session_.ink_slots = ClampInkSlots(session_.ink_slots);
}

void CStatusInfo::SetProfilePath(const std::wstring& path) {
  LogScope log(L"CStatusInfo::SetProfilePath");
  profile_path_ = path;
  htm_registered_ = services_.trouble && services_.trouble->HtmClassRegistered();
}

int32_t CStatusInfo::GetStatusNo(const StatusRecord& record) const { return GetStatusNo(record, session_.ink_slots); }

// A record that matches no row gives 0, which DecideStatusObject looks up like any other number.
int32_t CStatusInfo::GetStatusNo(const StatusRecord& record, int ink_slots) {
  LogScope log(L"CStatusInfo::GetStatusNo");
  const int row = FindStatusCodeRow(record, ink_slots);
  log.Print(L"StatusCode Table index : %d\n", row);
  return row < 0 ? 0 : kStatusCodes[static_cast<size_t>(row)].real_no;
}

int CStatusInfo::SearchStatusInfo(int32_t kind, int32_t real_no) {
  LogScope log(L"CStatusInfo::SearchStatusInfo");
  const int row = FindStatusInfoRow(kind, real_no);
  log.Print(L"StatusInfo Table index : %d\n", row);
  return row;
}

// A given reply is parsed before the forced number is applied, so a bad reply gives null even when
// a number is forced. For a kind other than printer or hbm the reply is not read at all.
std::unique_ptr<CPrinterStatus> CStatusInfo::DecideStatusObject(const StatusObjectRequest& request,
                                                                 const JobProbe& has_jobs) {
  LogScope log(L"CStatusInfo::DecideStatusObject");
  const int32_t kind = ChannelKind(request.channel);
  StatusRecord record;
  std::memset(&record, 0, sizeof record);
  bool has_record = false;
  int32_t status_no = kStatusNoDefault;

  if (request.reply) {
    const std::span<const uint8_t> reply = *request.reply;
    if (kind == kKindPrinter) {
      // ConvertStatusInfo takes an int, and a larger size would not survive the cast.
      if (reply.size() > INT_MAX ||
          !ConvertStatusInfo(&record, reply.data(), static_cast<int>(reply.size()))) {
        return nullptr;
      }
      status_no = GetStatusNo(record, request.ink_slots);
      record.Condition.Warning = WarningBits(record);
      record.Condition.Error = InkStateBits(record, request.ink_slots);
      has_record = true;
    } else if (kind == kKindHbm) {
      const auto hbm = ReadHbmStatus(reply);
      if (!hbm) return nullptr;
      // An hbm reply yields a number and no record, so has_record stays false.
      status_no = *hbm;
    }
  }
  if (request.forced_no != 0) status_no = request.forced_no;
  log.Print(L"StatusNo : %d\n", status_no);

  int row = SearchStatusInfo(kind, status_no);
  // An unknown number is replaced, not refused: 77 forced on the status channel ends in the
  // default row, and the object then reports -1.
  if (row < 0) row = SearchStatusInfo(kind, kStatusNoDefault);
  if (row < 0) return nullptr;
  // A copy, because the button changes below belong to this one status and not to the table.
  StatusInfo entry = kStatusInfos[static_cast<size_t>(row)];

  // This branch comes before the connection rule, so a remote printer keeps its offline cancel
  // button while a job waits.
  if (entry.ButtonType2 == kButtonOfflineCancel) {
    // Only a spooler that answered "no job" takes the button away; one that
    // cannot be asked leaves the row as it is.
    const std::optional<bool> jobs = has_jobs ? has_jobs() : std::nullopt;
    if (jobs && !*jobs) {
      log.Print(L"Job Not found\n");
      entry.ButtonType2 = kButtonNone;
    }
  } else if (ButtonsFollowConnection(request) &&
             !(entry.ButtonType == kButtonClose && entry.ButtonType2 == kButtonNone)) {
    log.Print(L"Button info changing\n");
    // Without detail any first button becomes the plain one, with detail only the trouble button
    // does. Buttons 1606/1608 over a remote connection become 1606/0 in detail and 1601/0
    // otherwise.
    if (request.detail == 0 || entry.ButtonType == kButtonTrouble) entry.ButtonType = kButtonPlain;
    entry.ButtonType2 = kButtonNone;
  }

  const DisplayEntry display = FindDisplayEntry(entry.DisplayType).value_or(DisplayEntry{});
  return std::unique_ptr<CPrinterStatus>(
      new (std::nothrow) CPrinterStatus(has_record ? &record : nullptr, entry, display, TsInfo{}, request.detail));
}

std::unique_ptr<CPrinterStatus> CStatusInfo::CreateStatusObject(uint32_t channel, const uint8_t* reply, int length,
                                                                 int32_t forced_no, bool remote,
                                                                 int32_t detail) const {
  LogScope log(L"CStatusInfo::CreateStatusObject");
  StatusObjectRequest request;
  request.channel = channel;
  // A null pointer means no reply and leads to the forced or default row. A non-null pointer with
  // length 0 or -1 becomes an empty reply, which the status channel answers with null.
  if (reply) request.reply = std::span<const uint8_t>(reply, length > 0 ? static_cast<size_t>(length) : 0);
  request.forced_no = forced_no;
  request.remote = remote;
  request.detail = detail;
  request.ink_slots = session_.ink_slots;
  auto status = DecideStatusObject(request, [this]() -> std::optional<bool> {
    if (!services_.spooler) return std::nullopt;
    return services_.spooler->HasJobs(session_.printer);
  });
  if (!status) return nullptr;
  if (!profile_path_.empty()) {
    TsInfo ts;
    SetTroubleDialogInfo(status->Info(), ts);
    status->SetTsInfo(std::move(ts));
  }
  log.Print(L"CreateStatusObject success\n");
  return status;
}

// Asks the language switch, then the utility module, then the help page, and stops at the first
// that decides. The reset of ts comes first because the early returns leave the other fields as
// they are.
void CStatusInfo::SetTroubleDialogInfo(const StatusInfo& entry, TsInfo& ts) const {
  LogScope log(L"CStatusInfo::SetTroubleDialogInfo");
  ts = TsInfo{};
  TroubleQueries* trouble = services_.trouble;
  if (trouble) {
    // A missing switch leaves the help on.
    const auto enabled = trouble->LanguageInt(profile_path_, TroubleKey(entry.TroubleNo), 1);
    if (enabled && *enabled == 0) {
      log.Print(L"CStatusInfo::SetTroubleDialogInfo GetCurLangInt() == 0\n");
      return;
    }
  }
  // Read as a signed 16-bit value: 0xFFFF counts as -1 and goes straight to the help page without
  // loading the utility.
  if (trouble && static_cast<int16_t>(entry.TroubleParam) >= 0) {
    const uint32_t type = TroubleFromUtility(entry);
    if (type != kTroubleshootNone) {
      ts.dwType = type;
      if (type == kTroubleshootWindow) ts.param = static_cast<uint16_t>(entry.TroubleParam);
      return;
    }
  }
  // The sum is made in 64 bits so that no TroubleNo can overflow it before the range test.
  // TroubleNo 2 gives page 11012.
  const int64_t help_id = int64_t{kHelpPageBase} + entry.TroubleNo;
  const void* help = services_.resources && help_id >= 0 && help_id <= UINT16_MAX
                         ? services_.resources->FindHelpPage(static_cast<uint32_t>(help_id))
                         : nullptr;
  if (help) {
    ts.dwType = kTroubleshootHelp;
    ts.resource = help;
  } else {
    log.Print(L"CStatusInfo::SetTroubleDialogInfo pTsInfo->dwType = 0 return\n");
  }
}

// Picks the kind of help by status number and by what the module exports; kTroubleshootNone sends
// the caller on to the help page. The caller must have checked services_.trouble. The module is
// freed on return, so nothing obtained from it may be kept.
uint32_t CStatusInfo::TroubleFromUtility(const StatusInfo& entry) const {
  LogScope log(L"CStatusInfo::TroubleFromUtility");
  const bool local = services_.trouble->IsLocalPrinter();
  const std::unique_ptr<UtilityModule> module = services_.trouble->LoadUtility();
  if (!module) return kTroubleshootNone;

  const auto window = [&]() -> uint32_t {
    if (!module->Exports(UtilityEntry::kWndInkReplacement)) return kTroubleshootNone;
    log.Print(L"Ink Replacement Window\n");
    return kTroubleshootWindow;
  };
  // Only an answer of 0 selects the window; no answer counts as support. If the window is not
  // exported the result is none, and the utility is not tried.
  const auto ink_replacement = [&]() -> uint32_t {
    const auto answer = module->IsSupportType(session_.printer, session_.driver, kSupportInkReplacement);
    if (answer && *answer == 0) return window();
    if (!module->Exports(UtilityEntry::kInkReplacement)) return kTroubleshootNone;
    log.Print(L"Ink Replacement Utility\n");
    return kTroubleshootUtility;
  };
  // Here no answer counts as a refusal, the reverse of ink_replacement.
  const auto paper_jam = [&]() -> uint32_t {
    const auto answer = module->IsSupportType(session_.printer, session_.driver, kSupportPaperJam);
    if (!answer || *answer == 0 || !module->Exports(UtilityEntry::kWndMethodPaperJam)) return kTroubleshootNone;
    log.Print(L"Paper Jam Window\n");
    return kTroubleshootPaperJam;
  };

  const int32_t status_no = entry.RealStatusNo;
  // Tested before the connection, so a remote paper jam still gets its own window. Any other
  // remote status goes to the ink window without the support question.
  if (status_no == 6) return paper_jam();
  if (!local) return window();
  if (status_no == 19 && session_.setup_utility != 0) {
    if (!module->Exports(UtilityEntry::kSetupFromVrx)) return kTroubleshootNone;
    log.Print(L"Setup Utility\n");
    return kTroubleshootSetup;
  }
  return ink_replacement();
}

// Only attribute bit 0x400 decides; the status is just logged. A printer that cannot be queried
// counts as not offline.
bool CStatusInfo::CheckPrinterOffline(const std::wstring& printer) const {
  LogScope log(L"CStatusInfo::CheckPrinterOffline");
  if (!services_.spooler) return false;
  const auto state = services_.spooler->QueryPrinterState(printer);
  if (!state) return false;
  log.Print(L"Printer Attributes : %08X\n", state->attributes);
  log.Print(L"Printer Status : %08X\n", state->status);
  if (!(state->attributes & kPrinterAttributeWorkOffline)) return false;
  log.Print(L"Printer is Offline !!\n");
  return true;
}

std::optional<bool> JobsFromSizeQuery(bool succeeded, uint32_t last_error, uint32_t needed) {
  constexpr uint32_t kErrorInsufficientBuffer = 122;
  if (succeeded) return needed != 0;
  // Both conditions are needed: error 6 with 240 in needed gives no answer, and neither does 122
  // with 0.
  if (last_error == kErrorInsufficientBuffer && needed != 0) return true;
  return std::nullopt;
}

// The record converters: the reply parser behind CStatusInfo's interface.
namespace {
// A negative length must not reach the cast, which would turn it into a huge size.
std::span<const uint8_t> ReplySpan(const uint8_t* reply, int length) {
  if (!reply || length <= 0) return {};
  return {reply, static_cast<size_t>(length)};
}
}  // namespace

// The null test comes first because the parser takes the record by reference.
bool CStatusInfo::ConvertStatusInfo(StatusRecord* record, const uint8_t* reply, int length) {
  LogScope log(L"CStatusInfo::ConvertStatusInfo");
  return record && ParseStatusReply(ReplySpan(reply, length), *record) == ReplyError::kOk;
}

bool CStatusInfo::ConvertAsciiStatus(StatusRecord* record, const uint8_t* reply, int length) {
  return record && ParseAsciiStatus(ReplySpan(reply, length), *record) == ReplyError::kOk;
}

bool CStatusInfo::ConvertBinaryStatus(StatusRecord* record, const uint8_t* reply, int length) {
  return record && ParseBinaryStatus(ReplySpan(reply, length), *record) == ReplyError::kOk;
}

}  // namespace vrx
