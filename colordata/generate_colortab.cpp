// Writes the synthetic colour table data set of colortab.dll: one binary file
// per resource plus the resource script that binds them. Portable C++ so that it
// runs on the build host even when the library itself is cross-built.
//
//   generate_colortab <output-dir>
//
// The output depends only on this source: every value comes from fixed
// formulas and a fixed-seed generator, so two runs produce identical files.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Fixed-seed generator (xorshift32): the data must not change between builds.
struct Rng {
  std::uint32_t s;
  explicit Rng(std::uint32_t seed) : s(seed ? seed : 0x9E3779B9u) {}
  std::uint32_t next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
};

void put16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v & 0xFF));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
  put16(b, static_cast<std::uint16_t>(v & 0xFFFF));
  put16(b, static_cast<std::uint16_t>(v >> 16));
}
void puti16(Bytes& b, int v) { put16(b, static_cast<std::uint16_t>(static_cast<std::int16_t>(v))); }

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "generate_colortab: %s\n", what.c_str());
  std::exit(1);
}

void expect_size(const Bytes& b, std::size_t size, const std::string& what) {
  if (b.size() != size)
    fail(what + ": size " + std::to_string(b.size()) + ", wanted " + std::to_string(size));
}

// ---- type 1001: counted tables -------------------------------------------

// Fixed-size records of u16 values (an odd record size ends with one byte);
// every seventh value is a not-set marker.
Bytes fixed_table(std::uint16_t count, std::size_t record, std::uint32_t seed, int lead = -1) {
  Bytes b;
  put16(b, count);
  Rng r(seed);
  for (std::uint16_t i = 0; i < count; ++i) {
    std::size_t start = b.size();
    if (lead >= 0) put16(b, static_cast<std::uint16_t>(lead));
    std::size_t k = 0;
    while (b.size() - start + 2 <= record) {
      std::uint16_t v = (k % 7 == 6) ? ((k % 14 == 13) ? 0xFFFE : 0xFFFF)
                                     : static_cast<std::uint16_t>((i * 97 + k * 13 + (r.next() & 0x3FF)) & 0x7FFF);
      put16(b, v);
      ++k;
    }
    if (b.size() - start < record) b.push_back(static_cast<std::uint8_t>(i));
  }
  return b;
}

// Variable records: u16 n, then n u16 values. The value counts vary around the
// mean so that the records exactly fill the table's size.
template <typename Value>
Bytes variable_table(std::size_t size, std::uint16_t count, Value value) {
  if ((size - 2) % 2 != 0) fail("variable table size must be even");
  std::size_t words = (size - 2) / 2 - count;  // values beyond the n prefixes
  std::vector<std::size_t> n(count, words / count);
  for (std::size_t i = 0; i < words % count; ++i) n[i] += 1;
  // Shift values between neighbours so that lengths differ (sum unchanged).
  for (std::size_t i = 0; i + 1 < count; i += 2) {
    std::size_t d = (i / 2) % 3;
    if (n[i] > d) {
      n[i] -= d;
      n[i + 1] += d;
    }
  }
  Bytes b;
  put16(b, count);
  for (std::size_t i = 0; i < count; ++i) {
    put16(b, static_cast<std::uint16_t>(n[i]));
    for (std::size_t k = 0; k < n[i]; ++k) put16(b, value(i, k));
  }
  expect_size(b, size, "variable table");
  return b;
}

// ---- type 2000: coded tables ----------------------------------------------

const std::uint8_t kSignature[7] = {0x8C, 0xDA, 0x69, 0x8E, 0x5A, 0x21, 0x8D};

// Header of 12 bytes (signature, variant, payload length); the payload starts
// at offset 12 and opens with the u32 decoded length, then the coded bytes.
Bytes coded_blob(std::uint8_t variant, std::uint32_t decoded, std::uint32_t seed) {
  std::size_t coded = 8 + decoded / 16;  // stands in for a compressed stream
  Bytes b(kSignature, kSignature + 7);
  b.push_back(variant);
  put32(b, static_cast<std::uint32_t>(4 + coded));
  put32(b, decoded);
  Rng r(seed);
  std::uint8_t run = 0;
  for (std::size_t i = 0; i < coded; ++i) {
    // Runs of repeated bytes mixed with literals, like typical coded tables.
    if (i % 8 == 0) run = static_cast<std::uint8_t>(r.next());
    b.push_back((i % 8 < 3) ? run : static_cast<std::uint8_t>(r.next() >> 11));
  }
  return b;
}

// ---- type 3000: linked settings records -----------------------------------

Bytes node(int key, int value, int next) {
  Bytes b;
  puti16(b, key);
  puti16(b, value);
  puti16(b, next);
  return b;
}

