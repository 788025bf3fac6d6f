/*
 * Checks the page spool reader, which presents page files, each a 748-byte header and then record
 * bytes, as one stream of record bytes. The Chain fixture puts three linked files into a fake file
 * layer, opens them through OpenChain, and judges reads by their bytes and by the fake's map,
 * unmap, close and misuse counts. The later tests build their own files for summaries, name lookup
 * and refused chains, or hand OpenMemory a single page in a buffer. Record bytes are a running
 * count, so expected values follow from offsets: stream offset 251 holds 251 and offset 252 holds
 * 100.
 */
#include "render/spool/page_spool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/spool/fake_spool_files.h"

namespace vrx::render::spool {
namespace {

using test::Bytes;
using test::FakeSpoolFiles;
using test::Header;

const std::u16string kDir = u"C:\\spool\\";

// A file of |size| bytes naming |next|, whose record bytes count up from
// |fill| (so that every stream offset can be told from the bytes read).
Bytes File(std::size_t size, std::u16string_view next = u"", std::uint8_t fill = 0) {
  // Header supplies the first 748 bytes, so a smaller size still gives a whole header; cases that
  // need a shorter file use a plain Bytes(n). The count wraps after 255: with fill 0, record byte
  // 300 is 44.
  Bytes file = Header(next);
  for (std::size_t i = kHeaderSize; i < size; ++i) file.push_back(static_cast<std::uint8_t>(fill + i - kHeaderSize));
  return file;
}

// SetUp only fills the fake's file table, so a test can still alter a file or set options before
// it calls Open.
class Chain : public testing::Test {
 protected:
  // The chain of 1,000, 748 and 2,000 bytes: 252 + 0 + 1,252 record bytes.
  void SetUp() override {
    files_.files[kDir + u"p1.spl"] = File(1000, u"P2.SPL", 0);
    // A header alone in the middle of the chain makes the reader step over a file that has no
    // record bytes: offset 252 belongs to p3.spl, not to this one.
    files_.files[kDir + u"P2.SPL"] = File(748, u"p3.spl");
    files_.files[kDir + u"p3.spl"] = File(2000, u"", 100);
  }
  std::unique_ptr<PageSpool> Open(SpoolOptions options = {}) {
    error_ = 0;
    return PageSpool::OpenChain(files_, kDir + u"p1.spl", options, error_);
  }

  // Must outlive every spool opened on it, since a spool unmaps and closes its files through it
  // when destroyed. Spools are locals of the test bodies, so they go first.
  FakeSpoolFiles files_;
  std::uint32_t error_ = 0;
  std::vector<std::uint8_t> scratch_;
};

TEST_F(Chain, RecordBytesOfAllFilesFormOneStream) {
  auto spool = Open();
  ASSERT_NE(spool, nullptr);
  EXPECT_EQ(error_, 0u);
  EXPECT_EQ(spool->file_count(), 3u);
  EXPECT_EQ(spool->record_bytes(), 252u + 0u + 1252u);
  EXPECT_EQ(files_.opened, (std::vector<std::u16string>{kDir + u"p1.spl", kDir + u"P2.SPL", kDir + u"p3.spl"}));

  // Offset 252 is the first record byte of the third file.
  auto first_of_third = spool->Read(252, 4, scratch_);
  ASSERT_EQ(first_of_third.size(), 4u);
  EXPECT_EQ(first_of_third[0], 100);
  EXPECT_EQ(first_of_third[3], 103);
  EXPECT_NE(first_of_third.data(), scratch_.data());  // a view, no copy

  auto last = spool->Read(251, 1, scratch_);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0], 251);
}

TEST_F(Chain, ReadAcrossFilesCopiesIntoScratch) {
  auto spool = Open();
  ASSERT_NE(spool, nullptr);
  // Offsets 250 to 254 take two bytes from the first file, none from the second and three from the
  // third. No single view covers them, so the result points into scratch_ and holds only while
  // scratch_ is left alone.
  auto bytes = spool->Read(250, 5, scratch_);
  ASSERT_EQ(bytes.size(), 5u);
  EXPECT_EQ(bytes.data(), scratch_.data());
  EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), (Bytes{250, 251, 100, 101, 102}));
  EXPECT_EQ(files_.misuse, 0);
}

