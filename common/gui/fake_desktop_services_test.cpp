/*
 * Checks that the fake message boxes, reached through the same service pointers as any others,
 * hand out the scripted answers front to back, then one fixed answer, and record what each caller
 * passed.
 */
#include "common/gui/fake_desktop_services.h"

#include <gtest/gtest.h>

namespace vrx::gui {
namespace {

// The only logic the fakes carry: scripted message-box answers, then the
// standing answer.
TEST(FakeMessageBoxes, AnswersTheScriptThenTheStandingAnswer) {
  FakeDesktopServices fakes;
  fakes.message_boxes.script = {7, 6};
  fakes.message_boxes.answer = 2;
  MessageBoxes& boxes = *fakes.services().message_boxes;
  // Only the address matters: it is a non-null owner that the recorded call can be compared with.
  int owner = 0;
  EXPECT_EQ(boxes.Show(&owner, L"first", L"Title", 0x34), 7);
  EXPECT_EQ(boxes.Show(nullptr, L"second", L"Title", 0), 6);
  EXPECT_EQ(boxes.Show(nullptr, L"third", L"Title", 0), 2);
  ASSERT_EQ(fakes.message_boxes.calls.size(), 3u);
  EXPECT_EQ(fakes.message_boxes.calls[0].owner, &owner);
  EXPECT_EQ(fakes.message_boxes.calls[0].text, L"first");
  EXPECT_EQ(fakes.message_boxes.calls[0].flags, 0x34u);
  EXPECT_EQ(fakes.message_boxes.calls[2].text, L"third");
}

}  // namespace
}  // namespace vrx::gui
