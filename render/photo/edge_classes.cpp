/*
 * Turns a 5 x 5 map of marks into an edge class and a class into a 3 x 3 block. The readable
 * pattern and block strings are compiled once, on first use, into a 512-entry lookup and 32
 * compact fill rules. EdgeClass looks up the nine inner marks first and turns to the rules on the
 * whole map only when they settle nothing; ClassBlock then fills the block for the class found.
 * The class number is the index that ties the tables together, so their entries must stay in step.
 */
#include "render/photo/edge_classes.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace vrx::render::photo {

namespace {

// Inner patterns, rows from the top, 1 for a sample at least T. The first
// class that lists a pattern takes it.
constexpr std::string_view kInnerPatterns[28] = {
    "001/010/101 001/010/110 001/010/111 001/011/100 001/011/101 001/011/110 001/011/111",
    "001/010/100 001/110/100 011/010/100 011/110/100 101/010/100 101/110/100 111/010/100 111/110/100",
    "100/010/011 100/010/101 100/010/111 100/110/001 100/110/011 100/110/101 100/110/111",
    "100/010/001 100/011/001 101/010/001 101/011/001 110/010/001 110/011/001 111/010/001 111/011/001",
    "000/011/100 000/011/101 000/011/110 000/011/111 100/011/101 100/011/110 100/011/111",
    "001/110/000 011/110/000 011/110/001 101/110/000 101/110/001 111/110/000 111/110/001",
    "100/011/000 100/011/100 101/011/000 101/011/100 110/011/000 110/011/100 111/011/000 111/011/100",
    "000/110/001 000/110/011 000/110/101 000/110/111 001/110/001 001/110/011 001/110/101 001/110/111",
    "001/010/010 001/010/011 001/011/010 001/011/011 101/010/011 101/011/010 101/011/011",
    "010/010/100 010/110/100 010/110/101 110/010/100 110/010/101 110/110/100 110/110/101",
    "100/010/010 100/010/110 100/110/010 100/110/110 101/010/010 101/010/110 101/110/010 101/110/110",
    "010/010/001 010/010/101 010/011/001 010/011/101 011/010/001 011/010/101 011/011/001 011/011/101",
    "011/100/000 011/100/001 011/100/010 111/100/000 111/100/001 111/100/010 111/100/011",
    "000/001/110 000/001/111 010/001/110 010/001/111 100/001/110 100/001/111 110/001/111",
    "000/100/011 000/100/111 001/100/011 001/100/111 010/100/011 010/100/111 011/100/011 011/100/111",
    "110/001/000 110/001/010 110/001/100 110/001/110 111/001/000 111/001/010 111/001/100 111/001/110",
    "010/100/100 010/100/101 010/101/100 110/100/100 110/100/101 110/101/100 110/101/101",
    "001/001/010 001/001/011 001/101/010 001/101/011 101/001/010 101/001/011 101/101/011",
    "010/001/001 010/001/101 010/101/001 010/101/101 011/001/001 011/001/101 011/101/001 011/101/101",
    "100/100/010 100/100/110 100/101/010 100/101/110 101/100/010 101/100/110 101/101/010 101/101/110",
    "001/001/111",
    "100/100/111",
    "111/001/001",
    "111/100/100",
    "111/011/101",
    "101/110/111",
    "101/011/111",
    "111/110/101",
};

// Classes 20-23 hold only when two outer samples are below T.
struct Condition {
  int row1, column1, row2, column2;
};
// Entry k belongs to class 20 + k. Class 20, for example, needs the samples at (-2, 1) and (1, -2)
// below the threshold.
constexpr Condition kConditions[4] = {{-2, 1, 1, -2}, {-2, -1, 1, 2}, {-1, -2, 2, 1}, {-1, 2, 2, -1}};

// Tests on the whole map, in order: samples at least T, samples below T.
struct MapRule {
  // The value returned on a match, which is also the index into kBlocks.
  int edge_class;
  int at_least[5][2];
  int below[5][2];
};
// Each sample in the second list is the direct neighbour of its partner in the first: below it for
// class 31, above for 30, right for 29 and left for 28. A match is therefore a slanted edge
// running through all five rows or columns. The first rule that matches wins.
constexpr MapRule kMapRules[4] = {
    {31, {{-1, -2}, {0, -1}, {0, 0}, {0, 1}, {1, 2}}, {{0, -2}, {1, -1}, {1, 0}, {1, 1}, {2, 2}}},
    {30, {{-1, 2}, {0, -1}, {0, 0}, {0, 1}, {1, -2}}, {{-2, 2}, {-1, -1}, {-1, 0}, {-1, 1}, {0, -2}}},
    {29, {{-2, 1}, {-1, 0}, {0, 0}, {1, 0}, {2, -1}}, {{-2, 2}, {-1, 1}, {0, 1}, {1, 1}, {2, 0}}},
    {28, {{-2, -1}, {-1, 0}, {0, 0}, {1, 0}, {2, 1}}, {{-2, -2}, {-1, -1}, {0, -1}, {1, -1}, {2, 0}}},
};

// Block fills: the samples averaged into a and b (NW N NE W C E SW S SE as
// 0-8), and the block rows from the top.
struct BlockRule {
  std::string_view a, b, block;
};
// The position in this list is the class. Class 0 averages NW, N and W into a, and C, NE and SW
// into b, and its block gives a the three cells of the upper left corner.
constexpr BlockRule kBlocks[32] = {
    {"013", "426", "aab/abb/bbb"}, {"426", "578", "aaa/aab/abb"}, {"048", "125", "abb/aab/aaa"},
    {"048", "367", "aaa/baa/bba"}, {"123", "456", "aaa/abb/bbb"}, {"342", "567", "aaa/aab/bbb"},
    {"045", "378", "aaa/baa/bbb"}, {"015", "348", "aaa/bba/bbb"}, {"136", "247", "aab/abb/abb"},
    {"146", "257", "aab/aab/abb"}, {"047", "158", "abb/aab/aab"}, {"037", "148", "abb/abb/aab"},
    {"123", "456", "abb/bbb/bbb"}, {"342", "567", "aaa/aaa/aab"}, {"045", "378", "aaa/aaa/baa"},
    {"015", "348", "bba/bbb/bbb"}, {"136", "247", "abb/bbb/bbb"}, {"146", "257", "aaa/aaa/aab"},
    {"158", "047", "bba/bbb/bbb"}, {"037", "148", "bbb/bbb/abb"}, {"0134", "25678", "aab/aab/bbb"},
    {"1245", "03678", "baa/baa/bbb"}, {"3467", "01258", "bbb/aab/aab"}, {"4578", "01236", "bbb/baa/baa"},
    {"46", "37", "aaa/baa/bba"}, {"42", "15", "abb/aab/aaa"}, {"04", "13", "bba/baa/aaa"},
    {"48", "57", "aaa/aab/abb"}, {"147", "036", "aaa/baa/baa"}, {"147", "258", "aaa/aab/aab"},
    {"012", "345", "aab/bbb/bbb"}, {"345", "678", "aaa/aaa/bba"},
};

// Lies above the plain classes, and 100 to 103 still fit the int8 entries of the lookup.
constexpr int kConditional = 100;

// A class block in the form the enlarger uses: the samples of a and b and
// which cells take a.
struct CompiledBlock {
  // Five places hold the longest sample list in kBlocks, such as "25678".
  std::array<std::uint8_t, 5> a{}, b{};
  std::uint8_t a_count = 0, b_count = 0;
  std::array<bool, 9> takes_a{};
};

// Must stay unchanged once built, since chains on two threads can read it at the same time.
struct Tables {
  std::array<std::int8_t, 512> inner{};  // class, kNoEdgeClass, or kConditional + k
  std::array<CompiledBlock, 32> blocks{};
  Tables() {
    for (std::size_t c = 0; c < 32; ++c) {
      CompiledBlock& block = blocks[c];
      for (const char name : kBlocks[c].a) block.a[block.a_count++] = static_cast<std::uint8_t>(name - '0');
      for (const char name : kBlocks[c].b) block.b[block.b_count++] = static_cast<std::uint8_t>(name - '0');
      std::size_t k = 0;
      for (const char cell : kBlocks[c].block) {
        // The slashes only separate rows; without skipping them k would run past the nine cells.
        if (cell != '/') block.takes_a[k++] = cell == 'a';
      }
    }
    // Has to come before the patterns are entered, because an entry still at kNoEdgeClass is what
    // marks a pattern as free.
    inner.fill(kNoEdgeClass);
    for (int c = 0; c < 28; ++c) {
      const std::string_view list = kInnerPatterns[c];
      // A pattern takes 11 characters and a space, hence steps of 12. The test against at + 11
      // accepts the last pattern, which has no space after it.
      for (std::size_t at = 0; at + 11 <= list.size(); at += 12) {
        unsigned pattern = 0;
        for (std::size_t k = 0; k < 11; ++k) {
          if (list[at + k] == '/') continue;
          // The top left sample ends up as the highest of nine bits: "001/010/101" becomes binary
          // 001010101, which is 85.
          pattern = (pattern << 1) | (list[at + k] == '1' ? 1u : 0u);
        }
        if (inner[pattern] != kNoEdgeClass) continue;
        // Classes 20 to 23 are stored as 100 to 103, so that EdgeClass knows it must still check
        // their outer samples.
        inner[pattern] = static_cast<std::int8_t>(c >= 20 && c <= 23 ? kConditional + (c - 20) : c);
      }
    }
  }
};

// The language makes the initialisation of a local static thread-safe, so two strips may make the
// first call together.
const Tables& GetTables() {
  static const Tables tables;
  return tables;
}

// The count must be 2 to 5, and anything outside 2, 3 and 4 is divided by five. Results are cut,
// not rounded: 10, 11 and 11 give 32 / 3 = 10.
int Mean(const std::array<int, 9>& inner, const std::array<std::uint8_t, 5>& names, std::uint8_t count) {
  int sum = 0;
  for (std::uint8_t k = 0; k < count; ++k) sum += inner[names[k]];
  switch (count) {
    case 2: return sum >> 1;
    case 3: return sum / 3;
    case 4: return sum >> 2;
    default: return sum / 5;
  }
}

}  // namespace

