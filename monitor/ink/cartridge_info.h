// Cartridge information: the printer's answer about one cartridge's chip
// ("ii"), the remaining-amount answer ("ir"), the logo test that tells a
// genuine cartridge, the model file's [CSIC] cartridge names and the driver
// data file's ink texts. Every reply comes from the printer and is read only
// within its own length.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vrx {

inline constexpr int kCartridgeSlots = 4;

// The maker's two identification texts a genuine cartridge carries as its
// logo; the simulator and the cartridge check use these same values.
inline constexpr std::string_view kMakerLogoName = "ORVEK";        // 5 characters
inline constexpr std::string_view kMakerLogoText = "TrustORVEK";   // 10 characters
static_assert(kMakerLogoName.size() == 5 && kMakerLogoText.size() == 10);
[[nodiscard]] bool IsMakerLogo(std::string_view logo);

// Every reply starts with this frame.
inline constexpr std::string_view kReplyFrame = "@BDC PS\r\n";

// One cartridge's chip contents. The values are those written before the
// reply is read ("not read"); a field the reply does not carry keeps them.
struct CartridgeInfo {
  uint8_t FormatVersion = 0xFF;
  uint16_t Reserved = 0xFFFF;
  uint8_t ProductionYear = 0xFF;
  uint8_t ProductionMonth = 0xFF;
  uint16_t IC1 = 0xFFFF;
  uint16_t IC2 = 0xFFFF;
  uint8_t IK1 = 0xFF;
  uint8_t IK2 = 0xFF;
  uint8_t Reserved2[2] = {0xFF, 0xFF};
  std::string Logo;

  bool operator==(const CartridgeInfo&) const = default;
};

// Why a cartridge information reply was refused. The numbered ones are the
// log's "error N" lines; the others have no number of their own.
enum class CartridgeError {
  kNone = 0,
  kTooShortForMarker = 1,   // below 12 bytes
  kTooShortForVersion = 2,  // below 14 bytes
  kTooShortForFields = 3,   // below 15 bytes
  kNoSemicolon = 4,         // byte 14 is not ';'
  kNotInformation = 6,      // bytes 9-11 are neither "II:" nor "ii:"
  kBadArguments = 100,      // no reply, no records, or a slot outside them
  kNoFrame,                 // not "@BDC PS" CR LF
  kFieldOverrun,            // a value runs past the reply's end
  kFieldNotClosed,          // a 2- or 4-digit value not followed by ';'
  kNoTerminator,            // the reply ends before 0xFF or 0x0C
};
// The log's number for |error| ("error N"), or 0 when it has none.
[[nodiscard]] int CartridgeErrorNumber(CartridgeError error);
[[nodiscard]] std::string_view CartridgeErrorName(CartridgeError error);

// Parses a cartridge information reply into records[slot]: 1 on success,
// -1 on failure (|error| tells why). The record is reset first whenever the
// frame is right, so a failed reply leaves it "not read" or partly filled.
[[nodiscard]] int AnalyzeInfomationData(std::span<const uint8_t> reply, std::span<CartridgeInfo> records, int slot,
                                        CartridgeError* error = nullptr);

// The remaining-amount reply: 1 with both amounts, 0 for a reply without
// values ("IR:" missing, "NAVL" or "BUSY"), -1 for a malformed one. Unless
// the answer is 1 both amounts are -1.
struct RemainingAmounts {
  int result = -1;
  int black = -1;
  int color = -1;
};
[[nodiscard]] RemainingAmounts ParseRemainingAmounts(std::span<const uint8_t> reply);
// The remaining-amount request ("ir").
[[nodiscard]] std::vector<uint8_t> RemainingAmountRequest();
// The cartridge information request for slot 1-4 ("ii"); empty otherwise.
[[nodiscard]] std::vector<uint8_t> CartridgeInfoRequest(int slot);

// value / total as a percentage, computed in 64 bits and clamped to 0-100;
// 0 when total is not positive.
[[nodiscard]] int ClampedPercent(int64_t value, int64_t total);

// --- Logo tests ---------------------------------------------------------------

using SlotResults = std::array<int, kCartridgeSlots>;

// The logo text test over the four records: results[s] is 1 for a logo
// error, 0 otherwise. Only slots whose reply parsed (parse_results[s] == 1)
// and whose bit (1, 2, 4, 8) is in |mask| (0 = all four) are tested; a
// format version 0 never fails. Answers the number of slots tested.
[[nodiscard]] int CheckLOGOstringErr(std::span<const CartridgeInfo, kCartridgeSlots> records,
                                     std::span<const int, kCartridgeSlots> parse_results, uint32_t mask,
                                     SlotResults& results);
