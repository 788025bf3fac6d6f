/*
 * Turns an existing control into a picture by replacing its window procedure and keeping a pointer
 * to the object in the window's user data. Setters and timer ticks change only state and
 * invalidate the window; Paint then reads that state and draws the bitmap, then the overlay, then
 * the badge. One timer drives frame changes and both kinds of blinking, so starting or stopping it
 * for one affects the others. Attach must come first for anything to reach the screen, and Detach
 * breaks the link from either side, whether the object or the window goes first.
 */
#include "monitor/controls/animated_picture_win.h"

#include <new>
#include <string>
#include <utility>

#include "common/log/procedure_guard_win.h"
#include "common/log/scope_log.h"
#include "monitor/controls/help_resource.h"

namespace vrx::controls {
namespace {

// A bitmap larger than this is not a picture of ours; refusing it keeps the
// resize and the blit within sane coordinates.
constexpr std::int64_t kMaxPictureSide = 16384;

}  // namespace

HINSTANCE OwnModule() {
  HMODULE module = nullptr;
  // The address of this function identifies the module that contains it, which in a DLL is not the
  // executable. The reference count is left unchanged, so callers have nothing to free.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&OwnModule), &module)) {
    return GetModuleHandleW(nullptr);
  }
  return module;
}

// The window can outlive the object, so its procedure and user data must stop pointing here before
// the members go.
AnimatedPicture::~AnimatedPicture() { Detach(); }

bool AnimatedPicture::Attach(HWND control, HINSTANCE resources) {
  if (window_ != nullptr || control == nullptr || !IsWindow(control)) return false;
  window_ = control;
  resources_ = resources;
  // The pointer is stored before the procedure is swapped, because Procedure looks the object up
  // on each message and would otherwise find none.
  SetWindowLongPtrW(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  previous_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AnimatedPicture::Procedure)));
  return true;
}

void AnimatedPicture::Detach() {
  if (window_ == nullptr) return;
  KillTimer();
  if (IsWindow(window_)) {
    // The old procedure goes back only if ours is still the current one. If someone subclassed the
    // control after us, writing previous_ would cut their procedure out of the chain. The user
    // data gets the same check.
    if (GetWindowLongPtrW(window_, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&AnimatedPicture::Procedure)) {
      SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
    }
    if (GetWindowLongPtrW(window_, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this)) {
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    }
  }
  window_ = nullptr;
}

void AnimatedPicture::SetDrawingSize(int width, int height) {
  draw_width_ = width;
  draw_height_ = height;
}

HINSTANCE AnimatedPicture::Resources() const { return resources_ != nullptr ? resources_ : OwnModule(); }

void AnimatedPicture::StartTimer() {
  // timer_id_ is set only when SetTimer succeeds, so nonzero means a timer is running. The period
  // is read here, which is why a new period waits for the next start.
  if (window_ != nullptr && SetTimer(window_, kPictureTimerId, period_, nullptr) != 0) timer_id_ = kPictureTimerId;
}

void AnimatedPicture::KillTimer() {
  if (timer_id_ != 0 && window_ != nullptr) ::KillTimer(window_, timer_id_);
  timer_id_ = 0;
}

void AnimatedPicture::MakeCurrent(int id) {
  // Setting the same id again causes no repaint, so owners may repeat a call without flicker.
  if (id == bitmap_id_) return;
  bitmap_id_ = id;
  if (window_ != nullptr) InvalidateRect(window_, nullptr, TRUE);
}

void AnimatedPicture::SetBitmap(int id) { MakeCurrent(id); }

bool AnimatedPicture::SetFrames(std::span<const std::uint16_t> ids) {
  KillTimer();
  // Swapping with an empty vector releases the storage as well, which clear() would not promise.
  std::vector<std::uint16_t>().swap(frames_);
  frame_index_ = 0;
  if (ids.empty()) return false;
  if (ids.size() == 1) {
    MakeCurrent(ids[0]);
    return true;
  }
  try {
    frames_.assign(ids.begin(), ids.end());
  } catch (const std::bad_alloc&) {
    // Without memory for the list the sequence cannot run, so its last picture stands in for the
    // whole.
    MakeCurrent(ids.back());
    return false;
  }
  // The first frame shows for a full period; the first tick moves on to index 1.
  MakeCurrent(frames_[0]);
  StartTimer();
  return true;
}

void AnimatedPicture::Stop() {
  KillTimer();
  std::vector<std::uint16_t>().swap(frames_);
  frame_index_ = 0;
}

