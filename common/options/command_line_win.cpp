/*
 * Connects option records to the command line, to options files in the temporary directory and to
 * Run entries. BuildOptionFile writes a record to a file and leaves the bare file name in it; a
 * program started with that name in /FU finds the file through Parse, which reads it and normally
 * deletes it. Files of start entries are kept by Parse, and DelOldIconRegFile removes them. Parse
 * fills in missing names last, from the identity source chosen at construction.
 */
#include "common/options/command_line_win.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "common/layout/registry_layout.h"
#include "common/log/scope_log.h"
#include "common/options/option_file_text.h"
#include "common/options/temp_file_win.h"
#include "common/text/text.h"
#include "common/win/file_system_win.h"
#include "common/win/handles_win.h"
#include "common/win/registry_value_win.h"

namespace vrx {
namespace {

constexpr DWORD kMaxRunValueBytes = 64 * 1024;  // a command line is far shorter

// Ignores the result of fclose, which is enough for early exits; BuildOptionFile closes the file
// itself to learn whether the last write succeeded.
struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

std::u16string U16(const wchar_t* text) { return text ? ToU16(text) : std::u16string(); }

// A string value of |key|, up to its first zero character.
std::u16string QueryStringValue(HKEY key, const wchar_t* name) {
  const auto value = win::ReadRegistryValue(RegQueryValueExW, key, name, kMaxRunValueBytes);
  // A missing value, another type and empty data all give an empty string. REG_EXPAND_SZ text is
  // returned as stored, with its variables not expanded.
  if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ) || value->bytes.empty()) return {};
  return DecodeUtf16Le(value->bytes);
}

}  // namespace

// identity_ points into this same object. A copy would still point at the original's spooler_,
// which is why copying is deleted.
CommandLine::CommandLine() : identity_(&spooler_) {}

// Only the address is kept, so |identity| must outlive this object.
CommandLine::CommandLine(PrinterIdentitySource& identity) : identity_(&identity) {}

bool CommandLine::ReadOptionFile(CommandLineInfo& info, TempFile& file) {
  LogScope log(L"CommandLine::ReadOptionFile");
  if (info.m_szOptionFile.empty()) return false;
  if (file.Read(FromU16(info.m_szOptionFile).c_str())) return true;
  // No separator is inserted, so m_szTempPath has to end with one.
  const std::u16string joined = info.m_szTempPath + info.m_szOptionFile;
  if (!FitsOptionValue(joined)) {
    log.Print(L"joined path does not fit\n");
    return false;
  }
  return file.Read(FromU16(joined).c_str());
}

// |info| is not reset first: fields that no option names keep what the caller left in them. On
// failure the options applied so far stay in the record.
bool CommandLine::Parse(CommandLineInfo& info, const wchar_t* command_text) {
  LogScope log(L"CommandLine::Parse");
  info.m_szCommandLine = U16(command_text);
  info.m_szTempPath = ToU16(TempDirectory());
  log.Print(L"cmdInfo from \"%ls\"\n", command_text ? command_text : L"");
  bool named_file = false;
  (void)info.ApplyText(info.m_szCommandLine, &named_file);
  // Each ApplyText call sets |named_file| anew, so the loop ends at the first file without /FU.
  // Depths 0 to 7 read eight files; a ninth is refused, which also stops kept files that name each
  // other in a circle.
  for (int depth = 0; named_file; ++depth) {
    if (depth >= kMaxOptionFileDepth) {
      log.Print(L"options files nest too deep\n");
      return false;
    }
    TempFile file;
    if (!ReadOptionFile(info, file)) {
      log.Print(L"cannot read options file %ls\n", FromU16(info.m_szOptionFile).c_str());
      return false;
    }
    (void)info.ApplyText(DecodeUtf16Le(file.data()), &named_file);
    // Tested after the file's options are applied, so an /EF on the command line or in the file
    // itself keeps it. A start entry uses its file again at every logon, while other files serve a
    // single start.
    if (info.m_IconFrom == kIconFromNone) {
      // A failed delete is only logged, since the options have already been taken over.
      if (!file.Delete()) log.Print(L"options file not deleted (%lu)\n", GetLastError());
    } else {
      log.Print(L"options file of a start entry kept\n");
    }
  }
  // Runs after all files, so completion sees every name that was given explicitly.
  CompleteIdentity(info, *identity_);
  return true;
}

