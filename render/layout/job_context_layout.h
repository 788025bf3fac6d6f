// Byte layout of the job handle (JobContext) and of the caller records that
// jobrender reads (JobSettings, JobInfo, ProgressBlock). Callers include this
// header: they pre-set ResourceModule, JobFlags and JobOptions through the
// bytes of the settings copy, so the job's own fields have fixed offsets.
//
// The records are byte blocks with fields at unaligned offsets (ProfileContext
// sits at 2356), so every field is read and written through memcpy, and every
// offset is checked against its record's size at compile time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "common/layout/record_field.h"

namespace vrx::render::job {

inline constexpr std::size_t kJobContextSize = 2928;
// The settings copy occupies the head of the context; the job's own fields
// follow it.
inline constexpr std::size_t kSettingsHeadSize = 2396;
// The part of JobSettings that is always copied; ExtraSize more bytes follow.
inline constexpr std::size_t kSettingsFixedSize = 1224;
inline constexpr std::size_t kJobInfoSize = 184;
inline constexpr std::size_t kProgressBlockSize = 48;

// Record fields, read and written through memcpy (common/layout/record_field.h).
using ::vrx::layout::Read;
using ::vrx::layout::ReadWide;
using ::vrx::layout::RecordField;
using ::vrx::layout::WideField;
using ::vrx::layout::Write;
using ::vrx::layout::WriteWide;

template <typename Field>
[[nodiscard]] bool Test(const void* record, typename Field::Type mask) {
  return (Read<Field>(record) & mask) != 0;
}

// Pointers and handles live in the records as 64-bit values.
template <typename Field, typename T>
[[nodiscard]] T* ReadPointer(const void* record) {
  static_assert(sizeof(typename Field::Type) == sizeof(std::uint64_t));
  return reinterpret_cast<T*>(static_cast<std::uintptr_t>(Read<Field>(record)));
}
template <typename Field, typename T>
void WritePointer(void* record, T* pointer) {
  static_assert(sizeof(typename Field::Type) == sizeof(std::uint64_t));
  Write<Field>(record, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointer)));
}

