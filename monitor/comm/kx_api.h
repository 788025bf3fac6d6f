// Binding of the bidirectional communication library: the process-wide base
// (loading, reference counting, the cached channel list and device ID),
// per-use handles and channel selection. Portable: the library's entry points
// come as a function table and the operating system's part (loading, fault
// guard, text conversion) through KxPlatform, so the logic also runs against
// a fake library.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/contract/kxapi_contract.h"

namespace vrx {

struct KxApiTable {
  kxapi::InitializeFn initialize = nullptr;
  kxapi::ReleaseFn release = nullptr;
  kxapi::GetDeviceIdFn get_device_id = nullptr;
  kxapi::GetAvailableChannelFn get_available_channel = nullptr;
  kxapi::OpenChannelFn open_channel = nullptr;
  kxapi::CloseChannelFn close_channel = nullptr;
  kxapi::SetOptionFn set_option = nullptr;
  kxapi::GetOptionFn get_option = nullptr;
  kxapi::ReceiveCancelFn receive_cancel = nullptr;
  kxapi::GetStatusFn get_status = nullptr;
  kxapi::ReceiveFn receive = nullptr;
  kxapi::SendFn send = nullptr;

  [[nodiscard]] bool complete() const;
};

class KxPlatform {
 public:
  virtual ~KxPlatform() = default;
  // Loads the library and resolves its entry points (missing ones stay null).
  [[nodiscard]] virtual bool Load(KxApiTable& table) = 0;
  virtual void Unload() = 0;
  // Runs one library call; a fault inside it gives kFault and a log line
  // "Exception Error : " + name.
  [[nodiscard]] virtual int Guarded(const char* name, const std::function<int()>& call) = 0;
  // UTF-16 to the ANSI code page; nullopt when it cannot be converted.
  [[nodiscard]] virtual std::optional<std::string> ToAnsi(std::u16string_view text) = 0;
};

// Device IDs, channel lists and status replies are far smaller; a library
// that announces more is not believed.
inline constexpr int kMaxLibraryBuffer = 1 << 20;

// The status channels in order of preference (EnumStatusChannel's rows).
[[nodiscard]] std::span<const uint32_t> StatusChannels();

// The library's two-call size protocol: |call(buffer, &size)| is made once
// without a buffer; when it answers kBufferTooSmall with a believable size,
// |allocate(size + 1)| provides a zeroed buffer (null when it cannot) and the
// call is made again with it.
struct TwoCallOutcome {
  enum class Stage {
    kFirstCall,   // the first call did not ask for a buffer: |result| is its result
    kBadSize,     // it asked for a size of 0 or less, or above kMaxLibraryBuffer
    kNoBuffer,    // allocate() failed
    kSecondCall,  // |result| is the second call's result
  };
  Stage stage = Stage::kFirstCall;
  int result = 0;
  int size = 0;  // the size the first call announced
};

template <typename Call, typename Allocate>
[[nodiscard]] TwoCallOutcome KxTwoCall(Call&& call, Allocate&& allocate) {
  TwoCallOutcome outcome;
  int size = 0;
  outcome.result = call(static_cast<uint8_t*>(nullptr), &size);
  outcome.size = size;
  if (outcome.result != kxapi::kBufferTooSmall) return outcome;
  if (size <= 0 || size > kMaxLibraryBuffer) {
    outcome.stage = TwoCallOutcome::Stage::kBadSize;
    return outcome;
  }
  uint8_t* buffer = allocate(static_cast<size_t>(size) + 1);
  if (!buffer) {
    outcome.stage = TwoCallOutcome::Stage::kNoBuffer;
    return outcome;
  }
  outcome.stage = TwoCallOutcome::Stage::kSecondCall;
  outcome.result = call(buffer, &size);
  return outcome;
}

// KxTwoCall into |bytes| (size + 1 zeroed bytes after a second call).
template <typename Call>
[[nodiscard]] TwoCallOutcome KxTwoCallBytes(Call&& call, std::vector<uint8_t>& bytes) {
  return KxTwoCall(std::forward<Call>(call), [&](size_t n) {
    bytes.assign(n, 0);
    return bytes.data();
  });
}

// The device ID text of a second call's buffer: up to its first zero.
[[nodiscard]] std::string DeviceIdText(const std::vector<uint8_t>& bytes);

// Channel list entries from the library's buffer: at most as many as the
// buffer holds, whatever count the library claims.
[[nodiscard]] std::vector<kxapi::ChannelEntry> ParseChannelEntries(std::span<const uint8_t> buffer, int count);

// The model text of a device ID: after "MDL:" up to the next ';' (empty
// without "MDL:" or without a ';' after it).
[[nodiscard]] std::string DeviceIdModel(std::string_view device_id);

// Status channels in order of preference; 0 past the end (index above 4).
[[nodiscard]] uint32_t EnumStatusChannel(int index);

enum class ConnectionKind { kLocal, kNetwork, kShared };
[[nodiscard]] ConnectionKind ConnectionOf(const kxapi::ChannelEntry& entry);

class CKxApiBase {
 public:
  explicit CKxApiBase(KxPlatform& platform) : platform_(platform) {}
  ~CKxApiBase();
  CKxApiBase(const CKxApiBase&) = delete;
  CKxApiBase& operator=(const CKxApiBase&) = delete;

