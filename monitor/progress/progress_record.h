// The progress record: one job's progress as the meter copies it to the
// status window. It travels as a block of bytes, so its layout is fixed here
// once, field by field. The offsets are those a C compiler gives the record
// with natural alignment (two bytes of padding before the job status and two
// at the end); ProgressRecordStruct states that layout and the checks below
// hold the byte offsets to it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/layout/record_field.h"
#include "common/text/text.h"

namespace vrx::progress {

inline constexpr std::size_t kProgressRecordSize = 592;
inline constexpr std::size_t kRecordTextUnits = 64;  // including the terminator
inline constexpr std::size_t kHostInfoBytes = 34;

namespace record {
template <typename T, std::size_t Offset>
using F = layout::RecordField<T, Offset, kProgressRecordSize>;
template <std::size_t Offset>
using Text = layout::WideField<Offset, kRecordTextUnits, kProgressRecordSize>;

using JobId = F<std::uint32_t, 0>;  // the window's job identifier
using Param = F<std::uint32_t, 4>;  // the option given when the job was added
using Document = Text<8>;
using Property0 = F<std::uint16_t, 136>;
using Property1 = F<std::uint16_t, 138>;
using Property2 = F<std::uint16_t, 140>;
using PaperSource = Text<142>;
using MediaType = Text<270>;
using PaperSize = Text<398>;
using JobStatus = F<std::uint32_t, 528>;
using Sheets0 = F<std::uint32_t, 532>;
using Sheets1 = F<std::uint32_t, 536>;
using ProgressDone = F<std::uint32_t, 540>;
using ProgressTotal = F<std::uint32_t, 544>;
using Info104Present = F<std::uint32_t, 548>;
using Info104 = F<std::uint32_t, 552>;
using HostInfo = layout::BytesField<556, kHostInfoBytes, kProgressRecordSize>;
}  // namespace record

// The record as the C struct of the interface declares it; only used to check
// the offsets above.
struct ProgressRecordStruct {
  std::uint32_t dwJobId;
  std::uint32_t dwParam;
  char16_t szDocument[kRecordTextUnits];
  std::uint16_t wJobProperty[3];
  char16_t szPaperSource[kRecordTextUnits];
  char16_t szMediaType[kRecordTextUnits];
  char16_t szPaperSize[kRecordTextUnits];
  std::uint32_t dwJobStatus;
  std::uint32_t dwSheets[2];
  std::uint32_t dwProgress[2];
  std::uint32_t dwInfo104Present;
  std::uint32_t dwInfo104;
  std::uint8_t HostInfo[kHostInfoBytes];
};

static_assert(sizeof(ProgressRecordStruct) == kProgressRecordSize);
static_assert(offsetof(ProgressRecordStruct, dwJobId) == record::JobId::kOffset);
static_assert(offsetof(ProgressRecordStruct, dwParam) == record::Param::kOffset);
static_assert(offsetof(ProgressRecordStruct, szDocument) == record::Document::kOffset);
static_assert(offsetof(ProgressRecordStruct, wJobProperty) == record::Property0::kOffset);
static_assert(record::Property1::kOffset == record::Property0::kEnd && record::Property2::kOffset == record::Property1::kEnd);
static_assert(offsetof(ProgressRecordStruct, szPaperSource) == record::PaperSource::kOffset);
static_assert(offsetof(ProgressRecordStruct, szMediaType) == record::MediaType::kOffset);
static_assert(offsetof(ProgressRecordStruct, szPaperSize) == record::PaperSize::kOffset);
static_assert(offsetof(ProgressRecordStruct, dwJobStatus) == record::JobStatus::kOffset);
static_assert(offsetof(ProgressRecordStruct, dwSheets) == record::Sheets0::kOffset);
static_assert(record::Sheets1::kOffset == record::Sheets0::kEnd);
static_assert(offsetof(ProgressRecordStruct, dwProgress) == record::ProgressDone::kOffset);
static_assert(record::ProgressTotal::kOffset == record::ProgressDone::kEnd);
static_assert(offsetof(ProgressRecordStruct, dwInfo104Present) == record::Info104Present::kOffset);
static_assert(offsetof(ProgressRecordStruct, dwInfo104) == record::Info104::kOffset);
static_assert(offsetof(ProgressRecordStruct, HostInfo) == record::HostInfo::kOffset);
static_assert(record::HostInfo::kEnd + 2 == kProgressRecordSize);

// One record's bytes; zero is the cleared record.
struct ProgressRecord {
  std::array<std::uint8_t, kProgressRecordSize> bytes{};

  [[nodiscard]] void* data() { return bytes.data(); }
  [[nodiscard]] const void* data() const { return bytes.data(); }
  void Clear() { bytes.fill(0); }
};

// The windows' readers of a record: a field's value, and a text field up to
// its terminator as wide text.
template <typename Field>
[[nodiscard]] typename Field::Type ReadField(const ProgressRecord& record) {
  return layout::Read<Field>(record.bytes.data());
}
template <typename Field>
[[nodiscard]] std::wstring ReadText(const ProgressRecord& record) {
  return FromU16(layout::ReadWide<Field>(record.bytes.data()));
}

// Job status bits the meter reads.
inline constexpr std::uint32_t kJobStatusNoPauseResume = 0x08;  // cannot be paused or resumed now
inline constexpr std::uint32_t kJobStatusPaused = 0x10;

}  // namespace vrx::progress