// The settings fields, read from the job's copy (offsets of the caller's
// layout).
namespace settings {
template <typename T, std::size_t Offset>
using F = RecordField<T, Offset, kSettingsHeadSize>;
using SettingsFlags = F<std::uint16_t, 0>;
using RotateMode = F<std::uint16_t, 2>;
using LogicalWidth = F<std::uint32_t, 4>;
using LogicalHeight = F<std::uint32_t, 8>;
using PageWidth = F<std::uint32_t, 12>;
using PageHeight = F<std::uint32_t, 16>;
using ObjectTableSize = F<std::uint32_t, 28>;
using Orientation = F<std::int16_t, 36>;
using ColorMode = F<std::int16_t, 44>;
using EngineFlags = F<std::uint8_t, 50>;
using DriverInfoPath = WideField<56, 324, kSettingsHeadSize>;
using UiQueryName = WideField<704, 260, kSettingsHeadSize>;
using ExtraSize = F<std::uint16_t, 1224>;
using PrintPath = F<std::int16_t, 1230>;
using ResolutionX = F<std::uint16_t, 1236>;
using ResolutionY = F<std::uint16_t, 1238>;
using LayoutFlags = F<std::uint16_t, 1242>;
using NupKind = F<std::uint16_t, 1266>;
using NupOrder = F<std::int16_t, 1268>;
using NupParamA = F<std::int16_t, 1270>;
using NupParamB = F<std::int16_t, 1272>;
using NupParamC = F<std::int16_t, 1274>;
using QualityFlags = F<std::uint8_t, 1284>;
using PageOrderMode = F<std::int16_t, 1286>;
using ImageMode = F<std::int16_t, 1360>;
using ImageQuality = F<std::int16_t, 1364>;
using PhotoOptions = F<std::uint16_t, 1372>;  // low 15 bits > 1: photo option 0x10 in preview
using MarkStyle = F<std::int16_t, 1386>;
using MarkFlags = F<std::uint8_t, 1388>;
using MarkColor0 = F<std::uint8_t, 1916>;
using MarkColor1 = F<std::uint8_t, 1917>;
using MarkColor2 = F<std::uint8_t, 1918>;
using MarkColorUsed = F<std::int16_t, 1926>;
using PrinterKeyName = WideField<1976, 32, kSettingsHeadSize>;
using FeatureFlags = F<std::uint32_t, 2040>;
using PosterKind = F<std::int16_t, 2044>;
using PosterTiles = F<std::uint32_t, 2048>;  // bit i: poster tile i is printed (preview)
using PosterFlags = F<std::uint32_t, 2052>;
using OriginX = F<std::int32_t, 2056>;  // printable origin, 1/360 inch (disc label centre)
using OriginY = F<std::int32_t, 2060>;
using TileWidth = F<std::uint32_t, 2072>;
using TileHeight = F<std::uint32_t, 2076>;
using DeviceFlags = F<std::uint32_t, 2124>;
using SourceProfile1 = WideField<2148, 16, kSettingsHeadSize>;
using SourceProfile2 = WideField<2180, 16, kSettingsHeadSize>;
using SourceProfile3 = WideField<2212, 16, kSettingsHeadSize>;
using TargetProfile1 = WideField<2244, 16, kSettingsHeadSize>;
using TargetProfile2 = WideField<2276, 16, kSettingsHeadSize>;
using TargetProfile3 = WideField<2308, 16, kSettingsHeadSize>;
using TransformIntent1 = F<std::uint32_t, 2340>;
using TransformIntent2 = F<std::uint32_t, 2344>;
using TransformIntent3 = F<std::uint32_t, 2348>;
using TransformFlags = F<std::uint8_t, 2352>;
using ProfileContext = F<std::int64_t, 2356>;
using FeedOffset = F<std::int32_t, 2384>;
}  // namespace settings

// LayoutFlags bits.
inline constexpr std::uint16_t kLayoutBookletSwap = 1u << 2;
inline constexpr std::uint16_t kLayoutNup = 1u << 3;
inline constexpr std::uint16_t kLayoutAlternate = 1u << 4;
inline constexpr std::uint16_t kLayoutFlipOrientation = 1u << 6;
inline constexpr std::uint16_t kLayoutNupFlag = 1u << 7;
inline constexpr std::uint16_t kLayoutWatermark = 1u << 8;
inline constexpr std::uint16_t kLayoutDuplexMargin = 1u << 10;
inline constexpr std::uint16_t kLayoutPosterReverse = 1u << 11;

// FeatureFlags bits.
inline constexpr std::uint32_t kFeaturePoster = 1u << 0;
inline constexpr std::uint32_t kFeaturePageMarks = 1u << 3;
inline constexpr std::uint32_t kFeaturePhotoCorrection = 1u << 9;
inline constexpr std::uint32_t kFeatureCustomTileSize = 1u << 12;   // TileWidth/TileHeight
inline constexpr std::uint32_t kFeatureDuplexNumbering = 1u << 23;  // duplex page numbering (preview)
inline constexpr std::uint32_t kFeatureBookletDisplay = 1u << 24;   // booklet display rule (preview)
inline constexpr std::uint32_t kFeatureNoDuplexMargin = 1u << 16;   // overrides kFeatureDuplexMargin
inline constexpr std::uint32_t kFeatureDuplexMargin = 1u << 17;     // with kLayoutDuplexMargin
inline constexpr std::uint32_t kFeatureRasterOption = 1u << 21;     // passed on as kOptionFromFeature
inline constexpr std::uint32_t kFeatureRollPaper = 1u << 22;        // page length from the roll
inline constexpr std::uint32_t kFeatureRollPage = 1u << 25;         // roll length, page clip unshortened

