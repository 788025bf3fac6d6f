/*
 * Parses the line-based script into jobs and plays them back through the progress interface's
 * operations. Reset makes a running job of each script job; after that, reads of job information
 * 103 move a job forward, while SetJobInfo pauses, resumes or ends it and acknowledges its waits.
 * One mutex guards the job list and the fault list, and log lines are written before it is taken.
 * Numbers and texts leave as little-endian bytes in zero-filled buffers of the sizes JobInfoSize
 * gives.
 */
#include "standins/progress/progress_sim.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace vrx::progsim {
namespace {

// Flags that need no acknowledgement of their own; the 203 case of SetJobInfo drops them once no
// other flag is left.
constexpr std::uint32_t kSelfSettling = 0x20 | 0x20000;

// Splits at spaces, tabs and carriage returns, so files with CRLF line ends read the same. '#' and
// '"' are special only at the start of a word: a#b stays one word. A quoted text may be empty, and
// |ok| turns false only when its closing quote is missing.
std::vector<std::string> Words(std::string_view line, bool& ok) {
  std::vector<std::string> words;
  ok = true;
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      const std::size_t end = line.find('"', i + 1);
      if (end == std::string_view::npos) {
        ok = false;
        return words;
      }
      words.emplace_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      std::size_t end = i;
      while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
      words.emplace_back(line.substr(i, end - i));
      i = end;
    }
  }
  return words;
}

// The whole text must be a number that fits 32 bits: 12x, -1 and 4294967296 all fail. A bare 0x is
// too short for the hex branch and fails as decimal at the x.
std::optional<std::uint32_t> Number(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Script texts are ASCII or UTF-8; only ASCII is widened as it is, other
// bytes become '?'.
std::u16string Widen(std::string_view text) {
  std::u16string wide;
  for (const char c : text) wide.push_back(static_cast<unsigned char>(c) < 0x80 ? static_cast<char16_t>(c) : u'?');
  return wide;
}

// For log lines; each UTF-16 unit outside ASCII becomes one '?', so a surrogate pair gives two.
std::string Narrow(std::u16string_view text) {
  std::string narrow;
  for (const char16_t c : text) narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return narrow;
}

// Written byte by byte, so the layout does not depend on the host's byte order: 42 becomes 2A 00
// 00 00.
void Put32(std::span<std::uint8_t> out, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) out[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutText(std::span<std::uint8_t> out, std::u16string_view text) {
  // A 128-byte field holds 63 units and the 130-byte document 64; longer texts are cut. The
  // terminator itself is the zero fill done by GetJobInfo. |out| needs at least two bytes, or the
  // subtraction wraps.
  const std::size_t units = std::min(text.size(), out.size() / 2 - 1);  // keeps a terminator
  for (std::size_t i = 0; i < units; ++i) {
    out[2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
    out[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
  }
}

// Reads four bytes unchecked. SetJobInfo calls it only after its length check, and the smallest
// known size is 4.
std::uint32_t Get32(std::span<const std::uint8_t> data) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(data[i]) << (8 * i);
  return value;
}

}  // namespace

std::string HexBytes(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const std::uint8_t b : bytes) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0xF]);
  }
  return text;
}

