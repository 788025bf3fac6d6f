// The built UI resource modules (VRX7RES, its right-to-left twin VRX7RESR)
// and the bitmap module as the monitor loads them: as data files, each
// resource by its id, in the size its control shows it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "common/win/handles_win.h"
#include "monitor/controls/help_resource.h"
#include "monitor/resources/resource_ids.h"
#include "tools/resgen/catalogue.h"

namespace vrx {
namespace {

using resgen::BitmapEntry;
using resgen::IconEntry;

// Asks for the running executable's path and keeps everything up to and including the last
// separator, so "C:\out\t.exe" gives "C:\out\". With no separator, npos + 1 wraps to 0 and the
// result is empty.
std::wstring ModuleDir() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path, length);
  return dir.substr(0, dir.find_last_of(L"\\/") + 1);
}

// The span points into the loaded module and copies nothing, so it is valid only while that module
// stays loaded. A missing resource gives an empty span, which callers see as a failed parse or an
// empty() result.
std::span<const std::uint8_t> ResourceBytes(HMODULE module, int id, const wchar_t* type) {
  const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
  if (found == nullptr) return {};
  const HGLOBAL loaded = LoadResource(module, found);
  const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (data == nullptr) return {};
  return {static_cast<const std::uint8_t*>(data), SizeofResource(module, found)};
}

// With a buffer size of 0, LoadStringW stores a pointer to the string inside the module instead of
// copying it. That text need not end in a null, so the string is built from the returned length. A
// missing id returns 0 and becomes an empty string.
std::wstring Text(HMODULE module, int id) {
  const wchar_t* text = nullptr;
  const int length = LoadStringW(module, static_cast<UINT>(id), reinterpret_cast<wchar_t*>(&text), 0);
  return length > 0 ? std::wstring(text, static_cast<std::size_t>(length)) : std::wstring();
}

// The three module handles are static: loaded once before the first test, shared by all tests of
// the suite and released after the last one.
class UiResources : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Each pair carries the address of the handle to fill. A module that fails to load leaves its
    // handle null here; SetUp turns that into a failure of each test.
    for (auto& [name, module] : {std::pair{L"VRX7RES.dll", &res_}, std::pair{L"VRX7RESR.dll", &rtl_},
                                 std::pair{L"VRX7BMP.dll", &bmp_}}) {
      // Loading as a data file maps the module for resource access without running any of its
      // code.
      module->reset(LoadLibraryExW((ModuleDir() + name).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    }
  }
  static void TearDownTestSuite() {
    res_.reset();
    rtl_.reset();
    bmp_.reset();
  }
  // A fatal failure here keeps the test body from running, so the bodies use the handles without
  // checking them again.
  void SetUp() override {
    ASSERT_TRUE(res_);
    ASSERT_TRUE(rtl_);
    ASSERT_TRUE(bmp_);
  }
  static inline win::UniqueModule res_, rtl_, bmp_;
};

