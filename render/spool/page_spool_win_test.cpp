/*
 * Runs the page spool reader and the Win32 file layer against real files in a temporary directory.
 * The fixture writes a chain of three files, which the tests open through OpenChain in printing
 * and preview mode. Other tests call Open, Map, Unmap and Close directly, in that order, to look
 * at a single file. Sharing is checked from both sides: others may open files that a spool holds,
 * and a file held without sharing stops the chain.
 */
#include "render/spool/page_spool_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/text/text.h"
#include "common/win/handles_win.h"
#include "common/win/registry_override_win.h"
#include "render/spool/fake_spool_files.h"

namespace vrx::render::spool {
namespace {

using test::Bytes;

// Replaces any file of that name. The handle allows no sharing, so it must be closed, as it is on
// return, before a spool can open the file.
void WriteBytes(const std::wstring& path, const Bytes& bytes) {
  win::UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  ASSERT_TRUE(file);
  DWORD written = 0;
  if (!bytes.empty()) {
    ASSERT_TRUE(WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  }
  ASSERT_EQ(written, bytes.size());
}

// A page file of |size| bytes naming |next|; record bytes count up from |fill|.
Bytes PageFile(std::size_t size, std::u16string_view next, std::uint8_t fill) {
  Bytes file = test::Header(next);
  for (std::size_t i = kHeaderSize; i < size; ++i) file.push_back(static_cast<std::uint8_t>(fill + i - kHeaderSize));
  return file;
}

class WinPageFiles : public testing::Test {
 protected:
  void SetUp() override {
    // The header says P2.SPL while the file is written as p2.spl; the chain still opens because
    // Windows file names ignore case by default.
    WriteBytes(dir_.File(L"p1.spl"), PageFile(1000, u"P2.SPL", 0));
    WriteBytes(dir_.File(L"p2.spl"), PageFile(748, u"p3.spl", 0));
    WriteBytes(dir_.File(L"p3.spl"), PageFile(2000, u"", 100));
  }
  std::u16string Path(const wchar_t* name) const { return ToU16(dir_.File(name)); }

  vrx::test::ScopedTempDir dir_;
  std::uint32_t error_ = 0;
  std::vector<std::uint8_t> scratch_;
};

TEST_F(WinPageFiles, ChainOfRealFiles) {
  // Both modes must read the same bytes; they differ only in how the views are protected.
  for (const bool preview : {false, true}) {
    SCOPED_TRACE(preview);
    SpoolOptions options;
    options.preview = preview;
    auto spool = PageSpool::OpenChain(WinSpoolFiles(preview), Path(L"p1.spl"), options, error_);
    ASSERT_NE(spool, nullptr) << error_;
    EXPECT_EQ(spool->file_count(), 3u);
    EXPECT_EQ(spool->record_bytes(), 252u + 0u + 1252u);
    auto third = spool->Read(252, 2, scratch_);
    ASSERT_EQ(third.size(), 2u);
    EXPECT_EQ(third[0], 100);
    EXPECT_EQ(third[1], 101);
    // Back to the first file, which the read above unmapped, and across.
    auto across = spool->Read(251, 2, scratch_);
    ASSERT_EQ(across.size(), 2u);
    EXPECT_EQ(across[0], 251);
    EXPECT_EQ(across[1], 100);
  }
}

TEST_F(WinPageFiles, FilesStayOpenForOthers) {
  auto spool = PageSpool::OpenChain(WinSpoolFiles(false), Path(L"p1.spl"), {}, error_);
  ASSERT_NE(spool, nullptr);
  // The front end may still write and read the files.
  win::UniqueFile other(CreateFileW(dir_.File(L"p3.spl").c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_TRUE(other);
}

TEST_F(WinPageFiles, PreviewViewsAreCopyOnWrite) {
  Win32SpoolFiles files(true);
  std::uint64_t size = 0;
  void* file = files.Open(Path(L"p3.spl"), size);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(size, 2000u);
  auto* view = const_cast<std::uint8_t*>(files.Map(file));
  ASSERT_NE(view, nullptr);
  // Writing is possible because preview maps the file copy-on-write; a printing view is read-only
  // and would fault here.
  view[kHeaderSize] = 0xEE;  // a private page
  files.Unmap(file);
  files.Close(file);
  // 100 is the fill value written by SetUp, so the file did not receive the 0xEE.
  EXPECT_EQ(static_cast<std::uint8_t>(vrx::test::ReadFileBytes(dir_.File(L"p3.spl"))[kHeaderSize]), 100);
}

TEST_F(WinPageFiles, EmptyAndHeaderOnlyFiles) {
  WriteBytes(dir_.File(L"empty.spl"), {});
  Win32SpoolFiles files(false);
  // Starts at a wrong value so that the 0 below must have been stored by Open.
  std::uint64_t size = 1;
  void* file = files.Open(Path(L"empty.spl"), size);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_NE(files.Map(file), nullptr);
  files.Unmap(file);
  files.Close(file);
  // The file layer accepts an empty file, but the chain refuses it as shorter than a header.
  EXPECT_EQ(PageSpool::OpenChain(files, Path(L"empty.spl"), {}, error_), nullptr);
  EXPECT_EQ(error_, kErrorOpen);

  // A header alone: no record bytes, but its header is read.
  WriteBytes(dir_.File(L"header.spl"), PageFile(748, u"", 0));
  auto spool = PageSpool::OpenChain(files, Path(L"header.spl"), {}, error_);
  ASSERT_NE(spool, nullptr);
  EXPECT_EQ(spool->record_bytes(), 0u);
}

TEST_F(WinPageFiles, FilesThatCannotBeOpened) {
  WriteBytes(dir_.File(L"broken.spl"), PageFile(760, u"missing.spl", 0));
  EXPECT_EQ(PageSpool::OpenChain(WinSpoolFiles(false), Path(L"broken.spl"), {}, error_), nullptr);
  EXPECT_EQ(error_, kErrorOpen);

  // Held without sharing by someone else.
  {
    win::UniqueFile held(
        CreateFileW(dir_.File(L"p2.spl").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    // Cleared because the missing file above already left kErrorOpen here. The first file opens
    // normally; the chain fails at the held second one.
    error_ = 0;
    EXPECT_EQ(PageSpool::OpenChain(WinSpoolFiles(false), Path(L"p1.spl"), {}, error_), nullptr);
    EXPECT_EQ(error_, kErrorOpen);
  }
}

}  // namespace
}  // namespace vrx::render::spool