// PosterFlags bits.
inline constexpr std::uint32_t kPosterCutAllowance = 1u << 0;  // 6/360 inch to cut along
inline constexpr std::uint32_t kPosterOverlap = 1u << 1;
inline constexpr std::uint32_t kPosterWideOverlap = 1u << 2;

// Other settings bits.
inline constexpr std::uint8_t kMarkBehindContent = 1u << 0;   // MarkFlags
inline constexpr std::uint8_t kQualityBlackCheck = 1u << 3;   // QualityFlags
inline constexpr std::uint32_t kDeviceUiMargins = 1u << 0;    // DeviceFlags: ask the UI module for margins
inline constexpr std::uint32_t kDeviceNoBanding = 1u << 9;    // DeviceFlags
inline constexpr std::uint32_t kDeviceProgress = 1u << 11;    // DeviceFlags: report progress, framed stream
inline constexpr std::uint32_t kDeviceAltDirection = 1u << 12;  // DeviceFlags: alternate direction (display)
inline constexpr std::uint32_t kDeviceAltTurned = 1u << 13;     // DeviceFlags: with bit 12, back sides turned
inline constexpr std::uint32_t kDeviceGreyPreview = 1u << 5;    // DeviceFlags: colour jobs preview grey
inline constexpr std::uint16_t kSettingsPrintEngine = 1u << 14;  // SettingsFlags: the print path's engine
inline constexpr std::uint16_t kLayoutCentre = 1u << 0;       // LayoutFlags, with kLayoutCentreToo
inline constexpr std::uint16_t kLayoutCentreToo = 1u << 12;
inline constexpr std::uint8_t kQualityTwoPass = 1u << 1;      // QualityFlags: rendering mode 2 possible
inline constexpr std::uint8_t kPmFlagNoBanding = 1u << 2;     // first byte of the printer's "PMFlag"

// The job's own fields, after the settings head.
namespace ctx {
template <typename T, std::size_t Offset>
using F = RecordField<T, Offset, kJobContextSize>;
using OutputChannel = F<std::uint64_t, 2396>;
using PageCount = F<std::uint32_t, 2404>;
using ResourceModule = F<std::uint64_t, 2408>;
using Engine0 = F<std::uint64_t, 2416>;  // four slots, 8 bytes apart
inline constexpr std::size_t kEngineCount = 4;
using JobFlags = F<std::uint32_t, 2448>;
using JobOptions = F<std::uint32_t, 2452>;
using DriverData = F<std::uint64_t, 2456>;
using PageParams = F<std::uint64_t, 2464>;
using KeepJobString = F<std::uint32_t, 2472>;
using JobString = F<std::uint64_t, 2476>;
using CurrentEngine = F<std::int32_t, 2484>;
using CurrentSlot = F<std::uint32_t, 2488>;
using Slot0 = F<std::uint64_t, 2492>;  // four slots, 8 bytes apart
inline constexpr std::size_t kSlotCount = 4;
using ObjectTable = F<std::uint64_t, 2524>;
using SlotHeap = F<std::uint64_t, 2532>;
using PageHeap = F<std::uint64_t, 2540>;
using ObjectHeap = F<std::uint64_t, 2548>;
using BandsDone = F<std::int32_t, 2556>;
using ErrorFlags = F<std::uint32_t, 2560>;
using JobInfo = F<std::uint64_t, 2564>;
using MarginLeft = F<std::int32_t, 2572>;
using MarginTop = F<std::int32_t, 2576>;
using MarginRight = F<std::int32_t, 2580>;
using MarginBottom = F<std::int32_t, 2584>;
using RollLengthX = F<std::int32_t, 2588>;
using RollLengthY = F<std::int32_t, 2592>;
using TileCount = F<std::int32_t, 2596>;
using PageComplexity = F<std::uint32_t, 2600>;
using SlotSpool0 = F<std::uint64_t, 2604>;  // four slots, 8 bytes apart
using Transform1 = F<std::uint64_t, 2636>;  // three transforms, 8 bytes apart
using RegistryModule = F<std::uint64_t, 2660>;
using RegistryOpenKey = F<std::uint64_t, 2668>;
using RegistryQueryValue = F<std::uint64_t, 2676>;
using RegistryCloseKey = F<std::uint64_t, 2684>;
using DiscMask = F<std::uint8_t[32], 2692>;
// The sheet renderer the job hands its sheets to (set by the library).
using Renderer = F<std::uint64_t, 2724>;
// The engine's limits for the page objects, copied when the engine is made.
using LimitA = F<std::uint32_t, 2732>;
using LimitB = F<std::uint32_t, 2736>;
// The library's own band pipeline of this job (when no renderer was given).
using Pipeline = F<std::uint64_t, 2740>;
// A preview job: where its band sink copies the bands (the render's bitmap
// target, set while a render runs).
using PreviewTarget = F<std::uint64_t, 2748>;
// 2756..2927: reserved for the pipeline, zero at start.
inline constexpr std::size_t kOwnFieldsEnd = 2756;

inline constexpr std::size_t EngineOffset(std::size_t i) { return Engine0::kOffset + 8 * i; }
inline constexpr std::size_t SlotOffset(std::size_t i) { return Slot0::kOffset + 8 * i; }
inline constexpr std::size_t SlotSpoolOffset(std::size_t i) { return SlotSpool0::kOffset + 8 * i; }
inline constexpr std::size_t TransformOffset(std::size_t i) { return Transform1::kOffset + 8 * i; }
static_assert(EngineOffset(kEngineCount) <= JobFlags::kOffset);
static_assert(SlotOffset(kSlotCount) <= ObjectTable::kOffset);
static_assert(SlotSpoolOffset(kSlotCount) <= Transform1::kOffset);
static_assert(TransformOffset(3) <= RegistryModule::kOffset);
static_assert(kOwnFieldsEnd <= kJobContextSize);
}  // namespace ctx

