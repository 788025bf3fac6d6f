// What jobrender expects of the output module (key "OutputModuleI", or the
// module the driver UI module's item 20 names) and of the driver UI module's
// query entries (ordinals 100-103): the ordinals, their arguments and the
// blocks handed over between the engine, the UI module and the output module.
// Portable: the same types serve the DLL binding and the native pipeline.
//
// Data leaves through the job's OutputChannel: the output module leaves its
// bytes pending in the channel (PendingData, PendingBytes, flag bit 0) and
// the engine flushes the channel after every output module call, so the
// channel's hook, printer, framing and spill paths all apply.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vrx::render::output_module {

// ---- Driver UI module query (ordinals 100-103) -------------------------------

// The query record: six pointer-size members.
struct QueryRecord {
  void* driver_data = nullptr;
  void* channel_block = nullptr;  // ChannelBlock
  void* page_params_1048 = nullptr;
  void* page_params_1568 = nullptr;
  const char16_t* channel_name = nullptr;  // OutputChannel offset 56; null at start of page
  const char16_t* ui_query_name = nullptr;
};
static_assert(sizeof(QueryRecord) == 6 * sizeof(void*));

// 40 bytes: the OutputChannel and the translated option word, rest zero.
struct ChannelBlock {
  void* output_channel = nullptr;
  std::uint32_t options = 0;
  std::uint8_t reserved[28] = {};
};
static_assert(sizeof(ChannelBlock) == 40);

using GetItemFn = void* (*)(std::uint32_t item, void* query);              // 100
using FreeItemFn = void (*)(std::uint32_t item, void* pointer, void* query);  // 101
using OpenQueryFn = void* (*)(const QueryRecord* record);                   // 102, null = failure
using CloseQueryFn = void (*)(void* query);                                  // 103

inline constexpr std::uint16_t kUiGetItem = 100, kUiFreeItem = 101, kUiOpenQuery = 102, kUiCloseQuery = 103;

inline constexpr std::uint32_t kItemBandParams = 0;
inline constexpr std::uint32_t kItemJobString = 1;
inline constexpr std::uint32_t kItemJobData = 2;
inline constexpr std::uint32_t kItemOutputParams = 10;  // points at a u32: high and low halves
inline constexpr std::uint32_t kItemOutputPath = 20;    // UTF-16 full path of the output module

// Item 0: what the output module needs to describe a page.
struct BandParams {
  std::uint32_t size = sizeof(BandParams);
  // The raster page without the margin that the raster module adds on every
  // side (the same on all four: (row pixels - width) / 2).
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t dpi_x = 0, dpi_y = 0;
  std::uint32_t bytes_per_pixel = 4;
  std::uint32_t reserved[3] = {};
};
static_assert(sizeof(BandParams) == 32);

// Item 2: job data for the output module's open call.
struct JobData {
  std::uint32_t size = sizeof(JobData);
  std::uint32_t options = 0;  // the translated option word
  void* output_channel = nullptr;
};

// ---- Output module (ordinals 10-17) -------------------------------------------

// Band position block: rows [first_line, end_line) and columns [left, right)
// of the band in raster space.
struct BandPosition {
  std::int32_t first_line = 0, left = 0, end_line = 0, right = 0;
};
// Line format block.
struct LineFormat {
  std::uint32_t bytes_per_line = 0;  // stride of the pixel rows
  std::uint32_t bytes_per_pixel = 4;
  std::uint32_t line_count = 0;      // rows in this hand-over
  std::uint32_t reserved = 0;
  const std::uint8_t* pixels = nullptr;  // first row (B, G, R, X)
};
struct EndPageInfo {
  std::uint32_t one = 1;
  std::uint32_t cancelled = 0;
};

using OpenFn = int (*)(void** context, void* job_string, void* job_data);                                 // 10
using StartPageFn = int (*)(void* context, const void* band_params, std::uint32_t band_height);          // 11
using WriteBand6Fn = int (*)(void* context, const BandPosition* position, const LineFormat* format, void* zero,
                             std::uint32_t* status, std::uint32_t band_index);                            // 12
using EndPageFn = int (*)(void* context);                                                                // 13
using CloseFn = void (*)(void* context);                                                                 // 14
using EndPageInfoFn = int (*)(void* context, const EndPageInfo* info);                                   // 16
using WriteBand8Fn = int (*)(void* context, const BandPosition* position, const LineFormat* format, void* zero,
                             std::uint32_t* status, std::uint32_t band_index, std::uint32_t* status_again,
                             void* zero2);                                                                // 17

inline constexpr std::uint16_t kOpen = 10, kWriteBand6 = 12, kStartPage = 11, kEndPage = 13, kClose = 14,
                               kEndPageInfo = 16, kWriteBand8 = 17;

}  // namespace vrx::render::output_module
