/*
 * Encodes pictures, icons, tones and help pages in memory and reads the bytes back, so a fault in
 * a writer shows up without touching the disk. Bitmaps and help pages go through the monitor's own
 * parsers, ParseDib and ParseHelpResource, while icons and sounds are picked apart at fixed
 * offsets with Get16 and Get32. Dib and PixelOf turn an encoded bitmap into colours that can be
 * compared with the canvas it came from. The catalogue tests then hold the generator's lists
 * against the monitor's status tables and ink codes, so an id added there without a matching
 * resource fails here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <span>
#include <string>

#include "monitor/controls/help_resource.h"
#include "monitor/ink/cartridge_info.h"
#include "monitor/resources/resource_ids.h"
#include "monitor/status/status_tables.h"
#include "tools/resgen/canvas.h"
#include "tools/resgen/catalogue.h"
#include "tools/resgen/stamp_files.h"
#include "tools/resgen/help_pages.h"
#include "tools/resgen/image_files.h"
#include "tools/resgen/sound_file.h"

namespace vrx::resgen {
namespace {

using controls::DibInfo;

// The packed DIB of a bitmap file (what a BITMAP resource holds).
std::span<const std::uint8_t> Dib(const Bytes& file) { return std::span(file).subspan(kFileHeaderSize); }

// Pixel (x, y), top row 0, of a parsed DIB, as an opaque colour.
Colour PixelOf(std::span<const std::uint8_t> dib, const DibInfo& info, int x, int y) {
  // Rows are taken as stored bottom first, so the top row is the last one: with height 3, y = 0
  // lies two strides past bits_offset. HeadersAndPixels expects top_down to be false, which this
  // depends on.
  const std::size_t row = info.bits_offset + static_cast<std::size_t>(info.height - 1 - y) * info.stride;
  const auto ux = static_cast<std::size_t>(x);
  std::uint32_t index = 0;
  switch (info.bit_count) {
    // 24-bit pixels hold blue, green, red in that byte order and use no colour table, so this case
    // returns before the lookup.
    case 24: return {dib[row + 3 * ux + 2], dib[row + 3 * ux + 1], dib[row + 3 * ux], 255};
    case 8: index = dib[row + ux]; break;
    // Two pixels share a byte and the left one is in the high nibble: x = 3 reads byte 1 unshifted
    // and keeps its low four bits.
    case 4: index = (dib[row + ux / 2] >> (ux % 2 == 0 ? 4 : 0)) & 0xF; break;
    // Eight pixels share a byte, leftmost in the top bit: x = 10 reads byte 1 and shifts by 5.
    default: index = (dib[row + ux / 8] >> (7 - ux % 8)) & 1; break;
  }
  // The looked-up value carries red in its low byte and blue in bits 16 to 23, hence the unpacking
  // order below.
  const std::uint32_t bgr = controls::DibColour(dib, info, index);
  return {static_cast<std::uint8_t>(bgr), static_cast<std::uint8_t>(bgr >> 8), static_cast<std::uint8_t>(bgr >> 16),
          255};
}

// Bitmap files drop alpha and PixelOf reports 255, so canvas colours need the same alpha before
// they can compare equal.
Colour Opaque(Colour c) { return {c.r, c.g, c.b, 255}; }

// Three colours at any width: odd columns of the top row and the whole
// middle row in one, the last pixel in another.
Canvas ThreeColours(int w, int h) {
  // Three rows are needed for three colours at width 1: there is no odd column then, so the rows
  // hold one colour each. The last pixel is set after the fill, so it is not painted over.
  const Colour orange{200, 100, 50, 255};
  Canvas c(w, h, {10, 20, 30, 255});
  for (int x = 1; x < w; x += 2) c.Set(x, 0, orange);
  c.FillRect(0, 1, w, 1, orange);
  c.Set(w - 1, h - 1, {0, 255, 0, 255});
  return c;
}

// Crosses each depth and header kind with several widths. The expected table size is 2^bits, or 3
// when only used colours are written, or 0 at 24 bits.
TEST(BitmapFile, HeadersAndPixels) {
  const struct {
    const char* name;
    BmpFormat format;
    std::uint32_t header;
    std::uint32_t colours;  // table entries
  } cases[] = {
      {"24-bit info", {24, BmpHeader::kInfo, false}, kInfoHeaderSize, 0},
      {"24-bit core", {24, BmpHeader::kCore, false}, kCoreHeaderSize, 0},
      {"8-bit info, full table", {8, BmpHeader::kInfo, false}, kInfoHeaderSize, 256},
      {"8-bit core", {8, BmpHeader::kCore, false}, kCoreHeaderSize, 256},
      {"8-bit info, used colours", {8, BmpHeader::kInfo, true}, kInfoHeaderSize, 3},
      {"4-bit info, full table", {4, BmpHeader::kInfo, false}, kInfoHeaderSize, 16},
      {"4-bit info, used colours", {4, BmpHeader::kInfo, true}, kInfoHeaderSize, 3},
      {"4-bit core", {4, BmpHeader::kCore, false}, kCoreHeaderSize, 16},
  };
  // Odd widths exercise the row padding and the half-filled last nibble.
  for (const int width : {1, 5, 8, 13}) {
    // Rows are padded to a multiple of four bytes. At width 13 a 4-bit row needs 7 bytes and takes
    // 8, and a 24-bit row needs 39 and takes 40.
    const Canvas canvas = ThreeColours(width, 3);
    for (const auto& c : cases) {
      Bytes file;
      std::string error;
      ASSERT_TRUE(EncodeBmp(canvas, c.format, file, error)) << c.name << ": " << error;
      EXPECT_EQ(file[0], 'B');
      EXPECT_EQ(file[1], 'M');
      EXPECT_EQ(Get32(file, 2), file.size()) << c.name;
      DibInfo info;
      // A failed parse has to end the test here, because the pixel reads below index the file with
      // the values in info.
      ASSERT_EQ(controls::ParseDib(Dib(file), info), controls::DibError::kOk) << c.name;
      // The offset in the file header counts from the start of the file, while bits_offset counts
      // from the DIB, so they differ by 14. A full 4-bit table after the info header gives 40 + 16
      // * 4 = 104 in the DIB and 118 in the file.
      EXPECT_EQ(Get32(file, 10), kFileHeaderSize + info.bits_offset) << c.name;
      EXPECT_EQ(info.header_size, c.header) << c.name;
      EXPECT_EQ(info.width, width) << c.name;
      EXPECT_EQ(info.height, 3) << c.name;
      EXPECT_FALSE(info.top_down) << c.name;
      EXPECT_EQ(info.bit_count, c.format.bits) << c.name;
      EXPECT_EQ(info.colours, c.colours) << c.name;
      // The pixel data must reach exactly to the end of the file, with neither missing rows nor
      // trailing bytes.
      EXPECT_EQ(info.bits_offset + info.bits_size, Dib(file).size()) << c.name;
      for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < width; ++x) {
          ASSERT_EQ(PixelOf(Dib(file), info, x, y), Opaque(canvas.At(x, y))) << c.name << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(BitmapFile, Refused) {
  // Seventeen different reds, 0 to 160 in steps of 10: one colour more than a 4-bit table can
  // hold.
  Canvas many(17, 1);
  for (int x = 0; x < 17; ++x) many.Set(x, 0, {static_cast<std::uint8_t>(x * 10), 0, 0, 255});
  const struct {
    const char* name;
    Canvas canvas;
    BmpFormat format;
  } cases[] = {
      {"17 colours in 4 bits", many, {4, BmpHeader::kInfo, false}},
      {"3 colours in 1 bit", ThreeColours(4, 3), {1, BmpHeader::kInfo, false}},
      {"empty", Canvas(0, 5), {24, BmpHeader::kInfo, false}},
      {"16 bits", ThreeColours(4, 2), {16, BmpHeader::kInfo, false}},
      {"too wide for the core header", Canvas(70000, 1), {24, BmpHeader::kCore, false}},
  };
  for (const auto& c : cases) {
    // The output starts with stale bytes, so the emptiness check proves that a refusal clears it
    // and that a caller cannot mistake old content for a result.
    Bytes file{1, 2, 3};
    std::string error;
    EXPECT_FALSE(EncodeBmp(c.canvas, c.format, file, error)) << c.name;
    EXPECT_TRUE(file.empty()) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
  // The same canvas is accepted at 8 bits, which shows that the 4-bit refusal came from the number
  // of colours and not from the canvas.
  Bytes file;
  std::string error;
  EXPECT_TRUE(EncodeBmp(many, {8, BmpHeader::kInfo, true}, file, error));
}

// Drawn on any background with the mask (MERGEPAINT: dst = ~mask | dst) and
// then the image (SRCAND: dst = image & dst), a mark shows exactly its shape
// over the untouched background.
TEST(MarkBitmaps, MasksAreTheShapesComplement) {
  std::vector<ResourceFile> files;
  std::string error;
  ASSERT_TRUE(BuildFiles(files, error)) << error;
  // Returns a reference into files, so the vector must not change while image and mask are in use.
  const auto file_of = [&files](int id) -> const Bytes& {
    static const Bytes none;
    for (const auto& f : files) {
      if (f.name == BitmapFile(id)) return f.bytes;
    }
    return none;
  };
  // Counted so that the test cannot pass by finding no marks at all.
  int marks = 0;
  for (const BitmapEntry& entry : Bitmaps()) {
    if (entry.role != BitmapRole::kMark) continue;
    ++marks;
    const Bytes& image = file_of(entry.id);
    const Bytes& mask = file_of(entry.id + IDB_MARK_MASK_OFFSET);
    DibInfo image_info, mask_info;
    ASSERT_EQ(controls::ParseDib(Dib(image), image_info), controls::DibError::kOk) << entry.id;
    ASSERT_EQ(controls::ParseDib(Dib(mask), mask_info), controls::DibError::kOk) << entry.id;
    EXPECT_EQ(mask_info.bit_count, 1);
    EXPECT_EQ(mask_info.width, image_info.width);
    EXPECT_EQ(mask_info.height, image_info.height);
    // The expected picture is drawn afresh from the mask's id and role. Its alpha tells which
    // pixels belong to the shape, something neither encoded bitmap stores.
    const Canvas shape = DrawBitmap({entry.id + IDB_MARK_MASK_OFFSET, entry.width, entry.height, {},
                                     BitmapRole::kMarkMask});
    int drawn = 0, clear = 0;
    // Two backgrounds make a wrong pixel harder to miss: one has channels at both extremes and a
    // middle value, the other is an even grey.
    for (const Colour background : {Colour{0, 128, 255, 255}, Colour{77, 77, 77, 255}}) {
      for (int y = 0; y < entry.height; ++y) {
        for (int x = 0; x < entry.width; ++x) {
          const Colour m = PixelOf(Dib(mask), mask_info, x, y);
          const Colour i = PixelOf(Dib(image), image_info, x, y);
          ASSERT_TRUE(m == kWhite || m == kBlack);
          // The complement is computed as an int and cut back to eight bits. Over grey 77, a white
          // mask gives 0 | 77 = 77 and keeps the screen; a black mask gives 255, so the AND that
          // follows leaves the image's own value.
          const auto merge = [](std::uint8_t mask_c, std::uint8_t dst) {
            return static_cast<std::uint8_t>(~mask_c | dst);
          };
          Colour dst = {merge(m.r, background.r), merge(m.g, background.g), merge(m.b, background.b), 255};
          dst = {static_cast<std::uint8_t>(i.r & dst.r), static_cast<std::uint8_t>(i.g & dst.g),
                 static_cast<std::uint8_t>(i.b & dst.b), 255};
          const Colour want = shape.At(x, y).a == 0 ? background : Opaque(shape.At(x, y));
          ASSERT_EQ(dst, want) << entry.id << " at " << x << "," << y;
          (m == kBlack ? drawn : clear)++;
        }
      }
    }
    // A mask that is all white or all black would hide or cover everything, so each mark needs
    // pixels of both kinds.
    EXPECT_GT(drawn, 0) << entry.id;
    EXPECT_GT(clear, 0) << entry.id;
  }
  // Two kinds of mark, warning and error, in four sizes each.
  EXPECT_EQ(marks, 8);
}

TEST(MarkBitmaps, FourSizesLargestFirst) {
  for (const int base : {IDB_MARK_WARNING, IDB_MARK_ERROR}) {
    // Larger than a real picture width, so the first size passes the comparison and each later one
    // must be strictly smaller than the one before.
    int last = 1 << 20;
    for (int k = 0; k < 4; ++k) {
      // Sizes are found by arithmetic on the id: k steps from the base give the picture, and the
      // mask offset on top of that gives its mask. Renumbering one of them breaks this.
      const int id = base + k * IDB_MARK_SIZE_STEP;
      const auto image = std::find_if(Bitmaps().begin(), Bitmaps().end(), [id](const auto& e) { return e.id == id; });
      const auto mask = std::find_if(Bitmaps().begin(), Bitmaps().end(),
                                     [id](const auto& e) { return e.id == id + IDB_MARK_MASK_OFFSET; });
      ASSERT_NE(image, Bitmaps().end()) << id;
      ASSERT_NE(mask, Bitmaps().end()) << id;
      EXPECT_EQ(image->role, BitmapRole::kMark);
      EXPECT_EQ(mask->role, BitmapRole::kMarkMask);
      EXPECT_EQ(image->width, image->height);
      EXPECT_EQ(mask->width, image->width);
      EXPECT_LT(image->width, last) << id;
      last = image->width;
    }
  }
}

// Walks the icon file as a reader would, from directory to entry to image. The 111-wide canvas is
// there because its mask rows do not fill whole bytes.
TEST(IconFile, DirectoryImagesAndMasks) {
  Canvas big(32, 32, kClear), small(16, 16, kClear), odd(111, 88, kClear);
  big.FillRect(4, 4, 10, 10, {255, 0, 0, 255});
  small.FillEllipse(0, 0, 16, 16, {0, 0, 255, 255});
  odd.FillRect(100, 0, 11, 88, kBlack);
  const Canvas images[] = {big, small, odd};
  Bytes file;
  std::string error;
  ASSERT_TRUE(EncodeIco(images, file, error)) << error;
  EXPECT_EQ(Get16(file, 0), 0);
  EXPECT_EQ(Get16(file, 2), 1);
  ASSERT_EQ(Get16(file, 4), 3);
  // The first image starts right after the 6-byte directory header and three 16-byte entries, at
  // 54. From there end moves along with each image to catch gaps and overlaps.
  std::size_t end = 6 + 16 * 3;
  for (std::size_t k = 0; k < 3; ++k) {
    const Canvas& image = images[k];
    const std::size_t entry = 6 + 16 * k;
    EXPECT_EQ(file[entry], image.width());
    EXPECT_EQ(file[entry + 1], image.height());
    EXPECT_EQ(Get16(file, entry + 4), 1);
    EXPECT_EQ(Get16(file, entry + 6), 32);
    const std::uint32_t size = Get32(file, entry + 8), offset = Get32(file, entry + 12);
    EXPECT_EQ(offset, end) << k;  // images follow one another
    ASSERT_LE(static_cast<std::size_t>(offset) + size, file.size());
    end = offset + size;
    const auto body = std::span(file).subspan(offset, size);
    EXPECT_EQ(Get32(body, 0), kInfoHeaderSize);
    EXPECT_EQ(static_cast<int>(Get32(body, 4)), image.width());
    // The header height covers the colour rows and the mask rows together, so it is twice the
    // picture's height.
    EXPECT_EQ(static_cast<int>(Get32(body, 8)), 2 * image.height());  // colour and mask rows
    EXPECT_EQ(Get16(body, 14), 32);
    const std::size_t xor_size = static_cast<std::size_t>(image.width() * image.height() * 4);
    // Mask rows are rounded up to 32 bits: 111 pixels give (111 + 31) / 32 * 4 = 16 bytes. The
    // image is then 40 + 39072 + 1408 = 40520 bytes.
    const std::size_t and_stride = (static_cast<std::size_t>(image.width()) + 31) / 32 * 4;
    ASSERT_EQ(size, kInfoHeaderSize + xor_size + and_stride * static_cast<std::size_t>(image.height()));
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const std::size_t row = static_cast<std::size_t>(image.height() - 1 - y);
        const std::size_t px = kInfoHeaderSize + (row * static_cast<std::size_t>(image.width()) +
                                                  static_cast<std::size_t>(x)) * 4;
        const Colour want = image.At(x, y);
        ASSERT_EQ((Colour{body[px + 2], body[px + 1], body[px], body[px + 3]}), want) << k;
        // The mask comes after all the colour rows and is stored bottom first like them, so the
        // same row number serves both.
        const std::uint8_t and_byte = body[kInfoHeaderSize + xor_size + row * and_stride + static_cast<std::size_t>(x) / 8];
        const bool transparent = ((and_byte >> (7 - x % 8)) & 1) != 0;
        ASSERT_EQ(transparent, want.a == 0) << k << " at " << x << "," << y;
      }
    }
  }
  EXPECT_EQ(end, file.size());

  // One pixel past the limit of 256, then an icon without images: both must be refused.
  const Canvas too_big[] = {Canvas(257, 16)};
  EXPECT_FALSE(EncodeIco(too_big, file, error));
  EXPECT_FALSE(EncodeIco({}, file, error));
}

TEST(SoundFile, PcmHeaderAndFades) {
  Bytes wave;
  ASSERT_TRUE(EncodeTone(1000, 150, wave));
  // Integer division drops the fraction: 11025 * 150 / 1000 is 1653, so the file has 44 + 3306 =
  // 3350 bytes.
  const std::uint32_t samples = kToneRate * 150 / 1000;
  ASSERT_EQ(wave.size(), kWaveHeaderSize + 2 * samples);
  EXPECT_EQ(std::string(wave.begin(), wave.begin() + 4), "RIFF");
  // The RIFF size leaves out the tag and the size field itself, 8 bytes.
  EXPECT_EQ(Get32(wave, 4), wave.size() - 8);
  EXPECT_EQ(std::string(wave.begin() + 8, wave.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(Get32(wave, 16), 16u);
  EXPECT_EQ(Get16(wave, 20), 1);  // PCM
  EXPECT_EQ(Get16(wave, 22), 1);  // mono
  EXPECT_EQ(Get32(wave, 24), kToneRate);
  EXPECT_EQ(Get32(wave, 28), kToneRate * 2);
  EXPECT_EQ(Get16(wave, 32), 2);
  EXPECT_EQ(Get16(wave, 34), 16);
  EXPECT_EQ(std::string(wave.begin() + 36, wave.begin() + 40), "data");
  EXPECT_EQ(Get32(wave, 40), 2 * samples);
  const auto sample = [&wave](std::size_t i) { return static_cast<std::int16_t>(Get16(wave, kWaveHeaderSize + 2 * i)); };
  // The fades scale the outermost samples to exactly zero, so playback starts and stops without a
  // jump.
  EXPECT_EQ(sample(0), 0);
  EXPECT_EQ(sample(samples - 1), 0);
  std::int16_t peak = 0;
  for (std::size_t i = 0; i < samples; ++i) peak = std::max(peak, sample(i));
  // At 1000 Hz a period has about 11 samples, so one always falls close to the crest of 8000, even
  // if not on it.
  EXPECT_GT(peak, 7000);
  EXPECT_LE(peak, 8000);

  // Each pair breaks one limit, three of them by a single step: 5513 Hz is just above half the
  // rate. The tone encoded above is still in wave for the first pair, so a refusal has to clear
  // it.
  const struct { std::uint32_t frequency, ms; } bad[] = {{0, 100}, {kToneRate / 2 + 1, 100}, {440, 0}, {440, 10001}};
  for (const auto& b : bad) {
    EXPECT_FALSE(EncodeTone(b.frequency, b.ms, wave)) << b.frequency << " " << b.ms;
    EXPECT_TRUE(wave.empty());
  }
}

TEST(HelpPages, EveryResourceParsesWithSensibleFlags) {
  // Gathered over all resources to show that the catalogue has pages with several frames, with one
  // and with none.
  bool animated = false, still = false, blank = false;
  for (const HelpEntry& help : HelpResources()) {
    Bytes bytes;
    std::string error;
    ASSERT_TRUE(EncodeHelpPages(help.pages, help.title, bytes, error)) << help.id << ": " << error;
    controls::HelpResource parsed;
    ASSERT_EQ(controls::ParseHelpResource(bytes, parsed), controls::HelpError::kOk) << help.id;
    EXPECT_EQ(parsed.title, help.title);
    // Must hold before the loop, which uses one index for both page lists.
    ASSERT_EQ(parsed.pages.size(), help.pages.size());
    EXPECT_GE(parsed.pages.size(), 2u) << help.id;
    EXPECT_LE(parsed.pages.size(), 4u) << help.id;
    for (std::size_t k = 0; k < parsed.pages.size(); ++k) {
      const controls::HelpPage& page = parsed.pages[k];
      // The flags depend only on position: Next on all pages but the last, Back on all but the
      // first, Last on the last alone. In a two-page help, page 0 has Next and page 1 has Back and
      // Last.
      const bool first = k == 0, last = k + 1 == parsed.pages.size();
      EXPECT_EQ(page.text_id, help.pages[k].text_id);
      EXPECT_EQ((page.flags & controls::kPageNext) != 0, !last) << help.id << " page " << k;
      EXPECT_EQ((page.flags & controls::kPageLast) != 0, last) << help.id << " page " << k;
      EXPECT_EQ((page.flags & controls::kPageBack) != 0, !first) << help.id << " page " << k;
      const controls::HelpButtons buttons = controls::ButtonsFor(page, static_cast<int>(k));
      EXPECT_EQ(buttons.finish_shown, last);
      EXPECT_EQ(buttons.next_enabled, !last);
      // Every frame of the page is a help frame of the dialog's picture size.
      for (int f = 0; f < page.frames; ++f) {
        const int id = page.first_frame + f;
        // Frame ids run on from first_frame without gaps, so each one is looked up. A page with no
        // frames skips this loop.
        const auto it = std::find_if(Bitmaps().begin(), Bitmaps().end(), [id](const auto& e) { return e.id == id; });
        ASSERT_NE(it, Bitmaps().end()) << id;
        EXPECT_EQ(it->role, BitmapRole::kHelpFrame);
        EXPECT_EQ(it->width, controls::kHelpPictureWidth);
        EXPECT_EQ(it->height, controls::kHelpPictureHeight);
      }
      animated |= page.frames > 1;
      still |= page.frames == 1;
      blank |= page.frames == 0;
    }
  }
  EXPECT_TRUE(animated && still && blank);
}

// The title is built with an explicit length of 3 because a plain literal would end at the zero.
// In the last case 3 + 0xFFFE - 1 = 65536, one more than 16 bits can hold.
TEST(HelpPages, Refused) {
  const struct {
    const char* name;
    std::vector<HelpPageSpec> pages;
    std::string title;
  } cases[] = {
      {"no pages", {}, "T"},
      {"zero in the title", {{1, 0, 0, kHelpLast}}, std::string("a\0b", 3)},
      {"frames past 65535", {{1, 3, 0xFFFE, kHelpLast}}, "T"},
  };
  for (const auto& c : cases) {
    Bytes bytes{9};
    std::string error;
    EXPECT_FALSE(EncodeHelpPages(c.pages, c.title, bytes, error)) << c.name;
    EXPECT_TRUE(bytes.empty()) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

// Every picture, overlay, sound and help page the status tables name is
// carried, in the size its control shows it.
TEST(Catalogue, CoversTheStatusTables) {
  const auto bitmap = [](int id) {
    return std::find_if(Bitmaps().begin(), Bitmaps().end(), [id](const auto& e) { return e.id == id; });
  };
  for (const DisplayEntry& row : kDisplayEntries) {
    for (const int id : {row.IconId, row.PictureId}) {
      const auto it = bitmap(id);
      ASSERT_NE(it, Bitmaps().end()) << id;
      EXPECT_EQ(it->width, IDB_STATUS_WIDTH);
      EXPECT_EQ(it->height, IDB_STATUS_HEIGHT);
    }
    // A row with BlinkIconId 0 has no overlay to look for.
    if (row.BlinkIconId == 0) continue;
    const auto icon = std::find_if(Icons().begin(), Icons().end(), [&row](const auto& e) { return e.id == row.BlinkIconId; });
    ASSERT_NE(icon, Icons().end()) << row.BlinkIconId;
    // Comparing the whole list demands exactly one size, that of the status picture the overlay
    // covers.
    EXPECT_EQ(icon->sizes, (std::vector<std::array<int, 2>>{{IDB_STATUS_WIDTH, IDB_STATUS_HEIGHT}}));
  }
  for (const StatusInfo& row : kStatusInfos) {
    // Only the low 16 bits are the resource id, so the bits above are masked off before the
    // search. An id of 0 means there is no sound.
    const int sound = row.SoundId & 0xFFFF;
    if (sound != 0) {
      EXPECT_NE(std::find_if(Sounds().begin(), Sounds().end(), [sound](const auto& e) { return e.id == sound; }),
                Sounds().end())
          << sound;
    }
    const int help = IDR_HELP_PAGES_BASE + row.TroubleNo;
    EXPECT_NE(std::find_if(HelpResources().begin(), HelpResources().end(), [help](const auto& e) { return e.id == help; }),
              HelpResources().end())
        << help;
  }
  for (int k = 0; k < IDB_PRINTER_FRAME_COUNT; ++k) EXPECT_NE(bitmap(IDB_PRINTER_FRAME_FIRST + k), Bitmaps().end());
}

// Every slot icon the cartridge information dialog asks for, for each of
// the ink codes it knows, is in the catalogue in both sizes.
TEST(Catalogue, CoversTheCartridgeSlotIcons) {
  std::set<int> wanted;
  // The counter is wider than 16 bits so that it can pass 0xFFFF and end the loop. A set is used
  // because several codes may share an icon.
  for (uint32_t code = 0; code <= 0xFFFF; ++code) {
    if (const auto icon = SlotIconForInkCode(code)) wanted.insert(*icon);
  }
  // As many different icons as the id range has places, so no slot icon is left without an ink
  // code.
  EXPECT_EQ(wanted.size(), static_cast<size_t>(IDI_INK_SLOT_LAST - IDI_INK_SLOT_FIRST + 1));
  for (const int id : wanted) {
    const auto icon = std::find_if(Icons().begin(), Icons().end(), [id](const auto& e) { return e.id == id; });
    ASSERT_NE(icon, Icons().end()) << id;
    // The order counts too: the 32-pixel image comes before the 16-pixel one.
    EXPECT_EQ(icon->sizes, (std::vector<std::array<int, 2>>{{32, 32}, {16, 16}})) << id;
  }
}

TEST(Catalogue, FilesAreDistinctAndParse) {
  std::vector<ResourceFile> files;
  std::string error;
  ASSERT_TRUE(BuildFiles(files, error)) << error;
  // The stamp module's bitmaps and the localised copy's picture come last.
  EXPECT_EQ(files.size(),
            Bitmaps().size() + Icons().size() + Sounds().size() + HelpResources().size() + StampFormats().size() + 1);
  // Two files with one name would overwrite each other in the output directory. Equal contents
  // under different names would mean that two resources cannot be told apart.
  std::set<std::string> names;
  std::set<Bytes> contents;
  for (const auto& f : files) {
    EXPECT_TRUE(names.insert(f.name).second) << f.name;
    EXPECT_TRUE(contents.insert(f.bytes).second) << f.name << " repeats another file";
  }
  for (const BitmapEntry& entry : Bitmaps()) {
    const auto f = std::find_if(files.begin(), files.end(), [&entry](const auto& x) { return x.name == BitmapFile(entry.id); });
    ASSERT_NE(f, files.end());
    DibInfo info;
    ASSERT_EQ(controls::ParseDib(Dib(f->bytes), info), controls::DibError::kOk) << f->name;
    EXPECT_EQ(info.width, entry.width) << f->name;
    EXPECT_EQ(info.height, entry.height) << f->name;
    EXPECT_EQ(info.bit_count, entry.format.bits) << f->name;
    EXPECT_EQ(info.header_size, entry.format.header == BmpHeader::kCore ? kCoreHeaderSize : kInfoHeaderSize)
        << f->name;
  }
}

TEST(Font, DigitsAndTheIdDrawnLarge) {
  for (const char ch : std::string("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ !-<>#x")) EXPECT_TRUE(HasGlyph(ch)) << ch;
  EXPECT_FALSE(HasGlyph('?'));
  EXPECT_EQ(TextWidth("", 3), 0);
  // Width grows in proportion to the scale: 17 * 5 = 85. The centred text below gets scale 5
  // because 17 * 6 = 102 does not fit in 99.
  EXPECT_EQ(TextWidth("759", 1), 17);
  EXPECT_EQ(TextWidth("759", 5), 85);
  Canvas c(111, 88);
  EXPECT_EQ(DrawTextCentred(c, "759", 6, 16, 99, 66, kBlack), 5);  // limited by the width
  EXPECT_EQ(DrawTextCentred(c, "1", 0, 0, 111, 88, kBlack), 12);    // limited by the height
  // A status picture's id takes most of its width.
  const BitmapEntry ready{IDB_PICTURE_READY, IDB_STATUS_WIDTH, IDB_STATUS_HEIGHT, {}, BitmapRole::kStatus};
  const Canvas picture = DrawBitmap(ready);
  // The bounds start crossed over, so a picture without black pixels gives a negative width and
  // fails the check.
  int left = picture.width(), right = -1;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      if (picture.At(x, y) == kBlack) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  }
  EXPECT_GE(right - left + 1, 80);
}

}  // namespace
}  // namespace vrx::resgen