// JobFlags bits.
inline constexpr std::uint32_t kJobNupFlag = 0x100;
inline constexpr std::uint32_t kJobWatermark = 0x200;
inline constexpr std::uint32_t kJobWatermarkBehind = 0x400;
inline constexpr std::uint32_t kJobPageOrder = 0x800;
inline constexpr std::uint32_t kJobPhotoCorrection = 0x1000;
inline constexpr std::uint32_t kJobBlackCheck = 0x2000;
inline constexpr std::uint32_t kJobBlankSuppression = 0x4000;
inline constexpr std::uint32_t kJobBooklet = 0x10000;
inline constexpr std::uint32_t kJobBanding = 0x20000;
inline constexpr std::uint32_t kJobLastBand = 0x40000;
inline constexpr std::uint32_t kJobPoster = 0x100000;
inline constexpr std::uint32_t kJobPosterCut = 0x200000;
inline constexpr std::uint32_t kJobPreview = 0x400000;
inline constexpr std::uint32_t kJobPageMarks = 0x800000;
inline constexpr std::uint32_t kJobRenderCancelled = 0x1000000;
inline constexpr std::uint32_t kJobFlipBands = 0x8000;

// JobOptions bits the sheet renderer sets.
inline constexpr std::uint32_t kOptionProgress = 0x40000;

