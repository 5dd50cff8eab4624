#include "app/text/paste_service.h"

#include <linux/input-event-codes.h>

#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/common/testing/finished_task.h"
#include "app/settings/settings_manager.h"
#include "app/settings/testing/temporary_settings.h"
#include "platform/async/detached_task.h"
#include "platform/async/testing/virtual_time.h"
#include "platform/async/thread_event_queue.h"
#include "platform/clock/virtual_clock.h"
#include "platform/desktop/testing/fake_accessibility.h"
#include "platform/desktop/testing/fake_pasteboard.h"
#include "platform/desktop/testing/fake_workspace.h"
#include "platform/input/testing/fake_keyboard_layout.h"
#include "platform/input/testing/fake_synthetic_keyboard.h"
#include "platform/log/capture_sink.h"
#include "platform/log/log_settings.h"
#include "platform/store/user_defaults.h"

namespace sayl {
namespace {

using platform::async::DetachedTask;
using platform::async::testing::advanceAndSettle;
using platform::async::testing::settle;
using platform::clock::seconds;
using platform::desktop::PasteboardEntry;
using platform::desktop::PasteboardItem;
using platform::desktop::PseudoTerminalMaster;
using platform::desktop::TextInsertionFailure;
using platform::input::KeyLabel;
using platform::input::KeyStroke;

constexpr std::int32_t editorPid = 100;
constexpr std::int32_t browserPid = 200;
constexpr std::int32_t xtermPid = 300;
constexpr std::int32_t gnomeTerminalPid = 400;

PasteboardEntry entry(std::string type, std::string_view data) {
  return {std::move(type), std::vector<std::uint8_t>(data.begin(), data.end())};
}

std::vector<KeyStroke> controlV(std::uint32_t v = KEY_V) {
  return {{KEY_LEFTCTRL, true}, {v, true}, {v, false}, {KEY_LEFTCTRL, false}};
}

std::vector<KeyStroke> controlShiftV() {
  return {{KEY_LEFTCTRL, true}, {KEY_LEFTSHIFT, true},  {KEY_V, true},
          {KEY_V, false},       {KEY_LEFTSHIFT, false}, {KEY_LEFTCTRL, false}};
}

std::vector<KeyStroke> shiftInsert() {
  return {{KEY_LEFTSHIFT, true}, {KEY_INSERT, true}, {KEY_INSERT, false}, {KEY_LEFTSHIFT, false}};
}

class PasteServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    workspace_.addApplication({editorPid, "editor", "Notes"});
    workspace_.addApplication({browserPid, "browser", "Search"});
    workspace_.addApplication({xtermPid, "XTerm", "xterm"});
    workspace_.addApplication({gnomeTerminalPid, "Gnome-terminal", "Terminal"});
    workspace_.setFrontmost(editorPid);
    // The window in front asks for the selection its paste keys paste as the keys go up.
    keyboard_.setOnStroke([this](const KeyStroke& stroke) {
      if (stroke.down || !windowTakesPastes_) return;
      if (stroke.keyCode == KEY_INSERT) {
        primarySelection_.takeText();
      } else if (stroke.keyCode != KEY_LEFTCTRL && stroke.keyCode != KEY_LEFTSHIFT) {
        pasteboard_.takeText();
      }
    });
    makeService();
  }

  void makeService(bool workspaceKnowsFocus = true, bool hasPrimarySelection = true,
                   bool keysReachX11WindowsOnly = false) {
    service_ = std::make_unique<PasteService>(
        settings_.manager(),
        PasteService::Platform{pasteboard_, workspace_, accessibility_, keyboard_, layout_, clock_,
                               workspaceKnowsFocus,
                               hasPrimarySelection ? &primarySelection_ : nullptr,
                               keysReachX11WindowsOnly});
  }

  DetachedTask<PasteOutcome> paste(std::string text,
                                   std::optional<std::int32_t> target = std::nullopt) {
    return DetachedTask<PasteOutcome>::start(
        [this, text, target] { return service_->pasteTranscript(text, target); });
  }

  // Pastes and lets every wait of the paste pass, the clipboard restore's not yet.
  std::optional<PasteOutcome> pasteNow(std::string text,
                                       std::optional<std::int32_t> target = std::nullopt) {
    const auto task = paste(std::move(text), target);
    advanceAndSettle(clock_, seconds(0.47));
    return testing::valueOf(task);
  }

  // Whether the window in front takes a paste at its keys (a busy one asks later, or never).
  bool windowTakesPastes_ = true;
  platform::log::ScopedCaptureSink logs_;
  testing::TemporarySettings settings_;
  platform::desktop::testing::FakePasteboard pasteboard_;
  platform::desktop::testing::FakePasteboard primarySelection_;
  platform::desktop::testing::FakeWorkspace workspace_;
  platform::desktop::testing::FakeAccessibility accessibility_;
  platform::input::testing::FakeSyntheticKeyboard keyboard_;
  platform::input::testing::FakeKeyboardLayout layout_;
  platform::clock::VirtualClock clock_;
  std::unique_ptr<PasteService> service_;
};

TEST_F(PasteServiceTest, WithoutATargetPastesIntoTheFrontApplication) {
  EXPECT_EQ(pasteNow("hello"), PasteOutcome::pasted);
  EXPECT_EQ(keyboard_.postedStrokes(), controlV());
  EXPECT_TRUE(workspace_.activationRequests().empty());
  EXPECT_EQ(pasteboard_.string(), "hello");
  EXPECT_TRUE(logs_.messages().empty());
}

TEST_F(PasteServiceTest, TargetInFrontIsNotActivatedAndNothingWaits) {
  const auto task = paste("hello", editorPid);
  settle();
  EXPECT_EQ(testing::valueOf(task), PasteOutcome::pasted);
  EXPECT_TRUE(workspace_.activationRequests().empty());
}

TEST_F(PasteServiceTest, TargetBehindAnotherWindowIsActivatedFirst) {
  workspace_.setFrontmost(browserPid);
  const auto task = paste("hello", editorPid);
  settle();
  EXPECT_FALSE(task.isFinished());  // the focus settles first
  EXPECT_TRUE(keyboard_.postedStrokes().empty());
  advanceAndSettle(clock_, seconds(0.06));
  EXPECT_EQ(testing::valueOf(task), PasteOutcome::pasted);
  EXPECT_EQ(workspace_.activationRequests(), std::vector{editorPid});
  EXPECT_TRUE(
      logs_.logged("Frontmost app changed since the hotkey press; re-activating the target"));
}

TEST_F(PasteServiceTest, TargetThatQuitMeansThePasteGoesToTheFrontApplication) {
  workspace_.removeApplication(editorPid);
  workspace_.setFrontmost(browserPid);
  EXPECT_EQ(pasteNow("hello", editorPid), PasteOutcome::pasted);
  EXPECT_EQ(
      logs_.messages(),
      std::vector<std::string>{
          "Target app (pid 100) could not be brought frontmost; pasting into the current app"});
  EXPECT_EQ(keyboard_.postedStrokes(), controlV());
}

