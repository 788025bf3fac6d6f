// The constant tables that turn a status record into status numbers: reply
// kind by channel, StatusCode rows (record -> real status number), StatusInfo
// rows (real status number -> message, picture, sound, buttons), display
// rows, and the ink and warning bit tables behind StatusCondition.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "monitor/contract/kxapi_contract.h"
#include "monitor/status/status_record.h"

namespace vrx {

// Reply kinds a channel delivers.
enum ReplyKind : int32_t {
  kKindNone = 0,     // no reply
  kKindPrinter = 1,  // ASCII or binary status reply
  kKindHbm = 2,      // "hbm" reply
};

struct ChannelKindRow {
  uint32_t channel;
  int32_t kind;
};

inline constexpr std::array<ChannelKindRow, 5> kChannelKinds = {{
    {kxapi::kChannelNetwork, kKindPrinter},
    {kxapi::kChannelStatus, kKindPrinter},
    {kxapi::kChannelStatus2, kKindPrinter},
    {kxapi::kChannelStatus3, kKindPrinter},
    {kxapi::kChannelHbm, kKindHbm},
}};

[[nodiscard]] constexpr int32_t ChannelKind(uint32_t channel) {
  for (const auto& row : kChannelKinds) {
    if (row.channel == channel) return row.kind;
  }
  return kKindNone;
}

// Columns of a StatusCode row. A code column holds the byte itself, or one
// of these markers (0xFF in the error column is a code: "no error").
inline constexpr uint16_t kMatchAny = 0xFFFE;
inline constexpr uint16_t kMatchNone = 0xFFFF;  // warning column only: no warnings at all
inline constexpr uint32_t kInkMaskBits = 0x77777777;  // the 0xFD bits never take part

struct StatusCodeRow {
  uint16_t status;
  uint16_t error;
  uint16_t warning;
  uint32_t ink_mask;
  int32_t real_no;
};

inline constexpr std::array<StatusCodeRow, 28> kStatusCodes = {{
    {0x00, 0xFF, kMatchNone, 0, 21},
    {0x00, 0x00, kMatchAny, 0, 14},
    {0x00, 0x01, kMatchAny, 0, 18},
    {0x00, 0x04, kMatchAny, 0, 6},
    {0x00, 0x05, kMatchAny, 0x22222222, 57},
    {0x00, 0x05, kMatchAny, 0x44444444, 25},
    {0x00, 0x05, kMatchAny, 0x11111111, 2},
    {0x00, 0x05, kMatchAny, 0x88888888, 57},  // reduces to 0: any other ink state
    {0x00, 0x06, kMatchAny, 0, 5},
    {0x00, 0x10, kMatchAny, 0, 31},
    {0x00, 0x12, kMatchAny, 0, 30},
    {0x00, kMatchAny, kMatchAny, 0, 9},
    {0x08, kMatchAny, kMatchAny, 0, 19},
    {0x0A, kMatchAny, kMatchAny, 0, 58},
    {kMatchAny, kMatchAny, 0x10, 0, 20},
    {kMatchAny, kMatchAny, 0x11, 0, 20},
    {kMatchAny, kMatchAny, 0x12, 0, 20},
    {kMatchAny, kMatchAny, 0x13, 0, 20},
    {kMatchAny, kMatchAny, 0x14, 0, 20},
    {kMatchAny, kMatchAny, 0x15, 0, 20},
    {kMatchAny, kMatchAny, 0x16, 0, 20},
    {kMatchAny, kMatchAny, 0x20, 0, 32},
    {0x01, kMatchAny, kMatchAny, 0, 17},
    {0x02, kMatchAny, kMatchAny, 0, 11},
    {0x03, kMatchAny, kMatchAny, 0, 11},
    {0x04, kMatchAny, kMatchAny, 0, 1},
    {0x07, kMatchAny, kMatchAny, 0, 10},
    {kMatchAny, kMatchAny, kMatchAny, 0, 21},
}};

// Real status numbers the system substitutes or singles out.
inline constexpr int32_t kStatusNoDefault = -1;        // the kind's default row
inline constexpr int32_t kStatusNoPortBusy = 16;
inline constexpr int32_t kStatusNoCommErrorQuiet = 21;
inline constexpr int32_t kStatusNoCommErrorReport = 22;
inline constexpr int32_t kStatusNoOffline = 59;
inline constexpr int32_t kStatusNoNotYet = 1000;

[[nodiscard]] constexpr bool IsCommunicationError(int32_t real_no) {
  return real_no == kStatusNoCommErrorQuiet || real_no == kStatusNoCommErrorReport;
}

// Buttons of the status window.
inline constexpr int32_t kButtonNone = 0;
inline constexpr int32_t kButtonClose = 1600;
inline constexpr int32_t kButtonPlain = 1601;
inline constexpr int32_t kButtonTrouble = 1605;
inline constexpr int32_t kButtonJobCancel = 1606;
inline constexpr int32_t kButtonCancelPrint = 1608;
inline constexpr int32_t kButtonHelpOnly = 1612;
inline constexpr int32_t kButtonOfflineCancel = 1614;  // only while a job exists

// One StatusInfo row; thirteen 32-bit fields in this order.
struct StatusInfo {
  int32_t Kind;
  int32_t RealStatusNo;
  int32_t SimpleStatusNo;
  int32_t NotifyNo;
  int32_t MessageId;
  int32_t DetailId;
  int32_t DisplayType;
  int32_t TroubleParam;  // as int16: negative = no utility serves the condition
  int32_t TroubleNo;     // "TSS%03d" switch and help page 11010 + n
  int32_t Reserved;
  int32_t SoundId;  // low 16 bits
  int32_t ButtonType;
  int32_t ButtonType2;
};
static_assert(sizeof(StatusInfo) == 13 * 4);

inline constexpr std::array<StatusInfo, 27> kStatusInfos = {{
    {1, 14, 12, 12, 3506, 3006, 7, 65535, 0, 0, 16010, 1601, 0},
    {1, 18, 999, 12, 3507, 3007, 1, 65535, 0, 0, 0, 1612, 0},
    {1, 6, 5, 12, 3510, 3010, 4, 1, 2, 0, 16003, 1605, 0},
    {1, 2, 10, 12, 3524, 3024, 2, 0, 1, 0, 16008, 1612, 0},
    {1, 25, 10, 12, 3533, 3029, 2, 0, 1, 0, 16008, 1612, 0},
    {1, 57, 10, 12, 3536, 3032, 2, 0, 1, 0, 16008, 1612, 0},
    {1, 5, 3, 12, 3512, 3012, 10, 65535, 0, 0, 16001, 1606, 1608},
    {1, 31, 12, 12, 3532, 3028, 7, 65535, 0, 0, 16010, 1601, 0},
    {1, 30, 12, 12, 3531, 3027, 9, 65535, 0, 0, 16010, 1612, 0},
    {1, 9, 12, 12, 3514, 3014, 7, 65535, 0, 0, 16010, 1601, 0},
    {1, 17, 999, 12, 3501, 3001, 1, 65535, 0, 0, 0, 1601, 0},
    {1, 11, 999, 999, 3502, 3002, 1, 65535, 0, 0, 0, 1600, 0},
    {1, 1, 1, 1, 3504, 3004, 1, 65535, 0, 0, 0, 1600, 0},
    {1, 10, 1, 1, 3523, 3023, 1, 65535, 0, 0, 0, 1601, 0},
    {1, 19, 12, 12, 3526, 3026, 2, 0, 1, 0, 16010, 1601, 0},
    {1, 58, 1, 1, 3554, 3050, 1, 65535, 0, 0, 0, 1601, 0},
    {1, 20, 9, 9, 3555, 3051, 5, 1, 1, 0, 16007, 1601, 0},
    {1, 32, 13, 501, 3541, 3036, 8, 65535, 0, 0, 16011, 1601, 0},
    {1, 16, 12, 12, 3525, 3025, 7, 65535, 0, 0, 16010, 1601, 0},
    {1, 21, 11, 11, 3528, 2002, 6, 65535, 0, 0, 16009, 1601, 0},
    {1, 22, 14, 14, 3528, 2002, 6, 65535, 0, 0, 16009, 1601, 0},
    {1, 59, 12, 12, 3582, 3079, 7, 65535, 0, 0, 16010, 1600, 1614},
    {1, -1, 12, 12, 3529, 2101, 7, 65535, 0, 0, 16010, 1601, 0},
    {2, 22, 11, 11, 3528, 2002, 6, 65535, 0, 0, 16009, 1601, 0},
    {2, -1, 11, 11, 3530, 2102, 6, 65535, 0, 0, 16009, 1601, 0},
    {0, 1000, 1, 1, 3527, 2001, 1, 65535, 0, 0, 0, 1600, 0},
    {0, -1, 11, 11, 3528, 2002, 6, 65535, 0, 0, 16009, 1600, 0},  // also ends the table
}};

// One display row: what the status views show for a DisplayType.
struct DisplayEntry {
  int32_t DisplayType;
  int32_t IconId;
  int32_t Constant;
  int32_t PictureId;
  int32_t BlinkIconId;  // 0 = none
  int32_t PicturePair;
};
static_assert(sizeof(DisplayEntry) == 6 * 4);

inline constexpr std::array<DisplayEntry, 10> kDisplayEntries = {{
    {1, 511, 1, 759, 0, 0},
    {2, 512, 1, 761, 0, 1},
    {3, 512, 1, 760, 770, 1},
    {4, 512, 1, 752, 0, 1},
    {5, 510, 1, 761, 0, 1},
    {6, 512, 1, 750, 0, 1},
    {7, 512, 1, 758, 0, 1},
    {8, 510, 1, 758, 0, 1},
    {9, 512, 1, 760, 0, 1},
    {10, 512, 1, 760, 771, 1},
}};

// Ink state bits by slot: empty, 0xFE, 0xFF, 0xFD. Slots 8 and 9 have no
// nibble of their own; an empty slot 9 reuses bits 0 and 2.
struct InkBitRow {
  uint32_t empty;
  uint32_t read_write_error;
  uint32_t not_available;
  uint32_t state_ci;
};

inline constexpr std::array<InkBitRow, kMaxInkSlots> kInkBits = {{
    {0x00000001, 0x00000002, 0x00000004, 0x00000008},
    {0x00000010, 0x00000020, 0x00000040, 0x00000080},
    {0x00000100, 0x00000200, 0x00000400, 0x00000800},
    {0x00001000, 0x00002000, 0x00004000, 0x00008000},
    {0x00010000, 0x00020000, 0x00040000, 0x00080000},
    {0x00100000, 0x00200000, 0x00400000, 0x00800000},
    {0x01000000, 0x02000000, 0x04000000, 0x08000000},
    {0x10000000, 0x20000000, 0x40000000, 0x80000000},
    {0, 0, 0, 0},
    {0x00000005, 0, 0, 0},
}};

struct WarningBitRow {
  uint8_t code;
  uint32_t bit;
};

// Codes 0x10-0x17 take bit 0 of nibble n, codes 0x30-0x37 bit 1; ends at code 0.
inline constexpr std::array<WarningBitRow, 17> kWarningBits = {{
    {0x10, 0x00000001}, {0x11, 0x00000010}, {0x12, 0x00000100}, {0x13, 0x00001000},
    {0x14, 0x00010000}, {0x15, 0x00100000}, {0x16, 0x01000000}, {0x17, 0x10000000},
    {0x30, 0x00000002}, {0x31, 0x00000020}, {0x32, 0x00000200}, {0x33, 0x00002000},
    {0x34, 0x00020000}, {0x35, 0x00200000}, {0x36, 0x02000000}, {0x37, 0x20000000},
    {0x00, 0},
}};

// Warning groups (high nibble) in the order that decides the status.
inline constexpr std::array<uint8_t, 4> kWarningGroupPriority = {2, 4, 3, 1};

inline constexpr int kDefaultInkSlots = 4;  // "INKCOLORNUM" when the profile has none

// The model's ink slot count as the tables use it: 1 to 10.
[[nodiscard]] constexpr int ClampInkSlots(int slots) {
  return slots < 1 ? 1 : (slots > kMaxInkSlots ? kMaxInkSlots : slots);
}

// Condition.Error of |record| for a model with |ink_slots| slots (0 or less
// evaluates no slot; more than 10 evaluates 10).
[[nodiscard]] uint32_t InkStateBits(const StatusRecord& record, int ink_slots);
// Condition.Warning of |record|.
[[nodiscard]] uint32_t WarningBits(const StatusRecord& record);
// The warning that decides the status number; nullopt without warnings.
[[nodiscard]] std::optional<uint8_t> DecisiveWarning(const StatusRecord& record);

// Index of the first StatusCode row that matches, or -1.
[[nodiscard]] int FindStatusCodeRow(const StatusRecord& record, int ink_slots);
// The real status number of |record| (0 when no row matches).
[[nodiscard]] int32_t StatusNoOf(const StatusRecord& record, int ink_slots);
// Index of the StatusInfo row of (kind, real_no), or -1. Stops at the end row.
[[nodiscard]] int FindStatusInfoRow(int32_t kind, int32_t real_no);
// The display row of |display_type|, or nullopt.
[[nodiscard]] std::optional<DisplayEntry> FindDisplayEntry(int32_t display_type);

}  // namespace vrx