// Logo errors the printer reports itself (the status's logo result word):
// slot s fails when bit s of mask & 0xF & (flags >> 8 | flags) is set.
// Answers that combined value.
[[nodiscard]] uint32_t CheckLOGOflagErr(uint32_t flags, uint32_t mask, SlotResults& results);

// --- What the cartridge information dialog shows ----------------------------

// Strings of the UI resource module the dialog uses.
inline constexpr int kIdsCartridgeUnknown = 30690;
inline constexpr int kIdsProductionDate = 30691;
inline constexpr int kIdsLogoGenuine = 30692;
inline constexpr int kIdsLogoError = 30694;
inline constexpr int kIdsCsicAt = 30696;
inline constexpr int kIdsBlackNumberBase = 30780;
inline constexpr int kIdsColorNumberBase = 30800;
// Keys per family: BLACK00-BLACK19 and COLOR00-COLOR19. The number strings
// of one family end where the next range starts.
inline constexpr int kMaxCsicKeys = kIdsColorNumberBase - kIdsBlackNumberBase;

// Controls of template 106 for slot s.
[[nodiscard]] constexpr int InkInfoIconId(int slot) { return 420 + slot; }
[[nodiscard]] constexpr int InkInfoDateId(int slot) { return 30615 + 5 * slot; }
[[nodiscard]] constexpr int InkInfoNameId(int slot) { return 30616 + 5 * slot; }
[[nodiscard]] constexpr int InkInfoNumberId(int slot) { return 30618 + 5 * slot; }
[[nodiscard]] constexpr int InkInfoLogoId(int slot) { return 30619 + 5 * slot; }

// The slot icon for an ink code (779-791), nullopt for none.
[[nodiscard]] std::optional<int> SlotIconForInkCode(uint32_t ink_code);

// The production date from |pattern| (string 30691, two "%d"-like numbers:
// year and month, each mod 100); empty when the year was not read.
[[nodiscard]] std::wstring FormatProductionDate(std::wstring_view pattern, const CartridgeInfo& record);

enum class LogoLine { kText, kGenuine, kError };
// What the logo line of slot |slot| shows: without a check result the
// record's text (kGenuine for one of the maker's texts); with one, bit
// |slot| of ((v >> 8) | v) & 0xF decides.
[[nodiscard]] LogoLine LogoLineFor(const CartridgeInfo& record, std::optional<uint32_t> check_result, int slot);

// One [CSIC] entry: IC1, IC2 and the cartridge name.
struct CsicEntry {
  uint16_t IC1 = 0;
  uint16_t IC2 = 0;
  std::wstring name;
  bool operator==(const CsicEntry&) const = default;
};
// Decodes a [CSIC] value: hexadecimal pairs, one per character, a decoded
// '@' standing for |at_text|; the text is "IC1,IC2,name" with decimal codes.
// nullopt for odd or non-hexadecimal text, a missing part or a code above
// 65535.
[[nodiscard]] std::optional<CsicEntry> DecodeCsicValue(std::string_view value, std::wstring_view at_text);
// "BLACK%02d" / "COLOR%02d" key k, through the pattern formatter.
enum class CsicFamily { kBlack, kColor };
[[nodiscard]] std::wstring CsicKeyName(CsicFamily family, int k);

// Reads one key of the model file's [CSIC] section; nullopt when missing.
using CsicReader = std::function<std::optional<std::string>(std::wstring_view key)>;
struct CartridgeName {
  std::wstring name;
  int number_string = 0;  // 30780 + k or 30800 + k
};
// Searches BLACK00... until a key is missing (or empty, or undecodable) or
// one matches IC1 and IC2, then COLOR00... the same way.
[[nodiscard]] std::optional<CartridgeName> FindCartridgeName(const CsicReader& read, std::wstring_view at_text,
                                                             uint16_t ic1, uint16_t ic2);

// --- Ink texts of the driver's data file ("InkInfo") --------------------------

inline constexpr int kInkInfoKeyCount = 16;
// The key of cartridge number |number| (0 "BK" ... 15 "OR"); nullopt outside.
[[nodiscard]] std::optional<std::wstring_view> InkInfoKey(int number);
// Values longer than this are cut by the data file reader.
inline constexpr size_t kMaxInkInfoValue = 127;
// The vertical form: every '/' becomes CR LF; nullopt when the result does
// not fit 128 characters with its terminator.
[[nodiscard]] std::optional<std::wstring> VerticalInkText(std::wstring_view value);

}  // namespace vrx
