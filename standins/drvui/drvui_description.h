// The stand-in driver UI module answers from a description that the caller
// passes as the job's driver data (the opaque pointer jobrender hands to
// every UI module call). Tests and the driver player build one; the module
// also counts its calls in it so a test can tell which entry was used.
#pragma once

#include <cstdint>

namespace vrx::standin::drvui {

inline constexpr std::uint32_t kDescriptionMagic = 0x44495556;  // "VUID"
inline constexpr int kIndirectNames = 4;

// Ways the module can misbehave on purpose, so that callers' guards are
// exercised against a real module.
enum class Misbehave : std::uint32_t {
  none = 0,
  fault = 1,                  // every entry raises an access violation
  unterminated_icc_name = 2,  // DRVUIGetICCName fills the whole buffer, no terminator
};

struct IndirectProfile {
  wchar_t name[16];   // e.g. L"OCFNPHOTO"
  wchar_t file[64];   // file name in the colour directory
};

struct Description {
  std::uint32_t magic = kDescriptionMagic;
  std::uint32_t size = sizeof(Description);  // the module refuses other sizes
  std::int32_t ui_data_result = 1;           // what DRVUIGetUIData(2) answer; 0 = refuse
  std::int32_t margin[4] = {};               // left, top, right, bottom, 1/360 inch
  std::uint16_t roll_flag = 0;
  std::int32_t roll_extent[2] = {};          // 1/360 inch
  IndirectProfile indirect[kIndirectNames] = {};
  Misbehave misbehave = Misbehave::none;
  // Written by the module:
  std::uint32_t calls_ui_data2 = 0;
  std::uint32_t calls_ui_data = 0;
  std::uint32_t calls_icc_name = 0;
  wchar_t last_query_name[64] = {};          // UI query name of the last DRVUIGetUIData2 call
  std::int64_t last_profile_context = 0;     // of the last DRVUIGetICCName call

  // The raster engine's query entries (ordinals 100-103):
  std::uint32_t raster_width = 0;            // item 0 (band parameters); 0 = no item 0
  std::uint32_t raster_height = 0;
  std::uint16_t dpi_x = 0, dpi_y = 0;
  std::uint32_t output_params = 0;           // item 10; 0 = no item 10
  char16_t output_module[260] = {};          // item 20, full path; empty = no item 20
  std::uint32_t refuse_items = 0;            // bit n: item n (n < 32) is answered null
  std::uint32_t refuse_open_query = 0;       // non-zero: open query fails
  // Written by the module:
  std::uint32_t calls_open_query = 0;
  std::int32_t open_queries = 0;             // opened minus closed
  std::int32_t items_out = 0;                // handed out minus freed
  std::uint32_t last_options = 0;            // translated option word of the last query

  // The preview's job data (DRVUIGetJobDataEx2, DRVUIGetJobDataEx,
  // DRVUIGetJobData) and disc label mask (DRVUIExFunc1 7):
  std::int32_t job_margin[4] = {};           // device pixels: i32 [1 + i] of the Ex buffer
  std::int32_t job_margin_extra[4] = {};     // device pixels: i32 [136 + i]
  std::int32_t paper_extent = 0;             // i32 [135]
  std::int32_t job_data_result = 1;          // what the job data entries answer; 0 = refuse
  std::int32_t disc_mask[5] = {};            // ExFunc1 7: outer, inner, centre x, y, switch
  std::uint32_t refuse_disc_mask = 0;        // non-zero: ExFunc1 7 fails
  // Written by the module:
  std::uint32_t calls_job_data_ex2 = 0;
  std::uint32_t calls_job_data_ex = 0;
  std::uint32_t calls_job_data = 0;
  std::uint32_t calls_ex_func = 0;
  std::int32_t ex_queries_open = 0;          // opened minus closed
  wchar_t last_job_data_path[64] = {};       // driver information path of the last job data call
};

}  // namespace vrx::standin::drvui
