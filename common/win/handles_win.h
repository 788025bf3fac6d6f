// Owning types for the Win32 handle kinds the system uses. Every handle is
// closed by its owner's destructor; no raw close calls elsewhere.
#pragma once

#include <windows.h>
#include <icm.h>
#include <winspool.h>

#include <utility>

namespace vrx::win {

// Move-only owner of one resource. Traits names the empty value, tells which values count as held,
// and closes them. A held value belongs to one object at a time, so that it is closed once.
template <typename T, typename Traits>
class UniqueResource {
 public:
  UniqueResource() = default;
  // Takes ownership: the caller must not close |value| afterwards.
  explicit UniqueResource(T value) : value_(value) {}
  ~UniqueResource() { reset(); }
  // The source is left with the empty value, so its destructor closes nothing.
  UniqueResource(UniqueResource&& other) noexcept : value_(other.release()) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    // The source is emptied first; reset then closes what this object held and stores the new
    // value.
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;

  [[nodiscard]] T get() const { return value_; }
  // Asks Traits rather than comparing with Invalid(): a UniqueFile holding null is as empty as one
  // holding INVALID_HANDLE_VALUE.
  [[nodiscard]] explicit operator bool() const { return Traits::IsValid(value_); }
  // For out-parameters: releases the current value first.
  [[nodiscard]] T* put() {
    // Without this, the API would write over a handle still held and nobody would close it.
    reset();
    return &value_;
  }
  // Gives up ownership without closing; from here on the caller has to close the value.
  [[nodiscard]] T release() { return std::exchange(value_, Traits::Invalid()); }
  // |value| must not be the one already held: it would be closed first and then kept as a dead
  // handle.
  void reset(T value = Traits::Invalid()) {
    if (Traits::IsValid(value_)) Traits::Close(value_);
    value_ = value;
  }

 private:
  T value_ = Traits::Invalid();
};

// The create functions for these answer null on failure. INVALID_HANDLE_VALUE is left alone too;
// it is also the pseudo-handle of the current process, which needs no close.
struct KernelHandleTraits {  // events, mutexes, threads, processes, mappings
  static HANDLE Invalid() { return nullptr; }
  static bool IsValid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) { ::CloseHandle(h); }
};
struct FileHandleTraits {  // CreateFile answers INVALID_HANDLE_VALUE on failure
  static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
  static bool IsValid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) { ::CloseHandle(h); }
};
// Meant for keys that were opened or created, not for predefined roots such as HKEY_CURRENT_USER,
// which would pass IsValid and be closed.
struct RegKeyTraits {
  static HKEY Invalid() { return nullptr; }
  static bool IsValid(HKEY h) { return h != nullptr; }
  static void Close(HKEY h) { ::RegCloseKey(h); }
};
// FreeLibrary gives back one reference, so the handle must come from a load call, not from
// GetModuleHandle. Function pointers taken from the module must not be used once the last
// reference is gone.
struct ModuleTraits {
  static HMODULE Invalid() { return nullptr; }
  static bool IsValid(HMODULE h) { return h != nullptr; }
  static void Close(HMODULE h) { ::FreeLibrary(h); }
};
// Also a HANDLE, but ClosePrinter has to close it, not CloseHandle; hence traits of its own.
struct PrinterTraits {
  static HANDLE Invalid() { return nullptr; }
  static bool IsValid(HANDLE h) { return h != nullptr; }
  static void Close(HANDLE h) { ::ClosePrinter(h); }
};
// The pointer must be the address MapViewOfFile returned. The view stays usable after the mapping
// handle is closed, so the two owners may end in either order.
struct MappedViewTraits {
  static void* Invalid() { return nullptr; }
  static bool IsValid(void* p) { return p != nullptr; }
  static void Close(void* p) { ::UnmapViewOfFile(p); }
};
// Memory that the system takes over, as SetClipboardData does on success, must be let go with
// release().
struct GlobalTraits {
  static HGLOBAL Invalid() { return nullptr; }
  static bool IsValid(HGLOBAL h) { return h != nullptr; }
  static void Close(HGLOBAL h) { ::GlobalFree(h); }
};
// Destroying a heap frees all its blocks at once, so no pointer into it may outlive the owner.
// Only for heaps from HeapCreate, not the process heap.
struct HeapTraits {
  static HANDLE Invalid() { return nullptr; }
  static bool IsValid(HANDLE h) { return h != nullptr; }
  static void Close(HANDLE h) { ::HeapDestroy(h); }
};