TEST_F(Chain, ReadsOutsideTheStreamAreEmpty) {
  auto spool = Open();
  ASSERT_NE(spool, nullptr);
  struct Case {
    std::uint64_t offset;
    std::uint32_t length;
  };
  // The stream has 1,504 bytes. The cases are a zero length, a start right at the end, a read one
  // byte too long, a start past the end, an offset whose sum with the length wraps round to 1, and
  // a length far beyond the stream.
  for (const Case c : {Case{0, 0}, Case{1504, 1}, Case{1500, 5}, Case{1505, 1}, Case{UINT64_MAX, 2},
                       Case{1, UINT32_MAX}}) {
    SCOPED_TRACE(c.offset);
    EXPECT_TRUE(spool->Read(c.offset, c.length, scratch_).empty());
  }
  // 1500 + 4 is exactly 1504, so the last four bytes are still readable. The refused reads above
  // must not have set an error: that is kept for files that fail.
  EXPECT_EQ(spool->Read(1500, 4, scratch_).size(), 4u);
  EXPECT_EQ(spool->error(), 0u);
}

TEST_F(Chain, HeaderIsTheFirstFiles) {
  files_.files[kDir + u"p1.spl"][kHeaderPhysicalPage] = 7;
  auto spool = Open();
  ASSERT_NE(spool, nullptr);
  EXPECT_EQ(spool->header()[kHeaderPhysicalPage], 7);
  // Tells the headers apart: the first file names P2.SPL, while the second names p3.spl and would
  // give a small 'p' here.
  EXPECT_EQ(spool->header()[kHeaderNextFile], 'P');
}

TEST_F(Chain, MovingToALaterFileUnmapsTheEarlierOnes) {
  auto spool = Open();
  ASSERT_NE(spool, nullptr);
  EXPECT_EQ(files_.maps, 3);  // every file is mapped to read its header
  EXPECT_EQ(files_.mapped(), 3);
  ASSERT_FALSE(spool->Read(0, 4, scratch_).empty());
  EXPECT_EQ(files_.mapped(), 3);
  // Offset 300 is byte 48 of the third file. Both files before it are unmapped, the one without
  // record bytes included.
  ASSERT_FALSE(spool->Read(300, 4, scratch_).empty());
  EXPECT_EQ(files_.unmaps, 2);
  EXPECT_EQ(files_.mapped(), 1);
  // Going back maps the first file again; the later one stays.
  ASSERT_FALSE(spool->Read(10, 4, scratch_).empty());
  EXPECT_EQ(files_.maps, 4);
  EXPECT_EQ(files_.mapped(), 2);
  spool.reset();
  EXPECT_EQ(files_.mapped(), 0);
  EXPECT_EQ(files_.closes, 3);
  // Four maps in all, three on opening and one for the return to the first file, need four unmaps.
  EXPECT_EQ(files_.maps, files_.unmaps);
  EXPECT_EQ(files_.misuse, 0);
}

TEST_F(Chain, KeepMappedLeavesEveryFileMapped) {
  SpoolOptions options;
  options.keep_mapped = true;
  auto spool = Open(options);
  ASSERT_NE(spool, nullptr);
  // Reading forward and then back would unmap two files and map one again without the option, so
  // the counts below show that it took effect.
  ASSERT_FALSE(spool->Read(300, 4, scratch_).empty());
  ASSERT_FALSE(spool->Read(0, 4, scratch_).empty());
  EXPECT_EQ(files_.maps, 3);
  EXPECT_EQ(files_.unmaps, 0);
  spool.reset();
  EXPECT_EQ(files_.unmaps, 3);
  EXPECT_EQ(files_.misuse, 0);
}

TEST_F(Chain, MapFailureOnReadIsReported) {
  auto spool = Open();
  ASSERT_NE(spool, nullptr);
  ASSERT_FALSE(spool->Read(300, 4, scratch_).empty());  // unmaps the first file
  // Set only after opening, because OpenChain maps every file itself and would fail there instead.
  files_.fail_map.insert(kDir + u"p1.spl");
  EXPECT_TRUE(spool->Read(0, 4, scratch_).empty());
  // Offsets 252 and 253 lie in the third file, which can still be read, but a read that gets only
  // part of its bytes returns nothing.
  EXPECT_TRUE(spool->Read(250, 4, scratch_).empty());  // straddling
  EXPECT_EQ(spool->error(), kErrorMap);
  // The error does not disable the spool: ranges in files that can be mapped are still served.
  EXPECT_FALSE(spool->Read(300, 4, scratch_).empty());
}

TEST_F(Chain, SummaryIsTheLastFourBytes) {
  Bytes& last = files_.files[kDir + u"p3.spl"];
  last[last.size() - 4] = kSummary;
  last[last.size() - 3] = kSummaryBlackOnly;
  auto spool = Open();
  ASSERT_NE(spool, nullptr);
  auto summary = spool->Summary(scratch_);
  ASSERT_EQ(summary.size(), 4u);
  EXPECT_EQ(summary[1], kSummaryBlackOnly);
}

