/*
 * Loads the printer communication library for its first user, shares it between counted handles
 * and unloads it when the last one goes. A CKxApi counts itself in, copies the entry table and
 * calls the library through the platform's fault guard; CKxApiChannel adds picking a channel from
 * the printer's list, opening and closing it. The base runs the list and device ID queries and
 * keeps one answer of each, tagged with its printer. A base must outlive its handles, and a
 * channel must be selected before it is opened.
 */
#include "monitor/comm/kx_api.h"

#include <algorithm>
#include <cstring>

#include "common/log/scope_log.h"

namespace vrx {
namespace {

// Order matters: SelectStatusChannel takes the first row the printer offers with the status mode.
// No row may be 0, because EnumStatusChannel returns 0 to end that walk.
constexpr uint32_t kStatusChannels[] = {kxapi::kChannelNetwork, kxapi::kChannelStatus, kxapi::kChannelStatus2,
                                        kxapi::kChannelStatus3, kxapi::kChannelHbm};

}  // namespace

std::span<const uint32_t> StatusChannels() { return kStatusChannels; }

std::string DeviceIdText(const std::vector<uint8_t>& bytes) {
  // Without a zero the whole vector is taken. KxTwoCallBytes adds a zeroed byte, so text filling
  // the announced size still ends cleanly.
  const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
  return std::string(bytes.begin(), end);
}

bool KxApiTable::complete() const {
  return initialize && release && get_device_id && get_available_channel && open_channel && close_channel &&
         set_option && get_option && receive_cancel && get_status && receive && send;
}

std::vector<kxapi::ChannelEntry> ParseChannelEntries(std::span<const uint8_t> buffer, int count) {
  std::vector<kxapi::ChannelEntry> entries;
  // Negative counts must stop here: cast to size_t, -1 would become a huge count and only the
  // buffer size would limit it.
  if (count <= 0) return entries;
  // An entry takes 8 bytes, so 9 claimed entries in 28 bytes give min(9, 3) = 3 and the last 4
  // bytes are dropped.
  const size_t n = std::min(static_cast<size_t>(count), buffer.size() / sizeof(kxapi::ChannelEntry));
  entries.resize(n);
  // Copied bytewise because a byte buffer need not be aligned for ChannelEntry; with n at 0 both
  // pointers may be null, so the copy is skipped.
  if (n) std::memcpy(entries.data(), buffer.data(), n * sizeof(kxapi::ChannelEntry));
  return entries;
}

std::string DeviceIdModel(std::string_view device_id) {
  // In "MFG:ORVEK;MDL:ABC-123;CMD:X;" the tag is at 10 and the next ';' at 21, so 21 - 10 - 4 = 7
  // characters are taken from 14: "ABC-123".
  const size_t at = device_id.find("MDL:");
  if (at == std::string_view::npos) return {};
  const size_t end = device_id.find(';', at + 4);
  if (end == std::string_view::npos) return {};
  return std::string(device_id.substr(at + 4, end - at - 4));
}

uint32_t EnumStatusChannel(int index) {
  if (index < 0 || index >= static_cast<int>(std::size(kStatusChannels))) return 0;
  return kStatusChannels[index];
}

ConnectionKind ConnectionOf(const kxapi::ChannelEntry& entry) {
  // The shared bit decides first: the network channel without it still counts as local.
  if (!(entry.mode & kxapi::kModeShared)) return ConnectionKind::kLocal;
  return entry.channel == kxapi::kChannelNetwork ? ConnectionKind::kNetwork : ConnectionKind::kShared;
}

CKxApiBase::~CKxApiBase() {
  std::lock_guard lock(state_mutex_);
  // Zeroing the count gets past DestroyLocked's in-use check, so the library is released and
  // unloaded even if handles were still counted.
  use_count_ = 0;
  DestroyLocked();
}

bool CKxApiBase::enabled() const {
  std::lock_guard lock(state_mutex_);
  return enabled_;
}

int CKxApiBase::use_count() const {
  std::lock_guard lock(state_mutex_);
  return use_count_;
}

int CKxApiBase::init_result() const {
  std::lock_guard lock(state_mutex_);
  return kx_api_;
}

KxApiTable CKxApiBase::table() const {
  std::lock_guard lock(state_mutex_);
  return table_;
}

bool CKxApiBase::Initialize() {
  std::lock_guard lock(state_mutex_);
  return InitializeLocked();
}

// The caller holds state_mutex_. The mutex is not recursive, so code in here reads enabled_
// directly; calling enabled() would lock it twice.
bool CKxApiBase::InitializeLocked() {
  LogScope log(L"CKxApiBase::Initialize");
  if (!loaded_) {
    table_ = {};
    loaded_ = platform_.Load(table_);
    if (!loaded_) return false;
  }
  // A negative kx_api_ means no initialisation is outstanding, so repeated calls do not initialise
  // twice. With an incomplete table the library stays loaded but disabled.
  if (!enabled_ && kx_api_ < 0 && table_.complete()) {
    log.Print(L"Before:KXInitialize()\n");
    const auto initialize = table_.initialize;
    kx_api_ = platform_.Guarded("KXInitialize", [&] { return initialize(); });
    enabled_ = kx_api_ == kxapi::kOk;
    log.Print(L"After:KXInitialize(), m_hKxApi : %d, m_bEnable : %d\n", kx_api_, enabled_ ? 1 : 0);
    // A refusal of -3 becomes -1, so a later call tries again. A positive result such as 5 is
    // kept: it blocks another try and makes DestroyLocked call KXRelease.
    if (!enabled_) kx_api_ = kx_api_ >= 0 ? kx_api_ : -1;
  }
  return enabled_;
}

void CKxApiBase::Destroy() {
  std::lock_guard lock(state_mutex_);
  DestroyLocked();
}

// The caller holds state_mutex_. While any use is counted this returns at once, which is why
// RemoveUse can call it every time.
void CKxApiBase::DestroyLocked() {
  if (use_count_ > 0 || !loaded_) return;
  LogScope log(L"CKxApiBase::Destroy");
  {
    // Kept answers go with the library, so a later load starts by asking the printer again.
    std::lock_guard channels(channel_mutex_);
    channels_.clear();
    channel_count_ = -1;
  }
  {
    std::lock_guard device(device_id_mutex_);
    device_id_.reset();
    device_id_result_ = 0;
  }
  // Release pairs with an initialisation that gave 0 or more; after a negative result there is
  // nothing to release, only to unload.
  if (kx_api_ >= 0 && table_.release) {
    const auto release = table_.release;
    (void)platform_.Guarded("KXRelease", [&] { return release(); });
  }
  // Released or not, the library is unloaded below: nothing of it stays usable.
  kx_api_ = -1;
  enabled_ = false;
  table_ = {};
  platform_.Unload();
  loaded_ = false;
}

void CKxApiBase::AddUse() {
  std::lock_guard lock(state_mutex_);
  // Counted before initialising and even if that fails, so each handle's RemoveUse has its match
  // and the last one unloads a library that loaded but would not start.
  ++use_count_;
  if (!enabled_) (void)InitializeLocked();
}

void CKxApiBase::RemoveUse() {
  std::lock_guard lock(state_mutex_);
  if (use_count_ > 0) --use_count_;
  DestroyLocked();
}

int CKxApiBase::KXGetAvailableChannel(int name_kind, std::u16string_view name,
                                      std::vector<kxapi::ChannelEntry>* entries) {
  LogScope log(L"CKxApiBase::KXGetAvailableChannel");
  std::lock_guard lock(channel_mutex_);
  if (!enabled()) return -1;
  const PrinterKey printer{name_kind, std::u16string(name)};
  if (channel_count_ <= 0 || channel_printer_ != printer) {
    // The old list is dropped before anything can fail, so an error for a new printer cannot leave
    // the previous printer's channels in place.
    channels_.clear();
    channel_count_ = -1;
    channel_printer_ = printer;
    const auto ansi = platform_.ToAnsi(name);
    if (!ansi) {
      log.Print(L"PrinterName Convert Error : %d\n", -1);
      return -1;
    }
    const auto get = table().get_available_channel;
    std::vector<uint8_t> buffer;
    const TwoCallOutcome fetched = KxTwoCallBytes(
        [&](uint8_t* bytes, int* size) {
          // A null buffer marks the size query and a non-null one the fetch, which is how one
          // lambda serves and logs both calls.
          log.Print(bytes ? L"Before:KXGetAvailableChannel(2nd)\n" : L"Before:KXGetAvailableChannel(1st)\n");
          const int result = platform_.Guarded(bytes ? "KXGetAvailableChannel(2nd)" : "KXGetAvailableChannel(1st)",
                                               [&] { return get(name_kind, ansi->c_str(), bytes, size); });
          log.Print(bytes ? L"After:KXGetAvailableChannel(2nd), result(ChannelCount) : %d\n"
                          : L"After:KXGetAvailableChannel(1st), result : %d\n",
                    result);
          return result;
        },
        buffer);
    // Any other stage leaves no list to read, and the buffer may be empty, where pop_back would be
    // undefined. On these early returns the caller's entries stay untouched.
    if (fetched.stage != TwoCallOutcome::Stage::kSecondCall) return -1;
    const int result = fetched.result;
    buffer.pop_back();  // the zeroed byte beyond what the library may write
    channels_ = ParseChannelEntries(buffer, result);
    // Nothing parsed, whether from a zero or a negative result, gives -1, and the next query asks
    // the library again.
    channel_count_ = channels_.empty() ? -1 : static_cast<int>(channels_.size());
    for (const auto& e : channels_) log.Print(L"Channel = %#x, Mode = %#x\n", e.channel, e.mode);
  }
  if (entries) *entries = channels_;
  return channel_count_;
}

std::string CKxApiBase::KXGetDeviceID(int name_kind, std::u16string_view name, int* result) {
  LogScope log(L"CKxApiBase::KXGetDeviceID");
  std::lock_guard lock(device_id_mutex_);
  const PrinterKey printer{name_kind, std::u16string(name)};
  if (device_id_ && device_id_printer_ == printer) {
    if (result) *result = kxapi::kOk;
    return *device_id_;
  }
  device_id_.reset();
  // Stays -1 when the library is disabled or the name cannot be converted, as no call is made
  // then.
  int last = -1;
  std::string text;
  const auto ansi = platform_.ToAnsi(name);
  if (enabled() && ansi) {
    const auto get = table().get_device_id;
    std::vector<uint8_t> buffer;
    const TwoCallOutcome fetched = KxTwoCallBytes(
        [&](uint8_t* bytes, int* size) {
          return platform_.Guarded(bytes ? "KXGetDeviceID(2nd)" : "KXGetDeviceID(1st)", [&] {
            return get(name_kind, ansi->c_str(), reinterpret_cast<char*>(bytes), size);
          });
        },
        buffer);
    // This is the first call's result when no second call followed. It can be kOk with no text, so
    // callers must check the returned string too.
    last = fetched.result;
    if (fetched.stage == TwoCallOutcome::Stage::kSecondCall) text = DeviceIdText(buffer);
  } else if (!ansi) {
    log.Print(L"PrinterName Convert Error : %d\n", -1);
  }
  device_id_result_ = last;
  if (result) *result = last;
  // Only a successful call with text is taken and kept.
  if (last != kxapi::kOk || text.empty()) return {};
  device_id_ = text;
  device_id_printer_ = printer;
  return text;
}

void CKxApiBase::Refresh() {
  {
    // Waits for a running list query to finish, then drops its answer. The printer keys can stay,
    // since an empty slot forces a new query anyway.
    std::lock_guard lock(channel_mutex_);
    channels_.clear();
    channel_count_ = -1;
  }
  std::lock_guard lock(device_id_mutex_);
  device_id_.reset();
  device_id_result_ = 0;
}

int CKxApiBase::KXOpenChannel(int name_kind, std::u16string_view name, uint32_t channel) {
  LogScope log(L"CKxApiBase::KXOpenChannel");
  if (!enabled()) return -1;
  const auto ansi = platform_.ToAnsi(name);
  if (!ansi) {
    log.Print(L"PrinterName Convert Error : %d\n", -1);
    return -1;
  }
  const auto open = table().open_channel;
  const int handle = platform_.Guarded("KXOpenChannel", [&] { return open(name_kind, ansi->c_str(), channel); });
  // Zero and negative results are folded into -1, so callers need only test for a handle above 0.
  return handle > 0 ? handle : -1;
}

CKxApi::CKxApi(CKxApiBase& base) : base_(base) {
  // Must come first: it loads the library and fills the table copied next. The counted use then
  // keeps those pointers valid for the life of the handle.
  base_.AddUse();
  table_ = base_.table();
  // The lock is released between these calls, so another thread may enable the library after an
  // empty table was copied; complete() tests the copy itself.
  enabled_ = base_.enabled() && table_.complete();
}

CKxApi::~CKxApi() { base_.RemoveUse(); }

int CKxApi::KXCloseChannel(int handle) {
  // The test is on the entry pointer, not on enabled(); the four calls below follow the same
  // pattern.
  if (!table_.close_channel) return kxapi::kEntryMissing;
  const auto close = table_.close_channel;
  return base_.platform().Guarded("KXCloseChannel", [&] { return close(handle); });
}

int CKxApi::KXGetStatus(int handle, uint8_t* buffer, int* size) {
  if (!table_.get_status) return kxapi::kEntryMissing;
  const auto get = table_.get_status;
  return base_.platform().Guarded("KXGetStatus", [&] { return get(handle, buffer, size); });
}

int CKxApi::KXSend(int handle, const uint8_t* bytes, int length) {
  if (!table_.send) return kxapi::kEntryMissing;
  const auto send = table_.send;
  return base_.platform().Guarded("KXSend", [&] { return send(handle, bytes, length); });
}

int CKxApi::KXReceive(int handle, uint8_t* buffer, int* size, int timeout_ms) {
  if (!table_.receive) return kxapi::kEntryMissing;
  const auto receive = table_.receive;
  return base_.platform().Guarded("KXReceive", [&] { return receive(handle, buffer, size, timeout_ms); });
}

int CKxApi::KXReceiveCancel(int handle) {
  if (!table_.receive_cancel) return kxapi::kEntryMissing;
  const auto cancel = table_.receive_cancel;
  return base_.platform().Guarded("KXReceiveCancel", [&] { return cancel(handle); });
}

CKxApiChannel::CKxApiChannel(CKxApiBase& base, int name_kind, std::u16string_view name, uint32_t channel,
                             uint16_t mode_mask)
    : CKxApi(base), name_kind_(name_kind) {
  // Leaving named_ false makes each later SelectChannel return -1 without asking for a list.
  if (!enabled() || (name_kind != kxapi::kNameByPort && name_kind != kxapi::kNameByPrinter)) return;
  name_ = name;
  named_ = true;
  if (channel != 0) (void)SelectChannel(channel, mode_mask);
}

// Runs before ~CKxApi, so the channel is closed while this handle's use still keeps the library
// loaded.
CKxApiChannel::~CKxApiChannel() { CloseChannel(); }

int CKxApiChannel::SelectChannel(uint32_t channel, uint16_t mode_mask) {
  LogScope log(L"CKxApiChannel::SelectChannel");
  // An open channel keeps its selection; CloseChannel has to come first.
  if (handle_ > 0) return -1;
  std::vector<kxapi::ChannelEntry> entries;
  if (!named_ || base().KXGetAvailableChannel(name_kind_, name_, &entries) <= 0) {
    selected_ = false;
    log.Print(L"failed KXGetAvailableChannel()\n");
    return -1;
  }
  log.Print(L"SelChannel = %#x, SelMode = %#x\n", channel, mode_mask);
  selection_ = {};
  for (const auto& entry : entries) {
    if (entry.channel != channel) continue;
    // All mask bits are required: mode 0x0003 with mask 0x0004 gives 0 and fails, while mask 0
    // accepts every mode. The search ends at the first entry with this number, even on a mode
    // mismatch.
    if ((entry.mode & mode_mask) == mode_mask) selection_ = entry;
    break;
  }
  // A cleared selection has channel 0, so without the second test a request for channel 0 would
  // count as selected.
  selected_ = selection_.channel == channel && channel != 0;
  log.Print(L"result get channel: Channel = %#x, Mode = %#x\n", selection_.channel, selection_.mode);
  return selected_ ? 1 : 0;
}

uint32_t CKxApiChannel::SelectStatusChannel() {
  for (int index = 0;; ++index) {
    const uint32_t channel = EnumStatusChannel(index);
    if (channel == 0) return 0;
    // Both 0 and -1 move on to the next row, so with a channel already open all rows fail and the
    // result is 0.
    if (SelectChannel(channel, kxapi::kModeStatus) == 1) return channel;
  }
}

int CKxApiChannel::OpenChannel() {
  if (!selected_) return -1;
  if (handle_ > 0) return handle_;
  // A failed open stores -1, so calling again retries; an open channel returns its existing handle
  // instead.
  handle_ = base().KXOpenChannel(name_kind_, name_, selection_.channel);
  return handle_;
}

void CKxApiChannel::CloseChannel() {
  if (handle_ > 0) (void)KXCloseChannel(handle_);
  // Reset whatever the close returned, so the destructor does not close the same handle again. The
  // selection survives and the channel can be reopened.
  handle_ = -1;
}

bool IsPrinterReachedLocally(CKxApiBase& base, std::u16string_view printer, std::u16string_view port) {
  LogScope log(L"IsPrinterReachedLocally");
  const bool by_printer = !printer.empty();
  CKxApiChannel channel(base, by_printer ? kxapi::kNameByPrinter : kxapi::kNameByPort, by_printer ? printer : port);
  // Mode 0x0007 passes; 0x0004 fails the mask and 0x8007 fails on the shared bit. A disabled
  // library or missing list also gives false, so false does not prove a shared connection.
  const bool local = channel.SelectChannel(kxapi::kChannelStatus, 0x0003) == 1 &&
                     !(channel.selection().mode & kxapi::kModeShared);
  log.Print(local ? L"Local connection !!\n" : L"not a local connection\n");
  return local;
}

}  // namespace vrx
