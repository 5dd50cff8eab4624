#include "platform/desktop/x11/x11_selection_reader.h"

#include <gtest/gtest.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/testing/x11_clipboard_owner.h"
#include "platform/desktop/testing/x11_test_environment.h"
#include "platform/testing/event_limit.h"

// After the Qt headers, which its macros (Bool, Status) break.
#include <X11/Xlib.h>

namespace platform::desktop {
namespace {

const auto* const kReaderEnvironment = testing::useX11TestEnvironment();

X11SelectionReader::Deadline farAway() {
  return std::chrono::steady_clock::now() + platform::testing::eventLimit();
}

// The atom of the target `name` the owner offers; none when it offers no such target.
std::optional<unsigned long> targetNamed(X11SelectionReader& reader, const std::string& name) {
  const auto targets = reader.targets(farAway());
  const unsigned long atom = reader.atomsOf({name}).front();
  if (!targets || std::find(targets->begin(), targets->end(), atom) == targets->end()) {
    return std::nullopt;
  }
  return atom;
}

// Data past what one request holds comes in pieces (INCR), as Qt sends it: read whole.
TEST(X11SelectionReaderTest, LargeDataComesWholeFromAnOwnerThatSendsItInPieces) {
  constexpr std::size_t kSize = 17 * 1024 * 1024;
  const auto owner = testing::X11ClipboardOwner::withLargeData(kSize);
  const auto reader = X11SelectionReader::open(nullptr, "CLIPBOARD");
  ASSERT_NE(reader, nullptr);
  const auto large = targetNamed(*reader, "application/x-sayl-large");
  ASSERT_TRUE(large);
  const X11SelectionReader::Answer answer = reader->convert(*large, farAway());
  ASSERT_EQ(answer.outcome, X11SelectionReader::Outcome::given);
  ASSERT_EQ(answer.data.size(), kSize);
  for (std::size_t index = 0; index < kSize; index += 4099) {
    ASSERT_EQ(answer.data[index], index % 251) << index;
  }
}

// An owner that did not answer one request by its deadline answers it late, before the next: the
// late answer is not taken for the next one's.
TEST(X11SelectionReaderTest, ALateAnswerIsNotTakenForTheNextRequests) {
  const auto owner = testing::X11ClipboardOwner::withFormats(3, {"the user's own"});
  const auto reader = X11SelectionReader::open(nullptr, "CLIPBOARD");
  ASSERT_NE(reader, nullptr);
  const auto text = targetNamed(*reader, "UTF8_STRING");
  const auto format = targetNamed(*reader, "application/x-sayl-format-1");
  ASSERT_TRUE(text && format);
  // Held up, the owner cannot answer in time.
  ASSERT_EQ(kill(owner->pid(), SIGSTOP), 0);
  const X11SelectionReader::Outcome held =
      reader->convert(*text, std::chrono::steady_clock::now() + std::chrono::milliseconds(50))
          .outcome;
  ASSERT_EQ(kill(owner->pid(), SIGCONT), 0);
  EXPECT_EQ(held, X11SelectionReader::Outcome::late);
  const X11SelectionReader::Answer answer = reader->convert(*format, farAway());
  ASSERT_EQ(answer.outcome, X11SelectionReader::Outcome::given);
  EXPECT_EQ(std::string(answer.data.begin(), answer.data.end()), "format 1");
}

TEST(X11SelectionReaderTest, WhatTheOwnerDoesNotOfferAndASelectionNobodyOwnsAreRefused) {
  const auto owner = testing::X11ClipboardOwner::withFormats(1, {"the user's own"});
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const Atom html = XInternAtom(display, "text/html", False);
  XCloseDisplay(display);
  const auto clipboard = X11SelectionReader::open(nullptr, "CLIPBOARD");
  const auto unowned = X11SelectionReader::open(nullptr, "SECONDARY");
  ASSERT_TRUE(clipboard && unowned);
  EXPECT_EQ(clipboard->convert(html, farAway()).outcome, X11SelectionReader::Outcome::refused);
  EXPECT_EQ(unowned->convert(html, farAway()).outcome, X11SelectionReader::Outcome::refused);
  const auto none = unowned->targets(farAway());
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

// The owner lists its targets by number, in its order, and a number it made up names nothing.
TEST(X11SelectionReaderTest, TheTargetsComeAsAtomsInTheOwnersOrderWhoseNamesAreAskedApart) {
  const auto owner = testing::X11ClipboardOwner::withFormats(2, {"the user's own"});
  const auto reader = X11SelectionReader::open(nullptr, "CLIPBOARD");
  ASSERT_NE(reader, nullptr);
  const std::vector<std::string> names{"TARGETS", "UTF8_STRING", "application/x-sayl-format-0",
                                       "application/x-sayl-format-1"};
  const std::vector<unsigned long> atoms = reader->atomsOf(names);
  const auto targets = reader->targets(farAway());
  ASSERT_TRUE(targets);
  EXPECT_EQ(std::vector<unsigned long>(targets->begin(), targets->end()), atoms);

  const std::vector<std::uint32_t> asked{(*targets)[1], 0x1fffffff, (*targets)[3]};
  EXPECT_EQ(reader->namesOf(asked),
            (std::vector<std::optional<std::string>>{"UTF8_STRING", std::nullopt,
                                                     "application/x-sayl-format-1"}));
}

}  // namespace
}  // namespace platform::desktop
