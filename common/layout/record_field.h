// Fields of byte records at fixed offsets: records handed between modules or
// threads as blocks, whose fields need not be aligned. Every access goes
// through memcpy, and every field is checked against its record's size at
// compile time, so a wrong offset fails the build rather than a run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace vrx::layout {

template <typename T, std::size_t Offset, std::size_t RecordSize>
struct RecordField {
  static_assert(std::is_trivially_copyable_v<T>);
  static_assert(Offset + sizeof(T) <= RecordSize, "field lies outside its record");
  using Type = T;
  static constexpr std::size_t kOffset = Offset;
  static constexpr std::size_t kEnd = Offset + sizeof(T);
};

// A UTF-16 text field of at most Units code units (it may lack a terminator).
template <std::size_t Offset, std::size_t Units, std::size_t RecordSize>
struct WideField {
  static_assert(Offset + 2 * Units <= RecordSize, "field lies outside its record");
  static constexpr std::size_t kOffset = Offset;
  static constexpr std::size_t kUnits = Units;
  static constexpr std::size_t kEnd = Offset + 2 * Units;
};

// A run of raw bytes.
template <std::size_t Offset, std::size_t Bytes, std::size_t RecordSize>
struct BytesField {
  static_assert(Offset + Bytes <= RecordSize, "field lies outside its record");
  static constexpr std::size_t kOffset = Offset;
  static constexpr std::size_t kBytes = Bytes;
  static constexpr std::size_t kEnd = Offset + Bytes;
};

template <typename Field>
[[nodiscard]] typename Field::Type Read(const void* record) {
  typename Field::Type value;
  std::memcpy(&value, static_cast<const std::uint8_t*>(record) + Field::kOffset, sizeof value);
  return value;
}

template <typename Field>
void Write(void* record, typename Field::Type value) {
  std::memcpy(static_cast<std::uint8_t*>(record) + Field::kOffset, &value, sizeof value);
}

// Reads up to the first zero unit or the end of the field (units are stored
// little-endian).
template <typename Field>
[[nodiscard]] std::u16string ReadWide(const void* record) {
  const auto* bytes = static_cast<const std::uint8_t*>(record) + Field::kOffset;
  std::u16string text;
  for (std::size_t i = 0; i < Field::kUnits; ++i) {
    const auto unit = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

// Writes |text| cut to leave room for the terminator, and zero-fills the rest
// of the field, so the field always ends in a zero unit.
template <typename Field>
void WriteWide(void* record, std::u16string_view text) {
  static_assert(Field::kUnits > 0);
  auto* bytes = static_cast<std::uint8_t*>(record) + Field::kOffset;
  std::memset(bytes, 0, 2 * Field::kUnits);
  const std::size_t units = text.size() < Field::kUnits - 1 ? text.size() : Field::kUnits - 1;
  for (std::size_t i = 0; i < units; ++i) {
    bytes[2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
  }
}

}  // namespace vrx::layout
