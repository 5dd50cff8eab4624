#include "platform/desktop/atspi/atspi_accessibility.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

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
  EXPECT_TRUE(waitUntil(
      [&] {
        failure = accessibility.replaceFocusedSelection(text);
        return failure != TextInsertionFailure::focusedElementNotFound;
      },
      "the focused text area to appear on the accessibility bus"));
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
  EXPECT_TRUE(waitUntil(
      [&] {
        outcome = accessibility.pasteViaMenuItem();
        return outcome.activated;
      },
      "the window's Paste menu item to appear on the accessibility bus"));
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

// The times the worker thread went to sleep and was woken again, from the kernel's count of its
// voluntary context switches; nullopt when there is no such thread.
std::optional<long> workerWakeUps() {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (!std::getline(comm, name) || name != "atspi-worker") continue;
    std::ifstream status(task.path() / "status");
    constexpr std::string_view key = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(status, line);) {
      if (!line.starts_with(key)) continue;
      const auto digits = line.find_first_not_of(" \t", key.size());
      long count = 0;
      std::from_chars(line.data() + digits, line.data() + line.size(), count);
      return count;
    }
  }
  return std::nullopt;
}

// The application runs all day: between calls its worker sleeps rather than look for work.
TEST(AtspiAccessibilityTest, AnIdleWorkerSleeps) {
  AtspiAccessibility accessibility;
  EXPECT_EQ(accessibility.replaceFocusedSelection("text"),
            TextInsertionFailure::focusedElementNotFound);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // late bus replies
  const std::optional<long> before = workerWakeUps();
  ASSERT_TRUE(before.has_value());
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_LE(*workerWakeUps() - *before, 1);
}

}  // namespace
}  // namespace platform::desktop