bool CommandLine::DeleteOptionFile(const CommandLineInfo& info, const wchar_t* file_name) {
  LogScope log(L"CommandLine::DeleteOptionFile");
  if (!file_name || !*file_name) return false;
  std::wstring path = file_name;
  if (!win::FileExists(path)) {
    // Prefers the directory recorded by Parse; a record that was never parsed uses the current
    // temporary directory.
    const std::u16string dir = info.m_szTempPath.empty() ? ToU16(TempDirectory()) : info.m_szTempPath;
    const std::u16string joined = dir + ToU16(file_name);
    if (!FitsOptionValue(joined)) return false;
    path = FromU16(joined);
  }
  const bool deleted = DeleteFileW(path.c_str()) != FALSE;
  log.Print(L"%ls %ls\n", path.c_str(), deleted ? L"deleted" : L"not deleted");
  return deleted;
}

bool CommandLine::BuildOptionFile(CommandLineInfo& info, const wchar_t* printer, const wchar_t* port,
                                  const wchar_t* model_id) {
  LogScope log(L"CommandLine::BuildOptionFile");
  const std::wstring dir = TempDirectory();
  wchar_t path[MAX_PATH] = {};
  // With 0 as the unique number the call also creates the empty file, so every failure after this
  // point has to delete it.
  if (GetTempFileNameW(dir.c_str(), L"VXT", 0, path) == 0) {
    log.Print(L"GetTempFileNameW failed (%lu)\n", GetLastError());
    return false;
  }
  const auto fail = [&](const wchar_t* why) {
    log.Print(L"%ls: %ls deleted\n", why, path);
    DeleteFileW(path);
    return false;
  };
  // Stops at the first name that does not fit; names set before it stay changed in |info|.
  if (!SetOptionValue(info.m_szPrinterName, U16(printer)) || !SetOptionValue(info.m_szPortName, U16(port)) ||
      !SetOptionValue(info.m_szModelID, U16(model_id))) {
    return fail(L"name does not fit");
  }
  const auto text = BuildOptionText(info);
  if (!text) return fail(L"line too long");
  const std::vector<uint8_t> bytes = EncodeUtf16Le(*text);
  // Binary mode is required: text mode would put a single 0x0D byte before each 0x0A and shift the
  // UTF-16 units after it.
  std::unique_ptr<FILE, FileCloser> file(_wfopen(path, L"wb"));
  if (!file) return fail(L"cannot open");
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  // Closed even after a failed write, because the file must not be open when fail deletes it.
  // release() prevents a second close, and the result matters because buffered bytes may reach the
  // disk only now.
  const bool closed = std::fclose(file.release()) == 0;
  if (!written || !closed) return fail(L"write failed");
  const std::wstring_view full(path);
  const size_t slash = full.find_last_of(L"\\/");
  // Only the last part of the path is kept, for example VXT1A2B.tmp; ReadOptionFile puts the
  // temporary directory in front again.
  info.m_szOptionFile = ToU16(slash == std::wstring_view::npos ? full : full.substr(slash + 1));
  log.Print(L"%ls written\n", path);
  return true;
}

// The Run value is the only link to the file, so call this before the value is replaced or
// removed. The value itself is left as it is.
bool CommandLine::DelOldIconRegFile(const wchar_t* entry_name) {
  LogScope log(L"CommandLine::DelOldIconRegFile");
  if (!entry_name) return false;
  win::UniqueHKey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, reg::kRunKey, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) return false;
  const auto file = RunEntryOptionFile(QueryStringValue(key.get(), entry_name));
  if (!file) {
    log.Print(L"no options file in entry %ls\n", entry_name);
    return false;
  }
  const std::wstring path = FromU16(*file);
  // The path is used just as the entry gives it, without the fallback to the temporary directory
  // that DeleteOptionFile has.
  if (!win::FileExists(path)) return false;
  const bool deleted = DeleteFileW(path.c_str()) != FALSE;
  log.Print(L"%ls %ls\n", path.c_str(), deleted ? L"deleted" : L"not deleted");
  return deleted;
}

}  // namespace vrx
