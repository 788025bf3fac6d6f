// The one-shot status query: loads the communication library privately,
// checks the printer's model, opens a status channel, reads one reply and
// unloads the library again.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace vrx {

enum GetPrinterStatusResult : int {
  kQueryNoPrinterName = -50,
  kQueryNoBufferPointer = -51,
  kQueryLibraryNotLoaded = -53,
  kQueryEntryMissing = -54,
  kQueryNoStatusChannel = -55,
  kQueryOutOfMemory = -56,
  kQueryWrongModel = -57,
  kQueryThreadFailed = -58,
  kQueryFault = -99,
  kQueryEmptyDeviceId = -4,
};

// A short English text for a result of the query (for tools and logs).
[[nodiscard]] const wchar_t* DescribeQueryResult(int result);

// Test seam: the one-shot query reports its steps here. A probe may throw
// (to show that nothing escapes an export or the query thread) and may count
// the status blocks made and freed. Null (the default) reports nothing.
enum class QueryEvent {
  kQueryStart,     // ProcMain begins
  kQueryThread,    // the thread of PrGetPrinterStatus2 begins
  kRelease,        // PrReleasePrinterStatus frees |block|
  kBlockMade,      // a status block was allocated
  kBlockFreed,     // the query freed a block it did not hand out
};
using QueryProbe = void (*)(QueryEvent event, const void* block);
void SetQueryProbe(QueryProbe probe) noexcept;
void ProbeQuery(QueryEvent event, const void* block = nullptr);

class CGetPrinterStatus {
 public:
  // The reply length (> 0) with *buffer set to a zeroed global block of
  // length + 1 bytes, or a result <= 0. A block is handed out only with a
  // result > 0: after a failed second status call the block is freed and
  // *buffer set to null; earlier failures leave *buffer as it was.
  [[nodiscard]] int ProcMain(const wchar_t* printer, uint8_t** buffer);

  // The channel the last query read from (0 before one was selected).
  [[nodiscard]] uint32_t selected_channel() const { return channel_; }

  // 6 for Windows NT 5.0 or later; only that value matters.
  [[nodiscard]] static int CheckOSVersion();

 private:
  struct Library;
  [[nodiscard]] int StartProc(Library& library);
  [[nodiscard]] int CheckModelID(Library& library);
  [[nodiscard]] int SelectChannel(Library& library);
  [[nodiscard]] int GetPrnStatus(Library& library, int handle, uint8_t** buffer);
  void EndProc(Library& library, int handle);

  std::wstring printer_;
  std::string printer_ansi_;
  uint32_t channel_ = 0;
  uint16_t mode_ = 0;
};

// The shared binding's model check (used before talking to the printer):
// 1 when the device ID's model equals |model| ignoring ASCII case, else -1,
// or the library's negative result. Logs its scope as "CheckModelID"; unlike
// CGetPrinterStatus::CheckModelID it compares without regard to case.
[[nodiscard]] int CheckModelIdIgnoringCase(const wchar_t* printer, const wchar_t* model);

}  // namespace vrx