struct Resource {
  int type;
  int id;
  Bytes data;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: generate_colortab <output-dir>\n");
    return 2;
  }
  const std::string out = argv[1];
  std::vector<Resource> res;
  auto add = [&](int type, int id, Bytes data) { res.push_back({type, id, std::move(data)}); };

  // Type 1001.
  add(1001, 1, fixed_table(21, 650, 1));
  add(1001, 101, variable_table(1812, 147, [](std::size_t i, std::size_t k) {
        return static_cast<std::uint16_t>(k == 0 && i % 5 == 4 ? 0xFFFF : (i * 40 + k * 3) % 4096);
      }));
  add(1001, 102, variable_table(7710, 126, [](std::size_t i, std::size_t k) {
        static const std::uint16_t pat[4] = {0x88, 0x44, 0x22, 0x11};
        return static_cast<std::uint16_t>(pat[(i + k) % 4] << (4 * ((i / 4 + k / 4) % 3)));
      }));
  add(1001, 103, variable_table(46082, 26, [](std::size_t i, std::size_t k) {
        return static_cast<std::uint16_t>(k % 97 == 96 ? 0xFFFF : (k * 31 + i * 257) & 0x3FFF);
      }));
  add(1001, 104, fixed_table(26, 512, 104));
  add(1001, 105, fixed_table(10, 98, 105));
  add(1001, 106, variable_table(26042, 29, [](std::size_t i, std::size_t k) {
        return static_cast<std::uint16_t>(k % 53 == 52 ? 0xFFFE : (k * k + i * 11) & 0x0FFF);
      }));
  add(1001, 107, fixed_table(20, 24, 107, 360));
  add(1001, 108, fixed_table(20, 24, 108, 360));
  add(1001, 109, fixed_table(4, 13, 109));
  const std::map<int, std::size_t> sizes1001 = {{1, 13652},   {101, 1812}, {102, 7710}, {103, 46082},
                                                {104, 13314}, {105, 982},  {106, 26042}, {107, 482},
                                                {108, 482},   {109, 54}};
  for (const auto& r : res) expect_size(r.data, sizes1001.at(r.id), "type 1001 #" + std::to_string(r.id));

  // Type 2000: coded blobs. The three variant families use coding 0xBA, the
  // rest 0xB9 (57 and 46 blobs).
  int blobs = 0;
  auto blob = [&](int id, std::uint8_t variant, std::uint32_t decoded) {
    add(2000, id, coded_blob(variant, decoded, static_cast<std::uint32_t>(id) * 2654435761u));
    ++blobs;
  };
  for (int id = 1010; id <= 1024; ++id) blob(id, 0xB9, 13056);
  for (int id = 310; id <= 322; ++id) blob(id, 0xB9, id % 2 ? 2090 : 1580);
  for (int id = 350; id <= 361; ++id) blob(id, 0xB9, id % 3 ? 1580 : 2090);
  for (int base : {100, 500, 600})
    for (int v = 10; v <= 31; ++v)
      if (v < 21 || v > 23)  // three model variants have no table
        blob(base + v, 0xBA, static_cast<std::uint32_t>(19900 + ((base / 100) * 37 + v * 29) % 801));
  blob(302, 0xB9, 66338);
  blob(305, 0xB9, 33314);
  blob(801, 0xB9, 131204);
  blob(804, 0xB9, 131204);
  blob(100, 0xB9, 9215);
  blob(1090, 0xB9, 330);
  if (blobs != 103) fail("coded blob count " + std::to_string(blobs));

  {  // 300: count, then six values ending with the marker.
    Bytes b;
    put16(b, 6);
    for (std::uint16_t v : std::initializer_list<std::uint16_t>{1, 2, 4, 8, 16, 0xFFFF}) put16(b, v);
    add(2000, 300, b);
  }
  {  // 301: a 32-point tone curve, a gamma-like rise from 0 to 255.
    Bytes b;
    put16(b, 32);
    for (int i = 0; i < 32; ++i) {
      double x = i / 31.0;
      b.push_back(static_cast<std::uint8_t>(255.0 * x * (1.6 - 0.6 * x) + 0.5));
    }
    add(2000, 301, b);
  }
  {  // 1080: groups of ink indices, each ended by 0xFE, the list by 0xFF.
    Bytes b;
    const std::vector<std::vector<std::uint8_t>> groups = {
        {0, 1, 2}, {0, 1, 2, 3}, {5, 0, 2, 4, 1, 3}, {5, 0, 2, 4, 1, 3, 6}};
    for (const auto& g : groups) {
      b.insert(b.end(), g.begin(), g.end());
      b.push_back(0xFE);
    }
    b.push_back(0xFF);
    add(2000, 1080, b);
  }
  {  // 306: own header, then a large grid of u16 samples.
    Bytes b = {0x00, 0x00, 0x00, 0x00, 0xCF, 0xF9, 0x2E, 0x47};
    put16(b, 4);   // planes
    put16(b, 17);  // grid points per axis
    put16(b, 17);
    put16(b, 17);
    Rng r(306);
    std::size_t i = 0;
    while (b.size() < 263714) {
      if (b.size() + 2 <= 263714)
        put16(b, static_cast<std::uint16_t>((i * 129 + (r.next() & 0xFF)) & 0xFFFF));
      else
        b.push_back(0);
      ++i;
    }
    add(2000, 306, b);
  }

  // Type 3000: lists first (referenced by group heads).
  auto seq_list = [] {  // -1, kind 2, 10002, 44, then 0, 1, 2, ... to 4,960 bytes
    Bytes b;
    puti16(b, -1);
    put16(b, 2);
    put16(b, 10002);
    put16(b, 44);
    for (int v = 0; b.size() < 4960; ++v) put16(b, static_cast<std::uint16_t>(v));
    return b;
  };
  auto item_list = [](int n, int first) {  // -1, kind 1, count, item numbers
    Bytes b;
    puti16(b, -1);
    put16(b, 1);
    put16(b, static_cast<std::uint16_t>(n));
    for (int i = 0; i < n; ++i) put16(b, static_cast<std::uint16_t>(first + i * 7));
    return b;
  };
  add(3000, 30000, seq_list());
  add(3000, 30001, seq_list());
  add(3000, 30002, seq_list());
  add(3000, 30003, item_list(12, 10100));
  add(3000, 30004, item_list(20, 21300));

  // Chains: a group head (key 0, value = list or 0), then item nodes.
  auto chain = [&](const std::vector<int>& ids, int list) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      int next = i + 1 < ids.size() ? ids[i + 1] : -1;
      if (i == 0)
        add(3000, ids[i], node(0, list, next));
      else
        add(3000, ids[i], node(10000 + (ids[i] * 13) % 14106, static_cast<int>(i * 3), next));
    }
  };
  chain({20000, 20010, 20020, 20030}, 30000);
  chain({20050, 20060, 20070}, 0);
  chain({20500, 20510, 20511, 20512}, 30001);
  chain({20520, 20530, 20540}, 0);
  chain({21000, 21010, 21020, 21030, 21100, 21600, 21610, 21620}, 30002);
  chain({25000, 25010, 25020, 25030}, 30003);
  chain({26000, 26010, 26020, 26030}, 30004);
  chain({27000, 27010, 27020, 27030}, 0);
  chain({27500, 27510, 27520}, 0);
  chain({27700, 27710, 27720}, 0);

  {  // Free-standing records.
    Bytes b;
    for (int v : {1, 360, 360, 2, -1, 0, 24105, 7}) puti16(b, v);
    add(3000, 1001, b);
    Bytes c;
    for (int v = 0; v < 20; ++v) puti16(c, v == 0 ? 14 : 10000 + v * 11);
    add(3000, 1014, c);
    Bytes d;
    puti16(d, 49);
    puti16(d, 360);
    for (int v = 0; d.size() < 2158; ++v) puti16(d, v % 10 == 9 ? -1 : (v * 37) % 1200);
    add(3000, 1101, d);
    add(3000, 1102, d);
  }

  std::map<int, int> per_type;
  for (const auto& r : res) ++per_type[r.type];
  if (per_type[1001] != 10 || per_type[2000] != 107 || per_type[3000] != 49)
    fail("resource counts " + std::to_string(per_type[1001]) + "/" + std::to_string(per_type[2000]) + "/" +
         std::to_string(per_type[3000]));

  // Files and the resource script.
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  if (ec) fail("cannot create " + out);
  std::ofstream rc(out + "/colortab.rc", std::ios::binary);
  if (!rc) fail("cannot write " + out + "/colortab.rc");
  rc << "// Generated by generate_colortab; do not edit.\n"
        "#include <winver.h>\n"
        "LANGUAGE 9, 1\n\n";
  for (const auto& r : res) {
    std::string name = "t" + std::to_string(r.type) + "_" + std::to_string(r.id) + ".bin";
    std::ofstream f(out + "/" + name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(r.data.data()), static_cast<std::streamsize>(r.data.size()));
    if (!f) fail("cannot write " + name);
    rc << r.id << " " << r.type << " \"" << out << "/" << name << "\"\n";
  }
  rc << "\n1 VERSIONINFO\n"
        "FILEVERSION 1,0,0,1\n"
        "PRODUCTVERSION 1,0,0,1\n"
        "FILEOS VOS_NT_WINDOWS32\n"
        "FILETYPE VFT_DLL\n"
        "BEGIN\n"
        "  BLOCK \"StringFileInfo\"\n"
        "  BEGIN\n"
        "    BLOCK \"040904B0\"\n"
        "    BEGIN\n"
        "      VALUE \"CompanyName\", \"ORVEK\"\n"
        "      VALUE \"FileDescription\", \"VRX-7 colour tables\"\n"
        "      VALUE \"FileVersion\", \"1.0.0.1\"\n"
        "      VALUE \"InternalName\", \"colortab\"\n"
        "      VALUE \"OriginalFilename\", \"colortab.dll\"\n"
        "      VALUE \"ProductVersion\", \"1.0.0.1\"\n"
        "    END\n"
        "  END\n"
        "  BLOCK \"VarFileInfo\"\n"
        "  BEGIN\n"
        "    VALUE \"Translation\", 0x409, 1200\n"
        "  END\n"
        "END\n";
  if (!rc) fail("cannot write colortab.rc");
  std::printf("generate_colortab: %zu resources written to %s\n", res.size(), out.c_str());
  return 0;
}
