/*
 * Drives CommandLine through real options files in the temporary directory and checks both the
 * parsed record and which files remain. A test lets BuildOptionFile write the file or writes one
 * itself, then passes its path or bare name to Parse behind /FU. The fixture's fake identity
 * source counts questions, which shows whether completion asked for anything. The last test works
 * without the fixture: it sets a Run value from which DelOldIconRegFile takes the file to delete.
 */
#include "common/options/command_line_win.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/log/scope_log.h"
#include "common/options/fake_printer_identity.h"
#include "common/options/option_file_text.h"
#include "common/options/temp_file_win.h"
#include "common/text/text.h"
#include "common/win/registry_override_win.h"

namespace vrx {
namespace {

constexpr wchar_t kRunKey[] = L"software\\Microsoft\\Windows\\CurrentVersion\\Run";

// An options file in the temporary directory, written as a starting program
// does: UTF-16LE with the terminating zero character.
std::wstring WriteOptionFile(std::u16string_view text) {
  std::vector<uint8_t> bytes = EncodeUtf16Le(text);
  bytes.insert(bytes.end(), {0, 0});
  TempFile file;
  if (!file.Write(bytes.data(), bytes.size())) return {};
  // The tests look for the file after the TempFile object is gone, so they depend on its
  // destructor leaving the file on disk.
  return file.path();
}

// Without a backslash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string comes
// back.
std::wstring NameOf(const std::wstring& path) { return path.substr(path.find_last_of(L'\\') + 1); }

int CountVxtFiles() {
  WIN32_FIND_DATAW found{};
  win::UniqueFind find(FindFirstFileW((TempDirectory() + L"VXT*.tmp").c_str(), &found));
  if (!find) return 0;
  int count = 0;
  do ++count;
  while (FindNextFileW(find.get(), &found));
  return count;
}

class CommandLineTest : public testing::Test {
 protected:
  // Members are built in declaration order, so fake_ has to stay above command_line_, which
  // receives it here.
  CommandLineTest() : command_line_(fake_) {}
  test::FakePrinterIdentity fake_;
  CommandLine command_line_;
};

TEST_F(CommandLineTest, BuiltFileParsesBackAndIsDeleted) {
  // Quotes, slashes and a line break in the names would be misread as option syntax if they were
  // written without a count.
  for (const wchar_t* printer : {L"Printer \"1\" /R", L"/P \"x\"\n/D \"y\"", L"Printer 1"}) {
    SCOPED_TRACE(testing::PrintToString(ToU16(printer)));
    CommandLineInfo built;
    built.m_szDriverName = u"Driver / \"quoted\"";
    built.m_fStartHidden = true;
    ASSERT_TRUE(command_line_.BuildOptionFile(built, printer, L"\\\\srv\\q\"/", L"VRX-7"));
    EXPECT_EQ(built.m_szOptionFile.rfind(u"VXT", 0), 0u);
    const std::wstring path = TempDirectory() + FromU16(built.m_szOptionFile);
    ASSERT_TRUE(win::FileExists(path));
    const std::string bytes = test::ReadFileBytes(path);
    EXPECT_EQ(DecodeUtf16Le({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}),
              BuildOptionText(built).value_or(u"?"));

    CommandLineInfo parsed;
    ASSERT_TRUE(command_line_.Parse(parsed, (L"vxtray.exe /FU \"" + FromU16(built.m_szOptionFile) + L"\"").c_str()));
    EXPECT_EQ(parsed.m_szPrinterName, ToU16(printer));
    EXPECT_EQ(parsed.m_szDriverName, built.m_szDriverName);
    EXPECT_EQ(parsed.m_szPortName, u"\\\\srv\\q\"/");
    EXPECT_EQ(parsed.m_szModelID, u"VRX-7");
    EXPECT_TRUE(parsed.m_fStartHidden);
    EXPECT_FALSE(parsed.m_fRemove);
    EXPECT_FALSE(win::FileExists(path));
  }
  // Each parsed record names driver, port and model, so completion has nothing to ask.
  EXPECT_EQ(fake_.printer_queries + fake_.model_queries, 0);
}

TEST_F(CommandLineTest, StartEntryFileIsKept) {
  // /EF marks the file as belonging to a start entry, which is why Parse leaves it on disk and
  // DeleteOptionFile has to remove it.
  const std::wstring path = WriteOptionFile(u"/P1 \"A\"\n/EF \"HKLM\"\n");
  ASSERT_FALSE(path.empty());
  CommandLineInfo info;
  ASSERT_TRUE(command_line_.Parse(info, (L"/FU \"" + path + L"\"").c_str()));
  EXPECT_EQ(info.m_szPrinterName, u"A");
  EXPECT_EQ(info.m_IconFrom, kIconFromHklm);
  EXPECT_TRUE(win::FileExists(path));
  EXPECT_TRUE(command_line_.DeleteOptionFile(info, NameOf(path).c_str()));
  EXPECT_FALSE(win::FileExists(path));
  EXPECT_FALSE(command_line_.DeleteOptionFile(info, NameOf(path).c_str()));
}

TEST_F(CommandLineTest, FileNameAloneIsFoundInTheTempDirectory) {
  const std::wstring path = WriteOptionFile(u"/P \"B\" /R");
  ASSERT_FALSE(path.empty());
  CommandLineInfo info;
  ASSERT_TRUE(command_line_.Parse(info, (L"/fu \"" + NameOf(path) + L"\"").c_str()));
  EXPECT_EQ(info.m_szPrinterName, u"B");
  EXPECT_TRUE(info.m_fRemove);
  EXPECT_EQ(info.m_szTempPath, ToU16(TempDirectory()));
  EXPECT_FALSE(win::FileExists(path));
  EXPECT_EQ(fake_.printer_queries, 1);  // driver and port were missing
}

TEST_F(CommandLineTest, UnreadableFileFailsAndSkipsCompletion) {
  CommandLineInfo info;
  // /P is applied before the file fails, so the name stays in the record; completion would then
  // have asked the spooler for the missing driver and port.
  EXPECT_FALSE(command_line_.Parse(info, L"/P \"C\" /FU \"VXTnone-such.tmp\""));
  EXPECT_EQ(info.m_szPrinterName, u"C");
  EXPECT_FALSE(command_line_.Parse(info, L"/FU"));
  EXPECT_FALSE(command_line_.Parse(info, (L"/FU \"" + std::wstring(259, L'x') + L"\"").c_str()));
  EXPECT_EQ(fake_.printer_queries + fake_.model_queries, 0);
}

TEST_F(CommandLineTest, NestedFilesAreFollowedAndLoopsEnd) {
  const std::wstring inner = WriteOptionFile(u"/D \"inner\"");
  const std::wstring outer = WriteOptionFile(u"/P \"outer\" /FU \"" + ToU16(NameOf(inner)) + u"\"");
  CommandLineInfo info;
  ASSERT_TRUE(command_line_.Parse(info, (L"/FU \"" + outer + L"\"").c_str()));
  EXPECT_EQ(info.m_szPrinterName, u"outer");
  EXPECT_EQ(info.m_szDriverName, u"inner");
  EXPECT_FALSE(win::FileExists(outer));
  EXPECT_FALSE(win::FileExists(inner));

  // A kept file that names itself.
  const std::wstring loop = WriteOptionFile(u"/EF \"HKCU\"");
  // The file has to contain its own name, but that name is known only once a file is written: loop
  // supplies the name, and self, which refers to it, is then moved there.
  const std::wstring self = WriteOptionFile(u"/EF \"HKCU\" /FU \"" + ToU16(NameOf(loop)) + u"\"");
  // MoveFileW does not replace an existing file, so the placeholder has to go first.
  ASSERT_TRUE(DeleteFileW(loop.c_str()));
  ASSERT_TRUE(MoveFileW(self.c_str(), loop.c_str()));
  CommandLineInfo looping;
  // Since /EF keeps the file, deletion cannot break the cycle; Parse itself has to give up.
  EXPECT_FALSE(command_line_.Parse(looping, (L"/FU \"" + loop + L"\"").c_str()));
  EXPECT_TRUE(win::FileExists(loop));
  EXPECT_TRUE(DeleteFileW(loop.c_str()));
}

TEST_F(CommandLineTest, OddAndUnterminatedFileText) {
  std::vector<uint8_t> bytes = EncodeUtf16Le(u"/P \"odd\"");
  // This makes 17 bytes: eight whole characters and one byte left over, which decoding drops.
  bytes.push_back('/');  // half a character, no terminator
  TempFile file;
  ASSERT_TRUE(file.Write(bytes.data(), bytes.size()));
  CommandLineInfo info;
  ASSERT_TRUE(command_line_.Parse(info, (L"/FU \"" + file.path() + L"\"").c_str()));
  EXPECT_EQ(info.m_szPrinterName, u"odd");
  EXPECT_FALSE(win::FileExists(file.path()));
}

TEST_F(CommandLineTest, FailedBuildLeavesNoFile) {
  // The directory may already hold matching files, so the test compares counts instead of
  // expecting zero.
  const int before = CountVxtFiles();
  CommandLineInfo info;
  EXPECT_FALSE(command_line_.BuildOptionFile(info, std::wstring(260, L'p').c_str(), L"FILE:", L"VRX-7"));
  // The printer, port and model names all fit in the next call, so the job name is what makes it
  // fail.
  info.m_szJobName = std::u16string(300, u'j');
  EXPECT_FALSE(command_line_.BuildOptionFile(info, L"P", L"FILE:", L"VRX-7"));
  EXPECT_EQ(info.m_szOptionFile, u"");
  EXPECT_EQ(CountVxtFiles(), before);
}

TEST(DelOldIconRegFile, DeletesTheFileTheRunEntryNames) {
  // The /EF here does not protect the file: DelOldIconRegFile deletes it because the Run value
  // names it.
  const std::wstring path = WriteOptionFile(u"/P \"D\" /EF \"HKCU\"");
  ASSERT_FALSE(path.empty());
  const wchar_t kEntry[] = L"VRX options test entry";
  {
    // This entry has no /F, so no file can be taken from it.
    test::ScopedRegistryValue entry(HKEY_CURRENT_USER, kRunKey, kEntry,
                                    test::StringValue(L"\"C:\\vrx\\vrxtray.exe\" /R"));
    EXPECT_FALSE(CommandLine::DelOldIconRegFile(kEntry));
  }
  {
    const std::wstring command = L"\"C:\\vrx\\vrxtray.exe\" /FU \"" + path + L"\"";
    test::ScopedRegistryValue entry(HKEY_CURRENT_USER, kRunKey, kEntry, test::StringValue(command.c_str()));
    EXPECT_TRUE(CommandLine::DelOldIconRegFile(kEntry));
    EXPECT_FALSE(win::FileExists(path));
    EXPECT_FALSE(CommandLine::DelOldIconRegFile(kEntry));  // already gone
  }
  EXPECT_FALSE(CommandLine::DelOldIconRegFile(kEntry));  // value removed again
  EXPECT_FALSE(CommandLine::DelOldIconRegFile(nullptr));
}

}  // namespace
}  // namespace vrx
