// pagemaker: writes a test page as a page spool (one file, a chain of files
// or a memory block) and, on request, its PostScript twin.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tools/pagemaker/demo_pages.h"
#include "tools/pagemaker/job_file.h"
#include "tools/pagemaker/page_builder.h"
#include "tools/pagemaker/photo.h"
#include "tools/pagemaker/postscript_twin.h"

namespace {

using namespace vrx::pagemaker;

constexpr const char* kUsage =
    "usage: pagemaker --page text|photo|lowres|grid|one|watermark --out PATH [options]\n"
    "  --dpi N          resolution, 72-2400 (600)\n"
    "  --paper a4|letter\n"
    "  --landscape\n"
    "  --photo FILE     PPM (P6) or PNG for the photo page (else a synthetic picture)\n"
    "  --caption TEXT   caption of the photo\n"
    "  --chain N        N page files: PATH, PATH.2, ... (record bytes cut anywhere)\n"
    "  --memory         one memory block (header + records) in PATH\n"
    "  --page-number N  physical page number in the header (1)\n"
    "  --correction-word N  the header's photo correction word (2: correct)\n"
    "  --correction-select  put the word at header offset 730, selected by 720\n"
    "  --ps FILE        also write the page as PostScript\n"
    "  --watermark N    a watermark from stamp N of the stamp module (the page\n"
    "                   \"watermark\" is the text page with stamp 106)\n"
    "  --watermark-file PATH  a watermark from a bitmap file\n"
    "  --tint RRGGBB    stamp black becomes this colour (hexadecimal)\n"
    "  --density N      percent, 0-1000 (100)\n"
    "  --size N         percent of the largest size that fits, 1-100 (80)\n"
    "  --anchor N       0 centre, 1 top left ... 8 bottom centre (0)\n"
    "  --job-file NAME  also the job file for the preview, beside the pages\n"
    "                   (the headers name it): the job's settings and the\n"
    "                   stand-in UI module's description as driver data\n"
    "  --driver-info PATH  the job's driver information file (job file)\n"
    "  --grey           the job previews grey (ColorMode 1; job file)\n";

// Returns the exit status 2, so a caller can write "return Usage(...)". Failures after the options
// are parsed return 1 instead.
int Usage(const std::string& problem) {
  std::fprintf(stderr, "pagemaker: %s\n%s", problem.c_str(), kUsage);
  return 2;
}

// Accepts decimal digits only, with no sign or spaces. Nine digits reach at most 999,999,999, so
// the sum cannot overflow 32 bits; "600" builds up as 6, 60, 600. On failure |value| keeps what it
// held, which preserves defaults.
bool ParseCount(std::string_view text, std::uint32_t low, std::uint32_t high, std::uint32_t& value) {
  if (text.empty() || text.size() > 9) return false;
  std::uint32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (v < low || v > high) return false;
  value = v;
  return true;
}

bool WriteText(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose stands first so that the file is closed even after a short write. Its result counts
  // too, since buffered bytes may fail only when they are flushed.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

// Parses all options, makes the records, builds every page file in memory and only then writes:
// page files first, then the job file, then the PostScript. A later failure returns 1 but leaves
// the files already written.
int main(int argc, char** argv) {
  PageSetup setup;
  DemoPage page = DemoPage::kText;
  bool have_page = false, memory = false;
  std::uint32_t chain = 1, page_number = 1, correction_word = 0;
  bool correction_select = false;
  std::string out, ps_path, photo_path, caption, job_file;
  JobFileSetup job_setup;
  WatermarkFields watermark;
  // The struct's own default is 0, so the documented default of 80 percent is set here.
  watermark.size = 80;
  std::uint32_t number = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    // Moves |i| on to the value, so a branch may call this once only, and only after the has_value
    // check. Afterwards argv[i] is the value itself, which the error messages rely on.
    auto value = [&]() -> std::string_view { return argv[++i]; };
    // Options without a value are tested before has_value. Otherwise one of them at the end of the
    // command line would be refused for a missing value.
    if (arg == "--landscape") {
      setup.landscape = true;
    } else if (arg == "--correction-select") {
      correction_select = true;
    } else if (arg == "--memory") {
      memory = true;
    } else if (arg == "--grey") {
      job_setup.color_mode = 1;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (!has_value) {
      // A last argument that needs a value and a last argument that is unknown both end here,
      // hence the message that covers both.
      return Usage("unknown option or missing value: " + std::string(arg));
    } else if (arg == "--page") {
      const std::string_view name = value();
      if (name == "watermark") {
        page = DemoPage::kText;
        // A watermark chosen earlier on the command line stands. One chosen later still replaces
        // stamp 106.
        if (!watermark.on) {
          watermark.on = true;
          watermark.flags = 0x8;
          watermark.stamp = 106;
        }
      } else if (!ParseDemoPage(name, page)) {
        return Usage("unknown page: " + std::string(name));
      }
      have_page = true;
    } else if (arg == "--watermark") {
      if (!ParseCount(value(), 1, 65535, number)) return Usage("bad stamp number: " + std::string(argv[i]));
      watermark.on = true;
      // Keeps the tint bit and sets the stamp bit. Since --watermark-file clears the stamp bit
      // again, the last of the two options decides which source the header uses.
      watermark.flags = static_cast<std::uint16_t>((watermark.flags & 0x2) | 0x8);
      watermark.stamp = static_cast<std::uint16_t>(number);
    } else if (arg == "--watermark-file") {
      const std::string_view path = value();
      // 259 characters plus the terminator fill the header's 260-unit field.
      if (path.empty() || path.size() > 259) return Usage("bad watermark file: " + std::string(path));
      watermark.on = true;
      watermark.flags &= 0x2;
      watermark.path.assign(path.begin(), path.end());
    } else if (arg == "--tint") {
      const std::string text(value());
      char* end = nullptr;
      const unsigned long rgb = std::strtoul(text.c_str(), &end, 16);
      // |end| must have reached the terminator, so a character that is not hexadecimal within the
      // six is refused.
      if (text.size() != 6 || *end != 0) return Usage("bad tint: " + text);
      // Tint, density, size and anchor do not switch the watermark on. Without an option that
      // does, MakeHeader leaves the whole block zero.
      watermark.flags |= 0x2;
      // Swaps red and blue to get 0x00BBGGRR. For example FF8000 gives 0xFF, 0x8000 and 0,
      // together 0x0080FF.
      watermark.color = static_cast<std::uint32_t>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
    } else if (arg == "--density") {
      if (!ParseCount(value(), 0, 1000, number)) return Usage("bad density: " + std::string(argv[i]));
      watermark.density = static_cast<std::uint16_t>(number);
    } else if (arg == "--size") {
      if (!ParseCount(value(), 1, 100, number)) return Usage("bad size: " + std::string(argv[i]));
      watermark.size = static_cast<std::int16_t>(number);
    } else if (arg == "--anchor") {
      if (!ParseCount(value(), 0, 8, number)) return Usage("bad anchor: " + std::string(argv[i]));
      watermark.anchor = static_cast<std::int16_t>(number);
    } else if (arg == "--dpi") {
      if (!ParseCount(value(), kMinDpi, kMaxDpi, setup.dpi)) return Usage("bad resolution: " + std::string(argv[i]));
    } else if (arg == "--paper") {
      const std::string_view paper = value();
      if (paper == "a4") {
        setup.paper = Paper::kA4;
      } else if (paper == "letter") {
        setup.paper = Paper::kLetter;
      } else {
        return Usage("unknown paper: " + std::string(paper));
      }
    } else if (arg == "--chain") {
      if (!ParseCount(value(), 1, 999, chain)) return Usage("bad chain length: " + std::string(argv[i]));
    } else if (arg == "--correction-word") {
      // The upper limit is the largest value of the signed 16-bit header field that takes the
      // word.
      if (!ParseCount(value(), 0, 32767, correction_word)) return Usage("bad correction word: " + std::string(argv[i]));
    } else if (arg == "--page-number") {
      if (!ParseCount(value(), 0, 999999, page_number)) return Usage("bad page number: " + std::string(argv[i]));
    } else if (arg == "--photo") {
      photo_path = value();
    } else if (arg == "--caption") {
      caption = value();
    } else if (arg == "--job-file") {
      job_file = value();
      // 31 characters leave room for the terminator in the header's 32-unit field. Separators and
      // colons are refused because the name is joined to the output directory and stored bare in
      // each header.
      if (job_file.empty() || job_file.size() > 31 || job_file.find_first_of("/\\:") != std::string::npos) {
        return Usage("bad job file name: " + job_file);
      }
    } else if (arg == "--driver-info") {
      const std::string_view path = value();
      if (path.size() > 323) return Usage("driver information path too long");
      job_setup.driver_info_path.assign(path.begin(), path.end());
    } else if (arg == "--out") {
      out = value();
    } else if (arg == "--ps") {
      ps_path = value();
    } else {
      return Usage("unknown option: " + std::string(arg));
    }
  }
  // Checked only after the loop, since the options may come in any order.
  if (!have_page || out.empty()) return Usage("--page and --out are required");
  if (memory && chain > 1) return Usage("--memory and --chain exclude each other");

  Photo photo;
  PhotoSource source;
  source.caption = caption;
  std::string error;
  if (!photo_path.empty()) {
    if (!ReadPhoto(photo_path, photo, error)) {
      std::fprintf(stderr, "pagemaker: %s\n", error.c_str());
      return 1;
    }
    // |source| holds a pointer, so |photo| has to stay alive until MakeDemoPage has returned.
    source.photo = &photo;
    // A caption from the command line wins. Otherwise the path loses its directory: "pics/cat.png"
    // gives "Photo: cat.png".
    if (source.caption.empty()) {
      const std::size_t slash = photo_path.find_last_of("/\\");
      source.caption = "Photo: " + (slash == std::string::npos ? photo_path : photo_path.substr(slash + 1));
    }
  }

  std::vector<std::uint8_t> records;
  if (!MakeDemoPage(page, setup, source, records, error)) {
    std::fprintf(stderr, "pagemaker: %s\n", error.c_str());
    return 1;
  }
  const PageGeometry geometry = Geometry(setup);
  std::printf("page: %d x %d pixels at %u dpi\n", geometry.width, geometry.height, geometry.dpi);
  std::printf("record-bytes: %zu\n", records.size());
  // Prints the last four bytes of the stream. The index arithmetic needs at least four record
  // bytes, as a smaller size would wrap around.
  std::printf("summary: %02x %02x %02x %02x\n", records[records.size() - 4], records[records.size() - 3],
              records[records.size() - 2], records[records.size() - 1]);

  PageHeaderFields fields;
  fields.physical_page = page_number;
  fields.watermark = watermark;
  // The word goes into just one of the two places and the other stays zero, so a reader that looks
  // in the wrong place finds 0 rather than the requested word.
  if (correction_select) {
    fields.photo_word_select = 1;
    fields.photo_word_alt = static_cast<std::int16_t>(correction_word);
  } else {
    fields.photo_word = static_cast<std::int16_t>(correction_word);
  }
  std::vector<std::uint8_t> job_bytes;
  if (!job_file.empty()) {
    // Made before the page files because their headers carry the job file's name and the size of
    // its driver data.
    job_bytes = MakeJobFile(geometry, job_setup);
    fields.job_file_name.assign(job_file.begin(), job_file.end());
    // This is the size of the driver data alone, not of the whole job file. It is built again from
    // the same inputs, so it matches the part inside job_bytes.
    fields.job_data_size = static_cast<std::uint32_t>(MakeJobDriverData(geometry, job_setup).size());
  }
  if (watermark.on) {
    // The job must ask for it too: LayoutFlags bit 8, and MarkFlags bit 0 to
    // put it behind the content (jobplay --watermark, --watermark-behind).
    std::printf("watermark: %s, settings LayoutFlags |= 0x100 (MarkFlags |= 1: behind)\n",
                (watermark.flags & 0x8) ? ("stamp " + std::to_string(watermark.stamp)).c_str() : "file");
  }
  // Splits the path because headers and chain names use bare names, while WriteFiles needs the
  // directory. "out/page.spl" becomes "out" and "page.spl".
  const std::size_t slash = out.find_last_of("/\\");
  const std::string directory = slash == std::string::npos ? std::string() : out.substr(0, slash);
  const std::string first = slash == std::string::npos ? out : out.substr(slash + 1);
  std::vector<PageFile> files;
  if (memory) {
    files.push_back({first, {}});
    if (!MakeMemoryPage(fields, records, files.back().bytes)) {
      std::fprintf(stderr, "pagemaker: header fields do not fit\n");
      return 1;
    }
  } else {
    // A chain of 1 gives no cuts and thus a single file holding all the records.
    const std::vector<std::size_t> cuts = SpreadCuts(records.size(), chain);
    if (!MakeChain(fields, records, first, cuts, files, error)) {
      std::fprintf(stderr, "pagemaker: %s\n", error.c_str());
      return 1;
    }
  }
  // By now every header has been made, so a name that does not fit has stopped the run before
  // anything was written.
  if (!WriteFiles(directory, files, error)) {
    std::fprintf(stderr, "pagemaker: %s\n", error.c_str());
    return 1;
  }
  for (const PageFile& file : files) std::printf("file: %s %zu\n", file.name.c_str(), file.bytes.size());
  if (!job_bytes.empty()) {
    const std::vector<PageFile> job = {{job_file, job_bytes}};
    if (!WriteFiles(directory, job, error)) {
      std::fprintf(stderr, "pagemaker: %s\n", error.c_str());
      return 1;
    }
    std::printf("job-file: %s %zu\n", job_file.c_str(), job_bytes.size());
  }

  if (!ps_path.empty()) {
    std::string ps;
    // Works from the record stream in memory, so the result is the same for a chain, a memory
    // block or a single file.
    if (!PostScriptTwin(records, geometry, ps, error)) {
      std::fprintf(stderr, "pagemaker: PostScript: %s\n", error.c_str());
      return 1;
    }
    if (!WriteText(ps_path, ps)) {
      std::fprintf(stderr, "pagemaker: cannot write %s\n", ps_path.c_str());
      return 1;
    }
    std::printf("postscript: %zu\n", ps.size());
  }
  return 0;
}