int EdgeClass(std::uint32_t marks) {
  // The inner rows are bits 6-8, 11-13 and 16-18, the left sample lowest;
  // patterns read left to right.
  constexpr unsigned kReversed[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // Bit 6 is the north-west sample. Set alone, it reads as 1, is reversed to 4 and shifted to 256,
  // the same number that "100/000/000" has in the table.
  const unsigned pattern = kReversed[(marks >> 6) & 7u] << 6 | kReversed[(marks >> 11) & 7u] << 3 |
                           kReversed[(marks >> 16) & 7u];
  const int inner = GetTables().inner[pattern];
  if (inner >= kConditional) {
    const Condition& k = kConditions[inner - kConditional];
    // When an outer sample is marked, the search goes on with the map rules instead of ending
    // without a class.
    if (!(marks & MarkBit(k.row1, k.column1)) && !(marks & MarkBit(k.row2, k.column2))) {
      return 20 + inner - kConditional;
    }
  } else if (inner != kNoEdgeClass) {
    return inner;
  }
  for (const MapRule& rule : kMapRules) {
    bool match = true;
    for (int i = 0; i < 5 && match; ++i) {
      match = (marks & MarkBit(rule.at_least[i][0], rule.at_least[i][1])) != 0 &&
              (marks & MarkBit(rule.below[i][0], rule.below[i][1])) == 0;
    }
    if (match) return rule.edge_class;
  }
  return kNoEdgeClass;
}

void ClassBlock(int edge_class, const std::array<int, 9>& inner, std::array<std::uint8_t, 9>& block) {
  // With no class the centre sample fills the whole block.
  if (edge_class < 0 || edge_class > 31) {
    block.fill(static_cast<std::uint8_t>(std::clamp(inner[4], 0, 255)));
    return;
  }
  const CompiledBlock& rule = GetTables().blocks[static_cast<std::size_t>(edge_class)];
  // Both means are formed once and then only selected per cell, so a block holds at most two
  // values.
  const auto a = static_cast<std::uint8_t>(std::clamp(Mean(inner, rule.a, rule.a_count), 0, 255));
  const auto b = static_cast<std::uint8_t>(std::clamp(Mean(inner, rule.b, rule.b_count), 0, 255));
  for (std::size_t k = 0; k < 9; ++k) block[k] = rule.takes_a[k] ? a : b;
}

std::uint32_t MarksOf(const std::array<int, 25>& means) {
  const auto [lo, hi] = std::minmax_element(means.begin(), means.end());
  // The largest mean always reaches the threshold, so at least one mark is set; a flat map gets
  // all 25.
  const int threshold = (*lo + *hi) >> 1;
  std::uint32_t marks = 0;
  for (std::size_t i = 0; i < 25; ++i) {
    if (means[i] >= threshold) marks |= 1u << i;
  }
  return marks;
}

}  // namespace vrx::render::photo
