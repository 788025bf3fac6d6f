/*
 * Decodes a job information block from raw bytes into items and flags, and answers questions about
 * the result. ParseJobInfoBlock checks the header first, then walks the item table, passing item
 * data to ParseWideNumber, and copies the flag bytes last. IsPrintingPortFile runs that parse and
 * combines HasFlag, HasItem and NumberOf into one answer. Parsed blocks own copies of what they
 * hold, so the input bytes need not outlive the call.
 */
#include "monitor/progress/job_info_block.h"

#include <algorithm>

namespace vrx::progress {
namespace {

// Does no range check: the caller must have made sure that offset + 4 bytes exist. The casts come
// before the shifts because a byte of 0x80 or more shifted by 24 would not fit a signed int.
std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  // Little-endian by definition of the block, whatever the host.
  return static_cast<std::uint32_t>(bytes[offset]) | (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) | (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

}  // namespace

std::optional<std::uint32_t> JobInfoBlock::NumberOf(std::uint32_t type) const {
  for (const auto& item : items) {
    // Items of the type without a number are passed over: with type 10 holding "abc" and then "6",
    // the result is 6.
    if (item.type == type && item.number) return item.number;
  }
  return std::nullopt;
}

bool JobInfoBlock::HasItem(std::uint32_t type) const {
  return std::any_of(items.begin(), items.end(), [type](const JobInfoItem& item) { return item.type == type; });
}

bool JobInfoBlock::HasFlag(std::uint8_t value) const {
  return std::find(flags.begin(), flags.end(), value) != flags.end();
}

std::optional<std::uint32_t> ParseWideNumber(std::span<const std::uint8_t> data) {
  // An odd last byte is dropped, so 5 bytes give 2 units and unit_at stays inside the data.
  const std::size_t units = data.size() / 2;
  auto unit_at = [&](std::size_t i) { return static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8)); };
  std::size_t i = 0;
  while (i < units && (unit_at(i) == u' ' || unit_at(i) == u'\t')) ++i;
  bool negative = false;
  if (i < units && (unit_at(i) == u'+' || unit_at(i) == u'-')) {
    negative = unit_at(i) == u'-';
    ++i;
  }
  std::uint32_t value = 0;
  bool any_digit = false;
  for (; i < units; ++i) {
    const char16_t unit = unit_at(i);
    if (unit < u'0' || unit > u'9') break;
    // Unsigned arithmetic makes the wrap well defined: "4294967297" ends as 1.
    value = value * 10u + static_cast<std::uint32_t>(unit - u'0');  // wraps beyond 32 bits
    any_digit = true;
  }
  if (!any_digit) return std::nullopt;
  // "-1" becomes 0 - 1, that is 0xFFFFFFFF.
  return negative ? 0u - value : value;
}

JobInfoError ParseJobInfoBlock(std::span<const std::uint8_t> bytes, JobInfoBlock& block) {
  // Clears what a reused |block| held, so an early return leaves no items or flags of an earlier
  // parse.
  block = JobInfoBlock{};
  if (bytes.size() < kJobInfoHeaderSize) return JobInfoError::kShorterThanHeader;
  block.total = ReadU32(bytes, 0);
  block.header_length = ReadU32(bytes, 4);
  block.area_length = ReadU32(bytes, 8);
  block.item_count = ReadU32(bytes, 16);
  block.flag_count = ReadU32(bytes, 20);
  if (block.total < kJobInfoHeaderSize) return JobInfoError::kTotalTooSmall;
  if (block.total > bytes.size()) return JobInfoError::kTotalTooLarge;
  const auto within = bytes.first(block.total);
  // The sums below are done in 64 bits. In 32 bits an offset of 0xFFFFFFF0 plus a size of 0x20
  // would wrap to 0x10 and pass the check.
  const std::uint64_t total = block.total;
  const std::uint64_t header = block.header_length;
  const std::uint64_t area = block.area_length;
  if (header < kJobInfoHeaderSize) return JobInfoError::kTableInsideHeader;

  // An entry is in use while it starts inside the item area and is below the
  // count; the area itself may claim more than the block holds, the entries
  // in use may not.
  std::vector<JobInfoItem> items;
  // With an area of 16 only entry 0 is used, as entry 1 starts at 16; an area of 17 would bring
  // entry 1 in. A huge count cannot run on, because the first entry past the total ends the parse.
  for (std::uint64_t j = 0; j < block.item_count && kJobInfoItemSize * j < area; ++j) {
    const std::uint64_t entry = header + kJobInfoItemSize * j;
    if (entry + kJobInfoItemSize > total) return JobInfoError::kItemOutsideBlock;
    const auto at = static_cast<std::size_t>(entry);
    JobInfoItem item;
    item.data_offset = ReadU32(within, at);
    item.data_size = ReadU32(within, at + 4);
    item.type = ReadU32(within, at + 8);
    if (item.data_offset != 0) {
      // Data may end exactly at the total. For an offset of 0 the size is not checked, as the data
      // is not read.
      if (std::uint64_t{item.data_offset} + item.data_size > total) return JobInfoError::kItemDataOutsideBlock;
      item.number = ParseWideNumber(within.subspan(item.data_offset, item.data_size));
    }
    items.push_back(item);
  }

  std::vector<std::uint8_t> flags;
  // Without flags the end of the area is not checked, so an oversized area alone is no error.
  if (block.flag_count != 0) {
    const std::uint64_t start = header + area;
    if (start + block.flag_count > total) return JobInfoError::kFlagsOutsideBlock;
    const auto span = within.subspan(static_cast<std::size_t>(start), block.flag_count);
    flags.assign(span.begin(), span.end());
  }
  // Stored only after the last check has passed, which keeps both lists empty on every error.
  block.items = std::move(items);
  block.flags = std::move(flags);
  return JobInfoError::kOk;
}

const char* JobInfoErrorText(JobInfoError error) {
  switch (error) {
    case JobInfoError::kOk: return "ok";
    case JobInfoError::kShorterThanHeader: return "block shorter than its header";
    case JobInfoError::kTotalTooSmall: return "total size below the header size";
    case JobInfoError::kTotalTooLarge: return "total size beyond the bytes supplied";
    case JobInfoError::kTableInsideHeader: return "item table starts inside the header";
    case JobInfoError::kItemOutsideBlock: return "item entry outside the block";
    case JobInfoError::kItemDataOutsideBlock: return "item data outside the block";
    case JobInfoError::kFlagsOutsideBlock: return "flag bytes outside the block";
  }
  return "unknown error";
}

bool IsPrintingPortFile(std::span<const std::uint8_t> bytes, std::uint32_t& job_id) {
  // Set before parsing, so a false result always comes with job id 0.
  job_id = 0;
  JobInfoBlock block;
  if (ParseJobInfoBlock(bytes, block) != JobInfoError::kOk) return false;
  if (!block.HasFlag(kJobInfoFlagPrintsToFile) || !block.HasItem(kJobInfoItemJobId)) return false;
  // A job item without a number still returns true, with id 0.
  job_id = block.NumberOf(kJobInfoItemJobId).value_or(0);
  return true;
}

}  // namespace vrx::progress
