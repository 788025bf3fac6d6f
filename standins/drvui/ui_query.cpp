/*
 * Serves a driver's settings to the raster engine through a query object. Opening checks the
 * driver data and copies what it needs from the record; each item is then allocated on request
 * from the Description and handed to the caller, who returns it through FreeItem with the same
 * item number. Two counters in the Description, for open queries and for items handed out, let a
 * test see leaks. Items freed with a query must be freed before that query is closed, because
 * FreeItem reads through it.
 */
#include "standins/drvui/ui_query.h"

#include <cstring>
#include <new>

#include "standins/drvui/drvui_description.h"

namespace vrx::standin::drvui {

namespace contract = vrx::render::output_module;

namespace {

struct Query {
  Description* description = nullptr;
  void* output_channel = nullptr;
  std::uint32_t options = 0;
};

Description* Described(void* driver_data) {
  auto* d = static_cast<Description*>(driver_data);
  if (!d || d->magic != kDescriptionMagic || d->size != sizeof(Description)) return nullptr;
  return d;
}

// Bit n of the mask refuses item n, so a mask of 8 refuses item 3. The range test comes first
// because shifting a 32-bit value by 32 or more is undefined; such items are never refused here.
bool Refused(const Description& d, std::uint32_t item) { return item < 32 && (d.refuse_items & (1u << item)); }

std::size_t Length(const char16_t* text, std::size_t limit) {
  std::size_t n = 0;
  while (n < limit && text[n] != 0) ++n;
  return n;
}

}  // namespace

void* OpenQuery(const contract::QueryRecord* record) {
  if (record == nullptr) return nullptr;
  Description* d = Described(record->driver_data);
  if (d == nullptr) return nullptr;
  // Counted before the refusal below, so the count covers refused attempts, while open_queries
  // rises only on success.
  ++d->calls_open_query;
  if (d->refuse_open_query) return nullptr;
  auto* query = new (std::nothrow) Query();
  if (query == nullptr) return nullptr;
  query->description = d;
  if (const auto* block = static_cast<const contract::ChannelBlock*>(record->channel_block)) {
    query->output_channel = block->output_channel;
    query->options = block->options;
  }
  // Without a channel block this stores 0, replacing the options of an earlier query.
  d->last_options = query->options;
  ++d->open_queries;
  return query;
}

void CloseQuery(void* query) {
  auto* q = static_cast<Query*>(query);
  if (q == nullptr) return;
  // Undoes the increment made in OpenQuery; the Description must still exist at this point.
  --q->description->open_queries;
  delete q;
}

void* GetItem(std::uint32_t item, void* query) {
  auto* q = static_cast<Query*>(query);
  if (q == nullptr || Refused(*q->description, item)) return nullptr;
  Description& d = *q->description;
  void* answer = nullptr;
  switch (item) {
    case contract::kItemBandParams:
      // A zero width or height means there are no band parameters to give, and the answer stays
      // null.
      if (d.raster_width != 0 && d.raster_height != 0) {
        auto* params = new (std::nothrow) contract::BandParams();
        if (params) {
          params->width = d.raster_width;
          params->height = d.raster_height;
          params->dpi_x = d.dpi_x;
          params->dpi_y = d.dpi_y;
        }
        answer = params;
      }
      break;
    case contract::kItemJobString: {
      // The array size includes the terminator: nine characters make ten units, and memcpy copies
      // all 20 bytes.
      constexpr std::size_t kUnits = sizeof kJobString / sizeof kJobString[0];
      auto* text = new (std::nothrow) char16_t[kUnits];
      if (text) std::memcpy(text, kJobString, sizeof kJobString);
      answer = text;
      break;
    }
    case contract::kItemJobData: {
      auto* data = new (std::nothrow) contract::JobData();
      if (data) {
        data->options = q->options;
        data->output_channel = q->output_channel;
      }
      answer = data;
      break;
    }
    case contract::kItemOutputParams:
      if (d.output_params != 0) answer = new (std::nothrow) std::uint32_t(d.output_params);
      break;
    case contract::kItemOutputPath: {
      constexpr std::size_t kUnits = sizeof d.output_module / sizeof d.output_module[0];
      const std::size_t n = Length(d.output_module, kUnits - 1);
      if (n != 0) {
        // The trailing parentheses zero the array, so the unit after the n copied ones is already
        // the terminator.
        auto* path = new (std::nothrow) char16_t[n + 1]();
        if (path) std::memcpy(path, d.output_module, n * sizeof(char16_t));
        answer = path;
      }
      break;
    }
    default:
      break;
  }
  // Refused, empty and failed requests leave the count alone, so it matches the pointers really
  // handed out.
  if (answer) ++d.items_out;
  return answer;
}

void FreeItem(std::uint32_t item, void* pointer, void* query) {
  auto* q = static_cast<Query*>(query);
  if (pointer == nullptr) return;
  // Each case must delete with the type and form GetItem used for new: the two texts are arrays
  // and need delete[]. A wrong item number would free the memory as the wrong type.
  switch (item) {
    case contract::kItemBandParams: delete static_cast<contract::BandParams*>(pointer); break;
    case contract::kItemJobString:
    case contract::kItemOutputPath: delete[] static_cast<char16_t*>(pointer); break;
    case contract::kItemJobData: delete static_cast<contract::JobData*>(pointer); break;
    case contract::kItemOutputParams: delete static_cast<std::uint32_t*>(pointer); break;
    default: return;
  }
  // A null query still frees the item, but then no count can be lowered.
  if (q) --q->description->items_out;
}

void* QueryEntry(std::uint16_t ordinal) {
  switch (ordinal) {
    case contract::kUiGetItem: return reinterpret_cast<void*>(&GetItem);
    case contract::kUiFreeItem: return reinterpret_cast<void*>(&FreeItem);
    case contract::kUiOpenQuery: return reinterpret_cast<void*>(&OpenQuery);
    case contract::kUiCloseQuery: return reinterpret_cast<void*>(&CloseQuery);
    default: return nullptr;
  }
}

}  // namespace vrx::standin::drvui