// Stops at the first bad line, with the jobs before it still in |script|; |error| is written only
// on failure.
bool ParseScript(std::string_view text, Script& script, std::string& error) {
  script = {};
  std::size_t line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const std::size_t end = text.find('\n');
    // On a last line without a newline |end| is npos, and substr then takes the rest of the text.
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    bool ok = true;
    const auto words = Words(line, ok);
    const auto fail = [&](const char* why) {
      error = "line " + std::to_string(line_number) + ": " + why;
      return false;
    };
    if (!ok) return fail("unterminated quote");
    if (words.empty()) continue;
    const std::string& key = words[0];
    std::vector<std::uint32_t> numbers;
    const auto numbers_from = [&](std::size_t first) {
      numbers.clear();
      for (std::size_t i = first; i < words.size(); ++i) {
        const auto n = Number(words[i]);
        if (!n) return false;
        numbers.push_back(*n);
      }
      return true;
    };
    // Handled ahead of the job check because a fault belongs to the whole script. The names must
    // equal those the module passes to MaybeFault, or the fault would not be raised.
    if (key == "fault") {
      static constexpr std::string_view kOperations[] = {"Open",    "Close",      "Test",          "GetCurrentJob",
                                                         "TestJob", "SetJobInfo", "GetJobInfo",    "StartProgress",
                                                         "EndProgress"};
      if (words.size() != 2 || std::find(std::begin(kOperations), std::end(kOperations), words[1]) ==
                                   std::end(kOperations)) {
        return fail("fault OPERATION");
      }
      script.faults.push_back(words[1]);
      continue;
    }
    if (key == "job") {
      if (words.size() != 4 || words[2] != "window") return fail("job ID window WINDOW_JOB");
      const auto id = Number(words[1]);
      const auto window = Number(words[3]);
      // Job 0 is refused because GetCurrentJob answers 0 for "no unfinished job".
      if (!id || !window || *id == 0) return fail("bad job number");
      ScriptJob job;
      job.job = *id;
      job.window_job = *window;
      script.jobs.push_back(std::move(job));
      continue;
    }
    if (script.jobs.empty()) return fail("setting outside a job");
    // Settings go to the job opened last; a repeated setting replaces the earlier value, except
    // for wait, which adds to it.
    ScriptJob& job = script.jobs.back();
    if (key == "document" || key == "source" || key == "media" || key == "size") {
      if (words.size() != 2) return fail("one text expected");
      std::u16string value = Widen(words[1]);
      if (key == "document") job.document = std::move(value);
      else if (key == "source") job.paper_source = std::move(value);
      else if (key == "media") job.media_type = std::move(value);
      else job.paper_size = std::move(value);
    } else if (key == "property") {
      if (!numbers_from(1) || numbers.size() != 3) return fail("three numbers expected");
      std::array<std::uint16_t, 3> property{};
      for (std::size_t i = 0; i < 3; ++i) {
        if (numbers[i] > 0xFFFF) return fail("property above 0xFFFF");
        property[i] = static_cast<std::uint16_t>(numbers[i]);
      }
      job.property = property;
    } else if (key == "host") {
      job.host.clear();
      for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& pair = words[i];
        if (pair.size() % 2 != 0) return fail("hex pairs expected");
        for (std::size_t j = 0; j < pair.size(); j += 2) {
          // Each pair is parsed as a hex number of its own, so "0102 03" gives the bytes 01 02 03,
          // and 0G fails because Number must use up both digits.
          const auto byte = Number("0x" + pair.substr(j, 2));
          if (!byte) return fail("hex pairs expected");
          job.host.push_back(static_cast<std::uint8_t>(*byte));
        }
      }
      // Job information 4 is 34 bytes and GetJobInfo copies the host bytes without another check,
      // so a longer list would run past the buffer.
      if (job.host.size() > 34) return fail("host information above 34 bytes");
    } else if (key == "inkset") {
      // The 64-byte answer has two leading bytes and two per code: 2 + 2 * 31 = 64. GetJobInfo
      // relies on this limit.
      if (!numbers_from(1) || numbers.size() > 31) return fail("up to 31 codes expected");
      job.ink_set.clear();
      for (const auto n : numbers) {
        if (n > 0xFFFF) return fail("code above 0xFFFF");
        job.ink_set.push_back(static_cast<std::uint16_t>(n));
      }
    } else if (key == "pages" || key == "status" || key == "info104") {
      if (!numbers_from(1) || numbers.size() != 1) return fail("one number expected");
      if (key == "pages") {
        // With zero pages the first read of 103 would already count as the last page and end the
        // job.
        if (numbers[0] == 0) return fail("a job has at least one page");
        job.pages = numbers[0];
      } else if (key == "status") {
        job.status = numbers[0];
      } else {
        job.info104 = numbers[0];
      }
    } else if (key == "wait") {
      if (!numbers_from(1) || numbers.size() != 2 || numbers[1] == 0) return fail("wait PAGE FLAGS");
      // Waits at the same page add up: flags 0x1 and then 0x4 give 0x5. Zero flags are refused
      // since they would hold nothing.
      job.waits[numbers[0]] |= numbers[1];
    } else {
      return fail("unknown setting");
    }
  }
  return true;
}