TEST_F(UiResources, EveryPictureInItsExactSize) {
  for (const HMODULE module : {res_.get(), rtl_.get()}) {
    for (const BitmapEntry& entry : resgen::Bitmaps()) {
      // The resource holds the bitmap from its info header on, without the file header that a .bmp
      // file starts with.
      const auto bytes = ResourceBytes(module, entry.id, MAKEINTRESOURCEW(2));  // RT_BITMAP
      controls::DibInfo info;
      ASSERT_EQ(controls::ParseDib(bytes, info), controls::DibError::kOk) << entry.id;
      EXPECT_EQ(info.width, entry.width) << entry.id;
      EXPECT_EQ(info.height, entry.height) << entry.id;
      EXPECT_EQ(info.bit_count, entry.format.bits) << entry.id;
      // The header's own size field tells the two kinds apart: 12 bytes for BITMAPCOREHEADER, 40
      // for BITMAPINFOHEADER.
      EXPECT_EQ(info.header_size, entry.format.header == resgen::BmpHeader::kCore ? 12u : 40u) << entry.id;
      // And through the system's loader.
      const win::UniqueGdiObject bitmap(
          LoadImageW(module, MAKEINTRESOURCEW(entry.id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
      ASSERT_TRUE(bitmap) << entry.id;
      // The load above asks for 0 x 0 without LR_DEFAULTSIZE, which keeps the stored size, so
      // these dimensions are the resource's own and not a scaled copy's.
      BITMAP header = {};
      ASSERT_EQ(GetObjectW(bitmap.get(), sizeof header, &header), static_cast<int>(sizeof header));
      EXPECT_EQ(header.bmWidth, entry.width) << entry.id;
      EXPECT_EQ(header.bmHeight, entry.height) << entry.id;
    }
  }
  // The marks' masks, at id + 2 of each size.
  for (const int base : {IDB_MARK_WARNING, IDB_MARK_ERROR}) {
    // Each mark has four sizes whose ids lie IDB_MARK_SIZE_STEP apart; k picks both the id and the
    // expected width in kMarkSizes, so the two orders must agree.
    for (int k = 0; k < 4; ++k) {
      controls::DibInfo info;
      const int mask = base + k * IDB_MARK_SIZE_STEP + IDB_MARK_MASK_OFFSET;
      ASSERT_EQ(controls::ParseDib(ResourceBytes(res_.get(), mask, MAKEINTRESOURCEW(2)), info),
                controls::DibError::kOk)
          << mask;
      EXPECT_EQ(info.bit_count, 1) << mask;
      EXPECT_EQ(info.width, resgen::kMarkSizes[static_cast<std::size_t>(k)]) << mask;
    }
  }
}

TEST_F(UiResources, IconsInEachSize) {
  for (const IconEntry& entry : resgen::Icons()) {
    std::vector<HMODULE> modules = {res_.get(), rtl_.get()};
    // Only icons flagged for it are looked up in the bitmap module; the two UI modules must have
    // every icon in the table.
    if (entry.in_bitmap_module) modules.push_back(bmp_.get());
    for (const HMODULE module : modules) {
      for (const auto& size : entry.sizes) {
        const win::UniqueIcon icon(static_cast<HICON>(
            LoadImageW(module, MAKEINTRESOURCEW(entry.id), IMAGE_ICON, size[0], size[1], LR_DEFAULTCOLOR)));
        ASSERT_TRUE(icon) << entry.id << " " << size[0];
        ICONINFO info = {};
        ASSERT_TRUE(GetIconInfo(icon.get(), &info));
        // GetIconInfo creates two new bitmaps that the caller must delete. Taking them over at
        // once frees them even when an assertion below leaves the test.
        const win::UniqueGdiObject colour(info.hbmColor), mask(info.hbmMask);
        BITMAP header = {};
        ASSERT_TRUE(GetObjectW(colour.get(), sizeof header, &header));
        EXPECT_EQ(header.bmWidth, size[0]) << entry.id;
        EXPECT_EQ(header.bmHeight, size[1]) << entry.id;
      }
    }
  }
  // The bitmap module carries its first picture too.
  EXPECT_FALSE(ResourceBytes(bmp_.get(), IDB_BITMAP_MODULE_INK, MAKEINTRESOURCEW(2)).empty());
}

TEST_F(UiResources, SoundsArePcmWaves) {
  for (const auto& sound : resgen::Sounds()) {
    const auto bytes = ResourceBytes(res_.get(), sound.id, L"WAVE");
    // The fixed offsets below assume a 44-byte header: 12 bytes of RIFF header, 24 of format chunk
    // and 8 of data chunk header. This must stay fatal, since shorter data would be read past its
    // end.
    ASSERT_GT(bytes.size(), 44u) << sound.id;
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(resgen::Get16(bytes, 20), 1);  // PCM
    // Offset 40 holds the data chunk's length, so samples must fill the rest exactly: 1000 bytes
    // of them need a resource of 1044. A further chunk after the samples would fail here.
    EXPECT_EQ(resgen::Get32(bytes, 40) + 44, bytes.size());
  }
}

TEST_F(UiResources, HelpPagesParseAndNameTheirTexts) {
  for (const HMODULE module : {res_.get(), rtl_.get()}) {
    for (const resgen::HelpEntry& help : resgen::HelpResources()) {
      controls::HelpResource parsed;
      // Type 10 is RT_RCDATA, raw bytes that only the help parser gives a structure.
      ASSERT_EQ(controls::ParseHelpResource(ResourceBytes(module, help.id, MAKEINTRESOURCEW(10)), parsed),
                controls::HelpError::kOk)
          << help.id;
      EXPECT_EQ(parsed.title, help.title);
      ASSERT_EQ(parsed.pages.size(), help.pages.size());
      for (const controls::HelpPage& page : parsed.pages) {
        EXPECT_FALSE(Text(module, page.text_id).empty()) << page.text_id;
        // A page stores its first frame's id and a count; the frames have consecutive ids, so 3
        // frames from id 500 would be 500, 501 and 502.
        for (int f = 0; f < page.frames; ++f) {
          EXPECT_FALSE(ResourceBytes(module, page.first_frame + f, MAKEINTRESOURCEW(2)).empty());
        }
      }
    }
  }
}

TEST_F(UiResources, RightToLeftTextsDiffer) {
  std::vector<int> texts = {IDS_PRODUCT_TITLE};
  for (const auto& help : resgen::HelpResources()) {
    for (const auto& page : help.pages) texts.push_back(page.text_id);
  }
  // True as soon as one character lies in the Unicode Hebrew block. An empty string gives false,
  // so a text missing from the right-to-left module fails the last check below.
  const auto hebrew = [](const std::wstring& s) {
    for (const wchar_t ch : s) {
      if (ch >= 0x0590 && ch <= 0x05FF) return true;
    }
    return false;
  };
  for (const int id : texts) {
    const std::wstring left = Text(res_.get(), id), right = Text(rtl_.get(), id);
    EXPECT_FALSE(left.empty()) << id;
    EXPECT_NE(left, right) << id;
    EXPECT_FALSE(hebrew(left)) << id;
    EXPECT_TRUE(hebrew(right)) << id;
  }
  // Numbers and address patterns are the same in both.
  for (const int id : {1340, 31086, 31087}) {
    // Without this check, an id missing from both modules would pass the comparison as two equal
    // empty strings.
    EXPECT_FALSE(Text(res_.get(), id).empty()) << id;
    EXPECT_EQ(Text(res_.get(), id), Text(rtl_.get(), id)) << id;
  }
}

// TRUE for WM_INITDIALOG lets the system set the default focus; FALSE for everything else leaves
// the message to the dialog's default handling.
INT_PTR CALLBACK PlainDialog(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// Pixels of a window's client area as a bottom-up 24-bit bitmap file.
bool SaveScreenshot(HWND window, const std::wstring& path) {
  RECT client = {};
  GetClientRect(window, &client);
  // A client rectangle starts at (0, 0), so its right and bottom are the width and height.
  const int w = client.right, h = client.bottom;
  resgen::Canvas canvas(w, h);
  const win::WindowDc screen(window);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const COLORREF c = GetPixel(screen.get(), x, y);
      canvas.Set(x, y, {GetRValue(c), GetGValue(c), GetBValue(c), 255});
    }
  }
  resgen::Bytes file;
  std::string error;
  if (!resgen::EncodeBmp(canvas, {24, resgen::BmpHeader::kInfo, false}, file, error)) return false;
  std::ofstream out(std::filesystem::path(path), std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return static_cast<bool>(out);
}

// Dispatches what is already queued and returns once the queue is empty; it does not wait for new
// messages.
void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

TEST_F(UiResources, HelpDialogTemplate) {
  const struct {
    const char* name;
    HMODULE module;
    bool rtl;
    const wchar_t* screenshot;
  } cases[] = {{"English", res_.get(), false, L"uires_help_dialog.bmp"},
               {"right to left", rtl_.get(), true, L"uires_help_dialog_rtl.bmp"}};
  for (const auto& c : cases) {
    const HWND dialog = CreateDialogParamW(c.module, MAKEINTRESOURCEW(IDD_HELP), nullptr, PlainDialog, 0);
    ASSERT_NE(dialog, nullptr) << c.name << ": " << GetLastError();
    for (const int id : {IDC_HELP_PICTURE, IDC_HELP_TEXT, IDC_HELP_BACK, IDC_HELP_NEXT, IDC_HELP_CLOSE, IDOK}) {
      EXPECT_NE(GetDlgItem(dialog, id), nullptr) << c.name << " " << id;
    }
    const bool rtl_reading = (GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_RTLREADING) != 0;
    EXPECT_EQ(rtl_reading, c.rtl) << c.name;
    wchar_t text[32] = {};
    GetDlgItemTextW(dialog, IDOK, text, 32);
    EXPECT_EQ(std::wstring(text), c.rtl ? L"\u05e1\u05d9\u05d5\u05dd" : L"Finish") << c.name;
    // The picture area holds the help frames' 160 x 120 pixels.
    RECT picture = {};
    GetWindowRect(GetDlgItem(dialog, IDC_HELP_PICTURE), &picture);
    EXPECT_GE(picture.right - picture.left, IDB_HELP_WIDTH - 8) << c.name;
    EXPECT_GE(picture.bottom - picture.top, IDB_HELP_HEIGHT - 8) << c.name;

    // The picture control shows a frame of each bitmap format (24 bits,
    // 8 bits with the core header, then 4 bits, the ink help's first page),
    // put in as a plain bitmap; the middle row of each is compared with the
    // picture the generator drew, and the last page is saved beside the test.
    const HWND control = GetDlgItem(dialog, IDC_HELP_PICTURE);
    // The static control's type is a number in the SS_TYPEMASK bits, not a set of flags, so the
    // old type is cleared before SS_BITMAP goes in. The other style bits stay.
    SetWindowLongPtrW(control, GWL_STYLE, (GetWindowLongPtrW(control, GWL_STYLE) & ~SS_TYPEMASK) | SS_BITMAP);
    SetDlgItemTextW(dialog, IDC_HELP_TEXT, Text(c.module, IDS_HELP_INK_FIRST).c_str());
    ShowWindow(GetDlgItem(dialog, IDOK), SW_HIDE);
    ShowWindow(dialog, SW_SHOW);
    // Keeps every bitmap alive while the control may still draw it: the vector is freed at the end
    // of this pass, after DestroyWindow.
    std::vector<win::UniqueGdiObject> frames;
    for (const int id : {IDB_HELP_PAPER_STILL, IDB_HELP_GENERAL_FRAMES, IDB_HELP_INK_FRAMES}) {
      frames.emplace_back(LoadImageW(c.module, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, 0));
      ASSERT_TRUE(frames.back()) << id;
      SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(frames.back().get()));
      // RDW_UPDATENOW paints before the call returns and RDW_ALLCHILDREN includes the picture
      // control, so the pixels read below belong to the new frame.
      RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      Pump();
      const resgen::Canvas want =
          resgen::DrawBitmap({id, IDB_HELP_WIDTH, IDB_HELP_HEIGHT, {}, resgen::BitmapRole::kHelpFrame});
      const win::WindowDc dc(control);
      int differ = 0;
      for (int x = 0; x < IDB_HELP_WIDTH; ++x) {
        const resgen::Colour p = want.At(x, IDB_HELP_HEIGHT / 2);
        // Each mismatch adds 1, so a row reports one count instead of a failure per pixel. Alpha
        // is left out, as a screen pixel has none.
        differ += GetPixel(dc.get(), x, IDB_HELP_HEIGHT / 2) != RGB(p.r, p.g, p.b);
      }
      EXPECT_EQ(differ, 0) << c.name << " frame " << id;
    }
    EXPECT_TRUE(SaveScreenshot(dialog, ModuleDir() + c.screenshot));
    DestroyWindow(dialog);
  }
}

// Template 106 in both modules: the sixteen texts and four icons of the
// slots; the right-to-left copy mirrored (the icons on the right) with
// Hebrew texts, the numbers and patterns the same.
TEST_F(UiResources, InkInfoDialogTemplate) {
  const struct {
    const char* name;
    HMODULE module;
    bool rtl;
  } cases[] = {{"English", res_.get(), false}, {"right to left", rtl_.get(), true}};
  for (const auto& c : cases) {
    const HWND dialog = CreateDialogParamW(c.module, MAKEINTRESOURCEW(IDD_INK_INFO), nullptr, PlainDialog, 0);
    ASSERT_NE(dialog, nullptr) << c.name << ": " << GetLastError();
    RECT client = {}, icon = {};
    GetClientRect(dialog, &client);
    for (int slot = 0; slot < 4; ++slot) {
      // Slot 2, for example, needs the icon 422 and the texts 30625, 30626, 30628 and 30629. Text
      // ids advance by five per slot, icon ids by one.
      for (const int id : {420 + slot, 30615 + 5 * slot, 30616 + 5 * slot, 30618 + 5 * slot, 30619 + 5 * slot})
        EXPECT_NE(GetDlgItem(dialog, id), nullptr) << c.name << " " << id;
    }
    GetWindowRect(GetDlgItem(dialog, 420), &icon);
    // GetWindowRect answers in screen coordinates. The rectangle's two corners are moved into the
    // dialog's client area so that they compare with client.right.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&icon), 2);
    EXPECT_EQ(icon.left > client.right / 2, c.rtl) << c.name;
    EXPECT_EQ((GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_RTLREADING) != 0, c.rtl) << c.name;
    DestroyWindow(dialog);
    for (const int id : {IDS_CARTRIDGE_GENUINE, IDS_CARTRIDGE_NOT_GENUINE, IDS_CARTRIDGE_BLACK_FIRST}) {
      const std::wstring text = Text(c.module, id);
      // The expected answer is the module's direction: at least one Hebrew letter in the
      // right-to-left copy, none in the English one.
      const bool hebrew = std::any_of(text.begin(), text.end(), [](wchar_t ch) { return ch >= 0x0590 && ch <= 0x05FF; });
      EXPECT_EQ(hebrew, c.rtl) << c.name << " " << id;
    }
    for (const int id : {IDS_CARTRIDGE_UNKNOWN, IDS_CARTRIDGE_DATE, IDS_CARTRIDGE_CSIC_AT})
      EXPECT_EQ(Text(c.module, id), Text(res_.get(), id)) << c.name << " " << id;
  }
}

}  // namespace
}  // namespace vrx
