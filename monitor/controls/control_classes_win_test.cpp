// Registration of both control classes, counted per module instance.
#include "monitor/controls/control_classes_win.h"

#include <gtest/gtest.h>

#include "common/gui/window_class_win.h"
#include "monitor/controls/ink_meter.h"

namespace vrx::controls {
namespace {

HINSTANCE Self() { return ::GetModuleHandleW(nullptr); }

bool CanCreate(const wchar_t* class_name) {
  // Creating a window is the direct proof that the class exists. The window is destroyed at once,
  // because Windows refuses to unregister a class that still has windows.
  const HWND window = ::CreateWindowExW(0, class_name, L"", WS_POPUP, 0, 0, 40, 40, nullptr, nullptr, Self(), nullptr);
  if (window == nullptr) return false;
  ::DestroyWindow(window);
  return true;
}

TEST(ControlClasses, RegisteredWithTheirStyleExtraBytesAndCursor) {
  ASSERT_TRUE(RegisterControlClasses(Self()));
  for (const wchar_t* name : {kInkMeterClass, kTrackBarClass}) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    ASSERT_TRUE(::GetClassInfoExW(Self(), name, &wc));
    EXPECT_EQ(wc.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(wc.cbClsExtra, 0);
    EXPECT_EQ(wc.cbWndExtra, kWindowExtraBytes);
    EXPECT_EQ(wc.hbrBackground, nullptr);
    EXPECT_EQ(wc.hIcon, nullptr);
    // System cursors are shared, so loading the same one again returns the same handle and the two
    // can be compared directly.
    EXPECT_EQ(wc.hCursor, ::LoadCursorW(nullptr, IDC_ARROW));
    EXPECT_EQ(wc.lpszMenuName, nullptr);
  }
  // Gives the use back so that the counts in the other tests start from zero.
  UnregisterControlClasses(Self());
}

// Two users of one instance: the first release keeps both classes, the
// second unregisters them.
TEST(ControlClasses, CountedPerInstance) {
  struct Step {
    enum { kRegister, kUnregister } action;
    int uses;
    bool creatable;
  };
  // Each row gives the action, then the use count and whether a window can be created afterwards.
  // The counts run 1, 2, 1, 0, 0, 1, 0, so creation works exactly while the count is above zero.
  const Step steps[] = {
      {Step::kRegister, 1, true},
      {Step::kRegister, 2, true},
      {Step::kUnregister, 1, true},
      {Step::kUnregister, 0, false},
      {Step::kUnregister, 0, false},  // one release too many does nothing
      {Step::kRegister, 1, true},     // and registering again works
      {Step::kUnregister, 0, false},
  };
  int i = 0;
  for (const Step& s : steps) {
    // Adds the step number to a failure message, since the rows share the same assertions.
    SCOPED_TRACE(i++);
    if (s.action == Step::kRegister) {
      ASSERT_TRUE(RegisterControlClasses(Self()));
    } else {
      UnregisterControlClasses(Self());
    }
    for (const wchar_t* name : {kInkMeterClass, kTrackBarClass}) {
      EXPECT_EQ(gui::WindowClassUseCount(Self(), name), s.uses);
      EXPECT_EQ(CanCreate(name), s.creatable);
    }
  }
}

// The inner owner raises the count to 2 and its scope end brings it back to 1, with the classes
// still usable. When the outer owner ends, the last use goes and creation fails.
TEST(ControlClasses, OwnerHoldsOneUse) {
  {
    const ControlClassesUse first(Self());
    ASSERT_TRUE(first);
    {
      const ControlClassesUse second(Self());
      EXPECT_EQ(gui::WindowClassUseCount(Self(), kTrackBarClass), 2);
    }
    EXPECT_EQ(gui::WindowClassUseCount(Self(), kInkMeterClass), 1);
    EXPECT_TRUE(CanCreate(kInkMeterClass));
    EXPECT_TRUE(CanCreate(kTrackBarClass));
  }
  EXPECT_FALSE(CanCreate(kInkMeterClass));
}

}  // namespace
}  // namespace vrx::controls