// Both directions check lengths against these sizes, and the script limits and the byte offsets in
// GetJobInfo are built on them, so they must change together.
std::uint32_t JobInfoSize(std::uint32_t info_id) {
  switch (info_id) {
    case 3: return 4;
    case 4: return 34;
    case 21: return 6;
    case 22: return 64;
    case 23: return 130;
    case 24: case 25: case 26: return 128;
    case 101: return 4;
    case 102: case 103: return 8;
    case 104: return 4;
    case 201: case 202: case 203: return 4;
    default: return 0;
  }
}

bool ProgressSim::Faults(std::string_view operation) {
  const std::lock_guard lock(mutex_);
  return std::find(faults_.begin(), faults_.end(), operation) != faults_.end();
}

void ProgressSim::Reset(Script script) {
  const std::lock_guard lock(mutex_);
  faults_ = std::move(script.faults);
  jobs_.clear();
  for (auto& job : script.jobs) {
    // The other members start from their defaults, so progress, pause and end of an earlier run
    // are gone.
    Running running{std::move(job)};
    // A wait at page 0 is there before the first page.
    if (const auto wait = running.script.waits.find(0); wait != running.script.waits.end()) {
      running.waiting = wait->second;
    }
    jobs_.push_back(std::move(running));
  }
}

// The caller must hold mutex_, and the pointer is good only until Reset rebuilds the list. With a
// repeated job number the first one answers.
ProgressSim::Running* ProgressSim::Find(std::uint32_t job) {
  for (auto& running : jobs_) {
    if (running.script.job == job) return &running;
  }
  return nullptr;
}

std::uint32_t ProgressSim::Open(std::u16string_view printer, std::u16string_view port, std::uint32_t level,
                                std::uint32_t job) {
  // The printer as the server knows it: module and service see the same line.
  const std::size_t slash = printer.rfind(u'\\');
  // \\srv\VRX-7 is logged as VRX-7; a name without a backslash stays whole.
  const std::u16string_view name = slash == std::u16string_view::npos ? printer : printer.substr(slash + 1);
  Log("Open " + Narrow(name) + " " + Narrow(port) + " " + std::to_string(level) + " " + std::to_string(job));
  return 1;
}

int ProgressSim::Close() {
  Log("Close");
  return 1;
}

int ProgressSim::Test() {
  const std::lock_guard lock(mutex_);
  for (const auto& job : jobs_) {
    if (!job.finished) return 1;
  }
  return 0;
}

// The first unfinished job in script order is the current one, even while it is paused or waiting.
std::uint32_t ProgressSim::GetCurrentJob() {
  const std::lock_guard lock(mutex_);
  for (const auto& job : jobs_) {
    if (!job.finished) return job.script.job;
  }
  return 0;
}

int ProgressSim::TestJob(std::uint32_t job) {
  const std::lock_guard lock(mutex_);
  const Running* running = Find(job);
  return running && !running->finished ? 1 : 0;
}

// Moves at most one page per call, with mutex_ held by the caller. |raised_up_to| keeps a wait
// from being raised again once acknowledged. With a wait at page 2, the first call gives page 1,
// the second raises the wait and stays on 1, and the first call after the acknowledgement gives
// page 2.
void ProgressSim::Advance(Running& job) {
  if (job.finished || job.paused || job.waiting != 0 || job.done >= job.script.pages) return;
  const std::uint32_t next = job.done + 1;
  if (job.raised_up_to < next) {
    job.raised_up_to = next;
    const auto wait = job.script.waits.find(next);
    if (wait != job.script.waits.end()) {
      job.waiting = wait->second;
      return;
    }
  }
  job.done = next;
}

