// Stands between the input and libcups's raster reader. libcups sizes its
// buffers from each page header as soon as it has read it, so a hostile
// header would make it allocate gigabytes before the decoder could refuse
// the page. The guard follows the stream's structure itself (sync word,
// headers, line-repeat bytes, runs) and hands bytes on only up to the point
// it has checked: a header reaches libcups only once its page is known to be
// 8-bit grey or RGB within the size bound, and a stream that breaks the
// structure (a run past the end of a line, a repeat past the end of the
// page, control 128, a short read) is cut where it breaks. It also tells
// whether the stream ended exactly after a page.
//
// Printer data may hold several streams one after another: a sync word
// where the next page header could begin ends the stream at hand. The guard
// then hands out nothing more (libcups sees the end of its stream) until
// NextStream(), after which the new stream's sync word follows. Every
// stream must hold a page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/vrxraster/pwg_decode.h"

namespace vrx::tools::vrxraster {

class PwgGuard {
 public:
  PwgGuard(const ReadFn& read, std::uint32_t max_side) : read_(read), max_side_(max_side) {}

  // Up to n checked bytes: the count, 0 once nothing more can be handed on.
  [[nodiscard]] std::size_t Read(std::uint8_t* buffer, std::size_t n);

  // The next stream's sync word is up: the stream at hand has ended.
  [[nodiscard]] bool at_boundary() const { return state_ == State::kBoundary; }
  // Goes on with the next stream (only at a boundary).
  void NextStream();
  // Streams begun so far (sync words seen), and the byte offset of each.
  [[nodiscard]] std::uint32_t streams() const { return streams_; }
  [[nodiscard]] const std::vector<std::uint64_t>& stream_starts() const { return stream_starts_; }

  // The source ended right after a whole page (and at least one page).
  [[nodiscard]] bool clean_end() const { return clean_end_; }
  // Why the stream was cut; empty when it was not (yet).
  [[nodiscard]] const std::string& error() const { return error_; }

 private:
  enum class State { kSync, kHeader, kRepeat, kRun, kBoundary, kStopped };

  // Checks what it can of the bytes held and moves checked_ past them.
  void Check();
  void CheckHeader(const std::uint8_t* header);
  void Stop(std::string why);
  void Ended();  // the source has no more bytes

  const ReadFn& read_;
  std::uint32_t max_side_;
  std::vector<std::uint8_t> held_;  // bytes read and not yet handed on
  std::size_t checked_ = 0;         // of held_, the checked ones
  std::uint64_t offset_ = 0;        // stream offset of held_[0]
  bool source_ended_ = false;
  bool clean_end_ = false;
  std::string error_;

  State state_ = State::kSync;
  std::uint32_t streams_ = 0;
  std::vector<std::uint64_t> stream_starts_;
  std::uint32_t stream_pages_ = 0;  // pages of the stream at hand
  std::uint32_t page_ = 0;
  std::uint32_t colors_ = 0;
  std::uint32_t width_ = 0;
  std::uint32_t lines_left_ = 0;    // of the page
  std::uint32_t pixels_left_ = 0;   // of the line
  std::uint32_t line_copies_ = 0;   // of the line being read
};

}  // namespace vrx::tools::vrxraster