TEST_F(PasteServiceTest, TargetThatNeverComesToTheFrontIsGivenUpAfterFourTenths) {
  workspace_.setFrontmost(browserPid);
  workspace_.setOnActivate([](std::int32_t) {});
  const auto task = paste("hello", editorPid);
  advanceAndSettle(clock_, seconds(0.38));
  EXPECT_FALSE(task.isFinished());
  advanceAndSettle(clock_, seconds(0.05));
  EXPECT_EQ(testing::valueOf(task), PasteOutcome::pasted);
  EXPECT_TRUE(logs_.logged(
      "Target app (pid 100) could not be brought frontmost; pasting into the current app"));
}

TEST_F(PasteServiceTest, ClipboardComesBackWithEveryItemAndTypeOnceTheWindowTookTheTranscript) {
  const std::vector<PasteboardItem> items{
      {{entry("text/plain", "one"), entry("text/html", "<b>one</b>")}},
      {{entry("text/plain", "two"), entry("image/png", "\x89PNG")}},
      {{entry("text/uri-list", "file:///x"), entry("text/plain", "three")}},
  };
  pasteboard_.setItems(items);
  EXPECT_EQ(pasteNow("transcript"), PasteOutcome::pasted);
  EXPECT_EQ(pasteboard_.string(), "transcript");
  advanceAndSettle(clock_, seconds(0.1));
  EXPECT_EQ(pasteboard_.items(), items);
}

struct BusyWindowCase {
  const char* name;
  // When the window asks for the transcript after the keys; never, when none.
  std::optional<double> asksAfter;

  friend void PrintTo(const BusyWindowCase& c, std::ostream* out) { *out << c.name; }
};

class BusyWindowTest : public PasteServiceTest,
                       public ::testing::WithParamInterface<BusyWindowCase> {};

// A window busy at the paste keys asks for the clipboard only once it is free: until then, and for
// the rest of its transfer, the clipboard holds the transcript, whatever the delay. A window that
// never asks has the user's clipboard back at the limit, and the log says so.
TEST_P(BusyWindowTest, TheClipboardGoesBackOnlyAfterTheWindowAskedForTheTranscript) {
  windowTakesPastes_ = false;
  pasteboard_.copyFromElsewhere("the user's password");
  primarySelection_.copyFromElsewhere("selected");
  workspace_.setFrontmost(xtermPid);
  const auto task = paste("transcript", xtermPid);
  settle();
  ASSERT_EQ(testing::valueOf(task), PasteOutcome::pasted);
  const double asksAfter = GetParam().asksAfter.value_or(
      std::chrono::duration<double>(PasteService::clipboardRestoreLimit).count());
  advanceAndSettle(clock_, seconds(asksAfter - 0.01));
  EXPECT_EQ(pasteboard_.string(), "transcript");
  EXPECT_EQ(primarySelection_.string(), "transcript");
  if (GetParam().asksAfter) {
    primarySelection_.takeText();
    advanceAndSettle(clock_, seconds(0.45));
    EXPECT_EQ(primarySelection_.string(), "transcript");
  }
  advanceAndSettle(clock_, seconds(0.1));
  EXPECT_EQ(pasteboard_.string(), "the user's password");
  EXPECT_EQ(primarySelection_.string(), "selected");
  EXPECT_EQ(logs_.logged("No window asked for the transcript within 5 s; the user's clipboard is "
                         "given back"),
            !GetParam().asksAfter.has_value());
}

