// The monitor's scope log: UTF-16 lines with process id, thread id, tick time
// and an indentation that follows nested scopes, plus hex dumps of buffers.
//
// The formatting lives here and is portable; where the lines go is decided by
// a ScopeLogSink that the platform layer installs (a file on Windows, a memory
// buffer in tests). With no sink installed every call returns after one test.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vrx {

class ScopeLogSink {
 public:
  virtual ~ScopeLogSink() = default;
  virtual uint32_t ProcessId() = 0;
  virtual uint32_t ThreadId() = 0;
  virtual uint32_t TickCount() = 0;
  // Appends one whole message (prefix included) to the log.
  virtual void Append(std::u16string_view message) = 0;
};

// Installs the sink (null switches the log off). The sink must outlive its use.
void SetScopeLogSink(ScopeLogSink* sink);
[[nodiscard]] bool ScopeLogEnabled();
// Current nesting depth: one counter for the whole process.
[[nodiscard]] int ScopeLogDepth();

class LogScope {
 public:
  explicit LogScope(const wchar_t* name = nullptr);
  ~LogScope();
  LogScope(const LogScope&) = delete;
  LogScope& operator=(const LogScope&) = delete;

  // One formatted message; the caller supplies the line end. Wide string
  // arguments are passed with %ls.
  void Print(const wchar_t* format, ...);

 private:
  void PrintText(std::u16string_view text);
  friend void LogDump(LogScope& scope, const uint8_t* bytes, int count, const wchar_t* caption);

  uint32_t process_id_ = 0;
  uint32_t thread_id_ = 0;
  bool counted_ = false;  // this scope raised the depth
};

// One line: the caption, then every byte as two upper-case hex digits
// separated by blanks, ending with a newline. Nothing for a null buffer, a
// count of 0 or less, or an empty caption.
void LogDump(LogScope& scope, const uint8_t* bytes, int count, const wchar_t* caption);

// "%04X;%04X;%5u:%02u.%03u; " followed by two blanks per depth level.
[[nodiscard]] std::u16string FormatScopeLogPrefix(uint32_t process_id, uint32_t thread_id,
                                                  uint32_t ticks, int depth);
// "%04X;%5u:%02u.%03u; " as used by the line log.
[[nodiscard]] std::string FormatLineLogPrefix(uint32_t process_id, uint32_t ticks);
[[nodiscard]] std::u16string FormatDumpLine(std::u16string_view caption, std::span<const uint8_t> bytes);

}  // namespace vrx
