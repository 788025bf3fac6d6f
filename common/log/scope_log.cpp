/*
 * Turns scope log calls into prefixed UTF-16 messages and hands each to the installed sink. Two
 * process-wide atomics carry the state: the sink pointer, where null means off, and the nesting
 * depth that sets the indentation. A LogScope writes its header, then raises the depth; Print and
 * LogDump build their text and pass it through PrintText, which adds the prefix and calls Append;
 * the destructor lowers the depth again.
 */
#include "common/log/scope_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <vector>

#include "common/text/text.h"

namespace vrx {
namespace {

std::atomic<ScopeLogSink*> g_sink{nullptr};
std::atomic<int> g_depth{0};

std::u16string Ascii(const char* text) {
  std::u16string out;
  // The cast keeps a byte above 0x7F from being sign-extended into a 0xFFxx code unit.
  for (; *text; ++text) out.push_back(static_cast<unsigned char>(*text));
  return out;
}

// vswprintf reports a text that does not fit only by a negative result, not by the size needed, so
// the buffer grows fourfold and formatting starts over: 512, 2048, 8192, 32768, 131072. A failure
// at the last size ends the loop.
std::wstring FormatV(const wchar_t* format, va_list args) {
  std::vector<wchar_t> buffer(512);
  for (;;) {
    va_list copy;
    // Each attempt uses up the argument list it is given, so it works on a fresh copy and leaves
    // args intact for the next one.
    va_copy(copy, args);
    const int n = std::vswprintf(buffer.data(), buffer.size(), format, copy);
    va_end(copy);
    if (n >= 0 && static_cast<size_t>(n) < buffer.size()) return std::wstring(buffer.data(), static_cast<size_t>(n));
    if (buffer.size() >= 65536) return std::wstring(buffer.data());  // truncated, still terminated
    buffer.assign(buffer.size() * 4, L'\0');
  }
}

}  // namespace

void SetScopeLogSink(ScopeLogSink* sink) { g_sink.store(sink); }
bool ScopeLogEnabled() { return g_sink.load() != nullptr; }
int ScopeLogDepth() { return g_depth.load(); }

// Minutes are not folded into hours: 7387045 ticks give 123 minutes, 7 seconds and 45
// milliseconds, "123:07.045".
std::string FormatLineLogPrefix(uint32_t process_id, uint32_t ticks) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04X;%5u:%02u.%03u; ", process_id, ticks / 60000,
                (ticks / 1000) % 60, ticks % 1000);
  return buffer;
}

std::u16string FormatScopeLogPrefix(uint32_t process_id, uint32_t thread_id, uint32_t ticks, int depth) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04X;%04X;%5u:%02u.%03u; ", process_id, thread_id,
                ticks / 60000, (ticks / 1000) % 60, ticks % 1000);
  std::u16string prefix = Ascii(buffer);
  // The test also keeps a negative depth from becoming a huge size_t in the cast.
  if (depth > 0) prefix.append(static_cast<size_t>(depth) * 2, u' ');
  return prefix;
}

std::u16string FormatDumpLine(std::u16string_view caption, std::span<const uint8_t> bytes) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string line(caption);
  line.reserve(caption.size() + bytes.size() * 3);
  for (uint8_t b : bytes) {
    line.push_back(kHex[b >> 4]);
    line.push_back(kHex[b & 0xF]);
    line.push_back(u' ');
  }
  // The newline replaces the blank after the last byte, so 1B 40 ends as "1B 40\n". With no bytes
  // the caption is returned as it is, without a newline.
  if (!bytes.empty()) line.back() = u'\n';
  return line;
}

LogScope::LogScope(const wchar_t* name) {
  ScopeLogSink* sink = g_sink.load();
  if (!sink) return;
  process_id_ = sink->ProcessId();
  thread_id_ = sink->ThreadId();
  PrintText(u"\n");
  PrintText(u"---\n");
  if (name) PrintText(ToU16(name) + u"\n");
  // Raised after the header, so the header lines up with the enclosing scope and only what follows
  // is indented further.
  g_depth.fetch_add(1);
  counted_ = true;
}

LogScope::~LogScope() {
  // A scope created while the log was off never raised the depth and must not lower it, even if a
  // sink has been installed since.
  if (counted_) g_depth.fetch_sub(1);
}

void LogScope::PrintText(std::u16string_view text) {
  // Loaded afresh for each message, as the sink may have been removed since the scope began.
  ScopeLogSink* sink = g_sink.load();
  if (!sink) return;
  std::u16string message = FormatScopeLogPrefix(process_id_, thread_id_, sink->TickCount(), g_depth.load());
  message.append(text);
  sink->Append(message);
}

void LogScope::Print(const wchar_t* format, ...) {
  if (!g_sink.load() || !format) return;
  va_list args;
  va_start(args, format);
  const std::wstring text = FormatV(format, args);
  va_end(args);
  PrintText(ToU16(text));
}

void LogDump(LogScope& scope, const uint8_t* bytes, int count, const wchar_t* caption) {
  if (!g_sink.load() || !bytes || count <= 0 || !caption || !*caption) return;
  scope.PrintText(FormatDumpLine(ToU16(caption), std::span<const uint8_t>(bytes, static_cast<size_t>(count))));
}

}  // namespace vrx
