// Stand-in of the driver's UI module (contract: render/engine/
// driver_ui_contract.h). It answers from the Description that the caller
// passes as driver data and counts its calls there. drvui.def exports every
// entry; drvui_noui2.def lacks DRVUIGetUIData2, as an older module does.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <type_traits>

#include "render/contract/driver_ui_contract.h"
#include "standins/drvui/drvui_description.h"
#include "standins/drvui/job_data.h"
#include "standins/drvui/ui_query.h"

namespace {

using vrx::standin::drvui::Description;
using vrx::standin::drvui::Misbehave;
namespace contract = vrx::render::drvui;

// Returns null unless the magic and the size both match, which also catches a caller built with a
// different Description layout. The entries in this file that use it then answer 0 and count
// nothing.
Description* Described(void* driver_data) {
  auto* d = static_cast<Description*>(driver_data);
  if (!d || d->magic != vrx::standin::drvui::kDescriptionMagic || d->size != sizeof(Description)) return nullptr;
  return d;
}

void Fault() {
  // A real access violation, not a C++ exception: what a broken module does.
  *static_cast<volatile int*>(nullptr) = 1;
}

// Length of a fixed field that may fill its array without a terminator.
template <std::size_t N>
std::size_t FieldLength(const wchar_t (&field)[N]) {
  // The bound is tested before the element, so a full field such as 16 characters in name gives 16
  // without reading past it.
  std::size_t n = 0;
  while (n < N && field[n] != L'\0') ++n;
  return n;
}

// Copies bytewise because the offset need not be aligned for T. A value that would not fit wholly
// within kUiDataSize is dropped silently.
template <typename T>
void Put(void* ui_data, std::size_t offset, T value) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (offset + sizeof value <= contract::kUiDataSize) {
    std::memcpy(static_cast<char*>(ui_data) + offset, &value, sizeof value);
  }
}

// The fault comes before the null check, so it is raised even without a buffer. The fields are
// written whatever ui_data_result says: a refusal (0) still leaves a filled buffer behind.
int FillUiData(Description& d, void* ui_data) {
  if (d.misbehave == Misbehave::fault) Fault();
  if (!ui_data) return 0;
  Put(ui_data, contract::kUiMarginLeft, d.margin[0]);
  Put(ui_data, contract::kUiMarginTop, d.margin[1]);
  Put(ui_data, contract::kUiMarginRight, d.margin[2]);
  Put(ui_data, contract::kUiMarginBottom, d.margin[3]);
  Put(ui_data, contract::kUiRollFlag, d.roll_flag);
  Put(ui_data, contract::kUiRollExtentX, d.roll_extent[0]);
  Put(ui_data, contract::kUiRollExtentY, d.roll_extent[1]);
  return d.ui_data_result;
}

}  // namespace

