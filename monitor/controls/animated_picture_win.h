// The animated picture: a static control of a dialog template, subclassed to
// show a bitmap resource (or a sequence of them, changing on a timer), with an
// optional blinking icon over it and a badge icon at a position.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>
#include <vector>

#include "common/win/handles_win.h"

namespace vrx::controls {

inline constexpr UINT_PTR kPictureTimerId = 20;
inline constexpr UINT kPicturePeriodMs = 500;

class AnimatedPicture {
 public:
  AnimatedPicture() = default;
  ~AnimatedPicture();
  AnimatedPicture(const AnimatedPicture&) = delete;
  AnimatedPicture& operator=(const AnimatedPicture&) = delete;

  // Subclasses |control| and keeps this object in its user data. Bitmaps and
  // icons come from |resources|; none = the module this code lives in.
  // False when the control is not a window or is already attached.
  [[nodiscard]] bool Attach(HWND control, HINSTANCE resources = nullptr);
  // Stops the timer and gives the control its own procedure back (also done
  // when the control is destroyed, and by the destructor).
  void Detach();

  // Size of the picture copied to the control (the owner's choice, e.g.
  // 160 x 120); 0 x 0 until set, and then nothing is copied.
  void SetDrawingSize(int width, int height);

  // One id shows that bitmap still (a redraw only when it changes); several
  // change every period, starting again after the last. False when the list
  // could not be kept (the last id is then shown still) or |ids| is empty.
  bool SetFrames(std::span<const std::uint16_t> ids);
  // A still bitmap, for owners that do not use frames (0 = none).
  void SetBitmap(int id);
  // Kills the timer and drops the frame list; the current bitmap stays.
  void Stop();

  // An icon of the resource module drawn at x, y in width x height; icon id 0
  // removes it. With |blink| it is shown every other period.
  void SetBadge(int icon_id, int x, int y, int width, int height, bool blink);
  // An icon (taken over) drawn at 0,0 in its own size; with |blink| it is
  // shown every other period, without it not at all.
  void SetOverlay(win::UniqueIcon icon, bool blink);

  // The timer period for frames and blinking (default 500 ms); applies from
  // the next start of the timer.
  void SetPeriod(UINT milliseconds) { period_ = milliseconds; }

  [[nodiscard]] HWND window() const { return window_; }
  [[nodiscard]] int current_bitmap() const { return bitmap_id_; }
  [[nodiscard]] int frame_index() const { return frame_index_; }
  [[nodiscard]] int frame_count() const { return static_cast<int>(frames_.size()); }
  [[nodiscard]] UINT_PTR timer() const { return timer_id_; }
  [[nodiscard]] bool badge_visible() const { return badge_visible_; }
  [[nodiscard]] bool overlay_phase() const { return overlay_phase_; }

  // Paints the picture into |dc| (normally from WM_PAINT). False when the
  // bitmap is missing or its resource is not a drawable bitmap; nothing is
  // drawn then.
  bool Paint(HDC dc);

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
  LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void OnTimer();
  void StartTimer();
  void KillTimer();
  void MakeCurrent(int id);
  [[nodiscard]] HINSTANCE Resources() const;

  HWND window_ = nullptr;
  int draw_width_ = 0;
  int draw_height_ = 0;
  int bitmap_id_ = 0;
  std::vector<std::uint16_t> frames_;
  int frame_index_ = 0;
  UINT_PTR timer_id_ = 0;
  HINSTANCE resources_ = nullptr;
  int badge_icon_ = 0;
  int badge_x_ = 0;
  int badge_y_ = 0;
  int badge_width_ = 0;
  int badge_height_ = 0;
  bool badge_blink_ = false;
  bool badge_visible_ = false;
  bool overlay_blink_ = false;
  bool overlay_phase_ = false;
  win::UniqueIcon overlay_;
  UINT period_ = kPicturePeriodMs;
  WNDPROC previous_ = nullptr;
};

// The module this code is linked into (the fallback resource module).
[[nodiscard]] HINSTANCE OwnModule();

}  // namespace vrx::controls
