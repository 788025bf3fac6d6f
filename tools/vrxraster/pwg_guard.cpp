/*
 * Reads a raster stream in chunks and releases only the prefix whose structure has been verified.
 * Read appends source bytes to held_, Check walks them with a state machine and moves checked_
 * forward, and Read then copies out at most checked_ bytes. The state survives between chunks, so
 * a header or run split across two reads is simply looked at again when more bytes are there. A
 * further sync word parks the machine at a boundary until NextStream, and Ended decides what the
 * end of the source means in the state reached.
 */
#include "tools/vrxraster/pwg_guard.h"

#include <algorithm>
#include <cstring>

namespace vrx::tools::vrxraster {
namespace {

constexpr std::size_t kHeaderSize = 1796;
constexpr std::size_t kChunk = 64 * 1024;

// Header fields (big-endian in a "RaS2" stream).
constexpr std::size_t kBitsPerColor = 384, kBitsPerPixel = 388, kBytesPerLine = 392, kColorOrder = 396,
                      kWidth = 372, kHeight = 376;

std::uint32_t Get32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

// The first reason is kept, and kStopped is final: Check and NextStream do nothing in it. Bytes
// already checked can still be read out.
void PwgGuard::Stop(std::string why) {
  if (error_.empty()) error_ = std::move(why);
  state_ = State::kStopped;
}

// Counts the page before judging it, so that a refused page is named by its own number. On success
// it sets up the fields the line and run states count down.
void PwgGuard::CheckHeader(const std::uint8_t* h) {
  ++page_;
  ++stream_pages_;
  const std::string page = "page " + std::to_string(page_);
  const std::uint32_t width = Get32(h + kWidth), height = Get32(h + kHeight);
  if (width == 0 || height == 0 || width > max_side_ || height > max_side_) {
    return Stop(page + " size out of range: " + std::to_string(width) + " x " + std::to_string(height) + " px");
  }
  const std::uint32_t bits = Get32(h + kBitsPerColor), pixel_bits = Get32(h + kBitsPerPixel);
  const std::uint32_t colors = pixel_bits / 8;
  // The line length must equal width times bytes per pixel: 7 pixels at 24 bits must state 21
  // bytes.
  if (bits != 8 || (pixel_bits != 8 && pixel_bits != 24) || Get32(h + kColorOrder) != 0 ||
      Get32(h + kBytesPerLine) != width * colors) {
    return Stop(page + " not 8-bit grey or RGB: " + std::to_string(bits) + " bits per colour, " +
                std::to_string(pixel_bits) + " bits per pixel, order " + std::to_string(Get32(h + kColorOrder)) +
                ", " + std::to_string(Get32(h + kBytesPerLine)) + " bytes per line");
  }
  colors_ = colors;
  width_ = width;
  lines_left_ = height;
  state_ = State::kRepeat;
}

// Runs until bytes are short, a boundary is reached or the stream is stopped. checked_ moves past
// whole units only (sync word, header, repeat byte, run), so a unit that is incomplete or refused
// stays unreleased.
void PwgGuard::Check() {
  for (;;) {
    const std::size_t have = held_.size() - checked_;
    const std::uint8_t* p = held_.data() + checked_;
    const auto at = [&] { return " at byte " + std::to_string(offset_ + checked_); };
    switch (state_) {
      case State::kStopped:
      case State::kBoundary:
        return;
      case State::kSync:
        if (have < 4) return;
        if (std::memcmp(p, "RaS2", 4) != 0) return Stop("not a PWG Raster stream (no RaS2 sync word)");
        stream_starts_.push_back(offset_ + checked_);
        checked_ += 4;
        ++streams_;
        stream_pages_ = 0;
        state_ = State::kHeader;
        break;
      case State::kHeader:
        if (have < 4) return;
        if (std::memcmp(p, "RaS2", 4) == 0) {
          if (stream_pages_ == 0) return Stop("stream " + std::to_string(streams_) + " has no pages" + at());
          // The sync word is left unchecked here, so it is not handed out as part of the stream
          // that has just ended.
          state_ = State::kBoundary;
          return;
        }
        if (have < kHeaderSize) return;
        CheckHeader(p);
        if (state_ == State::kStopped) return;
        checked_ += kHeaderSize;
        break;
      case State::kRepeat:
        if (have < 1) return;
        // The byte holds the count less one: 0 is one line and 255 is 256 lines. Testing it here
        // keeps the later subtraction from lines_left_ from going below zero.
        if (std::uint32_t{p[0]} + 1 > lines_left_) {
          return Stop("line repeated past the end of page " + std::to_string(page_) + at());
        }
        line_copies_ = std::uint32_t{p[0]} + 1;
        pixels_left_ = width_;
        checked_ += 1;
        state_ = State::kRun;
        break;
      case State::kRun: {
        if (have < 1) return;
        const std::uint8_t control = p[0];
        if (control == 128) return Stop("control 128 in page " + std::to_string(page_) + at());
        // Below 128, control + 1 pixels share one colour; above it, 257 - control pixels follow
        // one by one. In RGB, control 3 is 4 pixels in 4 bytes, and 250 is 7 pixels in 22 bytes.
        const std::uint32_t pixels = control < 128 ? std::uint32_t{control} + 1 : 257u - control;
        const std::size_t bytes = 1 + std::size_t{colors_} * (control < 128 ? 1 : pixels);
        if (pixels > pixels_left_) return Stop("run past the end of a line in page " + std::to_string(page_) + at());
        if (have < bytes) return;
        checked_ += bytes;
        pixels_left_ -= pixels;
        // A line is complete only when its runs fill the width exactly; its copies are then taken
        // off the page at once.
        if (pixels_left_ == 0) {
          lines_left_ -= line_copies_;
          state_ = lines_left_ == 0 ? State::kHeader : State::kRepeat;
        }
        break;
      }
    }
  }
}

// Read calls this with checked_ at 0, so held_ contains just the unfinished remainder. An end is
// clean only if nothing remains and the current stream has a page.
void PwgGuard::Ended() {
  const std::string end = " at byte " + std::to_string(offset_ + held_.size());
  switch (state_) {
    case State::kStopped:
    case State::kBoundary:
      return;
    case State::kSync:
      return Stop(held_.empty() ? "not a PWG Raster stream (empty)" : "not a PWG Raster stream (no RaS2 sync word)");
    case State::kHeader:
      if (page_ == 0) return Stop(held_.empty() ? "no pages" : "stream ends inside the first page header" + end);
      if (stream_pages_ == 0) {
        return Stop("stream " + std::to_string(streams_) + (held_.empty() ? " has no pages" : " ends inside its first page header") + end);
      }
      if (held_.empty()) {
        clean_end_ = true;
        return;
      }
      return Stop("stream does not end after page " + std::to_string(page_) + ": " + std::to_string(held_.size()) +
                  " more bytes");
    case State::kRepeat:
    case State::kRun:
      return Stop("stream ends inside page " + std::to_string(page_) + end);
  }
}

void PwgGuard::NextStream() {
  if (state_ != State::kBoundary) return;
  state_ = State::kSync;
  // The sync word is already in held_, and Read checks only after new bytes arrive, so the check
  // has to run here. Call this once Read has returned 0; otherwise the new stream's bytes would
  // join the old one's without a gap.
  Check();
}

std::size_t PwgGuard::Read(std::uint8_t* buffer, std::size_t n) {
  // Reads only while nothing is releasable, so held_ stays below one unit plus one chunk.
  while (checked_ == 0 && state_ != State::kStopped && state_ != State::kBoundary && !source_ended_) {
    // Drop what was handed on, then read on.
    const std::size_t old = held_.size();
    held_.resize(old + kChunk);
    const std::ptrdiff_t got = read_(held_.data() + old, kChunk);
    if (got <= 0 || static_cast<std::size_t>(got) > kChunk) {
      held_.resize(old);
      source_ended_ = true;
      if (got < 0 || static_cast<std::size_t>(got) > kChunk) {
        Stop("read error");
      } else {
        Ended();
      }
      break;
    }
    held_.resize(old + static_cast<std::size_t>(got));
    Check();
  }
  const std::size_t give = std::min(n, checked_);
  if (give == 0) return 0;
  std::memcpy(buffer, held_.data(), give);
  // held_, checked_ and offset_ must shift by the same amount, or the byte positions in messages
  // go wrong.
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(give));
  checked_ -= give;
  offset_ += give;
  return give;
}

}  // namespace vrx::tools::vrxraster
