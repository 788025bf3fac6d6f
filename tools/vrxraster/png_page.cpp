/*
 * Turns the page callbacks of the decoder into one PNG file per page. BeginPage opens the file and
 * writes the PNG header, Line adds one row, and EndPage completes the file; the open file and
 * libpng's structures live in state_ between these calls. A failure sets error_ and answers false,
 * and Discard releases whatever has been set up so far.
 */
#include "tools/vrxraster/png_page.h"

#include <png.h>

#include <cstdio>

namespace vrx::tools::vrxraster {

// libpng reports errors by longjmp: each call below sits in a function of its
// own whose locals need no destruction, with the jump target set first.
struct PngPageSink::State {
  std::FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
};

namespace {

// The density is dpi x 10000 / 254, with 127 added to round: 600 dpi gives 23622 pixels per metre.
bool Begin(png_structp png, png_infop info, std::FILE* file, const PageInfo& page) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, page.width, page.height, 8, page.colors == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Pixels per metre, rounded.
  png_set_pHYs(png, info, static_cast<png_uint_32>((std::uint64_t{page.dpi_x} * 10000 + 127) / 254),
               static_cast<png_uint_32>((std::uint64_t{page.dpi_y} * 10000 + 127) / 254), PNG_RESOLUTION_METER);
  png_write_info(png, info);
  return true;
}

// Sets the jump target anew, since the one set in Begin died with that function's return. |line|
// has to hold width x colours bytes.
bool Row(png_structp png, const std::uint8_t* line) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_row(png, line);
  return true;
}

bool Finish(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_end(png, info);
  return true;
}

}  // namespace

PngPageSink::~PngPageSink() { Discard(); }

// Works from any partly built state, as null members are skipped, and a second call does nothing.
// The file on disk stays, even if incomplete.
void PngPageSink::Discard() {
  if (!state_) return;
  if (state_->png) png_destroy_write_struct(&state_->png, &state_->info);
  if (state_->file) std::fclose(state_->file);
  delete state_;
  state_ = nullptr;
}

bool PngPageSink::BeginPage(const PageInfo& info) {
  Discard();
  state_ = new State;
  const std::string path = PathOf(info.number);
  state_->file = std::fopen(path.c_str(), "wb");
  if (!state_->file) {
    error_ = "cannot create " + path;
    return false;
  }
  state_->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (state_->png) state_->info = png_create_info_struct(state_->png);
  if (!state_->png || !state_->info || !Begin(state_->png, state_->info, state_->file, info)) {
    error_ = "cannot write " + path;
    return false;
  }
  return true;
}

// |y| is not used: rows land in the order of the calls.
bool PngPageSink::Line(const PageInfo& info, std::uint32_t /*y*/, const std::uint8_t* line) {
  if (!state_ || !Row(state_->png, line)) {
    error_ = "cannot write " + PathOf(info.number);
    return false;
  }
  return true;
}

bool PngPageSink::EndPage(const PageInfo& info) {
  // The flush brings a failed write to light here; Discard ignores what fclose returns.
  const bool ok = state_ && Finish(state_->png, state_->info) && std::fflush(state_->file) == 0;
  if (!ok) error_ = "cannot write " + PathOf(info.number);
  Discard();
  return ok;
}

}  // namespace vrx::tools::vrxraster
