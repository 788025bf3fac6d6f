// colortab_check [path-to-colortab.dll]
// Loads the colour table library as a data file (no code runs) and checks its
// inventory and record framing. Prints a summary; exits 0 when all holds.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Opens the library once, then walks its resources type by type and compares them with figures
// held here: how many ids each type has, then sizes, signatures and links inside the records. Each
// resource is fetched as a pointer and a size, and its fields are read at byte offsets. A mismatch
// is printed and counted in the shared failure counter while the run goes on, so one run reports
// many problems; only a library that fails to load ends it early. The counter decides the exit
// code.
int g_failures = 0;

// Records a failure without stopping, so code after a failed check must still guard its own reads.
// The two numbers are only printed, as an id, index or actual value that helps find the fault.
void check(bool ok, const char* what, long a = 0, long b = 0) {
  if (!ok) {
    ++g_failures;
    std::printf("FAIL: %s (%ld, %ld)\n", what, a, b);
  }
}

struct Blob {
  const std::uint8_t* p = nullptr;
  DWORD size = 0;
};

// Looks up the US English entry only, matching LANGUAGE 9, 1 in the generated script. A resource
// that is not found leaves p null and size 0. The bytes belong to the loaded module, so a Blob
// must not be used after FreeLibrary.
Blob load(HMODULE m, int type, int id) {
  Blob b;
  HRSRC r = FindResourceExW(m, MAKEINTRESOURCEW(type), MAKEINTRESOURCEW(id), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  if (!r) return b;
  HGLOBAL g = LoadResource(m, r);
  if (!g) return b;
  b.p = static_cast<const std::uint8_t*>(LockResource(g));
  b.size = SizeofResource(m, r);
  return b;
}

// Little-endian: bytes 0x68 0x01 give 360. Bounds are not tested here, so off + 1 must lie below
// b.size.
std::uint16_t u16(const Blob& b, std::size_t off) { return static_cast<std::uint16_t>(b.p[off] | (b.p[off + 1] << 8)); }
std::int16_t i16(const Blob& b, std::size_t off) { return static_cast<std::int16_t>(u16(b, off)); }
std::uint32_t u32(const Blob& b, std::size_t off) { return u16(b, off) | (static_cast<std::uint32_t>(u16(b, off + 2)) << 16); }

BOOL CALLBACK collect(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) {
  // Resources named by a string are skipped, so the counts cover integer ids only.
  if (IS_INTRESOURCE(name))
    reinterpret_cast<std::set<int>*>(param)->insert(static_cast<int>(reinterpret_cast<ULONG_PTR>(name)));
  // TRUE keeps the enumeration going; FALSE would end it after the first name.
  return TRUE;
}

std::set<int> names(HMODULE m, int type) {
  std::set<int> ids;
  EnumResourceNamesW(m, MAKEINTRESOURCEW(type), collect, reinterpret_cast<LONG_PTR>(&ids));
  return ids;
}

std::wstring default_path() {
  // Next to this program, where the build puts both.
  wchar_t buf[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
  std::wstring p(buf, n);
  std::size_t slash = p.find_last_of(L"\\/");
  return (slash == std::wstring::npos ? std::wstring() : p.substr(0, slash + 1)) + L"colortab.dll";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring path = argc > 1 ? std::wstring(argv[1]) : default_path();
  // A bare file name is placed beside this program; otherwise the loader would apply its own
  // search order to it.
  if (path.find_first_of(L"\\/") == std::wstring::npos) {
    std::wstring dir = default_path();
    path = dir.substr(0, dir.size() - std::wcslen(L"colortab.dll")) + path;
  }
  HMODULE m = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!m) {
    std::printf("FAIL: cannot load %ls (error %lu)\n", path.c_str(), GetLastError());
    return 1;
  }

  // Counts per type.
  const std::set<int> t1001 = names(m, 1001), t2000 = names(m, 2000), t3000 = names(m, 3000);
  check(t1001.size() == 10, "type 1001 count", static_cast<long>(t1001.size()), 10);
  check(t2000.size() == 107, "type 2000 count", static_cast<long>(t2000.size()), 107);
  check(t3000.size() == 49, "type 3000 count", static_cast<long>(t3000.size()), 49);
  check(FindResourceW(m, MAKEINTRESOURCEW(1), RT_VERSION) != nullptr, "version resource");

  // Type 1001: size, count and (where fixed) record size.
  struct Table { int id; DWORD size; int count; int record; };
  // A record of 0 marks a table of variable-length records, whose size cannot be derived from the
  // count. For the others it can: table 1 has 2 + 21 * 650 = 13652 bytes.
  const Table tables[] = {{1, 13652, 21, 650},   {101, 1812, 147, 0}, {102, 7710, 126, 0}, {103, 46082, 26, 0},
                          {104, 13314, 26, 512}, {105, 982, 10, 98},  {106, 26042, 29, 0}, {107, 482, 20, 24},
                          {108, 482, 20, 24},    {109, 54, 4, 13}};
  for (const Table& t : tables) {
    Blob b = load(m, 1001, t.id);
    if (!b.p) { check(false, "type 1001 missing", t.id); continue; }
    check(b.size == t.size, "type 1001 size", t.id, static_cast<long>(b.size));
    check(u16(b, 0) == t.count, "type 1001 count", t.id, u16(b, 0));
    if (t.record) check(2 + t.count * t.record == static_cast<int>(b.size), "type 1001 record size", t.id, t.record);
    if (t.id == 107 || t.id == 108)
      for (int i = 0; i < t.count; ++i) check(u16(b, 2 + i * t.record) == 360, "record lead 360", t.id, i);
  }

  // Type 2000: coded blobs and the plain lists.
  static const std::uint8_t sig[7] = {0x8C, 0xDA, 0x69, 0x8E, 0x5A, 0x21, 0x8D};
  int b9 = 0, ba = 0;
  for (int id : t2000) {
    Blob b = load(m, 2000, id);
    if (!b.p) { check(false, "type 2000 unreadable", id); continue; }
    // Plain lists carry no signature and are passed over here. A coded blob with a damaged
    // signature is passed over too, but then the totals after the loop no longer match. The
    // minimum of 16 bytes covers both u32 fields, at offsets 8 and 12.
    if (b.size < 16 || std::memcmp(b.p, sig, 7) != 0) continue;
    if (b.p[7] == 0xB9) ++b9;
    else if (b.p[7] == 0xBA) ++ba;
    else check(false, "coding variant", id, b.p[7]);
    // The length leaves out the 12-byte header but includes the decoded length field: a blob of
    // 840 bytes must say 828.
    check(u32(b, 8) == b.size - 12, "payload length == size - 12", id, static_cast<long>(u32(b, 8)));
    if (id >= 1010 && id <= 1029) check(u32(b, 12) == 13056, "decoded length 13056", id, static_cast<long>(u32(b, 12)));
  }
  check(b9 == 46 && ba == 57, "coded blobs 46 x B9 + 57 x BA", b9, ba);
  {
    Blob c = load(m, 2000, 301);
    // The size is tested before any byte is read: 2 for the count plus 32 points makes 34.
    bool rising = c.p && c.size == 34 && u16(c, 0) == 32 && c.p[2] == 0 && c.p[33] == 255;
    for (int i = 3; rising && i < 34; ++i) rising = c.p[i] > c.p[i - 1];
    check(rising, "301 tone curve rising 0..255");
    Blob s = load(m, 2000, 306);
    static const std::uint8_t head306[8] = {0, 0, 0, 0, 0xCF, 0xF9, 0x2E, 0x47};
    check(s.p && s.size == 263714 && std::memcmp(s.p, head306, 8) == 0, "306 size and header");
    Blob l = load(m, 2000, 1080);
    check(l.p && l.size > 0 && l.p[l.size - 1] == 0xFF && l.p[l.size - 2] == 0xFE, "1080 group list ends");
  }

  // Type 3000: the 21000 chain, lists, free-standing records.
  {
    std::vector<int> seen;
    int id = 21000;
    // The limit of 64 ends the walk if the links form a loop; the check for 8 nodes then fails.
    while (id != -1 && seen.size() < 64) {
      seen.push_back(id);
      Blob n = load(m, 3000, id);
      if (!n.p || n.size != 6) { check(false, "chain node", id, n.p ? static_cast<long>(n.size) : -1); break; }
      // A node is three 16-bit values: key, value and the id of the next node, with -1 after the
      // last.
      id = i16(n, 4);
    }
    check(seen.size() == 8 && seen.back() == 21620, "21000 chain: 8 nodes ending at 21620",
          static_cast<long>(seen.size()), seen.empty() ? 0 : seen.back());
    for (int head : {20000, 20050, 20500, 20520, 21000, 25000, 26000, 27000, 27500, 27700}) {
      Blob n = load(m, 3000, head);
      check(n.p && n.size == 6 && i16(n, 0) == 0, "chain head is a group head", head);
      // The head's value is the id of its list, such as 30002 for 21000; 0 means that the group
      // has none.
      if (n.p && i16(n, 2) != 0) {
        Blob l = load(m, 3000, i16(n, 2));
        check(l.p && l.size >= 4 && i16(l, 0) == -1, "group list begins with -1", head, i16(n, 2));
      }
    }
    Blob a = load(m, 3000, 1101), b = load(m, 3000, 1102);
    check(a.p && b.p && a.size == 2158 && b.size == 2158 && std::memcmp(a.p, b.p, a.size) == 0, "1101 == 1102");
    check(a.p && a.size >= 4 && i16(a, 0) == 49 && i16(a, 2) == 360, "1101 begins 49, 360");
    check(load(m, 3000, 1001).p && load(m, 3000, 1014).p, "free-standing 1001 and 1014");
  }
  // From here on only the id sets and counters are used, as the Blob pointers end with the module.
  FreeLibrary(m);

  std::printf("colortab: types 1001/2000/3000 = %zu/%zu/%zu resources, coded blobs %d x B9 + %d x BA\n",
              t1001.size(), t2000.size(), t3000.size(), b9, ba);
  if (g_failures) {
    std::printf("colortab: %d check(s) failed\n", g_failures);
    return 1;
  }
  std::printf("colortab: inventory OK\n");
  return 0;
}
