// Test support for the output module: an OutputChannel record that flushes
// like the engine does, and a raster of 32-bit pixels with its margin.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "render/contract/output_contract.h"
#include "render/layout/output_channel_layout.h"

namespace vrx::standin::output::test {

namespace channel = vrx::render::output;
namespace contract = vrx::render::output_module;

// The caller's record, every byte preset so that a test can tell which ones
// the module wrote; the flag word carries bits the module must keep.
struct FakeChannel {
  static constexpr std::uint8_t kFill = 0xA5;
  static constexpr std::uint32_t kOtherFlags = channel::kFlagPrinter | channel::kFlagDropMarkerChunks;
  std::vector<std::uint8_t> record = std::vector<std::uint8_t>(channel::kOutputChannelSize, kFill);
  std::vector<std::uint8_t> flushed;  // what the engine has written out

  FakeChannel() {
    channel::ChannelFlagsField::Write(record.data(), kOtherFlags);
    channel::PendingBytesField::Write(record.data(), 0);
    channel::PendingDataField::Write(record.data(), nullptr);
  }
  void* Record() { return record.data(); }
  [[nodiscard]] std::uint32_t Flags() const { return channel::ChannelFlagsField::Read(record.data()); }
  [[nodiscard]] std::uint32_t PendingBytes() const { return channel::PendingBytesField::Read(record.data()); }
  [[nodiscard]] const std::uint8_t* PendingData() const {
    return static_cast<const std::uint8_t*>(channel::PendingDataField::Read(record.data()));
  }
  // The engine's flush: write everything pending, advance the pointer.
  void Flush() {
    if (!(Flags() & channel::kFlagPending) || !PendingData()) return;
    const std::uint32_t n = PendingBytes();
    flushed.insert(flushed.end(), PendingData(), PendingData() + n);
    channel::PendingDataField::Write(record.data(), PendingData() + n);
    channel::PendingBytesField::Write(record.data(), 0);
  }
  // True when no byte outside PendingBytes, the flag word's bit 0 and
  // PendingData differs from the preset.
  [[nodiscard]] bool OtherFieldsUntouched() const {
    for (std::size_t i = 0; i < record.size(); ++i) {
      const bool ours = (i >= channel::kPendingBytesOffset && i < channel::kPendingBytesOffset + 4) ||
                        (i >= channel::kChannelFlagsOffset && i < channel::kChannelFlagsOffset + 4) ||
                        (i >= channel::kPendingDataOffset && i < channel::kPendingDataOffset + 8);
      if (!ours && record[i] != kFill) return false;
    }
    return (Flags() & ~channel::kFlagPending) == kOtherFlags;
  }
};

// A raster of (width + 2 margin) x (height + 2 margin) B, G, R, X pixels,
// rows padded to 8 bytes as the engine hands them over. Margin pixels are
// black, page pixels carry Value(x, y) of page coordinates.
struct Raster {
  std::uint32_t width, height, margin;
  std::uint32_t row_pixels;
  std::uint32_t stride;
  std::vector<std::uint8_t> bytes;

  static std::uint32_t Value(std::uint32_t x, std::uint32_t y) { return (x * 40503u + y * 2654435761u) & 0xFFFFFFu; }

  Raster(std::uint32_t w, std::uint32_t h, std::uint32_t m)
      : width(w), height(h), margin(m), row_pixels(w + 2 * m), stride((4 * (w + 2 * m) + 7) / 8 * 8),
        bytes(std::size_t{stride} * (h + 2 * m), 0) {
    for (std::uint32_t y = 0; y < height; ++y)
      for (std::uint32_t x = 0; x < width; ++x) {
        std::uint8_t* p = bytes.data() + std::size_t{y + margin} * stride + 4 * std::size_t{x + margin};
        const std::uint32_t v = Value(x, y);
        p[0] = static_cast<std::uint8_t>(v);
        p[1] = static_cast<std::uint8_t>(v >> 8);
        p[2] = static_cast<std::uint8_t>(v >> 16);
      }
  }
  [[nodiscard]] std::uint32_t RasterRows() const { return height + 2 * margin; }
  [[nodiscard]] contract::BandParams Params(std::uint16_t dpi = 300) const {
    contract::BandParams p;
    p.width = width;
    p.height = height;
    p.dpi_x = p.dpi_y = dpi;
    return p;
  }
  // Raster rows [first, end) as one hand-over.
  struct Band {
    contract::BandPosition position;
    contract::LineFormat format;
  };
  [[nodiscard]] Band Rows(std::int32_t first, std::int32_t end) const {
    Band band;
    band.position = {first, 0, end, static_cast<std::int32_t>(row_pixels)};
    band.format.bytes_per_line = stride;
    band.format.line_count = static_cast<std::uint32_t>(end - first);
    band.format.pixels = bytes.data() + std::size_t(static_cast<std::uint32_t>(first)) * stride;
    return band;
  }
};

// The module's entries, bound through |lookup|(ordinal) -> address or null.
struct Entries {
  contract::OpenFn open = nullptr;
  contract::StartPageFn start_page = nullptr;
  contract::WriteBand6Fn write_band6 = nullptr;
  contract::EndPageFn end_page = nullptr;
  contract::CloseFn close = nullptr;
  contract::EndPageInfoFn end_page_info = nullptr;
  contract::WriteBand8Fn write_band8 = nullptr;

