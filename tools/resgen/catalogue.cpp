/*
 * Holds the catalogue of bitmaps, icons, sounds and help tables, draws a picture for each visual
 * entry and turns the lot into named files in memory. The lists are function-local statics, built
 * on first use and then shared by reference. HelpResources feeds the others: its pages supply the
 * help frames in Bitmaps, and DrawBitmap looks a frame up there again to label it. BuildFiles
 * walks the lists in a fixed order, passes the drawings to the encoders and hands over the result
 * only when no encoder has failed. Ids select colours, labels, mark sizes and file names, so
 * renumbering a resource changes its output.
 */
#include "tools/resgen/catalogue.h"

#include <algorithm>
#include <iterator>

#include "monitor/resources/resource_ids.h"
#include "tools/resgen/sound_file.h"
#include "tools/resgen/stamp_files.h"

namespace vrx::resgen {
namespace {

constexpr BmpFormat kPalette256{8, BmpHeader::kInfo, false};
constexpr BmpFormat kPalette16{4, BmpHeader::kInfo, false};
constexpr BmpFormat kCore256{8, BmpHeader::kCore, false};
// With the last field true the colour table holds just the colours drawn and the header carries
// their count, instead of a table padded to 16 entries.
constexpr BmpFormat kUsed16{4, BmpHeader::kInfo, true};
constexpr BmpFormat kTrueColour{24, BmpHeader::kInfo, false};
// Describes what EncodeMask writes; BuildFiles sends masks there and does not pass this format on.
constexpr BmpFormat kMono{1, BmpHeader::kInfo, false};

// Each help resource's frames use one format, so that the dialog meets every
// header and depth it has to read.
BmpFormat HelpFrameFormat(int help_id) {
  // A help resource without a case of its own gets true colour, which has no colour table and so
  // no limit on the colours drawn.
  switch (help_id) {
    case IDR_HELP_GENERAL: return kCore256;
    case IDR_HELP_INK: return kUsed16;
    default: return kTrueColour;
  }
}

// The order of the blocks here becomes the order of the bitmap files in BuildFiles.
std::vector<BitmapEntry> MakeBitmaps() {
  std::vector<BitmapEntry> list;
  for (const int id : {IDB_STATUS_WARNING, IDB_STATUS_NORMAL, IDB_STATUS_ERROR, IDB_PICTURE_COMM_ERROR,
                       IDB_PICTURE_PAPER_OUT, IDB_PICTURE_ATTENTION, IDB_PICTURE_READY, IDB_PICTURE_INK,
                       IDB_PICTURE_INK_LOW}) {
    list.push_back({id, IDB_STATUS_WIDTH, IDB_STATUS_HEIGHT, kPalette256, BitmapRole::kStatus});
  }
  for (int k = 0; k < IDB_PRINTER_FRAME_COUNT; ++k) {
    list.push_back({IDB_PRINTER_FRAME_FIRST + k, IDB_STATUS_WIDTH, IDB_STATUS_HEIGHT, kPalette16,
                    BitmapRole::kPrinterFrame});
  }
  list.push_back({IDB_BANNER, IDB_BANNER_WIDTH, IDB_BANNER_HEIGHT, kTrueColour, BitmapRole::kBanner});
  // Frame ids come from the page specs, so a frame added there is drawn and built without a change
  // here. Pages with 0 frames add nothing.
  for (const HelpEntry& help : HelpResources()) {
    for (const HelpPageSpec& page : help.pages) {
      for (int k = 0; k < page.frames; ++k) {
        list.push_back({page.first_frame + k, IDB_HELP_WIDTH, IDB_HELP_HEIGHT, HelpFrameFormat(help.id),
                        BitmapRole::kHelpFrame});
      }
    }
  }
  for (const int base : {IDB_MARK_WARNING, IDB_MARK_ERROR}) {
    for (std::size_t k = 0; k < kMarkSizes.size(); ++k) {
      // Sizes follow kMarkSizes from the largest down. With the ids 4 apart, k = 2 puts the
      // 12-pixel picture at base + 8 and its mask at base + 10. MarkShape works the size back out
      // of the id, so both must use the same step.
      const int id = base + static_cast<int>(k) * IDB_MARK_SIZE_STEP;
      list.push_back({id, kMarkSizes[k], kMarkSizes[k], kUsed16, BitmapRole::kMark});
      list.push_back({id + IDB_MARK_MASK_OFFSET, kMarkSizes[k], kMarkSizes[k], kMono, BitmapRole::kMarkMask});
    }
  }
  for (int k = 0; k < IDB_TRAY_ITEM_COUNT; ++k) {
    list.push_back({IDB_TRAY_ITEM_FIRST + k, IDB_TRAY_ITEM_SIZE, IDB_TRAY_ITEM_SIZE, kTrueColour,
                    BitmapRole::kMenuItem});
  }
  return list;
}

// Covers the ids that MakeBitmaps lists with the status role; one added there without a case here
// gets an empty label.
std::string Label(int id) {
  switch (id) {
    case IDB_STATUS_WARNING: return "WARNING";
    case IDB_STATUS_NORMAL: return "NORMAL";
    case IDB_STATUS_ERROR: return "ERROR";
    case IDB_PICTURE_COMM_ERROR: return "NO LINK";
    case IDB_PICTURE_PAPER_OUT: return "PAPER OUT";
    case IDB_PICTURE_ATTENTION: return "ATTENTION";
    case IDB_PICTURE_READY: return "READY";
    case IDB_PICTURE_INK: return "INK";
    case IDB_PICTURE_INK_LOW: return "INK LOW";
    default: return "";
  }
}

// Dots along the bottom: frame |index| of |count| filled.
void FrameDots(Canvas& c, int index, int count, Colour ink) {
  const int size = 8, gap = 6;
  // Gaps lie only between the dots: three frames take 3 * 8 + 2 * 6 = 36 pixels, and the row is
  // centred on that width.
  const int total = count * size + (count - 1) * gap;
  int x = (c.width() - total) / 2;
  const int y = c.height() - size - 6;
  for (int k = 0; k < count; ++k) {
    if (k == index) {
      c.FillRect(x, y, size, size, ink);
    } else {
      c.FrameRect(x, y, size, size, 1, ink);
    }
    x += size + gap;
  }
}

// The mark's shape on a transparent canvas: a warning triangle with "!", or
// an error disc with a cross.
Canvas MarkShape(int id) {
  // The id alone gives size and kind. With a step of 4, offset 9 gives 9 / 4 = 2, the 12-pixel
  // size, and being odd it is an error mark. This needs the error ids to lie an odd distance above
  // the warning ids, and a mask id to be taken back to its picture's id first.
  const int offset = id - IDB_MARK_WARNING;
  // The clamp keeps the index inside the four entries of kMarkSizes.
  const int size = kMarkSizes[static_cast<std::size_t>(std::clamp(offset / IDB_MARK_SIZE_STEP, 0, 3))];
  const bool error = offset % 2 == 1;
  Canvas c(size, size, kClear);
  // Stroke width grows with the mark: 3, 2, 1 and 1 pixels for sizes 24, 18, 12 and 8. The minimum
  // of 1 keeps the stroke from vanishing at sizes below 7.
  const int t = std::max(1, size / 7);
  if (!error) {
    c.FillTriangle(0, 0, size, size, {250, 200, 0, 255});
    const int x = (size - t) / 2;
    // At size 24 the bar covers rows 7 to 15 and the dot rows 19 and 20. At size 8 a tenth rounds
    // down to 0, so the dot's height is held at 1.
    c.FillRect(x, size * 3 / 10, t, size * 4 / 10, kBlack);
    c.FillRect(x, size * 8 / 10, t, std::max(1, size / 10), kBlack);
  } else {
    c.FillEllipse(0, 0, size, size, {220, 30, 30, 255});
    // b mirrors a about the middle of the canvas: at size 24 they are 7 and 16, each 7 pixels from
    // its edge.
    const int a = size * 3 / 10, b = size - 1 - size * 3 / 10;
    c.Line(a, a, b, b, t, kWhite);
    c.Line(a, b, b, a, t, kWhite);
  }
  return c;
}

// Finds the help resource and page that own a frame by testing the id against each page's run of
// consecutive ids. The first match wins, so the runs must not overlap. The pointer leads into the
// static list and stays valid.
const HelpEntry* HelpOfFrame(int id, int& index, int& count) {
  for (const HelpEntry& help : HelpResources()) {
    for (const HelpPageSpec& page : help.pages) {
      if (page.frames > 0 && id >= page.first_frame && id < page.first_frame + page.frames) {
        index = id - page.first_frame;
        count = page.frames;
        return &help;
      }
    }
  }
  // Leaves |index| and |count| as the caller set them.
  return nullptr;
}

}  // namespace

const std::vector<HelpEntry>& HelpResources() {
  // Each page gives text id, frame count, first frame and button flags. First pages carry no
  // kHelpBack, and last pages carry kHelpLast in place of kHelpNext; keep this when adding or
  // moving pages.
  static const std::vector<HelpEntry> list = {
      {IDR_HELP_GENERAL,
       "Printer error",
       {{IDS_HELP_GENERAL_FIRST, 2, IDB_HELP_GENERAL_FRAMES, kHelpNext | kHelpClose},
        {IDS_HELP_GENERAL_FIRST + 1, 0, 0, kHelpLast | kHelpBack | kHelpClose}}},
      {IDR_HELP_INK,
       "Ink low",
       {{IDS_HELP_INK_FIRST, 3, IDB_HELP_INK_FRAMES, kHelpNext | kHelpClose},
        {IDS_HELP_INK_FIRST + 1, 1, IDB_HELP_INK_STILL, kHelpNext | kHelpBack | kHelpClose},
        {IDS_HELP_INK_FIRST + 2, 0, 0, kHelpLast | kHelpBack}}},
      {IDR_HELP_PAPER_OUT,
       "Paper out",
       {{IDS_HELP_PAPER_FIRST, 1, IDB_HELP_PAPER_STILL, kHelpNext | kHelpClose},
        {IDS_HELP_PAPER_FIRST + 1, 2, IDB_HELP_PAPER_FRAMES, kHelpNext | kHelpBack | kHelpClose},
        {IDS_HELP_PAPER_FIRST + 2, 0, 0, kHelpNext | kHelpBack | kHelpClose},
        {IDS_HELP_PAPER_FIRST + 3, 1, IDB_HELP_PAPER_LAST, kHelpLast | kHelpBack | kHelpClose}}},
  };
  return list;
}

const std::vector<BitmapEntry>& Bitmaps() {
  static const std::vector<BitmapEntry> list = MakeBitmaps();
  return list;
}

// Image sizes are listed in the order in which they go into the icon file, the large one first
// where there are two.
const std::vector<IconEntry>& Icons() {
  static const std::vector<IconEntry> list = {
      {IDI_STATUS_WINDOW, {{32, 32}, {16, 16}}, true},
      {IDI_TROUBLE_SHOOTING, {{32, 32}, {16, 16}}, false},
      {IDI_PAUSED_BADGE, {{32, 32}, {16, 16}}, false},
      {IDI_TRAY_FIRST, {{32, 32}, {16, 16}}, true},
      {IDI_TRAY_FIRST + 1, {{32, 32}, {16, 16}}, true},
      {IDI_TRAY_FIRST + 2, {{32, 32}, {16, 16}}, true},
      {IDI_OVERLAY_INK, {{IDB_STATUS_WIDTH, IDB_STATUS_HEIGHT}}, false},
      {IDI_OVERLAY_INK_RETURN, {{IDB_STATUS_WIDTH, IDB_STATUS_HEIGHT}}, false},
      {IDI_GAUGE_WARNING, {{IDI_GAUGE_SIZE, IDI_GAUGE_SIZE}}, false},
      {IDI_GAUGE_ERROR, {{IDI_GAUGE_SIZE, IDI_GAUGE_SIZE}}, false},
  };
  // A second static adds the ink slots to the fixed entries, so callers get one complete list that
  // is assembled once. IDI_INK_SLOT_LAST is itself a slot, hence the inclusive loop.
  static const std::vector<IconEntry> with_slots = [] {
    std::vector<IconEntry> all = list;
    for (int id = IDI_INK_SLOT_FIRST; id <= IDI_INK_SLOT_LAST; ++id) all.push_back({id, {{32, 32}, {16, 16}}, false});
    return all;
  }();
  return with_slots;
}

const std::vector<SoundEntry>& Sounds() {
  static const std::vector<SoundEntry> list = [] {
    std::vector<SoundEntry> sounds;
    // Only the last two digits of the id set the pitch: an id ending in 10 gives 400 + 10 * 60 =
    // 1000 Hz. Ids sharing those digits would sound alike; the highest possible pitch is 6340 Hz.
    for (const int id : {IDW_SOUND_CARTRIDGE, IDW_SOUND_PAPER_OUT, IDW_SOUND_INK_LOW, IDW_SOUND_INK_OUT,
                         IDW_SOUND_COMM_ERROR, IDW_SOUND_ERROR, IDW_SOUND_NOTICE}) {
      // A pitch of its own per sound: 400 Hz plus 60 Hz per unit of the id.
      sounds.push_back({id, 400u + static_cast<std::uint32_t>(id % 100) * 60u, 150});
    }
    return sounds;
  }();
  return list;
}

// The resource scripts refer to the files by these names, so a changed pattern has to be changed
// there too.
std::string BitmapFile(int id) { return "bmp" + std::to_string(id) + ".bmp"; }
std::string IconFile(int id) { return "ico" + std::to_string(id) + ".ico"; }
std::string SoundFile(int id) { return "wav" + std::to_string(id) + ".wav"; }
std::string HelpFile(int id) { return "help" + std::to_string(id) + ".bin"; }

// Draws by role, with the background derived from the id so that neighbouring resources can be
// told apart. Marks take their size from the id through MarkShape, not from the entry's width and
// height.
Canvas DrawBitmap(const BitmapEntry& entry) {
  const Colour back = SeedColour(static_cast<std::uint32_t>(entry.id));
  const Colour dark = Darker(back);
  const std::string id = std::to_string(entry.id);
  switch (entry.role) {
    case BitmapRole::kMark:
      // Clear pixels turn white here, the same colour as the error mark's cross. Only the mask,
      // made from the shape before flattening, still tells the cross from the surroundings.
      return Flatten(MarkShape(entry.id), kWhite);
    case BitmapRole::kMarkMask:
      // Drawn from the picture's own id, so mask and picture have the same outline. The canvas
      // keeps its transparency because EncodeMask reads the alpha.
      return MarkShape(entry.id - IDB_MARK_MASK_OFFSET);
    case BitmapRole::kMenuItem: {
      // Too small for three digits: the last two name the item.
      Canvas c(entry.width, entry.height, back);
      c.FrameRect(0, 0, entry.width, entry.height, 1, dark);
      // Id 511 shows as "11". The id needs at least two digits, since substr throws when its start
      // lies past the end.
      DrawTextCentred(c, id.substr(id.size() - 2), 1, 1, entry.width - 2, entry.height - 2, kBlack);
      return c;
    }
    case BitmapRole::kBanner: {
      Canvas c(entry.width, entry.height, back);
      c.FrameRect(0, 0, entry.width, entry.height, 2, dark);
      DrawTextCentred(c, id, 4, 4, entry.width - 8, entry.height - 8, kBlack);
      return c;
    }
    case BitmapRole::kHelpFrame: {
      Canvas c(entry.width, entry.height, back);
      c.FrameRect(0, 0, entry.width, entry.height, 3, dark);
      // These defaults stand when no help page claims the id: the label then reads "HELP 0" with a
      // single filled dot.
      int index = 0, count = 1;
      const HelpEntry* help = HelpOfFrame(entry.id, index, count);
      const std::string label = "HELP " + std::to_string(help != nullptr ? help->id : 0);
      DrawText(c, label, 8, 8, 2, dark);
      DrawTextCentred(c, id, 8, 28, entry.width - 16, 56, kBlack);
      FrameDots(c, index, count, kBlack);
      return c;
    }
    case BitmapRole::kStatus:
    case BitmapRole::kPrinterFrame: {
      Canvas c(entry.width, entry.height, back);
      c.FrameRect(0, 0, entry.width, entry.height, 3, dark);
      if (entry.role == BitmapRole::kStatus) {
        DrawText(c, Label(entry.id), 6, 6, 1, dark);
        DrawTextCentred(c, id, 6, 16, entry.width - 12, entry.height - 22, kBlack);
      } else {
        DrawText(c, "PRINTER", 6, 6, 1, dark);
        // The text box ends 20 pixels above the bottom and the dots start 14 above it, so the two
        // never meet. The status pictures have no dots and use a box 14 pixels taller.
        DrawTextCentred(c, id, 6, 16, entry.width - 12, entry.height - 36, kBlack);
        FrameDots(c, entry.id - IDB_PRINTER_FRAME_FIRST, IDB_PRINTER_FRAME_COUNT, kBlack);
      }
      return c;
    }
  }
  // Reached only for a role value outside the enumeration; gives a plain white picture of the
  // entry's size.
  return Canvas(entry.width, entry.height);
}

// Tries the overlays and gauges first, then the ink slots, then falls to a framed tile with the
// id, whose colour the tray icons replace. Pixels left undrawn stay transparent.
Canvas DrawIcon(int id, int width, int height) {
  Canvas c(width, height, kClear);
  const std::string text = std::to_string(id);
  // Separates the 16-pixel images from the 32-pixel ones; the small ones drop or shorten the id
  // text.
  const bool small = width < 24;
  switch (id) {
    case IDI_OVERLAY_INK:
    case IDI_OVERLAY_INK_RETURN: {
      // A badge in the top right corner; the picture below stays visible.
      const int d = std::min(44, height - 8);
      const Colour badge = id == IDI_OVERLAY_INK ? Colour{230, 60, 40, 255} : Colour{40, 90, 220, 255};
      c.FillEllipse(width - d - 4, 4, d, d, kBlack);
      // Inset by 2 on each side, so the black disc shows as a ring 2 pixels wide.
      c.FillEllipse(width - d - 2, 6, d - 4, d - 4, badge);
      DrawTextCentred(c, text, width - d, 8, d - 8, d - 8, kWhite);
      return c;
    }
    case IDI_GAUGE_WARNING:
      c.FillTriangle(1, 0, width - 2, height * 2 / 3, {250, 200, 0, 255});
      c.FillRect(width / 2 - 1, height / 6, 3, height / 3, kBlack);
      c.FillRect(width / 2 - 1, height / 2 + 1, 3, 3, kBlack);
      // The strip's 9 rows hold the 7-row font at scale 1 with one white row above and below.
      c.FillRect(0, height - 9, width, 9, kWhite);
      DrawTextCentred(c, text, 0, height - 8, width, 7, kBlack);
      return c;
    case IDI_GAUGE_ERROR:
      c.FillEllipse(width / 2 - height / 3, 0, height * 2 / 3, height * 2 / 3, {220, 30, 30, 255});
      // The cross has fixed rows, centred on row 11, while the disc's centre lies at a third of
      // the height; a change of IDI_GAUGE_SIZE has to adjust these numbers.
      c.Line(width / 2 - 5, 6, width / 2 + 5, 16, 3, kWhite);
      c.Line(width / 2 - 5, 16, width / 2 + 5, 6, 3, kWhite);
      c.FillRect(0, height - 9, width, 9, kWhite);
      DrawTextCentred(c, text, 0, height - 8, width, 7, kBlack);
      return c;
    default:
      break;
  }
  if (id >= IDI_INK_SLOT_FIRST && id <= IDI_INK_SLOT_LAST) {
    // A cartridge in its ink's colour: black, matte black, cyan, magenta,
    // light cyan, light magenta, yellow, dark yellow, grey, red, blue,
    // orange, green.
    static const Colour kInks[] = {{20, 20, 20, 255},    {70, 70, 70, 255},    {0, 170, 230, 255},
                                   {220, 0, 130, 255},   {120, 210, 240, 255}, {240, 130, 200, 255},
                                   {250, 220, 0, 255},   {180, 150, 20, 255},  {150, 150, 150, 255},
                                   {220, 30, 30, 255},   {30, 60, 200, 255},   {250, 140, 20, 255},
                                   {30, 160, 60, 255}};
    // One colour per slot, which also keeps the index below in range; a new slot id does not build
    // until it has a colour.
    static_assert(std::size(kInks) == IDI_INK_SLOT_LAST - IDI_INK_SLOT_FIRST + 1);
    const Colour ink = kInks[id - IDI_INK_SLOT_FIRST];
    // At width 32 the body is 24 wide and starts at 4, and the outlet takes 8 pixels from 12. The
    // outlet's extra row overlaps the body so that no gap shows between them.
    const int body = width * 3 / 4;
    const int left = (width - body) / 2;
    c.FillRect(left + body / 3, 0, body / 3, height / 8 + 1, kBlack);  // outlet
    c.FillRect(left, height / 8, body, height - height / 8, kBlack);
    c.FillRect(left + 1, height / 8 + 1, body - 2, height - height / 8 - 2, ink);
    if (!small) {
      // At width 32 the label is 18 pixels wide, and a three-digit id at scale 1 needs 3 * 5 + 2 =
      // 17.
      c.FillRect(left + 3, height / 2 - 1, body - 6, 10, kWhite);  // the label
      DrawTextCentred(c, text, left + 3, height / 2, body - 6, 8, kBlack);
    }
    return c;
  }
  Colour back = SeedColour(static_cast<std::uint32_t>(id));
  if (id >= IDI_TRAY_FIRST && id < IDI_TRAY_FIRST + IDI_TRAY_COUNT) {
    // The tray's three choices: green, amber, red.
    const Colour tray[] = {{110, 210, 110, 255}, {250, 190, 70, 255}, {240, 100, 100, 255}};
    // The table has three colours, so IDI_TRAY_COUNT must not exceed 3.
    back = tray[id - IDI_TRAY_FIRST];
  }
  c.FillRect(0, 0, width, height, Darker(back));
  // The smaller fill leaves the darker one visible as a frame, 1 pixel wide on small icons and 2
  // on large.
  c.FillRect(small ? 1 : 2, small ? 1 : 2, width - (small ? 2 : 4), height - (small ? 2 : 4), back);
  if (id == IDI_PAUSED_BADGE) {
    c.FillRect(width / 4, height / 8, width / 6, height / 2, kBlack);
    // Mirrors the left bar: at width 32 the bars cover columns 8 to 12 and 19 to 23.
    c.FillRect(width - width / 4 - width / 6, height / 8, width / 6, height / 2, kBlack);
    if (!small) DrawTextCentred(c, text, 2, height - 11, width - 4, 8, kBlack);
    return c;
  }
  // Small icons show the id's last digit, large ones the whole id.
  DrawTextCentred(c, small ? text.substr(text.size() - 1) : text, 2, 2, width - 4, height - 4, kBlack);
  return c;
}

// Collects into a local list and moves it out at the end, so after a failure |out| is empty, not
// half filled. The first failure stops the run, with the file's name put before the encoder's
// message.
bool BuildFiles(std::vector<ResourceFile>& out, std::string& error) {
  out.clear();
  std::vector<ResourceFile> files;
  for (const BitmapEntry& entry : Bitmaps()) {
    ResourceFile file{BitmapFile(entry.id), {}};
    const Canvas canvas = DrawBitmap(entry);
    // EncodeBmp ignores alpha and would store clear pixels as the black they carry, the same as
    // black strokes; EncodeMask tells them apart by alpha.
    if (entry.role == BitmapRole::kMarkMask) {
      file.bytes = EncodeMask(canvas);
    } else if (!EncodeBmp(canvas, entry.format, file.bytes, error)) {
      error = file.name + ": " + error;
      return false;
    }
    files.push_back(std::move(file));
  }
  for (const IconEntry& entry : Icons()) {
    std::vector<Canvas> images;
    for (const auto& size : entry.sizes) images.push_back(DrawIcon(entry.id, size[0], size[1]));
    ResourceFile file{IconFile(entry.id), {}};
    if (!EncodeIco(images, file.bytes, error)) {
      error = file.name + ": " + error;
      return false;
    }
    files.push_back(std::move(file));
  }
  for (const SoundEntry& entry : Sounds()) {
    ResourceFile file{SoundFile(entry.id), {}};
    // EncodeTone reports no text of its own, so the message is made here.
    if (!EncodeTone(entry.frequency, entry.milliseconds, file.bytes)) {
      error = file.name + ": tone out of range";
      return false;
    }
    files.push_back(std::move(file));
  }
  for (const HelpEntry& entry : HelpResources()) {
    ResourceFile file{HelpFile(entry.id), {}};
    if (!EncodeHelpPages(entry.pages, entry.title, file.bytes, error)) {
      error = file.name + ": " + error;
      return false;
    }
    files.push_back(std::move(file));
  }
  // The stamp module's bitmaps, and the localised copy's picture.
  for (const StampFormat& format : StampFormats()) files.push_back({StampFile(format.number), EncodeStamp(format)});
  // The first stamp format is written a second time as variant 1, under its own name. front()
  // needs StampFormats() to be non-empty.
  files.push_back({StampFile(StampFormats().front().number, 1), EncodeStamp(StampFormats().front(), 1)});
  out = std::move(files);
  return true;
}

}  // namespace vrx::resgen
