/*
 * Turns a sheet into one line of text and cuts text into length-prefixed packets. DescribeSheet
 * takes slot addresses out of the job block and follows them, so the slots must still be alive
 * when it runs; FramePackets knows nothing of the job.
 */
#include "render/sheet/sheet_journal.h"

#include <algorithm>
#include <cstring>

#include "render/frame/page_slot.h"
#include "render/layout/job_context_layout.h"

namespace vrx::render {

namespace {

std::string BaseName(const char16_t* path) {
  std::u16string text;
  for (std::size_t i = 0; i < kPageFileUnits && path[i] != 0; ++i) text.push_back(path[i]);
  const std::size_t slash = text.find_last_of(u"\\/");
  if (slash != std::u16string::npos) text.erase(0, slash + 1);
  std::string narrow;
  for (const char16_t c : text) narrow.push_back(c >= 0x20 && c < 0x7F && c != '|' ? static_cast<char>(c) : '?');
  return narrow;
}

}  // namespace

std::string DescribeSheet(const void* job, std::uint32_t slot_count, std::int32_t tile_index) {
  std::string line = "sheet pages=" + std::to_string(job::Read<job::ctx::PageCount>(job)) +
                     " slots=" + std::to_string(slot_count) + " tile=" + std::to_string(tile_index);
  // The line reports slot_count as given, but the walk stops at the number of slots the block
  // holds.
  for (std::uint32_t i = 0; i < slot_count && i < job::ctx::kSlotCount; ++i) {
    std::uint64_t value = 0;
    // The block is raw bytes holding 64-bit addresses; copying one out avoids alignment and
    // aliasing trouble.
    std::memcpy(&value, static_cast<const std::uint8_t*>(job) + job::ctx::SlotOffset(i), sizeof value);
    const auto* slot = reinterpret_cast<const PageSlot*>(static_cast<std::uintptr_t>(value));
    if (slot == nullptr) continue;
    line += " | slot=" + std::to_string(i) + " page=" + (slot->in_memory ? std::string("memory") : BaseName(slot->page_file)) +
            " bytes=" + std::to_string(slot->data_size) + " last=" + ((slot->slot_flags & kSlotLastPage) ? "1" : "0") +
            " tile_offset=" + std::to_string(slot->tile_offset[0]) + "," + std::to_string(slot->tile_offset[1]);
  }
  line += "\r\n";
  return line;
}

std::vector<std::uint8_t> FramePackets(const std::string& payload) {
  std::vector<std::uint8_t> framed;
  std::size_t at = 0;
  while (at < payload.size()) {
    // A piece of at most 0x7FFF keeps the top bit of the length clear. Empty text gives no packet
    // at all.
    const std::size_t piece = std::min<std::size_t>(payload.size() - at, 0x7FFF);
    framed.push_back(static_cast<std::uint8_t>(piece & 0xFF));
    framed.push_back(static_cast<std::uint8_t>(piece >> 8));
    framed.insert(framed.end(), payload.begin() + static_cast<std::ptrdiff_t>(at),
                  payload.begin() + static_cast<std::ptrdiff_t>(at + piece));
    at += piece;
  }
  return framed;
}

}  // namespace vrx::render
