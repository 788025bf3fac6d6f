#include "common/gui/desktop_services_win.h"

#include <gtest/gtest.h>

namespace vrx::gui {
namespace {

constexpr int kSilentSound = 502;  // gui_win_test.rc

// Only what is safe to ask the real services: no sound device, box or
// viewer is needed for a refusal.
TEST(SystemDesktopServices, RefuseWhatCannotBeDone) {
  DesktopServices services = SystemDesktopServices();
  ASSERT_NE(services.sound, nullptr);
  ASSERT_NE(services.help, nullptr);
  ASSERT_NE(services.shell, nullptr);
  ASSERT_NE(services.message_boxes, nullptr);
  EXPECT_FALSE(services.sound->PlayResource(GetModuleHandleW(nullptr), 4321));  // no such resource
  // An existing sound starts even without a sound device (played asynchronously).
  EXPECT_TRUE(services.sound->PlayResource(GetModuleHandleW(nullptr), kSilentSound));
  services.sound->Stop();
  EXPECT_FALSE(services.shell->Open(nullptr, L"C:\\vrx-no-such-dir\\no-such-file.txt"));
  EXPECT_FALSE(services.shell->Open(nullptr, L""));
  EXPECT_TRUE(HtmlHelpAvailable());
  // The same objects every time.
  EXPECT_EQ(SystemDesktopServices().sound, services.sound);
}

}  // namespace
}  // namespace vrx::gui
