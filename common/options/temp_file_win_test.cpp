/*
 * Checks that one TempFile can write a buffer under a fresh name and another read it back and
 * delete it, and that missing or oversized files are refused while an empty one is accepted. The
 * files are real, in the temporary directory or in a scoped one.
 */
#include "common/options/temp_file_win.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/win/registry_override_win.h"

namespace vrx {
namespace {

// Without a backslash npos + 1 wraps to 0 and the whole path is returned.
std::wstring NameOf(const std::wstring& path) { return path.substr(path.find_last_of(L'\\') + 1); }

TEST(TempFile, WritesANewVxtFileThatReadsBack) {
  const char16_t text[] = u"/P9 \"Printer 1\"\n";  // with its terminating zero character
  TempFile writer;
  ASSERT_TRUE(writer.Write(text, sizeof text));
  EXPECT_EQ(writer.path().rfind(TempDirectory(), 0), 0u) << writer.path();
  EXPECT_EQ(NameOf(writer.path()).rfind(L"VXT", 0), 0u) << writer.path();
  EXPECT_EQ(writer.path_length(), writer.path().size());

  TempFile second;
  ASSERT_TRUE(second.Write("x", 1));
  EXPECT_NE(second.path(), writer.path());
  EXPECT_TRUE(second.Delete());

  TempFile reader;
  ASSERT_TRUE(reader.Read(writer.path().c_str()));
  // 16 characters plus the terminator make 17 units, 34 bytes.
  ASSERT_EQ(reader.size(), sizeof text);
  EXPECT_EQ(std::memcmp(reader.data().data(), text, sizeof text), 0);
  EXPECT_EQ(reader.data().data()[reader.size()], 0);  // two zero bytes follow
  EXPECT_EQ(reader.data().data()[reader.size() + 1], 0);
  EXPECT_TRUE(reader.Delete());
  EXPECT_FALSE(win::FileExists(writer.path()));
}

TEST(TempFile, ReadRefusesMissingAndOversizedFiles) {
  test::ScopedTempDir dir;
  TempFile file;
  EXPECT_FALSE(file.Read(dir.File(L"missing.tmp").c_str()));
  EXPECT_FALSE(file.Read(nullptr));
  // Neither failed Read left a path, so there is nothing to delete.
  EXPECT_FALSE(file.Delete());

  const std::wstring big = dir.File(L"big.tmp");
  {
    // Opened without sharing, so it must close at the end of this block, or Read would fail to
    // open the file instead of judging its size.
    win::UniqueFile out(CreateFileW(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(out);
    const std::vector<char> block(kMaxTempFileBytes + 1, 'x');
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(out.get(), block.data(), static_cast<DWORD>(block.size()), &written, nullptr));
  }
  EXPECT_FALSE(file.Read(big.c_str()));

  const std::wstring empty = dir.File(L"empty.tmp");
  { win::UniqueFile out(CreateFileW(empty.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)); }
  ASSERT_TRUE(file.Read(empty.c_str()));
  EXPECT_EQ(file.size(), 0u);
}

}  // namespace
}  // namespace vrx
