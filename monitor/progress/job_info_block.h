// The job information block: how the printer driver describes a job to the
// monitor. It reaches us from outside the process (the monitoring start and
// the view start take it from the caller, and status window instances pass
// it on through WM_COPYDATA from any process), so every reader goes through
// this one parser, which trusts none of its numbers:
// - the total size lies between the header size and the bytes supplied, and
//   nothing past it is looked at;
// - every item entry used, and every item's data, lies wholly inside the
//   block, and so do the flag bytes;
// - an item's number is read from its data only, never past the data size;
//   digits beyond 32 bits wrap rather than fail;
// - all reads are byte copies, whatever the alignment of the block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vrx::progress {

// Header: total size, header length, item area length, (not read), item
// count, flag count; little-endian u32 each.
inline constexpr std::size_t kJobInfoHeaderSize = 24;
inline constexpr std::size_t kJobInfoItemSize = 16;

// Item types and flag values read.
inline constexpr std::uint32_t kJobInfoItemJobId = 10;
inline constexpr std::uint32_t kJobInfoItemOption = 11;
inline constexpr std::uint8_t kJobInfoFlagPrintsToFile = 7;
inline constexpr std::uint8_t kJobInfoFlagNoDialogChange = 8;

enum class JobInfoError {
  kOk,
  kShorterThanHeader,    // fewer bytes than a header
  kTotalTooSmall,        // total size below the header size
  kTotalTooLarge,        // total size beyond the bytes supplied
  kTableInsideHeader,    // the item table starts inside the header
  kItemOutsideBlock,     // an item entry in use reaches past the total size
  kItemDataOutsideBlock, // an item's data reaches past the total size
  kFlagsOutsideBlock,    // the flag bytes reach past the total size
};

struct JobInfoItem {
  std::uint32_t data_offset = 0;  // from the start of the block; 0: no data
  std::uint32_t data_size = 0;
  std::uint32_t type = 0;
  std::optional<std::uint32_t> number;  // the data as a decimal number; none without data or digits
};

struct JobInfoBlock {
  std::uint32_t total = 0;
  std::uint32_t header_length = 0;
  std::uint32_t area_length = 0;
  std::uint32_t item_count = 0;  // as written; |items| holds those in use
  std::uint32_t flag_count = 0;
  std::vector<JobInfoItem> items;
  std::vector<std::uint8_t> flags;

  // The number of the first item of |type| that carries one.
  [[nodiscard]] std::optional<std::uint32_t> NumberOf(std::uint32_t type) const;
  [[nodiscard]] bool HasItem(std::uint32_t type) const;
  [[nodiscard]] bool HasFlag(std::uint8_t value) const;
};

// Reads |bytes| as a job information block. On kOk |block| holds the items in
// use (those whose entry starts inside the item area and is below the item
// count) and the flag bytes; on an error it holds what the header said.
[[nodiscard]] JobInfoError ParseJobInfoBlock(std::span<const std::uint8_t> bytes, JobInfoBlock& block);

// What an error means, for logs and tools.
[[nodiscard]] const char* JobInfoErrorText(JobInfoError error);

// A UTF-16 (little-endian) decimal number in a zero-filled buffer: optional
// blanks, an optional sign, then digits up to the first other unit or the end
// of |data|. A '-' negates modulo 2^32, and digits beyond 32 bits wrap, as the
// C runtime's conversion to an unsigned long does. None without a digit.
[[nodiscard]] std::optional<std::uint32_t> ParseWideNumber(std::span<const std::uint8_t> data);

// Whether the job prints to a file port: the flags hold kJobInfoFlagPrintsToFile
// and an item of type kJobInfoItemJobId is present, whose number (0 when it
// has none) is the job identifier. False for a block that does not parse.
[[nodiscard]] bool IsPrintingPortFile(std::span<const std::uint8_t> bytes, std::uint32_t& job_id);

}  // namespace vrx::progress
