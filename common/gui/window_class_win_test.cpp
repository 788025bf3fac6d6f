/*
 * Checks the use counts of window classes against what the system itself has registered. ClassOf
 * builds a minimal class, Acquire and Release or a WindowClassUse change the count, and Registered
 * asks Windows whether the class exists. The counts outlive a single test, so each test uses class
 * names of its own and gives back what it acquired.
 */
#include "common/gui/window_class_win.h"

#include <gtest/gtest.h>

#include <utility>

namespace vrx::gui {
namespace {

WNDCLASSEXW ClassOf(HINSTANCE instance, const wchar_t* name) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = instance;
  window_class.lpszClassName = name;
  return window_class;
}

// Asks the system and not the registry, so a count that has drifted from the real registration
// shows.
bool Registered(HINSTANCE instance, const wchar_t* name) {
  WNDCLASSEXW info{};
  info.cbSize = sizeof(info);
  return GetClassInfoExW(instance, name, &info) != FALSE;
}

HINSTANCE Self() { return GetModuleHandleW(nullptr); }

TEST(WindowClass, LastReleaseUnregisters) {
  const wchar_t* name = L"VrxWindowClassTest.Counted";
  const auto window_class = ClassOf(Self(), name);
  ASSERT_TRUE(AcquireWindowClass(window_class));
  ASSERT_TRUE(AcquireWindowClass(window_class));
  EXPECT_EQ(WindowClassUseCount(Self(), name), 2);
  ReleaseWindowClass(Self(), name);
  EXPECT_EQ(WindowClassUseCount(Self(), name), 1);
  EXPECT_TRUE(Registered(Self(), name));
  ReleaseWindowClass(Self(), name);
  EXPECT_EQ(WindowClassUseCount(Self(), name), 0);
  EXPECT_FALSE(Registered(Self(), name));
  // Releasing once more, or a class never acquired, changes nothing.
  ReleaseWindowClass(Self(), name);
  ReleaseWindowClass(Self(), L"VrxWindowClassTest.Never");
  ReleaseWindowClass(Self(), nullptr);
  EXPECT_EQ(WindowClassUseCount(Self(), name), 0);
  // And it can be registered again.
  ASSERT_TRUE(AcquireWindowClass(window_class));
  EXPECT_TRUE(Registered(Self(), name));
  ReleaseWindowClass(Self(), name);
}

// The same class name under two module instances is two classes.
TEST(WindowClass, InstancesAreCountedApart) {
  const wchar_t* name = L"VrxWindowClassTest.PerInstance";
  // Any second module will do as the other instance; kernel32.dll is loaded in every Windows
  // process, so no library has to be loaded and freed.
  HINSTANCE other = GetModuleHandleW(L"kernel32.dll");
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(AcquireWindowClass(ClassOf(Self(), name)));
  ASSERT_TRUE(AcquireWindowClass(ClassOf(other, name)));
  EXPECT_EQ(WindowClassUseCount(Self(), name), 1);
  EXPECT_EQ(WindowClassUseCount(other, name), 1);
  ReleaseWindowClass(Self(), name);
  EXPECT_FALSE(Registered(Self(), name));
  EXPECT_TRUE(Registered(other, name));
  EXPECT_EQ(WindowClassUseCount(other, name), 1);
  ReleaseWindowClass(other, name);
  EXPECT_FALSE(Registered(other, name));
}

TEST(WindowClass, RefusesNamelessAndFailedRegistrations) {
  EXPECT_FALSE(AcquireWindowClass(ClassOf(Self(), nullptr)));
  EXPECT_FALSE(AcquireWindowClass(ClassOf(Self(), L"")));
  // A class the system already has for this instance but we never counted:
  // the registration fails, and nothing is counted.
  const wchar_t* name = L"VrxWindowClassTest.Foreign";
  // Registered directly with the system, so the registry has no entry and its own attempt meets an
  // existing class.
  auto foreign = ClassOf(Self(), name);
  ASSERT_NE(RegisterClassExW(&foreign), 0);
  EXPECT_FALSE(AcquireWindowClass(foreign));
  EXPECT_EQ(WindowClassUseCount(Self(), name), 0);
  // The registry never counted this class and would ignore a release, so the test unregisters it
  // itself.
  UnregisterClassW(name, Self());
}

TEST(WindowClass, UseHoldsTheClassForItsLifetime) {
  const wchar_t* name = L"VrxWindowClassTest.Use";
  {
    WindowClassUse first(ClassOf(Self(), name));
    ASSERT_TRUE(first);
    {
      // A second use only raises the count; when it leaves scope the count drops to 1 and the
      // class stays.
      WindowClassUse second(ClassOf(Self(), name));
      EXPECT_EQ(WindowClassUseCount(Self(), name), 2);
    }
    EXPECT_TRUE(Registered(Self(), name));
    // A move hands the use over without touching the count. The emptied source releases nothing
    // later, or the class would be dropped twice.
    WindowClassUse moved(std::move(first));
    EXPECT_FALSE(first);  // NOLINT(bugprone-use-after-move): moved-from state is part of the contract
    EXPECT_TRUE(moved);
    EXPECT_EQ(WindowClassUseCount(Self(), name), 1);
    WindowClassUse assigned;
    assigned = std::move(moved);
    EXPECT_EQ(WindowClassUseCount(Self(), name), 1);
    HWND window = CreateWindowExW(0, name, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, Self(), nullptr);
    EXPECT_NE(window, nullptr);
    // The window has to go before the last use does, because Windows refuses to unregister a class
    // that still has windows.
    if (window) DestroyWindow(window);
  }
  EXPECT_EQ(WindowClassUseCount(Self(), name), 0);
  EXPECT_FALSE(Registered(Self(), name));
  // A null name is stored as an empty one, which also marks a use that holds nothing, so its
  // destructor releases nothing.
  WindowClassUse nameless(ClassOf(Self(), nullptr));
  EXPECT_FALSE(nameless);
}

}  // namespace
}  // namespace vrx::gui