void AnimatedPicture::SetBadge(int icon_id, int x, int y, int width, int height, bool blink) {
  badge_icon_ = icon_id;
  badge_x_ = x;
  badge_y_ = y;
  badge_width_ = width;
  badge_height_ = height;
  badge_blink_ = blink;
  if (!blink) {
    // The timer stays only for what still needs it.
    if (frames_.empty() && !overlay_blink_) KillTimer();
    // A steady badge is visible at once. A blinking one keeps its present visibility until the
    // next tick flips it.
    badge_visible_ = icon_id != 0;
    if (window_ != nullptr) InvalidateRect(window_, nullptr, TRUE);
  } else if (timer_id_ == 0) {
    StartTimer();
  }
}

void AnimatedPicture::SetOverlay(win::UniqueIcon icon, bool blink) {
  overlay_ = std::move(icon);
  // Blinking needs an icon, so an empty handle turns it off. The phase starts as true, which makes
  // a new blinking overlay appear on the next paint instead of a period later.
  overlay_blink_ = blink && overlay_;
  overlay_phase_ = overlay_blink_;
  if (overlay_blink_ && timer_id_ == 0) StartTimer();
  if (window_ != nullptr) InvalidateRect(window_, nullptr, TRUE);
}

void AnimatedPicture::OnTimer() {
  bool changed = false;
  if (badge_icon_ != 0 && badge_blink_) {
    badge_visible_ = !badge_visible_;
    changed = true;
  }
  if (!frames_.empty()) {
    // Wraps after the last frame: with three frames the index runs 0, 1, 2, 0. The id is assigned
    // directly, not through MakeCurrent, so a tick that also flips an icon invalidates just once.
    frame_index_ = frame_index_ + 1 < static_cast<int>(frames_.size()) ? frame_index_ + 1 : 0;
    bitmap_id_ = frames_[static_cast<std::size_t>(frame_index_)];
    changed = true;
  }
  if (overlay_blink_) {
    overlay_phase_ = !overlay_phase_;
    changed = true;
  }
  if (changed) InvalidateRect(window_, nullptr, TRUE);
}