TEST(PageSpoolSummary, NeedsMoreThanFourBytesAndTypeTwenty) {
  struct Case {
    Bytes records;
    bool usable;
  };
  // Four record bytes are too few even if they start with the right type; five are enough. The
  // last case has one stray byte in front, which shows that the summary is found by counting back
  // from the end.
  const Case cases[] = {
      {{}, false},
      {{kSummary, 0, 0, 0}, false},
      {{4, 0, 0, 0, kSummary, 2, 9, 0}, true},
      {{4, 0, 0, 0, 21, 2, 9, 0}, false},
      {{0, kSummary, 2, 9, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records.size());
    Bytes page = Header();
    page.insert(page.end(), c.records.begin(), c.records.end());
    // The spool reads the page in place, so page is declared before it and is destroyed after it.
    auto spool = PageSpool::OpenMemory(page);
    ASSERT_NE(spool, nullptr);
    std::vector<std::uint8_t> scratch;
    auto summary = spool->Summary(scratch);
    EXPECT_EQ(!summary.empty(), c.usable);
    if (c.usable) {
      EXPECT_EQ(summary[2], 9);
    }
  }
}

TEST(PageSpoolSummary, MaySpanFiles) {
  FakeSpoolFiles files;
  files.files[u"a"] = File(750, u"b", kSummary);
  files.files[u"b"] = File(751, u"", 2);  // 2 3 4
  std::uint32_t error = 0;
  auto spool = PageSpool::OpenChain(files, u"a", {}, error);
  ASSERT_NE(spool, nullptr);
  std::vector<std::uint8_t> scratch;
  // Stream: 20 21 | 2 3 4; the summary is 21 2 3 4 (not type 20).
  EXPECT_TRUE(spool->Summary(scratch).empty());
  files.files[u"b"] = File(750, u"", 2);
  // The stream becomes 0 1 20 3 | 2 3, so the last four bytes are 20 3 2 3. They start with the
  // summary type and take two bytes from each file.
  files.files[u"a"] = File(752, u"b", 0);
  files.files[u"a"][kHeaderSize + 2] = kSummary;
  spool = PageSpool::OpenChain(files, u"a", {}, error);
  ASSERT_NE(spool, nullptr);
  EXPECT_EQ(Bytes(spool->Summary(scratch).begin(), spool->Summary(scratch).end()), (Bytes{kSummary, 3, 2, 3}));
}

TEST(PageSpoolChain, NamesResolveInTheFirstFilesDirectory) {
  struct Case {
    std::u16string first;
    std::u16string second;
  };
  // The directory is what precedes the last backslash or slash of the first path; a path without
  // either leaves the next name as it is.
  for (const Case& c : {Case{u"C:\\a\\b\\page.spl", u"C:\\a\\b\\next.spl"}, Case{u"/tmp/x/page", u"/tmp/x/next.spl"},
                        Case{u"page", u"next.spl"}}) {
    FakeSpoolFiles files;
    files.files[c.first] = File(760, u"next.spl");
    files.files[c.second] = File(748);
    std::uint32_t error = 0;
    auto spool = PageSpool::OpenChain(files, c.first, {}, error);
    ASSERT_NE(spool, nullptr) << std::string(c.first.begin(), c.first.end());
    EXPECT_EQ(files.opened.back(), c.second);
  }
}

TEST(PageSpoolChain, ANameMayFillTheWholeField) {
  // The name leaves no room for a terminator, so the reader has to stop at the end of the field.
  // The first file has no record bytes, so the 4 expected below (752 - 748) can only come from the
  // file with the long name.
  const std::u16string name(kHeaderNextFileUnits, u'n');
  FakeSpoolFiles files;
  files.files[u"d\\first"] = File(748, name);
  files.files[u"d\\" + name] = File(752);
  std::uint32_t error = 0;
  auto spool = PageSpool::OpenChain(files, u"d\\first", {}, error);
  ASSERT_NE(spool, nullptr);
  EXPECT_EQ(spool->record_bytes(), 4u);
}

// Bad chains: the first file is d\a; each case adds files and may set a
// limit. Every failure must leave nothing open or mapped.
TEST(PageSpoolChain, BadChainsAreRefused) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::u16string, Bytes>> files;
    std::uint32_t error;
    std::size_t max_files = 4096;
    bool fail_map_second = false;
  };
  // The file x\b does exist, so its refusal comes from the name and not from a failed open. The
  // self-naming and looping chains return to a file in another letter case. kErrorOpen also covers
  // files too short for a header; only a failed mapping gives kErrorMap.
  const Case cases[] = {
      {"missing first file", {}, kErrorOpen},
      {"first file shorter than a header", {{u"a", Bytes(747)}}, kErrorOpen},
      {"empty first file", {{u"a", Bytes()}}, kErrorOpen},
      {"missing next file", {{u"a", File(748, u"b")}}, kErrorOpen},
      {"next file shorter than a header", {{u"a", File(748, u"b")}, {u"b", Bytes(100)}}, kErrorOpen},
      {"separator", {{u"a", File(748, u"x\\b")}, {u"x\\b", File(748)}}, kErrorOpen},
      {"slash", {{u"a", File(748, u"x/b")}}, kErrorOpen},
      {"drive", {{u"a", File(748, u"c:b")}}, kErrorOpen},
      {"dot", {{u"a", File(748, u".")}}, kErrorOpen},
      {"dot dot", {{u"a", File(748, u"..")}}, kErrorOpen},
      {"control character", {{u"a", File(748, u"b\x01")}}, kErrorOpen},
      {"names itself", {{u"a", File(748, u"A")}}, kErrorOpen},
      {"loops back", {{u"a", File(748, u"b")}, {u"b", File(748, u"c")}, {u"c", File(748, u"B")}}, kErrorOpen},
      {"longer than allowed", {{u"a", File(748, u"b")}, {u"b", File(748, u"c")}, {u"c", File(748)}}, kErrorOpen, 2},
      {"next file cannot be mapped", {{u"a", File(748, u"b")}, {u"b", File(748)}}, kErrorMap, 4096, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSpoolFiles files;
    for (const auto& [name, bytes] : c.files) files.files[u"d\\" + name] = bytes;
    // The first file is already open and mapped when the second one fails, so this case checks
    // that earlier files are released too.
    if (c.fail_map_second) files.fail_map.insert(u"d\\b");
    SpoolOptions options;
    options.max_files = c.max_files;
    std::uint32_t error = 0;
    EXPECT_EQ(PageSpool::OpenChain(files, u"d\\a", options, error), nullptr);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(files.mapped(), 0);
    EXPECT_EQ(files.closes, static_cast<int>(files.handles.size()));
    EXPECT_EQ(files.misuse, 0);
  }
}