// JobOptions bits, handed to the raster and output modules. Those named
// "From..." only carry a bit of the options argument, the settings or the
// job information on; what they mean is the modules' business.
inline constexpr std::uint32_t kOptionArgumentLowBits = 0xF;        // argument bits 0-3, copied
inline constexpr std::uint32_t kOptionPhotoImage = 0x10;            // ImageMode 2 or kFeaturePhotoCorrection
inline constexpr std::uint32_t kOptionPhotoFeature = 0x20;          // kFeaturePhotoCorrection
inline constexpr std::uint32_t kOptionWideOverlap = 0x40;           // kPosterWideOverlap
inline constexpr std::uint32_t kOptionFromArgumentBit4 = 0x1000;
inline constexpr std::uint32_t kOptionFromFeature = 0x2000;         // kFeatureRasterOption
inline constexpr std::uint32_t kOptionFromArgumentBit5 = 0x10000;
inline constexpr std::uint32_t kOptionFromArgumentBit6 = 0x80000;
inline constexpr std::uint32_t kOptionFromJobInfoBit0 = 0x100000;   // JobInfo flags at 44, bit 0
inline constexpr std::uint32_t kOptionFromJobInfoBit1 = 0x400000;   // JobInfo flags at 44, bit 1

// Bits of JCStartDoc's options argument.
inline constexpr std::uint32_t kArgumentBookletFold = 1u << 0;  // also copied into JobOptions
inline constexpr std::uint32_t kArgumentBit4 = 1u << 4;
inline constexpr std::uint32_t kArgumentBit5 = 1u << 5;
inline constexpr std::uint32_t kArgumentBit6 = 1u << 6;

// ErrorFlags bits.
inline constexpr std::uint32_t kErrorSpool = 0x1;
inline constexpr std::uint32_t kErrorSpoolOpen = 0x8;
inline constexpr std::uint32_t kErrorJobFailed = 0x4;
inline constexpr std::uint32_t kErrorPreScan = 0x100;
inline constexpr std::uint32_t kErrorFirstPageEnded = 0x80000000u;

// LayoutFlags bits of the marks.
inline constexpr std::uint16_t kLayoutMaskOutside = 1u << 0;   // with kLayoutNup or kLayoutBookletSwap
inline constexpr std::uint16_t kLayoutWatermarkOnce = 1u << 9;  // one watermark per page header
inline constexpr std::uint16_t kLayoutDiscSwap = 1u << 13;
// JobFlags bit: grey output (watermarks become grey); the bit the raster
// engine reads as kJobFlipBands.
inline constexpr std::uint32_t kJobGreyOutput = 0x8000;

// The disc label mask: five i32 (outer radius, inner radius, centre x,
// centre y in 1/360 inch, switch) at ctx::DiscMask.
inline constexpr std::size_t kDiscOuter = 0, kDiscInner = 4, kDiscCentreX = 8, kDiscCentreY = 12, kDiscSwitch = 16;

// The caller's per-page parameters (last argument of JCSendPage). Only the
// printer name is read here; the UI module receives the blocks at 1048 and
// 1568.
namespace pageparams {
inline constexpr std::size_t kPrinterName = 8;        // UTF-16, terminated within kPrinterNameUnits
inline constexpr std::size_t kPrinterNameUnits = 260;
inline constexpr std::size_t kUiBlockA = 1048;
inline constexpr std::size_t kUiBlockB = 1568;
}  // namespace pageparams

// The caller's JobInfo.
namespace jobinfo {
template <typename T, std::size_t Offset>
using F = RecordField<T, Offset, kJobInfoSize>;
using Flags40 = F<std::uint32_t, 40>;
using Flags44 = F<std::uint32_t, 44>;
using JobStringSlotA = F<std::uint64_t, 48>;
using JobStringSlotB = F<std::uint64_t, 56>;
using CompareCallback = F<std::uint64_t, 72>;
using DiscMask = F<std::uint8_t[32], 96>;
using ProgressMapping = F<std::uint64_t, 144>;
using ProgressMutex = F<std::uint64_t, 176>;
}  // namespace jobinfo

// The caller's ProgressBlock (a file mapping), little-endian i32.
namespace progress {
template <std::size_t Offset>
using F = RecordField<std::int32_t, Offset, kProgressBlockSize>;
using PagesFinished = F<28>;
using TotalPages = F<32>;
using BandsFinished = F<36>;
using BandCount = F<40>;
using ControlWord = F<44>;
}  // namespace progress

}  // namespace vrx::render::job
