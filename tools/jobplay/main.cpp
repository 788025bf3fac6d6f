// jobplay: plays the printer driver's part against jobrender.dll. It builds
// the caller's records (settings, driver data, output channel, job info) from
// the command line, runs one document through JCStartDoc, JCSendPage and
// JCEndDoc (or JCAbortDoc) and prints what the library did, one
// "key: value" line at a time, so that tests and people can read it alike.
#include <windows.h>

#include <icm.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/setupdata/dat_reader_win.h"
#include "common/text/text_win.h"
#include "common/win/handles_win.h"
#include "common/win/module_loader_win.h"
#include "render/layout/job_context_layout.h"
#include "render/layout/output_channel_layout.h"
#include "render/photo/correction_parameters.h"
#include "standins/drvui/drvui_description.h"
#include "standins/output/pwg_summary.h"
#include "tools/jobplay/black_page.h"
#include "tools/jobplay/options.h"
#include "tools/pagemaker/demo_pages.h"
#include "tools/pagemaker/page_builder.h"

namespace {

namespace job = vrx::render::job;
namespace s = vrx::render::job::settings;
namespace ctx = vrx::render::job::ctx;
namespace out = vrx::render::output;
using vrx::jobplay::Options;

// A settings field that has no name of its own in the published layout.
template <typename T>
void WriteAt(void* record, std::size_t offset, T value) {
  std::memcpy(static_cast<std::uint8_t*>(record) + offset, &value, sizeof value);
}

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Glyph numbers of the page maker's text are character codes, 256 more for
// every further text size.
constexpr std::uint32_t kObjectTableSize = 4096;

using StartDocFn = void* (*)(void* settings, void* driver_data, void* output_channel, void* job_info,
                             std::uint32_t options);
using SendPageFn = int (*)(void* job, const void* page_data, std::uint32_t page_size, const wchar_t* page_file,
                           int last_page, std::uint32_t tile_mask, void* page_params);
using EndDocFn = int (*)(void* job);

// An export as its real type; FARPROC is only a placeholder.
template <typename Fn>
Fn Export(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

std::string Utf8(const std::wstring& text) { return vrx::ToUtf8(text).value_or("?"); }

std::wstring ProgramDirectory() {
  const std::wstring self = vrx::win::ModulePath(nullptr);
  const std::size_t slash = self.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : self.substr(0, slash);
}

// Writes |text| into a UTF-16 field of |units| code units at |offset|, with a
// terminator; the options were checked to fit.
void WriteWide(std::vector<std::uint8_t>& record, std::size_t offset, std::size_t units, const std::wstring& text) {
  for (std::size_t i = 0; i < units; ++i) {
    const wchar_t unit = i < text.size() && i + 1 < units ? text[i] : L'\0';
    record[offset + 2 * i] = static_cast<std::uint8_t>(unit & 0xFF);
    record[offset + 2 * i + 1] = static_cast<std::uint8_t>((unit >> 8) & 0xFF);
  }
}

template <typename Field>
void WriteWideField(std::vector<std::uint8_t>& record, const std::wstring& text) {
  WriteWide(record, Field::kOffset, Field::kUnits, text);
}

template <std::size_t N>
void CopyName(wchar_t (&field)[N], const std::wstring& text) {
  std::size_t i = 0;
  for (; i < text.size() && i + 1 < N; ++i) field[i] = text[i];
  for (; i < N; ++i) field[i] = L'\0';
}

// The logical page of the generated pages: the sheet, a cell of an N-up sheet
// or the whole poster.
struct LogicalPage {
  std::uint32_t dpi = 0;  // the page maker's resolution for it
  std::uint32_t width = 0, height = 0;
};

LogicalPage LogicalPageFor(const Options& o) {
  // Two-up cells are A5 (A4 at 1/sqrt 2), four-up cells A6; a poster of n x n
  // sheets is A4 at n times the resolution.
  std::uint32_t dpi = o.dpi_x;
  if (o.nup == 2) dpi = o.dpi_x * 707 / 1000;
  if (o.nup == 4) dpi = o.dpi_x / 2;
  if (o.poster_kind == -1 || o.poster_kind == -4) dpi = o.dpi_x * 2;
  if (o.poster_kind == -2) dpi = o.dpi_x * 3;
  if (o.poster_kind == -3) dpi = o.dpi_x * 4;
  dpi = std::clamp<std::uint32_t>(dpi, vrx::pagemaker::kMinDpi, vrx::pagemaker::kMaxDpi);
  vrx::pagemaker::PageSetup setup;
  setup.dpi = dpi;
  setup.landscape = o.orientation == 2;
  const vrx::pagemaker::PageGeometry g = vrx::pagemaker::Geometry(setup);
  return {dpi, static_cast<std::uint32_t>(g.width), static_cast<std::uint32_t>(g.height)};
}

std::vector<std::uint8_t> BuildSettings(const Options& o, const std::wstring& driver_info) {
  std::vector<std::uint8_t> settings(job::kSettingsHeadSize, 0);
  void* r = settings.data();
  // The whole settings head is ours to fill: ExtraSize covers it, but not the
  // job's own fields after it.
  job::Write<s::ExtraSize>(r, static_cast<std::uint16_t>(job::kSettingsHeadSize - job::kSettingsFixedSize));

  // A4 at the resolution (as the page maker sizes it), on its side in
  // landscape, unless a page size is given.
  vrx::pagemaker::PageSetup sheet;
  sheet.dpi = o.dpi_x;
  sheet.landscape = o.orientation == 2;
  const vrx::pagemaker::PageGeometry a4 = vrx::pagemaker::Geometry(sheet);
  const std::uint32_t width = o.page_size ? (*o.page_size)[0] : static_cast<std::uint32_t>(a4.width);
  const std::uint32_t height = o.page_size ? (*o.page_size)[1] : static_cast<std::uint32_t>(a4.height);
  job::Write<s::PageWidth>(r, width);
  job::Write<s::PageHeight>(r, height);
  const LogicalPage logical = LogicalPageFor(o);
  const bool generated = o.page_files.empty();
  job::Write<s::LogicalWidth>(r, generated ? logical.width : width);
  job::Write<s::LogicalHeight>(r, generated ? logical.height : height);
  job::Write<s::SettingsFlags>(r, job::kSettingsPrintEngine);
  job::Write<s::ObjectTableSize>(r, kObjectTableSize);
  std::uint8_t quality = o.black_check ? job::kQualityBlackCheck : 0;
  if (o.mode == 2) {
    quality |= job::kQualityTwoPass;
    job::Write<s::ImageQuality>(r, 1);
  }
  job::Write<s::QualityFlags>(r, quality);
  job::Write<s::Orientation>(r, o.orientation);
  job::Write<s::ColorMode>(r, o.mode == 1 ? 1 : 2);
  job::Write<s::ResolutionX>(r, o.dpi_x);
  job::Write<s::ResolutionY>(r, o.dpi_y);
  WriteWideField<s::DriverInfoPath>(settings, driver_info);
  WriteWideField<s::UiQueryName>(settings, o.printer);
  if (o.printer.size() <= vrx::jobplay::kPrinterKeyChars) WriteWideField<s::PrinterKeyName>(settings, o.printer);

  std::uint16_t layout = o.layout_flags;
  if (o.nup != 0) {
    layout |= job::kLayoutNup;
    job::Write<s::NupKind>(r, o.nup == 4 ? 3 : 2);
    job::Write<s::NupOrder>(r, o.nup_order.value_or(0));
    job::Write<s::PageOrderMode>(r, o.page_order_mode);
  }
  if (o.reverse) layout |= job::kLayoutPosterReverse;
  if (o.watermark_stamp != 0 || !o.watermark_file.empty()) {
    layout |= job::kLayoutWatermark;
    job::Write<s::MarkFlags>(r, static_cast<std::uint8_t>(o.watermark_behind ? job::kMarkBehindContent : 0));
  }
  job::Write<s::LayoutFlags>(r, layout);

  std::uint32_t feature = o.feature_flags;
  if (o.poster_kind != 0) {
    feature |= 0x1;  // poster printing
    job::Write<s::PosterKind>(r, o.poster_kind);
  }
  job::Write<s::FeatureFlags>(r, feature);
  if (o.photo_correction) job::Write<s::ImageMode>(r, 2);
  WriteAt<std::int16_t>(r, vrx::render::photo::kSettingsKind, static_cast<std::int16_t>(o.photo_settings[0]));
  WriteAt<std::uint16_t>(r, vrx::render::photo::kSettingsPhotoFlags, static_cast<std::uint16_t>(o.photo_settings[1]));
  WriteAt<std::int32_t>(r, vrx::render::photo::kSettingsTableSet, o.photo_settings[2]);
  WriteAt<std::int32_t>(r, vrx::render::photo::kSettingsStrength, o.photo_settings[3]);
  WriteAt<std::int16_t>(r, vrx::render::photo::kSettingsFileWordA, static_cast<std::int16_t>(o.photo_file_words[0]));
  WriteAt<std::int32_t>(r, vrx::render::photo::kSettingsFileWordB, o.photo_file_words[1]);
  WriteAt<std::uint16_t>(r, vrx::render::photo::kSettingsFileMode, o.photo_file_mode);
  job::Write<s::PosterFlags>(r, o.poster_flags);

  std::uint32_t device = o.device_flags;
  if (o.banding == vrx::jobplay::Banding::off) device |= 1u << 9;
  if (o.banding == vrx::jobplay::Banding::on) device &= ~(1u << 9);
  job::Write<s::DeviceFlags>(r, device);

  std::uint8_t transform_flags = 0;
  const std::size_t source_offsets[3] = {s::SourceProfile1::kOffset, s::SourceProfile2::kOffset,
                                         s::SourceProfile3::kOffset};
  const std::size_t target_offsets[3] = {s::TargetProfile1::kOffset, s::TargetProfile2::kOffset,
                                         s::TargetProfile3::kOffset};
  const std::size_t intent_offsets[3] = {s::TransformIntent1::kOffset, s::TransformIntent2::kOffset,
                                         s::TransformIntent3::kOffset};
  for (std::size_t i = 0; i < 3; ++i) {
    const vrx::jobplay::TransformRequest& t = o.transforms[i];
    if (!t.set) continue;
    transform_flags |= static_cast<std::uint8_t>(1u << (3 + i));
    WriteWide(settings, source_offsets[i], s::SourceProfile1::kUnits, t.source);
    WriteWide(settings, target_offsets[i], s::TargetProfile1::kUnits, t.target);
    std::memcpy(settings.data() + intent_offsets[i], &t.intent, sizeof t.intent);
  }
  job::Write<s::TransformFlags>(r, transform_flags);
  job::Write<s::ProfileContext>(r, o.profile_context);
  return settings;
}

vrx::standin::drvui::Description BuildDescription(const Options& o, const std::wstring& package_dir) {
  vrx::standin::drvui::Description d;
  if (!o.output_module.empty()) {
    const std::wstring path = package_dir + L"\\" + o.output_module;
    for (std::size_t i = 0; i < path.size() && i + 1 < std::size(d.output_module); ++i) {
      d.output_module[i] = static_cast<char16_t>(path[i]);
    }
  }
  d.ui_data_result = o.refuse_ui_data ? 0 : 1;
  if (o.margins) {
    for (int i = 0; i < 4; ++i) d.margin[i] = (*o.margins)[static_cast<std::size_t>(i)];
  }
  if (o.roll) {
    d.roll_flag = 1;
    d.roll_extent[0] = (*o.roll)[0];
    d.roll_extent[1] = (*o.roll)[1];
  }
  for (std::size_t i = 0; i < o.indirect.size(); ++i) {
    CopyName(d.indirect[i].name, o.indirect[i].name);
    CopyName(d.indirect[i].file, o.indirect[i].file);
  }
  return d;
}

// Printable text of one line of output data.
std::string Printable(const std::string& line) {
  std::string text;
  for (const char c : line) {
    const auto u = static_cast<unsigned char>(c);
    text.push_back(u >= 0x20 && u < 0x7F ? c : '.');
  }
  return text;
}

// Prints every complete line of |pending| as "data: ..." and keeps the rest.
void PrintLines(std::string& pending, bool flush) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = pending.find('\n', start);
    if (end == std::string::npos) break;
    std::size_t stop = end;
    if (stop > start && pending[stop - 1] == '\r') --stop;
    std::printf("data: %s\n", Printable(pending.substr(start, stop - start)).c_str());
    start = end + 1;
  }
  pending.erase(0, start);
  if (flush && !pending.empty()) {
    std::printf("data: %s\n", Printable(pending).c_str());
    pending.clear();
  }
}

