#include "platform/desktop/atspi/atspi_accessibility.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/desktop/testing/test_window.h"
#include "platform/desktop/testing/x11_test_environment.h"
#include "platform/testing/wait_until.h"

namespace platform::desktop {
namespace {

using platform::testing::waitUntil;
using testing::TestWindow;

// A private session bus (the accessibility bus is started on it) and X server.
const auto* const kEnvironment = testing::useX11TestEnvironment(true);

void xdotool(const std::string& arguments) {
  ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
}

// A window's accessible objects appear on the bus a moment after the window does.
std::optional<TextInsertionFailure> replaceOnceReachable(AtspiAccessibility& accessibility,
                                                         const std::string& text) {
  std::optional<TextInsertionFailure> failure = TextInsertionFailure::focusedElementNotFound;
  waitUntil(
      [&] {
        failure = accessibility.replaceFocusedSelection(text);
        return failure != TextInsertionFailure::focusedElementNotFound;
      },
      std::chrono::seconds(20));
  return failure;
}

TEST(AtspiAccessibilityTest, ReplacesTheSelectionOfTheFocusedTextArea) {
  TestWindow window;
  xdotool("type --delay 10 'old words'");
  ASSERT_TRUE(window.waitForText("old words"));
  xdotool("key ctrl+a");
  AtspiAccessibility accessibility;
  EXPECT_EQ(replaceOnceReachable(accessibility, "new wörds"), std::nullopt);
  EXPECT_TRUE(window.waitForText("new wörds")) << window.text();
}

TEST(AtspiAccessibilityTest, InsertsAtTheCaretWhenNothingIsSelected) {
  TestWindow window;
  xdotool("type --delay 10 ab");
  ASSERT_TRUE(window.waitForText("ab"));
  xdotool("key Left");
  AtspiAccessibility accessibility;
  EXPECT_EQ(replaceOnceReachable(accessibility, "XY"), std::nullopt);
  EXPECT_TRUE(window.waitForText("aXYb")) << window.text();
}

TEST(AtspiAccessibilityTest, PastesThroughTheEditMenu) {
  TestWindow window;
  QGuiApplication::clipboard()->setText(QStringLiteral("from the menu"));
  AtspiAccessibility accessibility;
  MenuPasteOutcome outcome;
  waitUntil(
      [&] {
        outcome = accessibility.pasteViaMenuItem();
        return outcome.activated;
      },
      std::chrono::seconds(20));
  EXPECT_TRUE(outcome.activated);
  EXPECT_EQ(outcome.error, std::nullopt);
  EXPECT_TRUE(window.waitForText("from the menu")) << window.text();
}

TEST(AtspiAccessibilityTest, WithoutAnotherApplicationInFrontNothingIsFound) {
  AtspiAccessibility accessibility;
  EXPECT_EQ(accessibility.replaceFocusedSelection("text"),
            TextInsertionFailure::focusedElementNotFound);
  const MenuPasteOutcome outcome = accessibility.pasteViaMenuItem();
  EXPECT_FALSE(outcome.activated);
  EXPECT_EQ(outcome.error, std::nullopt);
}

}  // namespace
}  // namespace platform::desktop
