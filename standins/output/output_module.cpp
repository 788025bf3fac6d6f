#include "standins/output/output_module.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <vector>

#include "render/layout/output_channel_layout.h"
#include "standins/output/pwg_writer.h"

namespace vrx::standin::output {
namespace {

namespace contract = vrx::render::output_module;
namespace channel = vrx::render::output;

static_assert(std::is_same_v<decltype(&VrxOutOpen), contract::OpenFn>);
static_assert(std::is_same_v<decltype(&VrxOutStartPage), contract::StartPageFn>);
static_assert(std::is_same_v<decltype(&VrxOutWriteBand6), contract::WriteBand6Fn>);
static_assert(std::is_same_v<decltype(&VrxOutWriteBand8), contract::WriteBand8Fn>);
static_assert(std::is_same_v<decltype(&VrxOutWriteBand6FailSecond), contract::WriteBand6Fn>);
static_assert(std::is_same_v<decltype(&VrxOutWriteBand8FailSecond), contract::WriteBand8Fn>);
static_assert(std::is_same_v<decltype(&VrxOutEndPage), contract::EndPageFn>);
static_assert(std::is_same_v<decltype(&VrxOutEndPageInfo), contract::EndPageInfoFn>);
static_assert(std::is_same_v<decltype(&VrxOutClose), contract::CloseFn>);

constexpr std::uint32_t kContextMagic = 0x4F575250;  // "PRWO"

struct Context {
  std::uint32_t magic = kContextMagic;
  void* channel = nullptr;
  PwgWriter writer;
  // The bytes handed to the channel; valid until the next call.
  std::vector<std::uint8_t> pending;
  bool handed = false;  // the channel's pending data is ours
  // The page in raster terms: width and height without the margin, the
  // margin once the first band shows the row length, the next raster row.
  std::uint32_t width = 0, height = 0;
  std::int64_t margin = -1;
  std::int64_t raster_next = 0;
  std::uint32_t bands = 0;  // bands handed over in the job
};

Context* ContextOf(void* context) {
  auto* c = static_cast<Context*>(context);
  return c && c->magic == kContextMagic ? c : nullptr;
}

bool InBuffer(const void* data, std::uint32_t bytes, const std::vector<std::uint8_t>& buffer) {
  const auto address = reinterpret_cast<std::uintptr_t>(data);
  const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
  return !buffer.empty() && address >= begin && address <= begin + buffer.size() &&
         bytes <= begin + buffer.size() - address;
}

// Leaves the writer's new bytes pending in the channel, behind any of ours
// that the engine has not flushed yet. Only PendingData, PendingBytes and
// flag bit 0 are written.
void Publish(Context& c) {
  std::vector<std::uint8_t>& fresh = c.writer.output();
  void* record = c.channel;
  std::vector<std::uint8_t> next;
  if (c.handed && (channel::ChannelFlagsField::Read(record) & channel::kFlagPending)) {
    const void* data = channel::PendingDataField::Read(record);
    const std::uint32_t bytes = channel::PendingBytesField::Read(record);
    if (bytes > 0 && InBuffer(data, bytes, c.pending)) {
      const auto* from = static_cast<const std::uint8_t*>(data);
      next.assign(from, from + bytes);
    }
  }
  // A channel that expects the framed stream gets the data in packets of at
  // most 32767 bytes, each behind its little-endian length.
  if (channel::ChannelFlagsField::Read(record) & (channel::kFlagFramed | channel::kFlagSpill)) {
    constexpr std::size_t kPacket = 32767;
    for (std::size_t at = 0; at < fresh.size(); at += kPacket) {
      const std::size_t n = std::min(kPacket, fresh.size() - at);
      next.push_back(static_cast<std::uint8_t>(n & 0xFF));
      next.push_back(static_cast<std::uint8_t>(n >> 8));
      next.insert(next.end(), fresh.begin() + static_cast<std::ptrdiff_t>(at),
                  fresh.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
  } else {
    next.insert(next.end(), fresh.begin(), fresh.end());
  }
  fresh.clear();
  if (next.size() > std::numeric_limits<std::uint32_t>::max()) next.clear();  // cannot happen: pages are bounded
  c.pending.swap(next);
  std::uint32_t flags = channel::ChannelFlagsField::Read(record);
  if (!c.pending.empty()) {
    channel::PendingDataField::Write(record, c.pending.data());
    channel::PendingBytesField::Write(record, static_cast<std::uint32_t>(c.pending.size()));
    channel::ChannelFlagsField::Write(record, flags | channel::kFlagPending);
    c.handed = true;
  } else if (c.handed) {
    channel::PendingDataField::Write(record, nullptr);
    channel::PendingBytesField::Write(record, 0);
    channel::ChannelFlagsField::Write(record, flags & ~channel::kFlagPending);
    c.handed = false;
  }
}

int Done(Context& c, bool ok) {
  Publish(c);
  return ok ? kOutputOk : kOutputFailed;
}

int StartPage(Context& c, const void* band_params) {
  if (!band_params || c.writer.page_open()) return kOutputFailed;
  std::uint32_t size = 0;
  std::memcpy(&size, band_params, sizeof size);
  if (size < sizeof(contract::BandParams)) return kOutputFailed;
  contract::BandParams params;
  std::memcpy(&params, band_params, sizeof params);
  if (params.bytes_per_pixel != 4) return kOutputFailed;
  PwgPage page;
  page.width = params.width;
  page.height = params.height;
  page.dpi_x = params.dpi_x;
  page.dpi_y = params.dpi_y;
  if (c.writer.StartPage(page) != PwgError::kOk) return kOutputFailed;
  c.width = params.width;
  c.height = params.height;
  c.margin = -1;
  c.raster_next = 0;
  return kOutputOk;
}

int WriteBand(Context& c, const contract::BandPosition* position, const contract::LineFormat* format,
              bool fail_second) {
  if (!c.writer.page_open()) return kOutputFailed;
  ++c.bands;
  if (fail_second && c.bands == 2) return kOutputFailed;
  if (!position || !format || !format->pixels || format->bytes_per_pixel != 4) return kOutputFailed;
  const contract::BandPosition p = *position;
  if (p.left != 0 || p.right < 0 || static_cast<std::uint32_t>(p.right) < c.width) return kOutputFailed;
  if (p.first_line < 0 || p.end_line < p.first_line) return kOutputFailed;
  const std::int64_t margin = (std::int64_t{p.right} - c.width) / 2;
  if (c.margin < 0) c.margin = margin;
  if (margin != c.margin) return kOutputFailed;  // the row length changed within the page
  if (p.end_line > std::int64_t{c.height} + 2 * margin) return kOutputFailed;
  if (p.first_line < c.raster_next) return kOutputFailed;  // overlapping or backward
  const std::int64_t rows = std::int64_t{p.end_line} - p.first_line;
  if (rows > std::int64_t{format->line_count}) return kOutputFailed;
  if (std::uint64_t{format->bytes_per_line} < 4 * std::uint64_t(static_cast<std::uint32_t>(p.right))) {
    return kOutputFailed;
  }
  // The rows inside the page, without the margin rows above and below it.
  const std::int64_t first = std::max<std::int64_t>(p.first_line, margin);
  const std::int64_t end = std::min<std::int64_t>(p.end_line, margin + c.height);
  if (first < end) {
    const std::size_t stride = format->bytes_per_line;
    const std::uint8_t* pixels =
        format->pixels + static_cast<std::size_t>(first - p.first_line) * stride + 4 * static_cast<std::size_t>(margin);
    if (c.writer.WriteRows(static_cast<std::uint32_t>(first - margin), static_cast<std::uint32_t>(end - first),
                           pixels, stride) != PwgError::kOk) {
      return kOutputFailed;
    }
  }
  c.raster_next = p.end_line;
  return kOutputOk;
}

int WriteBandEntry(void* context, const contract::BandPosition* position, const contract::LineFormat* format,
                   bool fail_second) {
  Context* c = ContextOf(context);
  if (!c) return kOutputFailed;
  return Done(*c, WriteBand(*c, position, format, fail_second) >= 0);
}

}  // namespace

const void* OutputStandinEntry(std::uint16_t ordinal, OutputVariant variant) {
  const bool all = variant == OutputVariant::kFull || variant == OutputVariant::kFailSecondBand;
  const bool fail = variant == OutputVariant::kFailSecondBand;
  switch (ordinal) {
    case contract::kOpen: return reinterpret_cast<const void*>(&VrxOutOpen);
    case contract::kStartPage: return reinterpret_cast<const void*>(&VrxOutStartPage);
    case contract::kEndPage: return reinterpret_cast<const void*>(&VrxOutEndPage);
    case contract::kClose: return reinterpret_cast<const void*>(&VrxOutClose);
    case contract::kEndPageInfo:
      return all || variant == OutputVariant::kNoBandWriter ? reinterpret_cast<const void*>(&VrxOutEndPageInfo)
                                                            : nullptr;
    case contract::kWriteBand6:
      if (!all) return nullptr;
      return fail ? reinterpret_cast<const void*>(&VrxOutWriteBand6FailSecond)
                  : reinterpret_cast<const void*>(&VrxOutWriteBand6);
    case contract::kWriteBand8:
      if (!all) return nullptr;
      return fail ? reinterpret_cast<const void*>(&VrxOutWriteBand8FailSecond)
                  : reinterpret_cast<const void*>(&VrxOutWriteBand8);
    default: return nullptr;
  }
}

}  // namespace vrx::standin::output

using vrx::standin::output::Context;
using vrx::standin::output::ContextOf;
using vrx::standin::output::kOutputFailed;
using vrx::standin::output::kOutputOk;
namespace contract = vrx::render::output_module;

extern "C" {

int VrxOutOpen(void** context, void* /*job_string*/, void* job_data) {
  if (!context) return kOutputFailed;
  *context = nullptr;
  if (!job_data) return kOutputFailed;
  std::uint32_t size = 0;
  std::memcpy(&size, job_data, sizeof size);
  if (size < sizeof(contract::JobData)) return kOutputFailed;
  contract::JobData data;
  std::memcpy(&data, job_data, sizeof data);
  if (!data.output_channel) return kOutputFailed;
  auto* c = new (std::nothrow) Context;
  if (!c) return kOutputFailed;
  c->channel = data.output_channel;
  *context = c;
  return kOutputOk;
}

int VrxOutStartPage(void* context, const void* band_params, std::uint32_t /*band_height*/) {
  Context* c = ContextOf(context);
  if (!c) return kOutputFailed;
  return vrx::standin::output::Done(*c, vrx::standin::output::StartPage(*c, band_params) >= 0);
}

int VrxOutWriteBand6(void* context, const contract::BandPosition* position, const contract::LineFormat* format,
                     void*, std::uint32_t*, std::uint32_t) {
  return vrx::standin::output::WriteBandEntry(context, position, format, false);
}

int VrxOutWriteBand8(void* context, const contract::BandPosition* position, const contract::LineFormat* format,
                     void*, std::uint32_t*, std::uint32_t, std::uint32_t*, void*) {
  return vrx::standin::output::WriteBandEntry(context, position, format, false);
}

int VrxOutWriteBand6FailSecond(void* context, const contract::BandPosition* position,
                               const contract::LineFormat* format, void*, std::uint32_t*, std::uint32_t) {
  return vrx::standin::output::WriteBandEntry(context, position, format, true);
}

int VrxOutWriteBand8FailSecond(void* context, const contract::BandPosition* position,
                               const contract::LineFormat* format, void*, std::uint32_t*, std::uint32_t,
                               std::uint32_t*, void*) {
  return vrx::standin::output::WriteBandEntry(context, position, format, true);
}

int VrxOutEndPage(void* context) {
  Context* c = ContextOf(context);
  if (!c) return kOutputFailed;
  return vrx::standin::output::Done(*c, c->writer.EndPage() == vrx::standin::output::PwgError::kOk);
}

// A cancelled page is still finished, white below the last band, so that
// the stream stays readable.
int VrxOutEndPageInfo(void* context, const contract::EndPageInfo* info) {
  Context* c = ContextOf(context);
  if (!c) return kOutputFailed;
  if (!info) return vrx::standin::output::Done(*c, false);
  return vrx::standin::output::Done(*c, c->writer.EndPage() == vrx::standin::output::PwgError::kOk);
}

// Nothing of ours may stay pending once the buffer is gone; a page still
// open is left unfinished, as an aborted job's data is.
void VrxOutClose(void* context) {
  Context* c = ContextOf(context);
  if (!c) return;
  c->writer.output().clear();
  if (c->handed) {
    namespace channel = vrx::render::output;
    const std::uint32_t flags = channel::ChannelFlagsField::Read(c->channel);
    channel::PendingDataField::Write(c->channel, nullptr);
    channel::PendingBytesField::Write(c->channel, 0);
    channel::ChannelFlagsField::Write(c->channel, flags & ~channel::kFlagPending);
  }
  c->magic = 0;
  delete c;
}

}  // extern "C"
