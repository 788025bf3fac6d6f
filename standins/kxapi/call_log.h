// The simulator's call log: one line per entry point call,
//   KXSend pid=412 handle=1 length=5 result=5 bytes=706A010001
// the entry point, then key=value fields; values with blanks, quotes or
// control bytes are quoted with \" \\ \xHH escapes. A faulted call has
// result=fault. Lines that do not name an entry point ("Scenario ...") note
// what the simulator loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vrx::kxsim {

class LogLine {
 public:
  explicit LogLine(std::string_view entry);
  LogLine& Add(std::string_view key, std::string_view value);
  LogLine& Add(std::string_view key, int64_t value);
  LogLine& AddHex32(std::string_view key, uint32_t value);  // 0x10000005
  LogLine& AddBytes(std::string_view key, const uint8_t* bytes, size_t length);  // hex pairs, no blanks
  [[nodiscard]] const std::string& text() const { return text_; }

 private:
  std::string text_;
};

struct CallLogRecord {
  std::string entry;
  std::map<std::string, std::string, std::less<>> fields;
  uint32_t pid = 0;
  std::optional<int> result;  // nullopt for a fault or a line without a result
  bool faulted = false;
  std::vector<uint8_t> bytes;  // the "bytes" field decoded

  [[nodiscard]] std::optional<std::string> Field(std::string_view key) const;
};

struct CallLog {
  std::vector<CallLogRecord> records;
  size_t malformed_lines = 0;

  [[nodiscard]] size_t Count(std::string_view entry) const;
  // The bytes of every KXSend, in call order.
  [[nodiscard]] std::vector<std::vector<uint8_t>> Sent() const;
  // Per process: successful KXInitialize calls minus successful KXRelease
  // calls. All zero when every start had its release.
  [[nodiscard]] std::map<uint32_t, int> InitializeBalance() const;
  // Per process: channels opened minus channels closed successfully.
  [[nodiscard]] std::map<uint32_t, int> OpenChannelBalance() const;
};

// Reads a log's text; lines that do not parse are counted, not kept.
[[nodiscard]] CallLog ParseCallLog(std::string_view text);

}  // namespace vrx::kxsim
