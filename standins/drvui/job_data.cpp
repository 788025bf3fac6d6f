/*
 * Answers preview calls from a Description that arrives as untyped driver data. The fill functions
 * check that pointer, count the call, save the path the caller left in the buffer, and then write
 * the configured margins into it. The query calls share a small heap object: opening makes it and
 * hands out its pointer, the mask call reads through it, and closing frees it. The Description
 * must therefore outlive its open queries.
 */
#include "standins/drvui/job_data.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "render/contract/driver_ui_contract.h"

namespace vrx::standin::drvui {

namespace contract = vrx::render::drvui;

namespace {

// The index counts 4-byte words, not bytes: index 3 writes bytes 12 to 15. Copying with memcpy
// means the buffer needs no alignment.
void PutI32(void* buffer, std::size_t index, std::int32_t value) {
  std::memcpy(static_cast<std::uint8_t*>(buffer) + 4 * index, &value, sizeof value);
}

// Keeps the driver information path the caller put into the buffer.
void KeepPath(Description& d, const void* buffer, std::size_t offset, std::size_t units) {
  // One unit is held back for the terminator written after the loop.
  constexpr std::size_t kLimit = sizeof d.last_job_data_path / sizeof d.last_job_data_path[0] - 1;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer) + offset;
  std::size_t n = 0;
  for (; n < kLimit && n < units; ++n) {
    // Joins two bytes, low byte first, so 0x41 0x00 gives 0x0041 whatever the alignment of the
    // buffer.
    const auto unit = static_cast<wchar_t>(bytes[2 * n] | (bytes[2 * n + 1] << 8));
    if (unit == 0) break;
    d.last_job_data_path[n] = unit;
  }
  d.last_job_data_path[n] = 0;
}

struct ExQuery {
  std::uint32_t magic = 0x51584556;  // "VEXQ"
  Description* description = nullptr;
};

}  // namespace

Description* Described(void* driver_data) {
  auto* d = static_cast<Description*>(driver_data);
  // The magic is read through the pointer, so a non-null pointer must already point at readable
  // memory.
  if (!d || d->magic != kDescriptionMagic || d->size != sizeof(Description)) return nullptr;
  return d;
}

int FillJobDataEx(void* driver_data, void* buffer, const char16_t* ui_query_name, bool ex2) {
  Description* d = Described(driver_data);
  if (!d || !buffer) return 0;
  ++(ex2 ? d->calls_job_data_ex2 : d->calls_job_data_ex);
  if (ex2) {
    constexpr std::size_t kLimit = sizeof d->last_query_name / sizeof d->last_query_name[0] - 1;
    std::size_t n = 0;
    // A null name skips the loop and leaves an empty string, which also clears the name from an
    // earlier call.
    for (; ui_query_name && n < kLimit && ui_query_name[n] != 0; ++n) d->last_query_name[n] = ui_query_name[n];
    d->last_query_name[n] = 0;
  }
  KeepPath(*d, buffer, contract::kJobDataExPath, contract::kJobDataExPathUnits);
  for (std::size_t i = 0; i < 4; ++i) {
    PutI32(buffer, contract::kJobDataExMarginA + i, d->job_margin[i]);
    PutI32(buffer, contract::kJobDataExMarginB + i, d->job_margin_extra[i]);
  }
  PutI32(buffer, contract::kJobDataExPaperExtent, d->paper_extent);
  return d->job_data_result;
}

int FillJobData(void* driver_data, void* buffer) {
  Description* d = Described(driver_data);
  if (!d || !buffer) return 0;
  ++d->calls_job_data;
  KeepPath(*d, buffer, contract::kJobDataPath, contract::kJobDataPathUnits);
  for (std::size_t i = 0; i < 4; ++i) {
    // This buffer has one set of margins, so both parts are added: 10 and 3 are written as 13. The
    // constant is a byte offset, hence the division by 4.
    PutI32(buffer, contract::kJobDataMargins / 4 + i, d->job_margin[i] + d->job_margin_extra[i]);
  }
  return d->job_data_result;
}

int ExFunc1(std::int32_t function, std::int32_t zero, void* in, void* out) {
  if (zero != 0) return 0;
  switch (function) {
    case contract::kExOpenQuery: {
      const auto* input = static_cast<const contract::ExQueryInput*>(in);
      if (!input || !out) return 0;
      Description* d = Described(input->driver_data);
      if (!d) return 0;
      ++d->calls_ex_func;
      auto* query = new (std::nothrow) ExQuery();
      if (!query) return 0;
      query->description = d;
      ++d->ex_queries_open;
      // The caller gets the pointer itself in |out| and passes it back as |in| to the later calls.
      std::memcpy(out, &query, sizeof query);
      return 1;
    }
    case contract::kExDiscMask: {
      auto* query = static_cast<ExQuery*>(in);
      if (!query || query->magic != ExQuery{}.magic || !out) return 0;
      // Counted before the refusal is tested, so refused mask calls show up in the count too.
      ++query->description->calls_ex_func;
      if (query->description->refuse_disc_mask) return 0;
      std::memcpy(out, query->description->disc_mask, sizeof query->description->disc_mask);
      return 1;
    }
    case contract::kExCloseQuery: {
      auto* query = static_cast<ExQuery*>(in);
      if (!query || query->magic != ExQuery{}.magic) return 0;
      ++query->description->calls_ex_func;
      --query->description->ex_queries_open;
      query->magic = 0;
      delete query;
      return 1;
    }
    default:
      return 0;
  }
}

}  // namespace vrx::standin::drvui