  // The process-wide instance, bound to the Win32 platform (Windows only).
  static CKxApiBase& Process();

  [[nodiscard]] bool Initialize();
  void Destroy();  // does nothing while handles are in use

  [[nodiscard]] bool enabled() const;
  [[nodiscard]] int use_count() const;
  [[nodiscard]] int init_result() const;  // KXInitialize's result, -1 when not initialised

  // Channel list of the printer named by (name kind, name): entry count or
  // -1. Kept until another printer is asked for or Refresh; an empty list is
  // not kept.
  [[nodiscard]] int KXGetAvailableChannel(int name_kind, std::u16string_view name,
                                          std::vector<kxapi::ChannelEntry>* entries = nullptr);
  // Device ID of the printer named by (name kind, name): the text, empty when
  // the library gave none; |result| receives the library's last result. Kept
  // like the channel list; only a successful answer with text is kept.
  [[nodiscard]] std::string KXGetDeviceID(int name_kind, std::u16string_view name, int* result = nullptr);
  // Forgets both kept answers, so that the next query asks the printer again
  // (a model check after a mismatch, a printer that was switched).
  void Refresh();
  // Channel handle, or -1.
  [[nodiscard]] int KXOpenChannel(int name_kind, std::u16string_view name, uint32_t channel);

  [[nodiscard]] KxPlatform& platform() { return platform_; }

 private:
  friend class CKxApi;
  void AddUse();
  void RemoveUse();
  [[nodiscard]] bool InitializeLocked();
  void DestroyLocked();
  [[nodiscard]] KxApiTable table() const;

  KxPlatform& platform_;
  mutable std::mutex state_mutex_;  // use count, initialise and destroy
  int use_count_ = 0;
  bool loaded_ = false;
  int kx_api_ = -1;  // KXInitialize's result; -1 when not initialised
  bool enabled_ = false;
  KxApiTable table_;

  // Which printer a kept answer belongs to.
  struct PrinterKey {
    int name_kind = -1;
    std::u16string name;
    friend bool operator==(const PrinterKey&, const PrinterKey&) = default;
  };

  std::mutex channel_mutex_;  // held for a whole channel list query, both calls
  int channel_count_ = -1;
  std::vector<kxapi::ChannelEntry> channels_;
  PrinterKey channel_printer_;

  std::mutex device_id_mutex_;  // held for a whole device ID query, both calls
  std::optional<std::string> device_id_;
  int device_id_result_ = 0;
  PrinterKey device_id_printer_;
};

// A lightweight handle: keeps the library loaded while it lives.
class CKxApi {
 public:
  explicit CKxApi(CKxApiBase& base);
  ~CKxApi();
  CKxApi(const CKxApi&) = delete;
  CKxApi& operator=(const CKxApi&) = delete;

  [[nodiscard]] bool enabled() const { return enabled_; }
  [[nodiscard]] CKxApiBase& base() { return base_; }

  // Each: kEntryMissing when the entry point is missing, kFault on a fault.
  [[nodiscard]] int KXCloseChannel(int handle);
  [[nodiscard]] int KXGetStatus(int handle, uint8_t* buffer, int* size);
  [[nodiscard]] int KXSend(int handle, const uint8_t* bytes, int length);
  [[nodiscard]] int KXReceive(int handle, uint8_t* buffer, int* size, int timeout_ms);
  [[nodiscard]] int KXReceiveCancel(int handle);

 private:
  CKxApiBase& base_;
  KxApiTable table_;
  bool enabled_ = false;
};

class CKxApiChannel : public CKxApi {
 public:
  // |channel| 0 selects nothing yet.
  CKxApiChannel(CKxApiBase& base, int name_kind, std::u16string_view name, uint32_t channel = 0,
                uint16_t mode_mask = 0);
  ~CKxApiChannel();

  // 1 selected, 0 not offered (or mode mismatch), -1 already open or no list.
  [[nodiscard]] int SelectChannel(uint32_t channel, uint16_t mode_mask);
  // Tries the status channels in order with mode mask 4; the first that
  // selects wins. Returns the channel, or 0 when there is none.
  [[nodiscard]] uint32_t SelectStatusChannel();
  // Opens the selected channel: a handle > 0, or -1.
  [[nodiscard]] int OpenChannel();
  void CloseChannel();

  [[nodiscard]] bool selected() const { return selected_; }
  [[nodiscard]] const kxapi::ChannelEntry& selection() const { return selection_; }
  [[nodiscard]] int handle() const { return handle_; }

 private:
  int name_kind_ = kxapi::kNameByPrinter;
  std::u16string name_;
  bool named_ = false;
  bool selected_ = false;
  kxapi::ChannelEntry selection_{};
  int handle_ = -1;
};

// Whether a printer is reached locally: channel 0x10000005 selects with mode
// mask 3 and its mode lacks the shared bit 0x8000. Named by printer, or by
// port when the printer name is empty.
[[nodiscard]] bool IsPrinterReachedLocally(CKxApiBase& base, std::u16string_view printer, std::u16string_view port);

}  // namespace vrx
