// The printer status record: everything the monitor knows about one moment of
// a printer's state, filled from a status reply and copied by value.
#pragma once

#include <cstdint>

namespace vrx {

inline constexpr int kMaxInkSlots = 10;
inline constexpr int kMaxWarnings = 30;
inline constexpr int kMaxInkCodeValues = 2 * kMaxInkSlots;  // "INK:" runs on into InkColor
inline constexpr int kJobNameBytes = 33;
inline constexpr int kBlock1FBytes = 20;

// Ink slot values above 100.
inline constexpr uint8_t kInkNotAvailable = 0xFF;  // "NA" / 'n'
inline constexpr uint8_t kInkReadWriteError = 0xFE;  // "RE", "WE" / 'r', 'w'
inline constexpr uint8_t kInkStateCI = 0xFD;  // "CI" / 'i'
inline constexpr uint8_t kInkPercentMax = 100;

inline constexpr uint8_t kStatusNotReported = 0xFF;
inline constexpr uint8_t kErrorNone = 0xFF;
inline constexpr uint8_t kCancelByte = 0x81;

struct StatusCondition {
  uint32_t Error;    // four bits per ink slot, derived from Ink
  uint32_t Warning;  // one bit per known warning code, derived from Warning
};

struct StatusRecord {
  uint8_t Status;
  uint8_t Error;
  uint8_t InkCount;
  uint8_t Ink[kMaxInkSlots];
  uint8_t InkCodeCount;
  uint16_t InkCode[kMaxInkSlots];
  uint16_t InkColor[kMaxInkSlots];
  StatusCondition Condition;
  uint8_t WarningCount;
  uint8_t Warning[kMaxWarnings];
  uint8_t Reserved1[2];
  uint16_t Reserved2;
  uint8_t RC;
  int32_t Cancel;
  uint32_t JobId;
  char JobName[kJobNameBytes];
  uint32_t Reserved3;
  uint32_t Reserved4;
  int32_t LogoResult;
  int32_t RCCode;
  uint32_t Block1FLength;
  uint8_t Block1FData[kBlock1FBytes];
  uint8_t InkExtra[kMaxInkSlots];
  uint8_t Reserved5;
  uint8_t Reserved6[kMaxInkSlots];
};

// The record every parse starts from: all zero except the "not reported"
// markers.
[[nodiscard]] StatusRecord InitialStatusRecord();

// Puts |record| into its initial state.
void ResetStatusRecord(StatusRecord& record);

}  // namespace vrx