// What the output hook received.
struct Capture {
  std::string bytes;
  std::uint32_t writes = 0;
  bool refuse = false;
};

int OutputHook(void* context, const void* data, std::uint32_t length, std::uint32_t* written) {
  auto* capture = static_cast<Capture*>(context);
  ++capture->writes;
  if (capture->refuse) {
    if (written != nullptr) *written = 0;
    return 0;
  }
  if (data != nullptr && length != 0) capture->bytes.append(static_cast<const char*>(data), length);
  if (written != nullptr) *written = length;
  return 1;
}

// The printer data: PWG Raster summarised page by page, anything else
// printed as text lines.
bool ReportOutput(std::string& bytes) {
  if (bytes.rfind("RaS2", 0) != 0) {
    PrintLines(bytes, true);
    return true;
  }
  const vrx::jobplay::PwgSummary summary = vrx::jobplay::SummarizePwg(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  std::printf("output-format: pwg-raster\n");
  std::printf("sheets: %zu\n", summary.pages.size());
  for (std::size_t i = 0; i < summary.pages.size(); ++i) {
    const vrx::jobplay::PwgPage& page = summary.pages[i];
    std::printf("sheet %zu: %u x %u at %u x %u dpi, %llu inked pixels\n", i + 1, page.width, page.height, page.dpi_x,
                page.dpi_y, static_cast<unsigned long long>(page.ink_pixels));
  }
  std::printf("sheet-hashes:");
  for (const vrx::jobplay::PwgPage& page : summary.pages) {
    std::printf(" %016llx", static_cast<unsigned long long>(page.pixel_hash));
  }
  std::printf("\n");
  // An engine that ended and started again began a stream of its own.
  std::printf("streams: %u\n", summary.streams);
  if (!summary.error.empty()) std::printf("output-error: %s\n", summary.error.c_str());
  return summary.error.empty();
}

bool SaveBytes(const std::wstring& path, const std::string& bytes) {
  vrx::win::UniqueFile file(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  return file && WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

// Pages made with the page maker, in memory or as files in a directory of
// their own (removed again when the job is over).
class GeneratedPages {
 public:
  ~GeneratedPages() {
    for (const std::wstring& file : files_) DeleteFileW(file.c_str());
    if (!directory_.empty()) RemoveDirectoryW(directory_.c_str());
  }
  bool Make(const Options& o, std::string& error) {
    const LogicalPage logical = LogicalPageFor(o);
    vrx::pagemaker::PageSetup setup;
    setup.dpi = logical.dpi;
    setup.landscape = o.orientation == 2;
    if (!o.memory) {
      wchar_t temp[MAX_PATH + 1] = {};
      if (GetTempPathW(MAX_PATH, temp) == 0) {
        error = "no temporary directory";
        return false;
      }
      directory_ = std::wstring(temp) + L"jobplay-" + std::to_wstring(GetCurrentProcessId());
      if (!CreateDirectoryW(directory_.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        error = "cannot create " + Utf8(directory_);
        directory_.clear();
        return false;
      }
    }
    for (std::uint32_t i = 1; i <= o.pages; ++i) {
      std::vector<std::uint8_t> records;
      const std::string& kind_name = o.page_kinds[(i - 1) % o.page_kinds.size()];
      vrx::pagemaker::DemoPage kind = vrx::pagemaker::DemoPage::kGrid;
      if (kind_name == "black") {
        if (!vrx::jobplay::MakeBlackPage(setup, records, error)) return false;
      } else if (!vrx::pagemaker::ParseDemoPage(kind_name, kind)) {
        error = "unknown page kind " + kind_name;
        return false;
      } else if (!vrx::pagemaker::MakeDemoPage(kind, setup, vrx::pagemaker::PhotoSource{}, records, error)) {
        return false;
      }
      vrx::pagemaker::PageHeaderFields fields;
      fields.physical_page = i;
      fields.photo_word = o.correction_word;
      if (o.watermark_stamp != 0 || !o.watermark_file.empty()) {
        fields.watermark.on = true;
        fields.watermark.flags = 0x2;  // tinted
        if (o.watermark_file.empty()) {
          fields.watermark.flags |= 0x8;  // a stamp of the stamp module
          fields.watermark.stamp = o.watermark_stamp;
        } else {
          fields.watermark.path.assign(o.watermark_file.begin(), o.watermark_file.end());
        }
        fields.watermark.color = 0x0000FF;
        fields.watermark.size = 80;
      }
      if (o.memory) {
        std::vector<std::uint8_t> page;
        if (!vrx::pagemaker::MakeMemoryPage(fields, records, page)) {
          error = "cannot make a memory page";
          return false;
        }
        memory_.push_back(std::move(page));
        continue;
      }
      std::vector<vrx::pagemaker::PageFile> chain;
      const std::string name = "page" + std::to_string(i) + ".spl";
      if (!vrx::pagemaker::MakeChain(fields, records, name, {}, chain, error)) return false;
      if (!vrx::pagemaker::WriteFiles(vrx::ToUtf8(directory_).value_or(""), chain, error)) return false;
      for (const vrx::pagemaker::PageFile& file : chain) {
        files_.push_back(directory_ + L"\\" + std::wstring(file.name.begin(), file.name.end()));
      }
      paths_.push_back(directory_ + L"\\" + std::wstring(name.begin(), name.end()));
    }
    return true;
  }
  const std::vector<std::vector<std::uint8_t>>& memory() const { return memory_; }
  const std::vector<std::wstring>& paths() const { return paths_; }

 private:
  std::wstring directory_;
  std::vector<std::wstring> files_;
  std::vector<std::wstring> paths_;
  std::vector<std::vector<std::uint8_t>> memory_;
};

// The lock the channel holds around WritePrinter.
class PrinterLock {
 public:
  PrinterLock() { InitializeCriticalSection(&section_); }
  ~PrinterLock() { DeleteCriticalSection(&section_); }
  PrinterLock(const PrinterLock&) = delete;
  PrinterLock& operator=(const PrinterLock&) = delete;
  CRITICAL_SECTION* get() { return &section_; }

 private:
  CRITICAL_SECTION section_;
};

// A spooler document open on a printer; ended when it goes out of scope.
class SpoolDocument {
 public:
  bool Start(const std::wstring& printer, const std::wstring& output_file) {
    if (!OpenPrinterW(const_cast<wchar_t*>(printer.c_str()), printer_.put(), nullptr)) return false;
    DOC_INFO_1W info{};
    info.pDocName = const_cast<wchar_t*>(L"jobplay");
    info.pOutputFile = const_cast<wchar_t*>(output_file.c_str());
    info.pDatatype = const_cast<wchar_t*>(L"RAW");
    job_id_ = StartDocPrinterW(printer_.get(), 1, reinterpret_cast<BYTE*>(&info));
    return job_id_ != 0;
  }
  bool End() {
    if (job_id_ == 0) return true;
    job_id_ = 0;
    return EndDocPrinter(printer_.get()) != FALSE;
  }
  ~SpoolDocument() { End(); }
  HANDLE printer() const { return printer_.get(); }
  DWORD job_id() const { return job_id_; }

 private:
  vrx::win::UniquePrinter printer_;
  DWORD job_id_ = 0;
};

std::optional<std::string> ReadFileBytes(const std::wstring& path) {
  vrx::win::UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > (64 << 20)) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  if (!bytes.empty() &&
      (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) || read != bytes.size())) {
    return std::nullopt;
  }
  return bytes;
}

const char* YesNo(bool value) { return value ? "yes" : "no"; }

int Play(const Options& o) {
  // The library, from this program's directory.
  const std::wstring library_path = ProgramDirectory() + L"\\jobrender.dll";
  vrx::win::UniqueModule library = vrx::win::LoadModule(library_path);
  if (!library) {
    std::fprintf(stderr, "jobplay: cannot load %s\n", Utf8(library_path).c_str());
    return kExitUsage;
  }
  const auto start_doc = Export<StartDocFn>(library.get(), "JCStartDoc");
  const auto send_page = Export<SendPageFn>(library.get(), "JCSendPage");
  const auto end_doc = Export<EndDocFn>(library.get(), "JCEndDoc");
  const auto abort_doc = Export<EndDocFn>(library.get(), "JCAbortDoc");
  if (start_doc == nullptr || send_page == nullptr || end_doc == nullptr || abort_doc == nullptr) {
    std::fprintf(stderr, "jobplay: %s lacks one of JCStartDoc, JCSendPage, JCEndDoc, JCAbortDoc\n",
                 Utf8(library_path).c_str());
    return kExitUsage;
  }

  // Profiles the transforms name, installed as a printer's setup would.
  // A profile an earlier run installed stays in the colour directory, and a
  // second install of it fails: that counts as installed.
  const auto installed = [](const std::wstring& profile) {
    wchar_t directory[MAX_PATH] = {};
    DWORD size = sizeof directory;
    if (!GetColorDirectoryW(nullptr, directory, &size)) return false;
    const size_t slash = profile.find_last_of(L"\\/");
    const std::wstring name = slash == std::wstring::npos ? profile : profile.substr(slash + 1);
    return GetFileAttributesW((std::wstring(directory) + L"\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES;
  };
  for (const std::wstring& profile : o.install_profiles) {
    if (!InstallColorProfileW(nullptr, profile.c_str()) && !installed(profile)) {
      std::fprintf(stderr, "jobplay: cannot install the profile %s\n", Utf8(profile).c_str());
      return kExitUsage;
    }
  }

  // The driver information file: given, or the printer driver's data file.
  std::wstring driver_info = o.driver_info;
  if (driver_info.empty()) {
    const std::optional<vrx::DriverFiles> files = vrx::LocateDriverByPrinter(o.printer.c_str());
    if (!files) {
      std::fprintf(stderr, "jobplay: printer \"%s\" not found\n", Utf8(o.printer).c_str());
      return kExitUsage;
    }
    driver_info = files->data_file;
  } else {
    driver_info = vrx::win::FullPath(driver_info);
  }
  if (!vrx::win::FileExists(driver_info)) {
    std::fprintf(stderr, "jobplay: driver information file %s not found\n", Utf8(driver_info).c_str());
    return kExitUsage;
  }
  if (driver_info.size() > vrx::jobplay::kDriverInfoChars) {
    std::fprintf(stderr, "jobplay: driver information path too long: %s\n", Utf8(driver_info).c_str());
    return kExitUsage;
  }

  // The caller's records.
  std::vector<std::uint8_t> settings = BuildSettings(o, driver_info);
  const std::size_t info_slash = driver_info.find_last_of(L"\\/");
  vrx::standin::drvui::Description description =
      BuildDescription(o, info_slash == std::wstring::npos ? std::wstring() : driver_info.substr(0, info_slash));
  void* driver_data = o.driver_data ? &description : nullptr;
  std::vector<std::uint8_t> job_info(job::kJobInfoSize, 0);
  if (o.disc) {
    const std::int32_t disc[5] = {(*o.disc)[0], (*o.disc)[1], (*o.disc)[2], (*o.disc)[3], 1};
    std::memcpy(job_info.data() + job::jobinfo::DiscMask::kOffset, disc, sizeof disc);
  }
  std::vector<std::uint8_t> channel(out::kOutputChannelSize, 0);
  Capture capture;
  capture.refuse = o.refuse_output;
  PrinterLock lock;
  SpoolDocument document;
  std::wstring output_file;
  if (o.output_file.empty()) {
    out::HookField::Write(channel.data(), &OutputHook);
    out::HookContextField::Write(channel.data(), &capture);
  } else {
    output_file = vrx::win::FullPath(o.output_file);
    DeleteFileW(output_file.c_str());  // the size reported is this job's
    if (!document.Start(o.printer, output_file)) {
      std::fprintf(stderr, "jobplay: cannot start a document on printer \"%s\" (error %lu)\n",
                   Utf8(o.printer).c_str(), GetLastError());
      return kExitUsage;
    }
    out::PrinterField::Write(channel.data(), document.printer());
    out::ChannelFlagsField::Write(channel.data(), out::kFlagPrinter | (o.framed ? out::kFlagFramed : 0u));
    out::PrinterLockField::Write(channel.data(), lock.get());
  }

  // The pages, alive until the job ends: N-up slots keep pointing at them.
  GeneratedPages generated;
  std::vector<std::vector<std::uint8_t>> memory_pages;
  std::vector<std::wstring> page_files;
  if (o.page_files.empty()) {
    std::string error;
    if (!generated.Make(o, error)) {
      std::fprintf(stderr, "jobplay: cannot make the pages: %s\n", error.c_str());
      return kExitUsage;
    }
    memory_pages = generated.memory();
    page_files = generated.paths();
  } else {
    for (const std::wstring& file : o.page_files) {
      const std::wstring path = vrx::win::FullPath(file);
      if (!o.memory) {
        page_files.push_back(path);
        continue;
      }
      std::optional<std::string> bytes = ReadFileBytes(path);
      if (!bytes) {
        std::fprintf(stderr, "jobplay: cannot read %s\n", Utf8(path).c_str());
        return kExitUsage;
      }
      memory_pages.emplace_back(bytes->begin(), bytes->end());
    }
  }
  const std::uint32_t tile_count = vrx::jobplay::TileCountOf(o.poster_kind);
  const std::uint32_t tile_mask =
      o.tile_mask.value_or(o.poster_kind != 0 ? (tile_count >= 32 ? 0xFFFFFFFFu : (1u << tile_count) - 1) : 0u);

  std::printf("library: %s\n", Utf8(library_path).c_str());
  std::printf("driver-info: %s\n", Utf8(driver_info).c_str());
  std::printf("destination: %s\n",
              output_file.empty() ? "hook" : ("printer " + Utf8(o.printer) + " into " + Utf8(output_file)).c_str());
  std::printf("driver-data: %s\n", YesNo(driver_data != nullptr));
  std::printf("pages: %u %s\n", o.pages, o.memory ? "memory" : "files");
  std::printf("tile-mask: 0x%X\n", tile_mask);

  void* handle = start_doc(settings.data(), driver_data, channel.data(), job_info.data(), o.options);
  if (handle == nullptr) {
    std::printf("start: failed\n");
    document.End();
    std::printf("result: failed\n");
    return kExitFailed;
  }
  std::printf("start: ok\n");
  {
    // The UI module describes the raster page (portrait, as the engine makes
    // it) to the output module.
    std::uint32_t width = job::Read<s::PageWidth>(handle), height = job::Read<s::PageHeight>(handle);
    if (job::Read<s::Orientation>(handle) != 1) std::swap(width, height);
    if (job::Read<s::RotateMode>(handle) != 0) std::swap(width, height);
    description.raster_width = width;
    description.raster_height = height;
    description.dpi_x = o.dpi_x;
    description.dpi_y = o.dpi_y;
  }
  const std::uint32_t job_flags = job::Read<ctx::JobFlags>(handle);
  std::printf("job-flags: 0x%08X\n", job_flags);
  std::printf("job-options: 0x%08X\n", job::Read<ctx::JobOptions>(handle));
  std::printf("banding: %s\n", YesNo((job_flags & job::kJobBanding) != 0));
  std::printf("tile-count: %d\n", job::Read<ctx::TileCount>(handle));
  std::printf("margins: %d,%d,%d,%d\n", job::Read<ctx::MarginLeft>(handle), job::Read<ctx::MarginTop>(handle),
              job::Read<ctx::MarginRight>(handle), job::Read<ctx::MarginBottom>(handle));
  std::printf("roll-lengths: %d,%d\n", job::Read<ctx::RollLengthX>(handle), job::Read<ctx::RollLengthY>(handle));
  std::printf("page-size: %u,%u\n", job::Read<s::PageWidth>(handle), job::Read<s::PageHeight>(handle));
  std::printf("orientation: %d\n", job::Read<s::Orientation>(handle));
  std::printf("transforms:");
  for (std::size_t i = 0; i < 3; ++i) {
    std::uint64_t transform = 0;
    std::memcpy(&transform, static_cast<const std::uint8_t*>(handle) + ctx::TransformOffset(i), sizeof transform);
    std::printf(" %zu=%s", i + 1, YesNo(transform != 0));
  }
  std::printf("\n");
  std::printf("ui-calls: ui_data2=%u ui_data=%u icc_name=%u\n", description.calls_ui_data2,
              description.calls_ui_data, description.calls_icc_name);

  bool all_ok = true;
  for (std::uint32_t i = 0; i < o.pages; ++i) {
    const bool last = i + 1 == o.pages;
    int result;
    if (o.memory) {
      const std::vector<std::uint8_t>& page = memory_pages[i];
      result = send_page(handle, page.data(), static_cast<std::uint32_t>(page.size()), nullptr, last ? 1 : 0,
                         tile_mask, nullptr);
    } else {
      result = send_page(handle, nullptr, 0, page_files[i].c_str(), last ? 1 : 0, tile_mask, nullptr);
    }
    std::printf("page %u: %d\n", i + 1, result);
    if (result != 1) all_ok = false;
  }

  std::printf("error-flags: 0x%08X\n", job::Read<ctx::ErrorFlags>(handle));
  const int end_result = o.abort ? abort_doc(handle) : end_doc(handle);
  handle = nullptr;  // freed by the library
  std::printf("%s: %d\n", o.abort ? "abort" : "end", end_result);
  if (end_result != 1) all_ok = false;
  if (output_file.empty()) {
    std::printf("writes: %u\n", capture.writes);
    std::printf("bytes-written: %zu\n", capture.bytes.size());
    if (!o.save_file.empty()) {
      const std::wstring save = vrx::win::FullPath(o.save_file);
      if (!SaveBytes(save, capture.bytes)) {
        std::printf("saved: %s failed\n", Utf8(save).c_str());
        all_ok = false;
      } else {
        std::printf("saved: %s\n", Utf8(save).c_str());
      }
    }
    if (!ReportOutput(capture.bytes)) all_ok = false;
  } else {
    if (!document.End()) {
      std::printf("end-doc-printer: failed\n");
      all_ok = false;
    }
    std::optional<std::string> bytes = ReadFileBytes(output_file);
    if (!bytes) {
      std::printf("output-file: %s missing\n", Utf8(output_file).c_str());
      all_ok = false;
    } else {
      std::printf("output-file: %s\n", Utf8(output_file).c_str());
      const std::size_t size = bytes->size();
      std::printf("output-size: %zu\n", size);
      std::printf("bytes-written: %zu\n", size);
      if (!ReportOutput(*bytes)) all_ok = false;
    }
  }
  std::printf("result: %s\n", all_ok ? "ok" : "failed");
  return all_ok ? kExitOk : kExitFailed;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Options options;
  std::string error;
  if (!vrx::jobplay::ParseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "jobplay: %s\n(jobplay --help lists the options)\n", error.c_str());
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(vrx::jobplay::UsageText(), stdout);
    return kExitOk;
  }
  const int code = Play(options);
  std::fflush(stdout);
  return code;
}