  template <typename Fn, typename Lookup>
  static Fn As(Lookup& lookup, std::uint16_t ordinal) {
    return reinterpret_cast<Fn>(const_cast<void*>(static_cast<const void*>(lookup(ordinal))));
  }
  template <typename Lookup>
  static Entries Bind(Lookup lookup) {
    Entries e;
    e.open = As<contract::OpenFn>(lookup, contract::kOpen);
    e.start_page = As<contract::StartPageFn>(lookup, contract::kStartPage);
    e.write_band6 = As<contract::WriteBand6Fn>(lookup, contract::kWriteBand6);
    e.end_page = As<contract::EndPageFn>(lookup, contract::kEndPage);
    e.close = As<contract::CloseFn>(lookup, contract::kClose);
    e.end_page_info = As<contract::EndPageInfoFn>(lookup, contract::kEndPageInfo);
    e.write_band8 = As<contract::WriteBand8Fn>(lookup, contract::kWriteBand8);
    return e;
  }
  // Which of ordinals 10-17 are bound, as a bit per ordinal (bit 0 = 10).
  [[nodiscard]] unsigned Present() const {
    return (open ? 1u : 0u) | (start_page ? 2u : 0u) | (write_band6 ? 4u : 0u) | (end_page ? 8u : 0u) |
           (close ? 16u : 0u) | (end_page_info ? 64u : 0u) | (write_band8 ? 128u : 0u);
  }
};

inline contract::JobData JobFor(FakeChannel& ch) {
  contract::JobData job;
  job.output_channel = ch.Record();
  return job;
}

// Plays a job through the entries as the engine does, flushing after every
// call: open, then per page start, bands of |band_rows| raster rows (write
// band 8 when bound, else 6), end page (16 when bound, else 13), and close.
// False at the first failing call.
inline bool PlayJob(const Entries& e, FakeChannel& ch, const std::vector<const Raster*>& pages,
                    std::int32_t band_rows) {
  void* context = nullptr;
  contract::JobData job = JobFor(ch);
  const int opened = e.open(&context, nullptr, &job);
  ch.Flush();
  if (opened < 0) return false;
  bool ok = true;
  std::uint32_t index = 0;
  for (const Raster* raster : pages) {
    const contract::BandParams params = raster->Params();
    ok = e.start_page(context, &params, static_cast<std::uint32_t>(band_rows)) >= 0;
    ch.Flush();
    const auto rows = static_cast<std::int32_t>(raster->RasterRows());
    const bool bands = e.write_band8 || e.write_band6;  // a module may take none
    for (std::int32_t first = 0; ok && bands && first < rows; first += band_rows) {
      const auto band = raster->Rows(first, first + band_rows < rows ? first + band_rows : rows);
      std::uint32_t status = 0;
      ok = (e.write_band8 ? e.write_band8(context, &band.position, &band.format, nullptr, &status, index, &status,
                                          nullptr)
                          : e.write_band6(context, &band.position, &band.format, nullptr, &status, index)) >= 0;
      ++index;
      ch.Flush();
    }
    if (!ok) break;
    const contract::EndPageInfo info;
    ok = (e.end_page_info ? e.end_page_info(context, &info) : e.end_page(context)) >= 0;
    ch.Flush();
    if (!ok) break;
  }
  e.close(context);
  return ok;
}

}  // namespace vrx::standin::output::test