extern "C" {

int DRVUIGetUIData2(void* driver_data, void* ui_data, const wchar_t* driver_info_path, const wchar_t* ui_query_name) {
  Description* d = Described(driver_data);
  if (!d) return 0;
  // Counted, and the query name recorded, before FillUiData runs, so a caller that survives a
  // deliberate fault can still see which entry was used.
  ++d->calls_ui_data2;
  // One element is kept for the terminator: of the 64, at most 63 hold characters and a longer
  // name is cut. A null name is recorded as an empty string.
  constexpr std::size_t kLimit = sizeof d->last_query_name / sizeof d->last_query_name[0] - 1;
  std::size_t n = 0;
  for (; ui_query_name && n < kLimit && ui_query_name[n] != L'\0'; ++n) d->last_query_name[n] = ui_query_name[n];
  d->last_query_name[n] = L'\0';
  return FillUiData(*d, ui_data);
}

// Leaves last_query_name alone, so it still shows the name from the latest DRVUIGetUIData2 call.
int DRVUIGetUIData(void* driver_data, void* ui_data, const wchar_t* driver_info_path) {
  Description* d = Described(driver_data);
  if (!d) return 0;
  ++d->calls_ui_data;
  return FillUiData(*d, ui_data);
}

// Looks name up among the indirect entries and copies the file name of the first match into
// buffer, returning 1. It returns 0 for no match, for missing arguments and for a result that does
// not fit.
int DRVUIGetICCName(void* driver_data, std::int64_t profile_context, wchar_t* buffer, std::uint32_t buffer_chars,
                    const wchar_t* name) {
  Description* d = Described(driver_data);
  if (!d) return 0;
  ++d->calls_icc_name;
  d->last_profile_context = profile_context;
  if (d->misbehave == Misbehave::fault) Fault();
  if (!buffer || buffer_chars == 0 || !name) return 0;
  if (d->misbehave == Misbehave::unterminated_icc_name) {
    for (std::uint32_t i = 0; i < buffer_chars; ++i) buffer[i] = L'A';
    return 1;
  }
  // Names longer than a name field cannot match; no need to read further.
  constexpr std::size_t kNameField = sizeof d->indirect[0].name / sizeof(wchar_t);
  // Measures at most 17 characters. A name of 16 can equal a full field, while anything longer
  // counts as 17 and equals no entry's length.
  const std::size_t name_length = wcsnlen(name, kNameField + 1);
  for (const auto& entry : d->indirect) {
    const std::size_t entry_length = FieldLength(entry.name);
    // Unused entries have an empty name and are skipped, so an empty request matches nothing. The
    // comparison ignores case.
    if (entry_length == 0 || entry_length != name_length ||
        CompareStringOrdinal(entry.name, static_cast<int>(entry_length), name, static_cast<int>(name_length), TRUE) !=
            CSTR_EQUAL) {
      continue;
    }
    const std::size_t file_length = FieldLength(entry.file);
    // buffer_chars includes the terminator: a file name of 5 characters needs 6. A match that has
    // no file or does not fit ends the search, with the buffer untouched and later entries not
    // tried.
    if (file_length == 0 || file_length + 1 > buffer_chars) return 0;
    std::memcpy(buffer, entry.file, file_length * sizeof(wchar_t));
    buffer[file_length] = L'\0';
    return 1;
  }
  return 0;
}

// The preview's job data and queries (standins/drvui/job_data.h).
int DRVUIGetJobDataEx2(void* driver_data, void* buffer, const wchar_t* ui_query_name) {
  // The cast is possible because wchar_t has 16 bits on Windows, like char16_t. Both Ex entries
  // share this function, and the last argument tells it which one was called.
  return vrx::standin::drvui::FillJobDataEx(driver_data, buffer, reinterpret_cast<const char16_t*>(ui_query_name),
                                            true);
}
int DRVUIGetJobDataEx(void* driver_data, void* buffer) {
  return vrx::standin::drvui::FillJobDataEx(driver_data, buffer, nullptr, false);
}
int DRVUIGetJobData(void* driver_data, void* buffer) { return vrx::standin::drvui::FillJobData(driver_data, buffer); }
int DRVUIExFunc1(std::int32_t function, std::int32_t zero, void* in, void* out) {
  return vrx::standin::drvui::ExFunc1(function, zero, in, out);
}

// The raster engine's query entries, exported by ordinal (100-103).
void* DRVUIQueryGetItem(std::uint32_t item, void* query) { return vrx::standin::drvui::GetItem(item, query); }
// The item number and the query come back together with the pointer, so a caller has to keep all
// three until it frees the item.
void DRVUIQueryFreeItem(std::uint32_t item, void* pointer, void* query) {
  vrx::standin::drvui::FreeItem(item, pointer, query);
}
void* DRVUIQueryOpen(const vrx::render::output_module::QueryRecord* record) {
  return vrx::standin::drvui::OpenQuery(record);
}
void DRVUIQueryClose(void* query) { vrx::standin::drvui::CloseQuery(query); }

}  // extern "C"