TEST(PageSpoolChain, ExactlyMaxFilesIsAllowed) {
  FakeSpoolFiles files;
  files.files[u"a"] = File(748, u"b");
  files.files[u"b"] = File(752);
  SpoolOptions options;
  // Two files pass with a limit of 2, while the three-file chain in the table above fails with it:
  // the limit is inclusive.
  options.max_files = 2;
  std::uint32_t error = 0;
  EXPECT_NE(PageSpool::OpenChain(files, u"a", options, error), nullptr);
}

TEST(PageSpoolChain, FirstFileCannotBeMapped) {
  FakeSpoolFiles files;
  files.files[u"a"] = File(800);
  files.fail_map.insert(u"a");
  std::uint32_t error = 0;
  EXPECT_EQ(PageSpool::OpenChain(files, u"a", {}, error), nullptr);
  EXPECT_EQ(error, kErrorMap);
  EXPECT_EQ(files.closes, 1);
}

TEST(PageSpoolMemory, HeaderThenRecords) {
  // One byte short of a header is refused; a bare header is accepted as a page without records.
  EXPECT_EQ(PageSpool::OpenMemory(Bytes(747)), nullptr);
  const Bytes empty = Header();
  auto spool = PageSpool::OpenMemory(empty);
  ASSERT_NE(spool, nullptr);
  EXPECT_EQ(spool->record_bytes(), 0u);
  std::vector<std::uint8_t> scratch;
  EXPECT_TRUE(spool->Read(0, 1, scratch).empty());

  // The header names a next file, but a page in memory has no file layer to find it with, so the
  // count stays at one. The records run from 5 to 16, which puts 15 and 16 at offsets 10 and 11.
  const Bytes page = File(760, u"ignored", 5);
  spool = PageSpool::OpenMemory(page);
  ASSERT_NE(spool, nullptr);
  EXPECT_EQ(spool->record_bytes(), 12u);
  EXPECT_EQ(spool->file_count(), 1u);
  auto bytes = spool->Read(10, 2, scratch);
  ASSERT_EQ(bytes.size(), 2u);
  EXPECT_EQ(bytes.data(), page.data() + kHeaderSize + 10);
  EXPECT_EQ(bytes[1], 16);
}

}  // namespace
}  // namespace vrx::render::spool