int ProgressSim::SetJobInfo(std::uint32_t job, std::uint32_t info_id, std::span<const std::uint8_t> data) {
  const std::uint32_t size = JobInfoSize(info_id);
  // Logged before any check, so refused writes show up too. Bytes beyond the identifier's size are
  // left out, and an unknown identifier shows none.
  Log("SetJobInfo " + std::to_string(job) + " " + std::to_string(info_id) + " " +
      HexBytes(data.first(std::min<std::size_t>(data.size(), size))));
  const std::lock_guard lock(mutex_);
  Running* running = Find(job);
  if (!running || size == 0 || data.size() < size) return 0;
  const std::uint32_t value = Get32(data);
  switch (info_id) {
    case 201:
      // 1 pauses, 2 resumes and 3 ends the job. Other values change nothing but still answer 1,
      // and only Reset brings an ended job back.
      if (value == 1) running->paused = true;
      if (value == 2) running->paused = false;
      if (value == 3) running->finished = true;
      return 1;
    case 202:
      running->delete_reason = value;
      return 1;
    case 203:
      // Clears only the flags named in |value|: from 0x21, acknowledging 0x1 leaves 0x20, which
      // the next step then drops.
      running->waiting &= ~value;
      // 0x20 and 0x20000 the job settles itself once nothing else waits.
      if ((running->waiting & ~kSelfSettling) == 0) running->waiting = 0;
      return 1;
    default:
      // Identifiers that have a size but can only be read end here.
      return 0;
  }
}

int ProgressSim::GetJobInfo(std::uint32_t job, std::uint32_t info_id, std::span<std::uint8_t> buffer,
                            std::uint32_t& needed) {
  const std::lock_guard lock(mutex_);
  // Set before any check, so a failed call still tells the caller the size.
  needed = JobInfoSize(info_id);
  Running* running = Find(job);
  // 201 and 202 are commands that can only be written.
  if (!running || needed == 0 || info_id == 201 || info_id == 202) return 0;
  const ScriptJob& s = running->script;
  if (info_id == 21 && !s.property) return 0;
  if (info_id == 104 && !s.info104) return 0;
  // Checked before 103 advances the job, so a read with too small a buffer does not use up a page.
  if (buffer.size() < needed) return 0;
  const auto out = buffer.first(needed);
  // Supplies the text terminators and the zeros after short host bytes and ink codes.
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  switch (info_id) {
    case 3: Put32(out, 0, s.window_job); break;
    case 4: std::copy(s.host.begin(), s.host.end(), out.begin()); break;
    case 21:
      for (std::size_t i = 0; i < 3; ++i) {
        out[2 * i] = static_cast<std::uint8_t>((*s.property)[i] & 0xFF);
        out[2 * i + 1] = static_cast<std::uint8_t>((*s.property)[i] >> 8);
      }
      break;
    case 22:
      // Byte 0 is the count, byte 1 stays zero and the codes follow from offset 2: codes 0x0101
      // and 0x0202 give 02 00 01 01 02 02.
      out[0] = static_cast<std::uint8_t>(s.ink_set.size());
      for (std::size_t i = 0; i < s.ink_set.size(); ++i) {
        out[2 + 2 * i] = static_cast<std::uint8_t>(s.ink_set[i] & 0xFF);
        out[3 + 2 * i] = static_cast<std::uint8_t>(s.ink_set[i] >> 8);
      }
      break;
    case 23: PutText(out, s.document); break;
    case 24: PutText(out, s.paper_source); break;
    case 25: PutText(out, s.media_type); break;
    case 26: PutText(out, s.paper_size); break;
    // A pause is not kept in the scripted status but added as 0x10 while it lasts.
    case 101: Put32(out, 0, s.status | (running->paused ? 0x10u : 0u)); break;
    // The same two numbers as 103, but reading them does not move the job.
    case 102:
      Put32(out, 0, running->done);
      Put32(out, 4, s.pages);
      break;
    case 103:
      // Reaching a page with a wait raises the wait and holds the job on the
      // page before it until the flags are acknowledged.
      Advance(*running);
      Put32(out, 0, running->done);
      Put32(out, 4, s.pages);
      // The last page reported ends the job.
      if (running->done == s.pages) running->finished = true;
      break;
    case 104: Put32(out, 0, *s.info104); break;
    case 203: Put32(out, 0, running->waiting); break;
  }
  return 1;
}

// Like EndProgress, only logs and tells whether the job is known; the job's state stays as it is.
int ProgressSim::StartProgress(std::uint32_t job) {
  Log("StartProgress " + std::to_string(job));
  const std::lock_guard lock(mutex_);
  return Find(job) ? 1 : 0;
}

int ProgressSim::EndProgress(std::uint32_t job) {
  Log("EndProgress " + std::to_string(job));
  const std::lock_guard lock(mutex_);
  return Find(job) ? 1 : 0;
}

}  // namespace vrx::progsim
