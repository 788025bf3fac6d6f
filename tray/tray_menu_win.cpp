// The tray icon's menu: the driver's items after the fixed ones, drawn by
// the frame with their bitmaps (and the shield of the driver updater).
#include "tray/tray_frame_win.h"

#include <vector>

#include "common/layout/registry_layout.h"
#include "common/registry/machine_reg_key_win.h"
#include "common/registry/printer_info_win.h"
#include "common/registry/reg_key_win.h"
#include "common/setupdata/dat_reader_win.h"
#include "common/text/text.h"
#include "tray/tray_frame_internal_win.h"

namespace vrx::tray {

// The item's number is also the name of its value, so 924 is read from the value "924". An empty
// result means that the driver declares no such item.
std::wstring TrayFrame::MenuCommand(int id) const {
  const std::wstring key = DriverKeyPath(start_.driver) + L"\\" + reg::kMenuSubkey;
  const std::wstring name = std::to_wstring(id);
  return CDatReader::GetPrivateRegString(start_.printer.empty() ? nullptr : start_.printer.c_str(),
                                         start_.driver.c_str(), key.c_str(), name.c_str());
}

// Works in three passes: find the ink-order item, collect a candidate for each id, then append
// what BuildDriverMenu keeps. The separator added first parts the fixed items from the driver's.
void TrayFrame::AddExMenu(HMENU menu) {
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  const PrinterIdentity id{start_.printer, start_.driver, start_.port, start_.model};
  const std::wstring io_key = std::wstring(L"Software\\ORVEK\\") + start_.driver + L" IO_URL";
  const bool ink_order = RegKey(HKEY_LOCAL_MACHINE, io_key).IsOpen() || MachineRegKey(io_key).IsOpen();
  const std::u16string dep_exe = UpperFileName(U(DriverValueString(id, reg::kDepExe)));
  const std::u16string updater = UpperFileName(U(DriverValueString(id, kDriverUpdateName)));
  // The ink-order item: read from the machine's Menu key when there is one.
  int ink_order_id = 0;
  {
    const MachineRegKey machine_menu(DriverKeyPath(start_.driver) + L"\\" + reg::kMenuSubkey);
    // Stops at the first match, so the lowest id wins if several commands name the ink-order
    // program.
    for (int item = kFirstDriverItem; item <= kLastDriverItem && ink_order_id == 0; ++item) {
      const std::wstring name = std::to_wstring(item);
      const std::wstring command =
          machine_menu.IsOpen() ? machine_menu.QueryString(name.c_str()) : MenuCommand(item);
      if (IsInkOrderCommand(U(command), dep_exe)) ink_order_id = item;
    }
  }
  const std::wstring separators_key = DriverKeyPath(start_.driver) + L"\\" + reg::kMenuSubkey;
  const std::vector<int> separators = ParseSeparators(U(CDatReader::GetPrivateRegString(
      start_.printer.empty() ? nullptr : start_.printer.c_str(), start_.driver.c_str(), separators_key.c_str(),
      L"Separators")));

  std::vector<MenuCandidate> candidates;
  for (int item = kFirstDriverItem; item <= kLastDriverItem; ++item) {
    const std::wstring command = MenuCommand(item);
    // An id without a command still gets its candidate. The list therefore has no gaps, and id
    // minus kFirstDriverItem finds both the candidate and the entry in items_.
    MenuCandidate candidate{item, !command.empty(), {}};
    if (candidate.has_command) {
      wchar_t caption[kMaxOptionValue] = {};
      if (LoadStringW(res_module_.get(), static_cast<UINT>(item), caption, static_cast<int>(std::size(caption))) > 0) {
        candidate.caption = U(caption);
      }
      // An empty caption keeps the item out of the menu although it has a command. A caption
      // missing from the resources has the same effect.
      if (item == ink_order_id && !ink_order) candidate.caption.clear();
      // Remembered for OnDrawItem, which adds the shield to this item only.
      if (IsDriverUpdateCommand(U(command), updater)) driver_update_id_ = item;
    }
    candidates.push_back(std::move(candidate));
  }
  for (const MenuEntry& entry : BuildDriverMenu(candidates, separators)) {
    if (entry.separator()) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    // A reference into items_, not a copy, because its address is handed to the menu below.
    Item& item = items_[static_cast<size_t>(entry.id - kFirstDriverItem)];
    item.id = entry.id;
    item.caption = W(candidates[static_cast<size_t>(entry.id - kFirstDriverItem)].caption);
    // May stay null when the driver has no bitmap for the item; measuring and drawing both allow
    // for that.
    item.bitmap.reset(LoadImageW(image_module_, MAKEINTRESOURCEW(entry.id), IMAGE_BITMAP, 0, 0, 0));
    // For an owner-drawn item Windows stores the pointer and does not copy a text. The entries of
    // items_ must therefore stay in place as long as the menu exists.
    AppendMenuW(menu, MF_OWNERDRAW, static_cast<UINT_PTR>(entry.id), reinterpret_cast<const wchar_t*>(&item));
  }
}

void TrayFrame::OnMeasureItem(MEASUREITEMSTRUCT* measure) {
  if (measure->CtlType != ODT_MENU) return;
  const int id = static_cast<int>(measure->itemID);
  // This check guards the index below, since an id outside the driver's range has no entry in
  // items_.
  if (id < kFirstDriverItem || id > kLastDriverItem) return;
  const Item& item = items_[static_cast<size_t>(id - kFirstDriverItem)];
  SIZE size{};
  {
    const win::WindowDc screen(nullptr);
    // The same font as in OnDrawItem, or the measured width would not fit the drawn text. It is
    // declared after the screen DC, so it is deselected before that DC is released.
    const win::SelectedObject font(screen.get(), GetStockObject(DEFAULT_GUI_FONT));
    GetTextExtentPoint32W(screen.get(), item.caption.c_str(), static_cast<int>(item.caption.size()), &size);
  }
  // Width assumed when there is no bitmap. It matches the drawing, where the text then starts at
  // 20 + 10 = 30, just as it does beside a bitmap 16 wide (16 + 4 + 10).
  int bitmap_width = 16;
  if (item.bitmap) {
    BITMAP info{};
    if (GetObjectW(item.bitmap.get(), sizeof info, &info)) bitmap_width = info.bmWidth;
  }
  // The 14 is the gap of 4 plus the gap of 10 that OnDrawItem adds around the bitmap.
  measure->itemWidth = static_cast<UINT>(GetSystemMetrics(SM_CXMENUCHECK) + size.cx + bitmap_width + 14);
  measure->itemHeight = static_cast<UINT>(GetSystemMetrics(SM_CYMENU));
}

// Paints the whole item in layers: background, bitmap, shield, then text. Each layer covers part
// of the one before, so the order has to stay.
void TrayFrame::OnDrawItem(const DRAWITEMSTRUCT* draw) {
  if (draw->CtlType != ODT_MENU) return;
  const int id = static_cast<int>(draw->itemID);
  if (id < kFirstDriverItem || id > kLastDriverItem) return;
  const Item& item = items_[static_cast<size_t>(id - kFirstDriverItem)];
  const bool selected = (draw->itemState & ODS_SELECTED) != 0;
  FillRect(draw->hDC, &draw->rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
  const RECT& r = draw->rcItem;
  int text_left = r.left + 20;
  if (item.bitmap) {
    BITMAP info{};
    if (GetObjectW(item.bitmap.get(), sizeof info, &info)) {
      const int x = r.left + 4;
      // Centres the bitmap vertically: in a row from 40 to 60 with a bitmap 16 high, y is 40 + (20
      // - 16) / 2 = 42.
      const int y = r.top + (r.bottom - r.top - info.bmHeight) / 2;
      {
        const win::UniqueMemoryDc memory(CreateCompatibleDC(draw->hDC));
        // Destroyed before the memory DC. The bitmap must be deselected by then, because it can be
        // selected into only one DC at a time and is needed again at the next drawing.
        const win::SelectedObject picture(memory.get(), item.bitmap.get());
        BitBlt(draw->hDC, x, y, info.bmWidth, info.bmHeight, memory.get(), 0, 0, SRCCOPY);
      }
      text_left = r.left + info.bmWidth + 4;
      if (id == driver_update_id_) {
        // The shield: looked up at run time, older shells lack it. The
        // program imports Shell32, so it is loaded.
        using StockIconFn = HRESULT(WINAPI*)(SHSTOCKICONID, UINT, SHSTOCKICONINFO*);
        HMODULE shell = GetModuleHandleW(L"Shell32.dll");
        const auto stock = shell ? reinterpret_cast<StockIconFn>(
                                       reinterpret_cast<void*>(GetProcAddress(shell, "SHGetStockIconInfo")))
                                 : nullptr;
        SHSTOCKICONINFO icon{};
        icon.cbSize = sizeof icon;
        // Success alone is not enough, since the call can succeed and still leave hIcon null.
        if (stock && SUCCEEDED(stock(SIID_SHIELD, SHGSI_ICON | SHGSI_SMALLICON, &icon)) && icon.hIcon) {
          // The caller owns an icon from SHGetStockIconInfo, so it is destroyed after drawing;
          // otherwise each repaint would leak one.
          const win::UniqueIcon shield(icon.hIcon);
          // Smaller than the bitmap and shifted by 5, so part of the picture stays visible: over a
          // bitmap of 16 by 16 the shield measures 12 by 12.
          DrawIconEx(draw->hDC, x + 5, y + 5, shield.get(), info.bmWidth - 4, info.bmHeight - 4, 0, nullptr,
                     DI_NORMAL);
        } else if (stock) {
          // Some shells answer without an icon: the system's shared shield.
          const auto shield = static_cast<HICON>(
              LoadImageW(nullptr, MAKEINTRESOURCEW(32518), IMAGE_ICON, 0, 0, LR_SHARED | LR_DEFAULTSIZE));
          // This icon was loaded with LR_SHARED and belongs to the system, so it is held as a
          // plain handle and not destroyed.
          if (shield) {
            DrawIconEx(draw->hDC, x + 5, y + 5, shield, info.bmWidth - 4, info.bmHeight - 4, 0, nullptr, DI_NORMAL);
          }
        }
      }
    }
  }
  RECT text = r;
  text.left = text_left + 10;
  // Keeps the text from painting its own background box over the highlight.
  SetBkMode(draw->hDC, TRANSPARENT);
  SetTextColor(draw->hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
  const win::SelectedObject font(draw->hDC, GetStockObject(DEFAULT_GUI_FONT));
  DrawTextW(draw->hDC, item.caption.c_str(), static_cast<int>(item.caption.size()), &text,
            DT_SINGLELINE | DT_VCENTER | DT_LEFT);
}

}  // namespace vrx::tray