INSTANTIATE_TEST_SUITE_P(Delays, BusyWindowTest,
                         ::testing::Values(BusyWindowCase{"TwoSeconds", 2.0},
                                           BusyWindowCase{"ThreeSeconds", 3.0},
                                           BusyWindowCase{"Never", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both selections are read for one paste: a hung owner of each costs it the bound once.
TEST_F(PasteServiceTest, BothSelectionsAreReadByOneDeadline) {
  workspace_.setFrontmost(xtermPid);
  EXPECT_EQ(pasteNow("transcript", xtermPid), PasteOutcome::pasted);
  ASSERT_TRUE(pasteboard_.lastReadDeadline().has_value());
  EXPECT_EQ(pasteboard_.lastReadDeadline(), primarySelection_.lastReadDeadline());
}

// A selection holding more than can be kept could not come back whole: it is left as it is, and
// the transcript is typed instead.
TEST_F(PasteServiceTest, ASelectionTooLargeToKeepIsLeftAsItIsAndTheTranscriptTyped) {
  for (const bool primary : {false, true}) {
    SCOPED_TRACE(primary ? "primary selection" : "clipboard");
    pasteboard_.copyFromElsewhere("copied");
    primarySelection_.copyFromElsewhere("selected");
    (primary ? primarySelection_ : pasteboard_).setTooLargeTypes({"video/mp4"});
    workspace_.setFrontmost(xtermPid);
    const std::int64_t before = (primary ? primarySelection_ : pasteboard_).changeCount();
    EXPECT_EQ(pasteNow("transcript", xtermPid), PasteOutcome::pasted);
    EXPECT_EQ((primary ? primarySelection_ : pasteboard_).changeCount(), before);
    EXPECT_EQ(keyboard_.typedTexts().back(), "transcript");
    EXPECT_TRUE(keyboard_.postedStrokes().empty());
    EXPECT_EQ(pasteboard_.string(), "copied");
    EXPECT_EQ(primarySelection_.string(), "selected");
    EXPECT_TRUE(logs_.logged(std::string("The ") + (primary ? "primary selection" : "clipboard") +
                             " holds more than can be kept to give back (video/mp4); it is left "
                             "as it is"));
  }
}

// A paste that reached the window straight (typed, or put into its text field) leaves no window
// to read a selection: the user has theirs back at once.
TEST_F(PasteServiceTest, APasteTypedOrPutIntoTheFieldGivesTheClipboardBackAtOnce) {
  keyboard_.setPostingFails(true);
  accessibility_.setMenuPasteOutcome({false, std::nullopt});
  pasteboard_.copyFromElsewhere("copied");
  const auto task = paste("transcript");
  settle();
  ASSERT_EQ(testing::valueOf(task), PasteOutcome::pasted);
  ASSERT_EQ(accessibility_.insertedTexts(), std::vector<std::string>{"transcript"});
  EXPECT_EQ(pasteboard_.string(), "copied");
}

// An owner that gives nothing of what it offers (a hung application): giving back what was read
// would empty the clipboard, so the transcript stays there, and the log says why.
TEST_F(PasteServiceTest, AClipboardNothingOfWhichCouldBeReadKeepsTheTranscript) {
  pasteboard_.setItems({});
  pasteboard_.setUnansweredTypes({"TARGETS"});
  EXPECT_EQ(pasteNow("transcript"), PasteOutcome::pasted);
  advanceAndSettle(clock_, seconds(2));
  EXPECT_EQ(pasteboard_.string(), "transcript");
  EXPECT_TRUE(
      logs_.logged("Nothing of the clipboard could be read in time (its owner did not give "
                   "TARGETS); the transcript stays there after the paste"));
}

// What the owner gave comes back; what it did not give is named in the log.
TEST_F(PasteServiceTest, WhatWasReadOfAClipboardComesBack) {
  const std::vector<PasteboardItem> read{{{entry("text/plain", "one")}}};
  pasteboard_.setItems(read);
  pasteboard_.setUnansweredTypes({"text/html", "image/png", "image/bmp", "text/rtf"});
  EXPECT_EQ(pasteNow("transcript"), PasteOutcome::pasted);
  advanceAndSettle(clock_, seconds(2));
  EXPECT_EQ(pasteboard_.items(), read);
  EXPECT_TRUE(
      logs_.logged("4 of the clipboard's types could not be read in time (text/html, image/png, "
                   "image/bmp, ...); the others come back after the paste"));
}

// An X11 owner lists its types by number, and a read out of time leaves the rest unnamed: they
// count as not read, so that an owner whose content came in no part keeps the transcript there
// rather than an empty clipboard.
TEST_F(PasteServiceTest, TypesTheReadHadNoTimeToNameCountAsNotRead) {
  struct Case {
    std::vector<PasteboardItem> read;
    std::vector<std::string> unanswered;
    std::string logged;
  };
  const std::vector<Case> cases{
      {{},
       {},
       "Nothing of the clipboard could be read in time (its owner did not give types whose names "
       "there was no time to learn); the transcript stays there after the paste"},
      {{{{entry("text/plain", "one")}}},
       {"text/html"},
       "20000 of the clipboard's types could not be read in time (text/html, ...); the others "
       "come back after the paste"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.logged);
    pasteboard_.setItems(each.read);
    pasteboard_.setUnansweredTypes(each.unanswered, 20000 - each.unanswered.size());
    EXPECT_EQ(pasteNow("transcript"), PasteOutcome::pasted);
    advanceAndSettle(clock_, seconds(2));
    if (each.read.empty()) {
      EXPECT_EQ(pasteboard_.string(), "transcript");
    } else {
      EXPECT_EQ(pasteboard_.items(), each.read);
    }
    EXPECT_TRUE(logs_.logged(each.logged));
  }
}

TEST_F(PasteServiceTest, EmptyClipboardIsEmptyAgainAfterTheRestore) {
  EXPECT_EQ(pasteNow("transcript"), PasteOutcome::pasted);
  advanceAndSettle(clock_, seconds(1));
  EXPECT_TRUE(pasteboard_.items().empty());
}

TEST_F(PasteServiceTest, SomethingCopiedMeanwhileIsLeftAlone) {
  pasteboard_.copyFromElsewhere("before");
  EXPECT_EQ(pasteNow("transcript"), PasteOutcome::pasted);
  pasteboard_.copyFromElsewhere("copied by the user");
  advanceAndSettle(clock_, seconds(1));
  EXPECT_EQ(pasteboard_.string(), "copied by the user");
}

TEST_F(PasteServiceTest, KeepTranscriptInClipboardRestoresNothing) {
  settings_.manager().setKeepTranscriptInClipboard(true);
  pasteboard_.copyFromElsewhere("before");
  EXPECT_EQ(pasteNow("transcript"), PasteOutcome::pasted);
  advanceAndSettle(clock_, seconds(2));
  EXPECT_EQ(pasteboard_.string(), "transcript");
}

TEST_F(PasteServiceTest, PostedKeysCountAsAPasteEvenIfTheApplicationIgnoresThem) {
  EXPECT_EQ(pasteNow("hello"), PasteOutcome::pasted);
  EXPECT_EQ(accessibility_.menuPasteAttempts(), 0);
  EXPECT_EQ(accessibility_.insertionAttempts(), 0);
}

TEST_F(PasteServiceTest, ThePasteKeyIsWhereTheLayoutPutsV) {
  layout_.setLabel(KEY_V, KeyLabel{"period", "."});
  layout_.setLabel(KEY_DOT, KeyLabel{"v", "v"});
  EXPECT_EQ(pasteNow("hello"), PasteOutcome::pasted);
  EXPECT_EQ(keyboard_.postedStrokes(), controlV(KEY_DOT));
}

TEST_F(PasteServiceTest, ALayoutWithoutVUsesTheUsKey) {
  layout_.removeKey(KEY_V);
  EXPECT_EQ(pasteNow("hello"), PasteOutcome::pasted);
  EXPECT_EQ(keyboard_.postedStrokes(), controlV(KEY_V));
}

// The second paste finds the first transcript on the clipboard; what the user had before the
// first is what must come back.
TEST_F(PasteServiceTest, TwoQuickPastesGiveBackTheClipboardFromBeforeTheFirst) {
  pasteboard_.copyFromElsewhere("the user's own");
  EXPECT_EQ(pasteNow("first"), PasteOutcome::pasted);
  EXPECT_EQ(pasteNow("second"), PasteOutcome::pasted);
  EXPECT_EQ(pasteboard_.string(), "second");
  advanceAndSettle(clock_, seconds(1));
  EXPECT_EQ(pasteboard_.string(), "the user's own");
}

TEST_F(PasteServiceTest, OverlappingPastesAlsoGiveBackTheFirstClipboard) {
  pasteboard_.copyFromElsewhere("the user's own");
  workspace_.setFrontmost(browserPid);
  const auto first = paste("first", editorPid);  // waits for the activation to settle
  settle();
  const auto second = paste("second");
  advanceAndSettle(clock_, seconds(2));
  EXPECT_EQ(testing::valueOf(first), PasteOutcome::pasted);
  EXPECT_EQ(testing::valueOf(second), PasteOutcome::pasted);
  EXPECT_EQ(pasteboard_.string(), "the user's own");
}

TEST_F(PasteServiceTest, KeysThatCannotBeMadeFallBackToTheMenu) {
  keyboard_.setPostingFails(true);
  EXPECT_EQ(pasteNow("hello"), PasteOutcome::pasted);
  EXPECT_EQ(accessibility_.menuPasteAttempts(), 1);
  EXPECT_EQ(accessibility_.insertionAttempts(), 0);
  EXPECT_EQ(logs_.messages(),
            (std::vector<std::string>{"Failed to post Ctrl+V; trying fallback strategies",
                                      "Pasted via fallback strategy: menuItem"}));
}

TEST_F(PasteServiceTest, AFailedMenuFallsBackToTheFocusedTextField) {
  keyboard_.setPostingFails(true);
  accessibility_.setMenuPasteOutcome({false, "the application did not answer"});
  EXPECT_EQ(pasteNow("hello"), PasteOutcome::pasted);
  EXPECT_EQ(accessibility_.insertedTexts(), std::vector<std::string>{"hello"});
  EXPECT_TRUE(logs_.logged("Paste through the Edit menu failed: the application did not answer"));
  EXPECT_TRUE(logs_.logged("Pasted via fallback strategy: accessibility"));
}

// Nothing delivered is a failure: the caller keeps the transcript and it stays on the
// clipboard for the user to paste.
TEST_F(PasteServiceTest, NoWayToDeliverIsAFailureAndTheTranscriptStays) {
  pasteboard_.copyFromElsewhere("before");
  keyboard_.setPostingFails(true);
  accessibility_.setMenuPasteOutcome({false, std::nullopt});
  accessibility_.setInsertionFailure(TextInsertionFailure::focusedElementNotFound);
  EXPECT_EQ(pasteNow("hello"), PasteOutcome::onClipboard);
  EXPECT_TRUE(logs_.logged("Paste failed; transcript remains in clipboard as fallback"));
  advanceAndSettle(clock_, seconds(2));
  EXPECT_EQ(pasteboard_.string(), "hello");
}

TEST_F(PasteServiceTest, NoFocusedApplicationIsAFailure) {
  workspace_.setFrontmost(std::nullopt);
  EXPECT_EQ(pasteNow("hello"), PasteOutcome::onClipboard);
  EXPECT_TRUE(keyboard_.postedStrokes().empty());
  EXPECT_EQ(accessibility_.menuPasteAttempts(), 0);
  EXPECT_EQ(pasteboard_.string(), "hello");
}

// It may be a terminal: the keys that paste there and in a text field alike, with the transcript on
// both selections.
TEST_F(PasteServiceTest, AFocusedWindowWhoseProcessIsUnknownStillTakesThePaste) {
  workspace_.setFrontmost(std::nullopt);
  workspace_.setWindowWithoutProcessFocused(true);
  EXPECT_EQ(pasteNow("hello"), PasteOutcome::pasted);
  EXPECT_EQ(keyboard_.postedStrokes(), shiftInsert());
  EXPECT_EQ(pasteboard_.string(), "hello");
  EXPECT_EQ(primarySelection_.string(), "hello");
}

TEST_F(PasteServiceTest, AWorkspaceBlindToFocusStillTriesThePaste) {
  makeService(false);
  workspace_.setFrontmost(std::nullopt);
  EXPECT_EQ(pasteNow("hello"), PasteOutcome::pasted);
  EXPECT_EQ(keyboard_.postedStrokes(), shiftInsert());
  // In a Wayland session, say: the paste goes to the focused window, whichever it is.
  EXPECT_TRUE(
      logs_.logged("No target window is known on this desktop; pasting into the focused window"));
  EXPECT_TRUE(workspace_.activationRequests().empty());
}

struct FrontCase {
  const char* name;
  std::int32_t pid;
  std::vector<KeyStroke> strokes;
  const char* logLine;

  friend void PrintTo(const FrontCase& c, std::ostream* out) { *out << c.name; }
};

// The debug lines too, which name the keys sent.
class DebugLoggedPasteServiceTest : public PasteServiceTest {
 protected:
  DebugLoggedPasteServiceTest() : saved_(platform::log::logSettings()) {
    platform::log::setLogSettings({.minimumLevel = platform::log::Level::debug});
  }
  ~DebugLoggedPasteServiceTest() override { platform::log::setLogSettings(saved_); }

 private:
  platform::log::LogSettings saved_;
};

class PasteKeysTest : public DebugLoggedPasteServiceTest,
                      public ::testing::WithParamInterface<FrontCase> {};

// A terminal emulator takes Ctrl+V for a control character: it is sent its own paste keys.
TEST_P(PasteKeysTest, TheApplicationInFrontIsSentTheKeysItPastesWith) {
  workspace_.setFrontmost(GetParam().pid);
  EXPECT_EQ(pasteNow("hello", GetParam().pid), PasteOutcome::pasted);
  EXPECT_EQ(keyboard_.postedStrokes(), GetParam().strokes);
  EXPECT_TRUE(logs_.logged(GetParam().logLine));
}

INSTANTIATE_TEST_SUITE_P(
    FrontApplications, PasteKeysTest,
    ::testing::Values(FrontCase{"Editor", editorPid, controlV(), "Paste keys sent (Ctrl+V)"},
                      FrontCase{"GnomeTerminal", gnomeTerminalPid, controlShiftV(),
                                "Paste keys sent (Ctrl+Shift+V)"},
                      FrontCase{"XTerm", xtermPid, shiftInsert(),
                                "Paste keys sent (Shift+Insert)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PasteServiceTest, TheKeysAreThoseOfTheTargetBroughtBackToTheFront) {
  const auto task = paste("hello", gnomeTerminalPid);
  advanceAndSettle(clock_, seconds(0.5));
  EXPECT_EQ(testing::valueOf(task), PasteOutcome::pasted);
  EXPECT_EQ(workspace_.activationRequests(), std::vector{gnomeTerminalPid});
  EXPECT_EQ(keyboard_.postedStrokes(), controlShiftV());
}

// In a Wayland session the compositor may name the focused window's application, not its process.
TEST_F(PasteServiceTest, AFocusedTerminalNamedWithoutItsProcessGetsItsKeys) {
  makeService(false);
  workspace_.setFrontmost(std::nullopt);
  workspace_.setFocusedApplicationIdentifiers(std::vector<std::string>{"foot"});
  EXPECT_EQ(pasteNow("hello"), PasteOutcome::pasted);
  EXPECT_EQ(keyboard_.postedStrokes(), controlShiftV());
}

// An xterm started with a window class of the user's own still goes by its instance.
TEST_F(PasteServiceTest, ATerminalKnownByItsWindowInstanceOnlyGetsItsKeys) {
  workspace_.setFocusedApplicationIdentifiers(std::vector<std::string>{"MyShell", "xterm"});
  EXPECT_EQ(pasteNow("hello", xtermPid), PasteOutcome::pasted);
  EXPECT_EQ(keyboard_.postedStrokes(), shiftInsert());
}

// GNOME's compositor names no window's application, which may then be a terminal: the keys that
// paste in a terminal and a text field alike, and the log says why.
TEST_F(DebugLoggedPasteServiceTest, AnUnnamedFocusedApplicationGetsTheKeysThatPasteAnywhere) {
  makeService(false);
  workspace_.setFrontmost(std::nullopt);
  EXPECT_EQ(pasteNow("hello"), PasteOutcome::pasted);
  EXPECT_EQ(keyboard_.postedStrokes(), shiftInsert());
  EXPECT_TRUE(
      logs_.logged("The focused window may be a terminal whose keys are unknown; pasting "
                   "with Shift+Insert from both selections"));
  EXPECT_TRUE(logs_.logged("Paste keys sent (Shift+Insert)"));
}

TEST_F(PasteServiceTest, AnXTermPasteLendsThePrimarySelectionTooAndBothComeBack) {
  pasteboard_.copyFromElsewhere("copied");
  primarySelection_.copyFromElsewhere("selected");
  workspace_.setFrontmost(xtermPid);
  EXPECT_EQ(pasteNow("transcript", xtermPid), PasteOutcome::pasted);
  EXPECT_EQ(pasteboard_.string(), "transcript");
  EXPECT_EQ(primarySelection_.string(), "transcript");
  advanceAndSettle(clock_, seconds(1));
  EXPECT_EQ(pasteboard_.string(), "copied");
  EXPECT_EQ(primarySelection_.string(), "selected");
}

TEST_F(PasteServiceTest, APasteWithCtrlVLeavesThePrimarySelectionAlone) {
  primarySelection_.copyFromElsewhere("selected");
  const std::int64_t changes = primarySelection_.changeCount();
  EXPECT_EQ(pasteNow("transcript", editorPid), PasteOutcome::pasted);
  advanceAndSettle(clock_, seconds(1));
  EXPECT_EQ(primarySelection_.changeCount(), changes);
}

TEST_F(PasteServiceTest, SomethingSelectedMeanwhileStaysInThePrimarySelection) {
  primarySelection_.copyFromElsewhere("selected");
  workspace_.setFrontmost(xtermPid);
  EXPECT_EQ(pasteNow("transcript", xtermPid), PasteOutcome::pasted);
  primarySelection_.copyFromElsewhere("selected by the user since");
  advanceAndSettle(clock_, seconds(1));
  EXPECT_EQ(primarySelection_.string(), "selected by the user since");
}

TEST_F(PasteServiceTest, KeepTranscriptInClipboardKeepsItInThePrimarySelectionToo) {
  settings_.manager().setKeepTranscriptInClipboard(true);
  primarySelection_.copyFromElsewhere("selected");
  workspace_.setFrontmost(xtermPid);
  EXPECT_EQ(pasteNow("transcript", xtermPid), PasteOutcome::pasted);
  advanceAndSettle(clock_, seconds(2));
  EXPECT_EQ(pasteboard_.string(), "transcript");
  EXPECT_EQ(primarySelection_.string(), "transcript");
}

TEST_F(PasteServiceTest, AFailedXTermPasteLeavesTheTranscriptInBothSelections) {
  primarySelection_.copyFromElsewhere("selected");
  workspace_.setFrontmost(xtermPid);
  keyboard_.setPostingFails(true);
  accessibility_.setMenuPasteOutcome({false, std::nullopt});
  accessibility_.setInsertionFailure(TextInsertionFailure::focusedElementNotFound);
  EXPECT_EQ(pasteNow("transcript", xtermPid), PasteOutcome::onClipboard);
  advanceAndSettle(clock_, seconds(2));
  EXPECT_EQ(pasteboard_.string(), "transcript");
  EXPECT_EQ(primarySelection_.string(), "transcript");
}

// Shift+Insert would paste whatever the primary selection holds, and xterm has no key for the
// clipboard: where the transcript cannot be put there, it is typed.
TEST_F(PasteServiceTest, WithoutAPrimarySelectionAnXTermGetsTheTranscriptTyped) {
  makeService(true, false);
  workspace_.setFrontmost(xtermPid);
  EXPECT_EQ(pasteNow("hello", xtermPid), PasteOutcome::pasted);
  EXPECT_TRUE(keyboard_.postedStrokes().empty());
  EXPECT_EQ(keyboard_.typedTexts(), std::vector<std::string>{"hello"});
  EXPECT_EQ(
      logs_.messages(),
      (std::vector<std::string>{"The primary selection could not be taken (this desktop has none); "
                                "typing the transcript instead"}));
}

// Another application holds the primary selection and the desktop refuses the claim (XWayland,
// where a Wayland application owns it): Shift+Insert would paste the user's own selection.
TEST_F(PasteServiceTest, APrimarySelectionThatCannotBeTakenIsNeverPastedFrom) {
  pasteboard_.copyFromElsewhere("copied");
  primarySelection_.copyFromElsewhere("selected elsewhere");
  primarySelection_.setRefusesClaims(true);
  workspace_.setFrontmost(xtermPid);
  EXPECT_EQ(pasteNow("transcript", xtermPid), PasteOutcome::pasted);
  EXPECT_TRUE(keyboard_.postedStrokes().empty());
  EXPECT_EQ(keyboard_.typedTexts(), std::vector<std::string>{"transcript"});
  EXPECT_TRUE(logs_.logged(
      "The primary selection could not be taken (another application holds it); typing the "
      "transcript instead"));
  advanceAndSettle(clock_, seconds(1));
  EXPECT_EQ(pasteboard_.string(), "copied");
  EXPECT_EQ(primarySelection_.string(), "selected elsewhere");
}

TEST_F(PasteServiceTest, AnUntakablePrimaryAndNoTypingLeaveTheTranscriptOnTheClipboard) {
  primarySelection_.setRefusesClaims(true);
  keyboard_.setTypingFailsFromCall(1);
  workspace_.setFrontmost(xtermPid);
  EXPECT_EQ(pasteNow("transcript", xtermPid), PasteOutcome::onClipboard);
  EXPECT_TRUE(keyboard_.postedStrokes().empty());
  advanceAndSettle(clock_, seconds(2));
  EXPECT_EQ(pasteboard_.string(), "transcript");
}

// An application asks the clipboard's new owner what it offers before it takes its paste keys:
// they come only once the transcript is served.
TEST_F(PasteServiceTest, TheKeysWaitUntilTheClipboardServesTheTranscript) {
  pasteboard_.setServedAfterAsks(4);
  bool servedAtTheKeys = false;
  keyboard_.setOnStroke([&](const KeyStroke&) {
    if (keyboard_.postedStrokes().size() == 1) servedAtTheKeys = pasteboard_.served();
  });
  EXPECT_EQ(pasteNow("hello"), PasteOutcome::pasted);
  EXPECT_EQ(keyboard_.postedStrokes(), controlV());
  EXPECT_TRUE(servedAtTheKeys);
}

// The desktop refused the clipboard: its keys and its menu would paste another's text, so only
// the text field is left, and without it nothing holds the transcript.
TEST_F(PasteServiceTest, AClipboardThatCannotBeTakenIsNeverPastedFrom) {
  pasteboard_.copyFromElsewhere("copied elsewhere");
  pasteboard_.setRefusesClaims(true);
  EXPECT_EQ(pasteNow("hello"), PasteOutcome::pasted);
  EXPECT_TRUE(keyboard_.postedStrokes().empty());
  EXPECT_EQ(accessibility_.menuPasteAttempts(), 0);
  EXPECT_EQ(accessibility_.insertedTexts(), std::vector<std::string>{"hello"});

  accessibility_.setInsertionFailure(TextInsertionFailure::focusedElementNotFound);
  EXPECT_EQ(pasteNow("again"), PasteOutcome::notDelivered);
  EXPECT_TRUE(logs_.logged(
      "Paste failed, and the clipboard was not served in time; the user's clipboard is given "
      "back"));
  EXPECT_EQ(pasteboard_.string(), "copied elsewhere");
}

// The clipboard took the transcript but was never seen served (the window went as the paste
// began), and nothing else delivered it: the user has their clipboard back, and the log says so.
TEST_F(PasteServiceTest, AClipboardNeverSeenServedGoesBackWhenThePasteFails) {
  pasteboard_.copyFromElsewhere("the user's own");
  pasteboard_.setServedAfterAsks(1000);
  accessibility_.setInsertionFailure(TextInsertionFailure::focusedElementNotFound);
  EXPECT_EQ(pasteNow("transcript"), PasteOutcome::notDelivered);
  EXPECT_EQ(pasteboard_.string(), "the user's own");
  EXPECT_TRUE(logs_.logged(
      "The clipboard holds the transcript, but the window was not seen to catch up with it; its "
      "paste keys are not sent"));
  EXPECT_TRUE(logs_.logged(
      "Paste failed, and the clipboard was not served in time; the user's clipboard is given "
      "back"));
}

// In a Wayland session where keys go through XWayland only, a Wayland window with the focus is
// out of reach: nothing is sent, and the transcript stays on the clipboard for the user.
TEST_F(PasteServiceTest, WhereNoKeyReachesTheFocusedWindowTheTranscriptStaysOnTheClipboard) {
  makeService(false, true, true);
  workspace_.setFrontmost(std::nullopt);
  pasteboard_.copyFromElsewhere("the user's own");
  EXPECT_EQ(pasteNow("hello"), PasteOutcome::onClipboard);
  EXPECT_TRUE(keyboard_.postedStrokes().empty());
  EXPECT_EQ(accessibility_.menuPasteAttempts(), 0);
  EXPECT_TRUE(
      logs_.logged("A Wayland window has the focus, and keys reach only X11 windows here; the "
                   "transcript stays on the clipboard for the user to paste"));
  advanceAndSettle(clock_, seconds(2));
  EXPECT_EQ(pasteboard_.string(), "hello");

  EXPECT_EQ(service_->typeText("live words"), 0u);
  EXPECT_EQ(keyboard_.typeTextCalls(), 0);
}

// An X11 window with the focus in the same session takes the keys as on an X11 desktop.
TEST_F(PasteServiceTest, AnX11WindowInAWaylandSessionTakesTheKeys) {
  makeService(false, true, true);
  workspace_.setFrontmost(gnomeTerminalPid);
  EXPECT_EQ(pasteNow("hello"), PasteOutcome::pasted);
  EXPECT_EQ(keyboard_.postedStrokes(), controlShiftV());
  EXPECT_EQ(service_->typeText("live words"), std::string_view("live words").size());
}

// The service goes while a paste waits (as when the user quits just after a dictation), before or
// after the wait's alarm fired; the application then runs what is left on the main thread's queue,
// as main does. The paste ends there without touching the service: no keys, and the clipboard left
// as it was then.
enum class PendingWait {
  clipboard,
  primarySelection,
  targetToTheFront,
  clipboardLeftToTheUser,
  clipboardRestore
};

struct EndCase {
  const char* name;
  PendingWait wait;
  bool alarmFired;

  friend void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }
};

class PasteServiceEndTest : public PasteServiceTest,
                            public ::testing::WithParamInterface<EndCase> {};

TEST_P(PasteServiceEndTest, APasteWaitingAsTheServiceGoesEndsWithoutIt) {
  const EndCase& row = GetParam();
  std::optional<std::int32_t> target;
  switch (row.wait) {
    case PendingWait::clipboard:
      pasteboard_.setServedAfterAsks(1000);
      break;
    case PendingWait::primarySelection:
      workspace_.setFrontmost(xtermPid);
      primarySelection_.setServedAfterAsks(1000);
      break;
    case PendingWait::targetToTheFront:
      workspace_.setFrontmost(browserPid);
      workspace_.setOnActivate([](std::int32_t) {});
      target = editorPid;
      break;
    case PendingWait::clipboardLeftToTheUser:
      makeService(false, true, true);
      workspace_.setFrontmost(std::nullopt);
      pasteboard_.setServedAfterAsks(1000);
      break;
    case PendingWait::clipboardRestore:
      break;
  }
  const auto task = paste("hello", target);
  const bool restoring = row.wait == PendingWait::clipboardRestore;
  if (restoring) {
    advanceAndSettle(clock_, seconds(0.5));
    ASSERT_EQ(testing::valueOf(task), PasteOutcome::pasted);
  } else {
    settle();
    ASSERT_FALSE(task.isFinished());
    ASSERT_TRUE(keyboard_.postedStrokes().empty());
  }
  const std::size_t strokes = keyboard_.postedStrokes().size();
  const std::optional<std::string> clipboard = pasteboard_.string();
  // The wake-up is queued, not yet run.
  if (row.alarmFired) clock_.advance(seconds(1));

  service_.reset();
  platform::async::ThreadEventQueue::current()->drain();

  if (!restoring) {
    EXPECT_EQ(testing::valueOf(task), PasteOutcome::notDelivered);
  }
  EXPECT_EQ(keyboard_.postedStrokes().size(), strokes);
  EXPECT_EQ(keyboard_.typeTextCalls(), 0);
  advanceAndSettle(clock_, seconds(2));
  EXPECT_EQ(pasteboard_.string(), clipboard);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, PasteServiceEndTest,
    ::testing::Values(EndCase{"Clipboard", PendingWait::clipboard, false},
                      EndCase{"ClipboardAlarmFired", PendingWait::clipboard, true},
                      EndCase{"Primary", PendingWait::primarySelection, false},
                      EndCase{"PrimaryAlarmFired", PendingWait::primarySelection, true},
                      EndCase{"TargetToTheFront", PendingWait::targetToTheFront, false},
                      EndCase{"TargetToTheFrontAlarmFired", PendingWait::targetToTheFront, true},
                      EndCase{"LeftToTheUser", PendingWait::clipboardLeftToTheUser, false},
                      EndCase{"LeftToTheUserAlarmFired", PendingWait::clipboardLeftToTheUser, true},
                      EndCase{"Restore", PendingWait::clipboardRestore, false},
                      EndCase{"RestoreAlarmFired", PendingWait::clipboardRestore, true}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return info.param.name; });

enum class QuitMoment {
  beforeTheTarget,
  beforeTheKeys,
  beforeThePrimarySelection,
  beforeTheWindowAsks,
  duringTheSettle,
  halfASecondAfter,
  aSecondAfter
};

struct QuitCase {
  const char* name;
  QuitMoment moment;

  friend void PrintTo(const QuitCase& c, std::ostream* out) { *out << c.name; }
};

class PasteServiceQuitTest : public PasteServiceTest,
                             public ::testing::WithParamInterface<QuitCase> {};

// Quitting at any moment of a paste leaves the user their clipboard and primary selection as they
// were before it, posts nothing more, and hands what the application owns for the user to the
// clipboard manager.
TEST_P(PasteServiceQuitTest, TheUserHasTheirSelectionsBackWheneverTheApplicationQuits) {
  pasteboard_.copyFromElsewhere("the user's own");
  primarySelection_.copyFromElsewhere("selected");
  workspace_.setFrontmost(xtermPid);
  std::optional<std::int32_t> target = xtermPid;
  double after = 0;
  switch (GetParam().moment) {
    case QuitMoment::beforeTheTarget:
      workspace_.setFrontmost(editorPid);
      workspace_.setOnActivate([](std::int32_t) {});
      break;
    case QuitMoment::beforeTheKeys:
      pasteboard_.setServedAfterAsks(1000);
      break;
    case QuitMoment::beforeThePrimarySelection:
      primarySelection_.setServedAfterAsks(1000);
      break;
    case QuitMoment::beforeTheWindowAsks:
      windowTakesPastes_ = false;
      after = 2;
      break;
    case QuitMoment::duringTheSettle:
      after = 0.2;
      break;
    case QuitMoment::halfASecondAfter:
      after = 0.5;
      break;
    case QuitMoment::aSecondAfter:
      after = 1;
      break;
  }
  const auto task = paste("transcript", target);
  settle();
  advanceAndSettle(clock_, seconds(after));
  const std::size_t strokes = keyboard_.postedStrokes().size();

  service_->prepareToQuit();
  platform::async::ThreadEventQueue::current()->drain();

  EXPECT_TRUE(task.isFinished());
  EXPECT_EQ(pasteboard_.string(), "the user's own");
  EXPECT_EQ(primarySelection_.string(), "selected");
  EXPECT_EQ(pasteboard_.handOvers(), 1);
  EXPECT_EQ(primarySelection_.handOvers(), 1);
  advanceAndSettle(clock_, seconds(6));
  EXPECT_EQ(keyboard_.postedStrokes().size(), strokes);
  EXPECT_EQ(keyboard_.typeTextCalls(), 0);
  EXPECT_EQ(pasteboard_.string(), "the user's own");
  EXPECT_EQ(primarySelection_.string(), "selected");
}

INSTANTIATE_TEST_SUITE_P(
    Moments, PasteServiceQuitTest,
    ::testing::Values(QuitCase{"BeforeTheTarget", QuitMoment::beforeTheTarget},
                      QuitCase{"BeforeTheKeys", QuitMoment::beforeTheKeys},
                      QuitCase{"BeforeThePrimarySelection", QuitMoment::beforeThePrimarySelection},
                      QuitCase{"BeforeTheWindowAsks", QuitMoment::beforeTheWindowAsks},
                      QuitCase{"DuringTheSettle", QuitMoment::duringTheSettle},
                      QuitCase{"HalfASecondAfter", QuitMoment::halfASecondAfter},
                      QuitCase{"ASecondAfter", QuitMoment::aSecondAfter}),
    [](const ::testing::TestParamInfo<QuitCase>& info) { return info.param.name; });

struct TerminalCase {
  const char* name;
  std::int32_t pid;
  std::string delivered;

  friend void PrintTo(const TerminalCase& c, std::ostream* out) { *out << c.name; }
};

class DictatedTextPasteTest : public PasteServiceTest,
                              public ::testing::WithParamInterface<TerminalCase> {};

// A snippet with line breaks and escape sequences: a terminal must not run it, no window gets
// ESC.
const std::string kSnippet = "ls\nrm -rf x\x1b[201~\r\ndone\x1b";

TEST_P(DictatedTextPasteTest, ATerminalGetsNoKeyOnThePasteRoad) {
  workspace_.setFrontmost(GetParam().pid);
  std::optional<std::string> onClipboardAtTheKeys;
  keyboard_.setOnStroke([&](const KeyStroke&) {
    if (keyboard_.postedStrokes().size() == 1) onClipboardAtTheKeys = pasteboard_.string();
  });
  EXPECT_EQ(pasteNow(kSnippet, GetParam().pid), PasteOutcome::pasted);
  EXPECT_EQ(onClipboardAtTheKeys, GetParam().delivered);
}

TEST_P(DictatedTextPasteTest, ATerminalGetsNoKeyOnTheTypingRoad) {
  workspace_.setFrontmost(GetParam().pid);
  EXPECT_EQ(service_->typeText(kSnippet), kSnippet.size());
  std::string typed;
  for (const std::string& chunk : keyboard_.typedTexts()) typed += chunk;
  EXPECT_EQ(typed, GetParam().delivered);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, DictatedTextPasteTest,
    ::testing::Values(TerminalCase{"Editor", editorPid, "ls\nrm -rf x[201~\r\ndone"},
                      TerminalCase{"GnomeTerminal", gnomeTerminalPid, "ls rm -rf x[201~ done"},
                      TerminalCase{"XTerm", xtermPid, "ls rm -rf x[201~ done"}),
    [](const auto& info) { return std::string(info.param.name); });

struct TypedAndPastedCase {
  const char* name;
  // The window's process, where it names one of this machine's.
  std::optional<std::int32_t> process;
  std::vector<std::string> focused;
  PseudoTerminalMaster master;
  std::string delivered;
  std::vector<KeyStroke> keys;

  friend void PrintTo(const TypedAndPastedCase& c, std::ostream* out) { *out << c.name; }
};

class TypingAndPastingTest : public PasteServiceTest,
                             public ::testing::WithParamInterface<TypedAndPastedCase> {};

// A line break reaches a window as itself only where its program is seen to be no terminal, typed
// or pasted alike: a terminal goes by any name its user gives it, and a window whose program
// cannot be seen (a Wayland one, one naming no process, another machine's or another user's) may
// be one.
TEST_P(TypingAndPastingTest, AWindowGetsTheSameBytesTypedAndPasted) {
  workspace_.setFrontmost(GetParam().process);
  workspace_.setWindowWithoutProcessFocused(!GetParam().process);
  workspace_.setFocusedApplicationIdentifiers(GetParam().focused);
  workspace_.setFocusedPseudoTerminal(GetParam().master);
  EXPECT_EQ(service_->typeText(kSnippet), kSnippet.size());
  std::string typed;
  for (const std::string& chunk : keyboard_.typedTexts()) typed += chunk;
  EXPECT_EQ(typed, GetParam().delivered);
  EXPECT_EQ(service_->lastTypedIntoTerminal(), typed != "ls\nrm -rf x[201~\r\ndone");

  std::optional<std::string> onClipboardAtTheKeys;
  keyboard_.setOnStroke([&](const KeyStroke&) {
    if (keyboard_.postedStrokes().size() == 1) onClipboardAtTheKeys = pasteboard_.string();
  });
  EXPECT_EQ(pasteNow(kSnippet), PasteOutcome::pasted);
  EXPECT_EQ(onClipboardAtTheKeys, typed);
  EXPECT_EQ(keyboard_.postedStrokes(), GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(
    FocusedWindows, TypingAndPastingTest,
    ::testing::Values(TypedAndPastedCase{"AnX11Editor",
                                         editorPid,
                                         {"Gedit", "gedit"},
                                         PseudoTerminalMaster::notHeld,
                                         "ls\nrm -rf x[201~\r\ndone",
                                         controlV()},
                      // A copy of xterm of the user's own name and class.
                      TypedAndPastedCase{"ATerminalOfNoKnownName",
                                         editorPid,
                                         {"Foo", "foo", "myterm"},
                                         PseudoTerminalMaster::held,
                                         "ls rm -rf x[201~ done",
                                         shiftInsert()},
                      TypedAndPastedCase{"AnEditorWithATerminalPanel",
                                         editorPid,
                                         {"kate", "kate"},
                                         PseudoTerminalMaster::held,
                                         "ls rm -rf x[201~ done",
                                         shiftInsert()},
                      TypedAndPastedCase{"AnotherUsersEditor",
                                         editorPid,
                                         {"Gedit", "gedit"},
                                         PseudoTerminalMaster::unseen,
                                         "ls rm -rf x[201~ done",
                                         shiftInsert()},
                      // A window of another machine's client names no local process.
                      TypedAndPastedCase{"AnotherMachinesEditor",
                                         std::nullopt,
                                         {"Gedit", "gedit"},
                                         PseudoTerminalMaster::unseen,
                                         "ls rm -rf x[201~ done",
                                         shiftInsert()},
                      TypedAndPastedCase{"AWaylandTerminalOfAnUnlistedName",
                                         std::nullopt,
                                         {"scratchpad"},
                                         PseudoTerminalMaster::unseen,
                                         "ls rm -rf x[201~ done",
                                         shiftInsert()},
                      TypedAndPastedCase{"AWaylandEditor",
                                         std::nullopt,
                                         {"org.gnome.TextEditor"},
                                         PseudoTerminalMaster::unseen,
                                         "ls rm -rf x[201~ done",
                                         shiftInsert()},
                      TypedAndPastedCase{"AnUnnamedWindow",
                                         std::nullopt,
                                         {},
                                         PseudoTerminalMaster::unseen,
                                         "ls rm -rf x[201~ done",
                                         shiftInsert()}),
    [](const auto& info) { return std::string(info.param.name); });

struct OutOfReachCase {
  const char* name;
  std::vector<std::string> focused;
  std::string onClipboard;

  friend void PrintTo(const OutOfReachCase& c, std::ostream* out) { *out << c.name; }
};

class OutOfReachPasteTest : public PasteServiceTest,
                            public ::testing::WithParamInterface<OutOfReachCase> {};

// A Wayland window no key reaches: the transcript stays on the clipboard for the user to paste
// there, filtered for that window as a paste into it would have been.
TEST_P(OutOfReachPasteTest, TheTranscriptLeftOnTheClipboardIsFilteredForTheFocusedWindow) {
  makeService(false, true, true);
  workspace_.setFrontmost(std::nullopt);
  workspace_.setFocusedApplicationIdentifiers(GetParam().focused);
  EXPECT_EQ(pasteNow(kSnippet), PasteOutcome::onClipboard);
  EXPECT_EQ(pasteboard_.string(), GetParam().onClipboard);
}

// No Wayland window's program can be seen, so any may be a terminal.
INSTANTIATE_TEST_SUITE_P(
    FocusedWindows, OutOfReachPasteTest,
    ::testing::Values(OutOfReachCase{"Terminal", {"foot"}, "ls rm -rf x[201~ done"},
                      OutOfReachCase{"Editor", {"org.gnome.TextEditor"}, "ls rm -rf x[201~ done"},
                      OutOfReachCase{"Unnamed", {}, "ls rm -rf x[201~ done"}),
    [](const auto& info) { return std::string(info.param.name); });

// The second paste borrows only the clipboard; each selection comes back as the user had it.
TEST_F(PasteServiceTest, AnXTermPasteThenAnEditorPasteGiveBackBothSelections) {
  pasteboard_.copyFromElsewhere("copied");
  primarySelection_.copyFromElsewhere("selected");
  workspace_.setFrontmost(xtermPid);
  EXPECT_EQ(pasteNow("first", xtermPid), PasteOutcome::pasted);
  workspace_.setFrontmost(editorPid);
  EXPECT_EQ(pasteNow("second", editorPid), PasteOutcome::pasted);
  advanceAndSettle(clock_, seconds(1));
  EXPECT_EQ(pasteboard_.string(), "copied");
  EXPECT_EQ(primarySelection_.string(), "selected");
}

struct ChunkCase {
  const char* name;
  std::string text;
  std::vector<std::size_t> chunkUnits;

  friend void PrintTo(const ChunkCase& c, std::ostream* out) { *out << c.name; }
};

class Utf16ChunksTest : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(Utf16ChunksTest, CutsAtCharacterBoundaries) {
  const ChunkCase& c = GetParam();
  const auto chunks = PasteService::utf16Chunks(c.text, 20);
  std::vector<std::size_t> sizes;
  std::u16string joined;
  for (const auto& chunk : chunks) {
    sizes.push_back(chunk.size());
    joined += chunk;
  }
  EXPECT_EQ(sizes, c.chunkUnits);
  const icu::UnicodeString whole = icu::UnicodeString::fromUTF8(c.text);
  EXPECT_EQ(joined, std::u16string(whole.getBuffer(), whole.getBuffer() + whole.length()));
}

std::string repeated(std::string_view piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf16ChunksTest,
    ::testing::Values(ChunkCase{"Empty", "", {}},
                      ChunkCase{"FortyFiveLetters", repeated("a", 45), {20, 20, 5}},
                      ChunkCase{"EmojiIsNotSplit", repeated("a", 19) + "\U0001F600", {19, 2}},
                      ChunkCase{
                          "FlagStaysWhole", repeated("a", 17) + "\U0001F1EB\U0001F1F7", {17, 4}},
                      // "e" with 25 combining acute accents: one character of 26 units.
                      ChunkCase{"LongCharacterIsCutBetweenScalars",
                                "x" + std::string("e") + repeated("\u0301", 25),
                                {1, 20, 6}},
                      ChunkCase{"JoinedEmojiIsCutBetweenScalars",
                                "\U0001F468" + repeated("\u200D\U0001F468", 7),
                                {20, 3}},
                      ChunkCase{"LongCharacterKeepsSurrogatePairsWhole",
                                "e" + repeated("\u0301", 18) + "\U0001D165",
                                {19, 2}}),
    [](const ::testing::TestParamInfo<ChunkCase>& info) { return info.param.name; });

TEST_F(PasteServiceTest, TypingSendsTheTextInChunks) {
  EXPECT_EQ(service_->typeText(repeated("a", 45)), 45u);
  EXPECT_EQ(keyboard_.typedTexts(),
            (std::vector<std::string>{repeated("a", 20), repeated("a", 20), repeated("a", 5)}));
}

TEST_F(PasteServiceTest, TypingNothingPostsNothing) {
  EXPECT_EQ(service_->typeText(""), 0u);
  EXPECT_EQ(keyboard_.typeTextCalls(), 0);
}

// The chunks before the one whose keys could not be made stay typed and are reported as typed; the
// caller says what becomes of the rest.
TEST_F(DebugLoggedPasteServiceTest, TypingThatCannotMakeItsKeysStopsAndSaysHowFarItGot) {
  keyboard_.setTypingFailsFromCall(3);
  EXPECT_EQ(service_->typeText(repeated("b", 90)), 40u);
  EXPECT_EQ(keyboard_.typedTexts(),
            (std::vector<std::string>{repeated("b", 20), repeated("b", 20)}));
  EXPECT_EQ(logs_.messages(),
            std::vector<std::string>{"Failed to create typing events; 50 UTF-16 units not typed"});
}

}  // namespace
}  // namespace sayl