// A search handle is closed by FindClose, not CloseHandle, so it cannot share FileHandleTraits.
struct FindTraits {  // FindFirstFile answers INVALID_HANDLE_VALUE on failure
  static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
  static bool IsValid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) { ::FindClose(h); }
};
struct ColorProfileTraits {
  static HPROFILE Invalid() { return nullptr; }
  static bool IsValid(HPROFILE h) { return h != nullptr; }
  static void Close(HPROFILE h) { ::CloseColorProfile(h); }
};
struct ColorTransformTraits {
  static HTRANSFORM Invalid() { return nullptr; }
  static bool IsValid(HTRANSFORM h) { return h != nullptr; }
  static void Close(HTRANSFORM h) { ::DeleteColorTransform(h); }
};
// An object must not be deleted while it is selected into a DC; a SelectedObject using it has to
// end first.
struct GdiObjectTraits {  // bitmaps, brushes, pens, fonts, palettes, regions
  static HGDIOBJ Invalid() { return nullptr; }
  static bool IsValid(HGDIOBJ h) { return h != nullptr; }
  static void Close(HGDIOBJ h) { ::DeleteObject(h); }
};
// Created DCs are deleted, while those from GetDC are released; WindowDc below handles the latter.
struct MemoryDcTraits {  // CreateCompatibleDC
  static HDC Invalid() { return nullptr; }
  static bool IsValid(HDC h) { return h != nullptr; }
  static void Close(HDC h) { ::DeleteDC(h); }
};
struct HookTraits {  // SetWindowsHookEx
  static HHOOK Invalid() { return nullptr; }
  static bool IsValid(HHOOK h) { return h != nullptr; }
  static void Close(HHOOK h) { ::UnhookWindowsHookEx(h); }
};
// A window destroys the menu attached to it, so call release() once a window has taken the menu.
struct MenuTraits {  // LoadMenu / CreateMenu menus that no window owns
  static HMENU Invalid() { return nullptr; }
  static bool IsValid(HMENU h) { return h != nullptr; }
  static void Close(HMENU h) { ::DestroyMenu(h); }
};
struct IconTraits {  // LoadImage / CreateIconIndirect icons, not shared ones
  static HICON Invalid() { return nullptr; }
  static bool IsValid(HICON h) { return h != nullptr; }
  static void Close(HICON h) { ::DestroyIcon(h); }
};

using UniqueHandle = UniqueResource<HANDLE, KernelHandleTraits>;
using UniqueFile = UniqueResource<HANDLE, FileHandleTraits>;
using UniqueHKey = UniqueResource<HKEY, RegKeyTraits>;
using UniqueModule = UniqueResource<HMODULE, ModuleTraits>;
using UniquePrinter = UniqueResource<HANDLE, PrinterTraits>;
using UniqueMappedView = UniqueResource<void*, MappedViewTraits>;
using UniqueGlobal = UniqueResource<HGLOBAL, GlobalTraits>;
using UniqueHeap = UniqueResource<HANDLE, HeapTraits>;
using UniqueFind = UniqueResource<HANDLE, FindTraits>;
using UniqueColorProfile = UniqueResource<HPROFILE, ColorProfileTraits>;      // mscms
using UniqueColorTransform = UniqueResource<HTRANSFORM, ColorTransformTraits>;  // mscms
using UniqueGdiObject = UniqueResource<HGDIOBJ, GdiObjectTraits>;
using UniqueMemoryDc = UniqueResource<HDC, MemoryDcTraits>;
using UniqueIcon = UniqueResource<HICON, IconTraits>;
using UniqueMenu = UniqueResource<HMENU, MenuTraits>;
using UniqueHook = UniqueResource<HHOOK, HookTraits>;

// A window's DC, released to its window (GetDC / ReleaseDC).
class WindowDc {
 public:
  // A null window gives the DC of the whole screen, which the destructor releases with the same
  // null window. ReleaseDC must run on the thread that called GetDC, so the object must stay on
  // its thread.
  explicit WindowDc(HWND window) : window_(window), dc_(::GetDC(window)) {}
  ~WindowDc() {
    if (dc_) ::ReleaseDC(window_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  [[nodiscard]] HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// An object selected into a DC for the scope, then the previous one restored.
class SelectedObject {
 public:
  // A null object selects nothing and leaves previous_ null, so the destructor does nothing. Not
  // for regions: for those SelectObject returns a region type, not the previous object.
  SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(object ? ::SelectObject(dc, object) : nullptr) {}
  ~SelectedObject() {
    // The DC must still exist here, and the selected object too: declare this after the owners of
    // both, so that it is destroyed before them.
    if (previous_) ::SelectObject(dc_, previous_);
  }
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

}  // namespace vrx::win