bool AnimatedPicture::Paint(HDC dc) {
  if (bitmap_id_ == 0 || window_ == nullptr) return false;
  const HINSTANCE module = Resources();
  const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(bitmap_id_), MAKEINTRESOURCEW(2) /* RT_BITMAP */);
  if (found == nullptr) return false;
  const DWORD size = SizeofResource(module, found);
  const HGLOBAL loaded = LoadResource(module, found);
  const auto* locked = static_cast<const std::uint8_t*>(loaded != nullptr ? LockResource(loaded) : nullptr);
  if (locked == nullptr || size == 0) return false;
  const std::span<const std::uint8_t> bytes(locked, size);
  DibInfo info;
  if (const DibError error = ParseDib(bytes, info); error != DibError::kOk) {
    LogScope log(L"AnimatedPicture::Paint");
    const std::string_view why = Describe(error);
    log.Print(L"bitmap %d refused: %ls\n", bitmap_id_, std::wstring(why.begin(), why.end()).c_str());
    return false;
  }
  // This limit also lets the casts to int and the window size sums below stay in range.
  if (info.width > kMaxPictureSide || info.height > kMaxPictureSide) return false;
  const int width = static_cast<int>(info.width);
  const int height = static_cast<int>(info.height);

  // Palette displays show a 256-colour picture in its own colours.
  win::UniqueGdiObject palette;
  HPALETTE previous_palette = nullptr;
  const int screen_bits = GetDeviceCaps(dc, BITSPIXEL);
  // Palette work is needed only where the screen itself is indexed. The palette must be selected
  // and realized before CreateDIBitmap, which converts the bitmap's colours for this DC.
  if (info.palette_colours == 256 && screen_bits >= 5 && screen_bits <= 8 &&
      (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0) {
    // LOGPALETTE already holds one entry, so 255 more make 256.
    std::vector<std::uint8_t> buffer(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
    auto* logical = reinterpret_cast<LOGPALETTE*>(buffer.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = 256;
    for (std::uint32_t i = 0; i < 256; ++i) {
      const std::uint32_t c = DibColour(bytes, info, i);
      logical->palPalEntry[i] = {static_cast<BYTE>(c & 0xFF), static_cast<BYTE>((c >> 8) & 0xFF),
                                 static_cast<BYTE>((c >> 16) & 0xFF), 0};
    }
    palette.reset(CreatePalette(logical));
    if (palette) {
      previous_palette = SelectPalette(dc, static_cast<HPALETTE>(palette.get()), FALSE);
      RealizePalette(dc);
    }
  }

  // The control takes the bitmap's size, wherever the template put it.
  RECT client{};
  RECT outer{};
  GetClientRect(window_, &client);
  GetWindowRect(window_, &outer);
  if (client.right - client.left != width || client.bottom - client.top != height) {
    // SetWindowPos takes the outer size, so the borders are added to the bitmap's size. For
    // example, an outer width of 104 with a client width of 100 gives 4 extra, and a bitmap 160
    // wide needs a window 164 wide.
    const int extra_x = (outer.right - outer.left) - (client.right - client.left);
    const int extra_y = (outer.bottom - outer.top) - (client.bottom - client.top);
    SetWindowPos(window_, nullptr, 0, 0, width + extra_x, height + extra_y,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  bool drawn = false;
  {
    win::UniqueGdiObject bitmap(CreateDIBitmap(dc, reinterpret_cast<const BITMAPINFOHEADER*>(locked), CBM_INIT,
                                               locked + info.bits_offset, reinterpret_cast<const BITMAPINFO*>(locked),
                                               DIB_RGB_COLORS));
    win::UniqueMemoryDc memory(CreateCompatibleDC(dc));
    if (bitmap && memory) {
      // Declared last so that it is destroyed first: the bitmap leaves the memory DC before either
      // of them is deleted.
      win::SelectedObject selected(memory.get(), bitmap.get());
      drawn = BitBlt(dc, 0, 0, draw_width_, draw_height_, memory.get(), 0, 0, SRCCOPY) != FALSE;
    }
  }
  // The old palette goes back before ours is deleted, since a palette must not be deleted while a
  // DC still has it selected.
  if (previous_palette != nullptr) SelectPalette(dc, previous_palette, FALSE);
  palette.reset();

  if (overlay_blink_ && overlay_phase_ && overlay_) {
    // Zero width and height without DI_DEFAULTSIZE make DrawIconEx use the icon's own size.
    DrawIconEx(dc, 0, 0, overlay_.get(), 0, 0, 0, nullptr, DI_NORMAL);
  }
  if (badge_visible_ && badge_icon_ != 0) {
    // The badge is loaded at the requested size for each paint and released right after, so no
    // icon handle is kept between paints.
    win::UniqueIcon badge(static_cast<HICON>(
        LoadImageW(module, MAKEINTRESOURCEW(badge_icon_), IMAGE_ICON, badge_width_, badge_height_, 0)));
    if (badge) DrawIconEx(dc, badge_x_, badge_y_, badge.get(), badge_width_, badge_height_, 0, nullptr, DI_NORMAL);
  }
  return drawn;
}

LRESULT CALLBACK AnimatedPicture::Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  return GuardWindowProcedure(L"AnimatedPicture::Procedure", window, message, wparam, lparam, [&] {
    auto* self = reinterpret_cast<AnimatedPicture*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // After Detach the object no longer claims the window, so a late message gets default handling
    // instead of reaching it.
    if (self == nullptr || self->window_ != window) return DefWindowProcW(window, message, wparam, lparam);
    return self->OnMessage(message, wparam, lparam);
  });
}

LRESULT AnimatedPicture::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  const WNDPROC previous = previous_;
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      // BeginPaint validates the update region even when Paint draws nothing, so a missing bitmap
      // does not bring WM_PAINT back endlessly.
      if (HDC dc = BeginPaint(window_, &paint)) {
        (void)Paint(dc);
        EndPaint(window_, &paint);
      }
      return 0;
    }
    // The caller supplies the DC in wparam, so there is no BeginPaint and no update region here.
    case WM_PRINTCLIENT:
      (void)Paint(reinterpret_cast<HDC>(wparam));
      return 0;
    case WM_TIMER:
      // Timers with other ids are not ours. Each WM_TIMER still goes on to the control's own
      // procedure.
      if (timer_id_ != 0 && wparam == timer_id_) OnTimer();
      break;
    case WM_NCDESTROY: {
      // Detach clears window_, so the handle is copied first; the control's own procedure still
      // needs this last message for its cleanup.
      const HWND window = window_;
      Detach();
      return CallWindowProcW(previous, window, message, wparam, lparam);
    }
    default:
      break;
  }
  return CallWindowProcW(previous, window_, message, wparam, lparam);
}

}  // namespace vrx::controls
