// The hot key, the paste and the typing against a private X server, with xdotool as the user's
// keyboard and a test window or a terminal in another process as the application in front.

#include <linux/input-event-codes.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

#include <signal.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include "app/settings/settings_manager.h"
#include "app/text/hotkey_monitor.h"
#include "app/text/paste_service.h"
#include "app/text/testing/session_hotkey_test.h"
#include "app/text/word_remapping.h"
#include "platform/async/detached_task.h"
#include "platform/clock/clock.h"
#include "platform/desktop/desktop_services.h"
#include "platform/desktop/testing/alacritty_terminal.h"
#include "platform/desktop/testing/gnome_terminal.h"
#include "platform/desktop/testing/program_folder.h"
#include "platform/desktop/testing/test_window.h"
#include "platform/desktop/testing/window_manager.h"
#include "platform/desktop/testing/x11_clipboard_owner.h"
#include "platform/desktop/testing/x11_test_environment.h"
#include "platform/desktop/testing/xterm_terminal.h"
#include "platform/input/input_backend.h"
#include "platform/input/testing/fake_synthetic_keyboard.h"
#include "platform/log/capture_sink.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/event_limit.h"
#include "platform/testing/wait_until.h"

namespace sayl {
namespace {

using platform::desktop::testing::AlacrittyTerminal;
using platform::desktop::testing::GnomeTerminal;
using platform::desktop::testing::ProgramFolder;
using platform::desktop::testing::TestWindow;
using platform::desktop::testing::X11ClipboardOwner;
using platform::desktop::testing::X11TerminalWindow;
using platform::desktop::testing::XTermTerminal;
using platform::testing::waitUntil;

// A private X server, and a private session bus for the accessibility fallback.
const auto* const kEnvironment = platform::desktop::testing::useX11TestEnvironment(true);

// Keys by X key code (evdev + 8): xdotool given a modifier's name may press both sides.
void xdotool(const std::string& arguments) {
  ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
}
const std::string rightAlt = std::to_string(KEY_RIGHTALT + 8);

// Runs the Qt event loop for a while (the clipboard this process owns is served meanwhile).
void pumpFor(std::chrono::milliseconds duration) { platform::testing::letEventsRunFor(duration); }

class HotkeyPasteX11Test : public testing::SessionHotkeyTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(input_.roads.listen, platform::input::ListenRoad::xinput2);
    makeMonitor();
    paste_ = std::make_unique<PasteService>(
        settings_.manager(),
        PasteService::Platform{*desktop_.pasteboard, *desktop_.workspace, *desktop_.accessibility,
                               *input_.keyboard, *input_.layout, platform::clock::continuousClock(),
                               true, desktop_.primarySelection.get()});
  }

  void TearDown() override {
    paste_.reset();
    SessionHotkeyTest::TearDown();
  }

  std::optional<PasteOutcome> pasteInto(const std::string& text,
                                        std::optional<std::int32_t> target) {
    const auto task = platform::async::DetachedTask<PasteOutcome>::start(
        [this, text, target] { return paste_->pasteTranscript(text, target); });
    std::optional<PasteOutcome> result;
    platform::async::DetachedTask<void>::start(
        [&]() -> QCoro::Task<void> { result = co_await task.value(); });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, "the paste to end"));
    return result;
  }

  std::unique_ptr<PasteService> paste_;
};

TEST_F(HotkeyPasteX11Test, HeldRightAltStartsAndStops) {
  monitor_->startMonitoring();
  ASSERT_TRUE(monitor_->isTapActive());
  xdotool("keydown " + rightAlt);
  ASSERT_TRUE(waitForEvents({DictationEvent::start}));
  pumpFor(std::chrono::milliseconds(500));
  xdotool("keyup " + rightAlt);
  EXPECT_TRUE(waitForEvents({DictationEvent::start, DictationEvent::stop}));
}

TEST_F(HotkeyPasteX11Test, DoubleTapOfRightAltLocksUntilTheNextPress) {
  monitor_->startMonitoring();
  ASSERT_TRUE(monitor_->isTapActive());
  xdotool("keydown " + rightAlt + " keyup " + rightAlt + " keydown " + rightAlt + " keyup " +
          rightAlt);
  ASSERT_TRUE(waitForEvents({DictationEvent::start, DictationEvent::stop, DictationEvent::restart,
                             DictationEvent::locked}));
  pumpFor(std::chrono::milliseconds(500));
  xdotool("keydown " + rightAlt + " keyup " + rightAlt);
  EXPECT_TRUE(waitForEvents({DictationEvent::start, DictationEvent::stop, DictationEvent::restart,
                             DictationEvent::locked, DictationEvent::stop}));
}

TEST_F(HotkeyPasteX11Test, AHotKeyWithAKeyIsKeptFromTheWindow) {
  TestWindow window;
  settings_.manager().setHotkey({KeyboardKey::f, {}});
  monitor_->startMonitoring();
  const std::string f = std::to_string(KEY_F + 8);
  xdotool("keydown " + f);
  ASSERT_TRUE(waitForEvents({DictationEvent::start}));
  pumpFor(std::chrono::milliseconds(1200));
  xdotool("keyup " + f);
  ASSERT_TRUE(waitForEvents({DictationEvent::start, DictationEvent::stop}));
  xdotool("key " + std::to_string(KEY_X + 8));
  EXPECT_TRUE(window.waitForText("x"));
}

// A window with a menu bar opens it when Alt goes down and up alone; after a dictation on the
// default hot key the paste must still reach the text field.
TEST_F(HotkeyPasteX11Test, AfterAHeldRightAltThePasteReachesAWindowWithAMenuBar) {
  TestWindow window;
  monitor_->startMonitoring();
  xdotool("keydown " + rightAlt);
  ASSERT_TRUE(waitForEvents({DictationEvent::start}));
  pumpFor(std::chrono::milliseconds(500));
  xdotool("keyup " + rightAlt);
  ASSERT_TRUE(waitForEvents({DictationEvent::start, DictationEvent::stop}));
  const std::optional<PasteOutcome> pasted = pasteInto("After the hold.", window.pid());
  ASSERT_EQ(pasted, PasteOutcome::pasted);
  EXPECT_TRUE(window.waitForText("After the hold."));
}

TEST_F(HotkeyPasteX11Test, TranscriptIsPastedIntoTheWindowAndTheClipboardComesBack) {
  TestWindow window;
  desktop_.pasteboard->setString("what the user had copied");
  const std::optional<PasteOutcome> pasted = pasteInto("Hello from the hot key.", window.pid());
  ASSERT_EQ(pasted, PasteOutcome::pasted);
  EXPECT_TRUE(window.waitForText("Hello from the hot key."));
  EXPECT_TRUE(
      waitUntil([&] { return desktop_.pasteboard->string() == "what the user had copied"; }));
}

// Holds a process up (SIGSTOP) until it goes, as a window busy or swapped out is: its events wait
// unread meanwhile.
class Stopped {
 public:
  explicit Stopped(pid_t pid) : pid_(pid) { ::kill(pid_, SIGSTOP); }
  ~Stopped() { resume(); }
  Stopped(const Stopped&) = delete;
  Stopped& operator=(const Stopped&) = delete;

  void resume() {
    if (pid_ != 0) ::kill(std::exchange(pid_, 0), SIGCONT);
  }

 private:
  pid_t pid_;
};

struct BusyCase {
  const char* name;
  std::chrono::milliseconds busy;

  friend void PrintTo(const BusyCase& c, std::ostream* out) { *out << c.name; }
};

class HotkeyPasteBusyWindowTest : public HotkeyPasteX11Test,
                                  public ::testing::WithParamInterface<BusyCase> {};

// A window that does not read its events for seconds after the paste keys asks for the clipboard
// only then: it gets the transcript, and the user has their clipboard back afterwards.
TEST_P(HotkeyPasteBusyWindowTest, ABusyWindowGetsTheTranscriptAndTheUserTheirClipboard) {
  TestWindow window;
  desktop_.pasteboard->setString("the user's password");
  Stopped busy(window.pid());
  ASSERT_EQ(pasteInto("Past a busy window.", window.pid()), PasteOutcome::pasted);
  pumpFor(GetParam().busy);
  busy.resume();
  EXPECT_TRUE(window.waitForText("Past a busy window."));
  EXPECT_TRUE(waitUntil([&] { return desktop_.pasteboard->string() == "the user's password"; },
                        "the user's clipboard to come back"));
  EXPECT_EQ(window.text(), "Past a busy window.");
}

// A terminal with bracketed paste off runs what it is given as typed: busy at the paste keys, it
// must still get the transcript, and nothing of what the user had copied or selected.
TEST_P(HotkeyPasteBusyWindowTest, ABusyTerminalRunsNothingOfTheUsersClipboard) {
  ASSERT_NE(desktop_.primarySelection, nullptr);
  XTermTerminal terminal;
  desktop_.pasteboard->setString("echo copied");
  desktop_.primarySelection->setString("echo selected");
  Stopped busy(terminal.pid());
  ASSERT_EQ(pasteInto("Past a busy terminal.", terminal.pid()), PasteOutcome::pasted);
  pumpFor(GetParam().busy);
  busy.resume();
  EXPECT_TRUE(terminal.waitForText("Past a busy terminal."));
  EXPECT_TRUE(waitUntil(
      [&] {
        return desktop_.pasteboard->string() == "echo copied" &&
               desktop_.primarySelection->string() == "echo selected";
      },
      "the user's clipboard and selection to come back"));
  EXPECT_EQ(terminal.text(), "Past a busy terminal.");
}

INSTANTIATE_TEST_SUITE_P(Delays, HotkeyPasteBusyWindowTest,
                         ::testing::Values(BusyCase{"TwoSeconds", std::chrono::seconds(2)},
                                           BusyCase{"ThreeSeconds", std::chrono::seconds(3)}),
                         [](const auto& info) { return std::string(info.param.name); });

// The window goes as the paste begins: the user has their clipboard back, and the log says what
// happened, not that the clipboard could not be taken.
TEST_F(HotkeyPasteX11Test, ATargetThatEndsAsThePasteBeginsLeavesTheUserTheirClipboard) {
  const platform::log::ScopedCaptureSink log;
  auto window = std::make_unique<TestWindow>();
  desktop_.pasteboard->setString("what the user had copied");
  const auto task = platform::async::DetachedTask<PasteOutcome>::start(
      [this, pid = window->pid()] { return paste_->pasteTranscript("Nobody there.", pid); });
  window.reset();
  ASSERT_TRUE(waitUntil([&] { return task.isFinished(); }, "the paste to end"));
  EXPECT_TRUE(waitUntil([&] { return desktop_.pasteboard->string() == "what the user had copied"; },
                        "the user's clipboard to come back"));
  EXPECT_FALSE(log.loggedStartingWith("The clipboard could not be taken"));
}

struct QuitCase {
  const char* name;
  // When the application quits after the paste's start; none: as soon as it started.
  std::optional<std::chrono::milliseconds> afterThePaste;

  friend void PrintTo(const QuitCase& c, std::ostream* out) { *out << c.name; }
};

class HotkeyPasteQuitTest : public HotkeyPasteX11Test,
                            public ::testing::WithParamInterface<QuitCase> {};

// The application quits at a moment of a paste: the user has their clipboard and primary
// selection as they were before it, and the clipboard manager keeps the clipboard once the
// application is gone.
TEST_P(HotkeyPasteQuitTest, TheUserHasTheirSelectionsAsTheyWereWheneverTheApplicationQuits) {
  ASSERT_NE(desktop_.primarySelection, nullptr);
  const auto manager = X11ClipboardOwner::clipboardManager();
  XTermTerminal terminal;
  desktop_.pasteboard->setString("what the user had copied");
  desktop_.primarySelection->setString("what the user had selected");
  const auto task = platform::async::DetachedTask<PasteOutcome>::start(
      [this, pid = terminal.pid()] { return paste_->pasteTranscript("Cut short.", pid); });
  if (const std::optional<std::chrono::milliseconds> after = GetParam().afterThePaste) {
    ASSERT_TRUE(waitUntil([&] { return task.isFinished(); }, "the paste to end"));
    pumpFor(*after);
  }
  paste_->prepareToQuit();
  EXPECT_EQ(desktop_.primarySelection->string(), "what the user had selected");
  // The manager took the clipboard over, with the user's text.
  EXPECT_TRUE(waitUntil([] { return !QGuiApplication::clipboard()->ownsClipboard(); },
                        "the manager to take the clipboard over"));
  EXPECT_EQ(desktop_.pasteboard->string(), "what the user had copied");
  pumpFor(std::chrono::milliseconds(200));
  if (!GetParam().afterThePaste) {
    EXPECT_EQ(terminal.text(), "");
  }
  EXPECT_EQ(desktop_.pasteboard->string(), "what the user had copied");
  EXPECT_EQ(desktop_.primarySelection->string(), "what the user had selected");
}

INSTANTIATE_TEST_SUITE_P(
    Moments, HotkeyPasteQuitTest,
    ::testing::Values(QuitCase{"BeforeTheKeys", std::nullopt},
                      QuitCase{"AsThePasteEnds", std::chrono::milliseconds(0)},
                      QuitCase{"HalfASecondAfter", std::chrono::milliseconds(500)},
                      QuitCase{"ASecondAfter", std::chrono::milliseconds(1000)}),
    [](const auto& info) { return std::string(info.param.name); });

// The longest the event loop went without running while one watched, by a timer it runs every
// few milliseconds meanwhile.
class LongestHold {
 public:
  LongestHold() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const auto now = std::chrono::steady_clock::now();
      longest_ = std::max(longest_, now - last_);
      last_ = now;
    });
    timer_.start(5);
  }

  std::chrono::steady_clock::duration longest() const { return longest_; }

 private:
  QTimer timer_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration longest_{};
};

// How long a paste may hold the event loop at once: the bound of a read of the clipboard, and room
// for a busy machine. Reading the clipboard as Qt does holds it for seconds a format.
const auto kHeldAtMost = platform::testing::heldAtMost(platform::desktop::kPasteboardReadLimit);

// Another application owns the clipboard, and the paste is told of it first, as it is after the
// user copied something.
std::unique_ptr<X11ClipboardOwner> ownedElsewhere(platform::desktop::Pasteboard& pasteboard,
                                                  std::unique_ptr<X11ClipboardOwner> owner) {
  const std::int64_t before = pasteboard.changeCount();
  EXPECT_TRUE(waitUntil([&] { return pasteboard.changeCount() > before; }, "the new owner"));
  return owner;
}

// A hung application owns the clipboard: the paste reads it for the bound once, and since nothing
// of it could be read, leaves the transcript there rather than an empty clipboard.
TEST_F(HotkeyPasteX11Test, AClipboardOwnerThatNeverAnswersCostsThePasteOnlyItsBound) {
  TestWindow window;
  const auto owner = ownedElsewhere(*desktop_.pasteboard, X11ClipboardOwner::silent());
  const LongestHold hold;
  ASSERT_EQ(pasteInto("Past a hung owner.", window.pid()), PasteOutcome::pasted);
  EXPECT_TRUE(window.waitForText("Past a hung owner."));
  // Nothing marks a give-back that does not come: the loop runs past the moment it would.
  pumpFor(
      std::chrono::duration_cast<std::chrono::milliseconds>(PasteService::clipboardRestoreLimit) +
      std::chrono::milliseconds(500));
  EXPECT_EQ(desktop_.pasteboard->string(), "Past a hung owner.");
  EXPECT_LT(hold.longest(), kHeldAtMost);
}

// xterm pastes the primary selection, and both selections are read to be given back: with a hung
// owner of each, the paste still holds the event loop for one bound.
TEST_F(HotkeyPasteX11Test, HungOwnersOfBothSelectionsCostThePasteOneBound) {
  ASSERT_NE(desktop_.primarySelection, nullptr);
  XTermTerminal terminal;
  const auto clipboardOwner = ownedElsewhere(*desktop_.pasteboard, X11ClipboardOwner::silent());
  const auto primaryOwner =
      ownedElsewhere(*desktop_.primarySelection, X11ClipboardOwner::silent("PRIMARY"));
  const LongestHold hold;
  ASSERT_EQ(pasteInto("Past two hung owners.", terminal.pid()), PasteOutcome::pasted);
  EXPECT_TRUE(terminal.waitForText("Past two hung owners."));
  EXPECT_LT(hold.longest(), kHeldAtMost);
}

// An application offering thousands of formats: the paste reads what the bound lets through, the
// text first, and gives it back, without holding the event loop longer either time.
TEST_F(HotkeyPasteX11Test, AClipboardOwnerWithThousandsOfFormatsCostsThePasteOnlyItsBound) {
  TestWindow window;
  const auto owner = ownedElsewhere(
      *desktop_.pasteboard, X11ClipboardOwner::withFormats(20000, {"what the user had copied"}));
  const LongestHold hold;
  ASSERT_EQ(pasteInto("Past a great many formats.", window.pid()), PasteOutcome::pasted);
  EXPECT_TRUE(window.waitForText("Past a great many formats."));
  EXPECT_TRUE(waitUntil([&] { return desktop_.pasteboard->string() == "what the user had copied"; },
                        "the user's text to come back"));
  EXPECT_LT(hold.longest(), kHeldAtMost);
}

struct TextFormCase {
  const char* name;
  X11ClipboardOwner::Text offered;

  friend void PrintTo(const TextFormCase& c, std::ostream* out) { *out << c.name; }
};

class HotkeyPasteTextFormTest : public HotkeyPasteX11Test,
                                public ::testing::WithParamInterface<TextFormCase> {};

// An owner whose only form of text is an older one (COMPOUND_TEXT, TEXT, Latin-1's STRING) has its
// text back after the paste, converted as the X11 rules say.
TEST_P(HotkeyPasteTextFormTest, TheUsersTextInItsOnlyFormComesBack) {
  TestWindow window;
  const auto owner =
      ownedElsewhere(*desktop_.pasteboard, X11ClipboardOwner::withFormats(0, GetParam().offered));
  ASSERT_EQ(pasteInto("Past an older form.", window.pid()), PasteOutcome::pasted);
  EXPECT_TRUE(window.waitForText("Past an older form."));
  EXPECT_TRUE(waitUntil([&] { return desktop_.pasteboard->string() == "caf\u00e9 au lait"; },
                        "the user's text to come back"))
      << desktop_.pasteboard->string().value_or("(none)");
}

INSTANTIATE_TEST_SUITE_P(
    Forms, HotkeyPasteTextFormTest,
    ::testing::Values(TextFormCase{"CompoundText", {"caf\xe9 au lait", "COMPOUND_TEXT"}},
                      TextFormCase{"Text", {"caf\u00e9 au lait", "TEXT"}},
                      TextFormCase{"Latin1String", {"caf\xe9 au lait", "STRING"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A clipboard larger than can be kept to give back is left to its owner: the transcript is typed.
TEST_F(HotkeyPasteX11Test, AClipboardTooLargeToKeepStaysWithItsOwner) {
  TestWindow window;
  const auto owner =
      ownedElsewhere(*desktop_.pasteboard, X11ClipboardOwner::withLargeData(100 * 1024 * 1024));
  const std::int64_t before = desktop_.pasteboard->changeCount();
  ASSERT_EQ(pasteInto("Past a huge clipboard.", window.pid()), PasteOutcome::pasted);
  EXPECT_TRUE(window.waitForText("Past a huge clipboard."));
  EXPECT_EQ(desktop_.pasteboard->changeCount(), before);
  EXPECT_TRUE(desktop_.pasteboard->contents().tooLarge ==
              std::vector<std::string>{"application/x-sayl-large"});
}

// xterm takes Ctrl+V for a control character and pastes the primary selection with Shift+Insert:
// the transcript reaches its shell through that selection, and afterwards the user has their
// clipboard and their selection back.
TEST_F(HotkeyPasteX11Test, TheTranscriptReachesAnXTermAndBothSelectionsComeBack) {
  ASSERT_NE(desktop_.primarySelection, nullptr);
  XTermTerminal terminal;
  desktop_.pasteboard->setString("what the user had copied");
  desktop_.primarySelection->setString("what the user had selected");
  ASSERT_EQ(pasteInto("Hello from the hot key.", terminal.pid()), PasteOutcome::pasted);
  EXPECT_TRUE(terminal.waitForText("Hello from the hot key."));
  EXPECT_TRUE(waitUntil(
      [&] {
        return desktop_.pasteboard->string() == "what the user had copied" &&
               desktop_.primarySelection->string() == "what the user had selected";
      },
      "the user's clipboard and selection to come back"));
}

struct TerminalCase {
  const char* name;
  bool (*available)();
  // Starts it, from a program of its own in `folder` where it runs one.
  std::function<std::unique_ptr<X11TerminalWindow>(ProgramFolder& folder)> start;

  friend void PrintTo(const TerminalCase& c, std::ostream* out) { *out << c.name; }
};

bool installed() { return true; }

// xterm with a class and instance of the user's own, run as `program`.
std::unique_ptr<X11TerminalWindow> xtermOfItsOwnClass(const std::filesystem::path& program) {
  return std::make_unique<XTermTerminal>(std::vector<std::string>{"-class", "Foo", "-name", "foo"},
                                         program.string());
}

// Terminals that go by no name a terminal is known by: a renamed copy of xterm, and one whose
// program file was renamed and is started by a wrapper under the old name, as Nix installs
// programs. Both of a class of their own.
const TerminalCase kRenamedXTerm{"RenamedXTermOfItsOwnClass", installed, [](ProgramFolder& folder) {
                                   return xtermOfItsOwnClass(folder.copy("xterm", "myterm"));
                                 }};
const TerminalCase kWrappedXTerm{
    "XTermWrappedUnderAnotherName", installed, [](ProgramFolder& folder) {
      return xtermOfItsOwnClass(
          folder.wrapper(folder.copy("xterm", ".myterm-wrapped"), "myterm", "myterm"));
    }};

class HotkeyPasteTerminalTest : public HotkeyPasteX11Test,
                                public ::testing::WithParamInterface<TerminalCase> {};

// A snippet holding line breaks, an escape sequence and the end-of-paste marker reaches the
// terminal's program as plain words, pasted or typed: nothing there runs or acts as a key, also
// in a terminal whose window goes by a class of its user's own (a drop-down or scratchpad one).
TEST_P(HotkeyPasteTerminalTest, ATerminalReceivesNoControlCharacterFromADictation) {
  if (!GetParam().available()) GTEST_SKIP() << GetParam().name << " is not installed";
  ProgramFolder folder;
  const std::unique_ptr<X11TerminalWindow> terminal = GetParam().start(folder);
  const std::string snippet = "ls\nrm -rf x\x1b[201~\r\ndone\x1b";
  const std::string received = "ls rm -rf x[201~ done";
  ASSERT_EQ(pasteInto(snippet, terminal->pid()), PasteOutcome::pasted);
  ASSERT_TRUE(terminal->waitForText(received));
  EXPECT_EQ(paste_->typeText(snippet), snippet.size());
  EXPECT_TRUE(terminal->waitForText(received + received));
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, HotkeyPasteTerminalTest,
    ::testing::Values(
        TerminalCase{"XTerm", installed,
                     [](ProgramFolder&) { return std::make_unique<XTermTerminal>(); }},
        TerminalCase{"XTermOfItsOwnClass", installed,
                     [](ProgramFolder&) {
                       return std::make_unique<XTermTerminal>(
                           std::vector<std::string>{"-name", "scratch", "-class", "Scratchpad"});
                     }},
        TerminalCase{"AlacrittyOfItsOwnClass", &AlacrittyTerminal::available,
                     [](ProgramFolder&) {
                       return std::make_unique<AlacrittyTerminal>(
                           std::vector<std::string>{"--class", "dropdown,Dropdown"});
                     }},
        kRenamedXTerm, kWrappedXTerm,
        // Its program cannot be seen: it may be a terminal, and is one.
        TerminalCase{"XTermOfItsOwnClassNamingNoProcess", installed,
                     [](ProgramFolder&) {
                       auto terminal = xtermOfItsOwnClass(ProgramFolder::locate("xterm"));
                       terminal->forgetProcessId();
                       return terminal;
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

class LiveTypingTerminalTest : public HotkeyPasteX11Test,
                               public ::testing::WithParamInterface<TerminalCase> {};

// A word remapping that ends in a line break ("over" as "\n"), typed live into a terminal while
// the user speaks: the words arrive, and the line break runs nothing as a command, whatever the
// terminal is called.
TEST_P(LiveTypingTerminalTest, ARemappedLineBreakTypedLiveRunsNothing) {
  ProgramFolder folder;
  const std::unique_ptr<X11TerminalWindow> terminal = GetParam().start(folder);
  const std::string typed =
      applyWordRemappings("echo done over", {WordRemapping{{}, true, "over", "\\n"}});
  ASSERT_EQ(typed, "echo done \n");
  EXPECT_EQ(paste_->typeText(typed), typed.size());
  EXPECT_TRUE(terminal->waitForText("echo done  "));
  EXPECT_TRUE(paste_->lastTypedIntoTerminal());
}

INSTANTIATE_TEST_SUITE_P(Terminals, LiveTypingTerminalTest,
                         ::testing::Values(kRenamedXTerm, kWrappedXTerm),
                         [](const auto& info) { return std::string(info.param.name); });

// GNOME's terminal asks a new clipboard owner for its TARGETS at once and takes its paste key
// only once it has learnt that the clipboard holds text: the transcript must be on offer, with
// nobody's clipboard empty in between, before the keys come. Once with the clipboard empty
// before (its paste key off until then), once with the user's text on it.
TEST_F(HotkeyPasteX11Test, TheTranscriptReachesAGnomeTerminal) {
  if (!GnomeTerminal::available()) GTEST_SKIP() << "gnome-terminal is not installed";
  desktop_.pasteboard->clearContents();
  platform::desktop::testing::WindowManager windowManager;
  GnomeTerminal terminal;
  ASSERT_EQ(pasteInto("Into an empty clipboard.", terminal.pid()), PasteOutcome::pasted);
  EXPECT_TRUE(terminal.waitForText("Into an empty clipboard."));
  ASSERT_TRUE(waitUntil([&] { return !desktop_.pasteboard->string().has_value(); },
                        "the empty clipboard to come back"));

  desktop_.pasteboard->setString("what the user had copied");
  ASSERT_EQ(pasteInto(" Over the user's.", terminal.pid()), PasteOutcome::pasted);
  EXPECT_TRUE(terminal.waitForText("Into an empty clipboard. Over the user's."));
  EXPECT_TRUE(
      waitUntil([&] { return desktop_.pasteboard->string() == "what the user had copied"; }));
}

// A window that never names its process still has the focus, and the transcript reaches it.
TEST_F(HotkeyPasteX11Test, TheTranscriptReachesAFocusedWindowThatNamesNoProcess) {
  TestWindow window;
  window.forgetProcessId();
  ASSERT_EQ(pasteInto("Hello without a process id.", std::nullopt), PasteOutcome::pasted);
  EXPECT_TRUE(window.waitForText("Hello without a process id."));
}

// Its program cannot be seen, and it may be a terminal: a snippet reaches its text field as it
// would a terminal's, the same typed as pasted.
TEST_F(HotkeyPasteX11Test, AWindowThatNamesNoProcessGetsTheSameWordsTypedAndPasted) {
  TestWindow window;
  window.forgetProcessId();
  const std::string snippet = "ls\nrm -rf x\x1b[201~\r\ndone\x1b";
  const std::string received = "ls rm -rf x[201~ done";
  EXPECT_EQ(paste_->typeText(snippet), snippet.size());
  ASSERT_TRUE(window.waitForText(received));
  ASSERT_EQ(pasteInto(snippet, std::nullopt), PasteOutcome::pasted);
  EXPECT_TRUE(window.waitForText(received + received));
}

// An editor with a terminal panel may have its terminal in front: its text field gets what a
// terminal would, the same typed as pasted, and the paste reaches it.
TEST_F(HotkeyPasteX11Test, AProgramHostingATerminalGetsNoLineBreakTypedOrPasted) {
  TestWindow window(TestWindow::Holding::terminalPanel);
  const std::string snippet = "ls\nrm -rf x\x1b[201~\r\ndone\x1b";
  const std::string received = "ls rm -rf x[201~ done";
  EXPECT_EQ(paste_->typeText(snippet), snippet.size());
  ASSERT_TRUE(window.waitForText(received));
  ASSERT_EQ(pasteInto(snippet, window.pid()), PasteOutcome::pasted);
  EXPECT_TRUE(window.waitForText(received + received));
}

// Where no key can be posted, the transcript still reaches the focused text field.
TEST_F(HotkeyPasteX11Test, WithoutSyntheticKeysThePasteStillReachesTheWindow) {
  TestWindow window;
  // The window's accessible objects appear on the bus a moment after the window (longer on a
  // busy machine).
  ASSERT_TRUE(waitUntil([&] {
    return desktop_.accessibility->replaceFocusedSelection("") !=
           platform::desktop::TextInsertionFailure::focusedElementNotFound;
  }));
  platform::input::testing::FakeSyntheticKeyboard refusing;
  refusing.setPostingFails(true);
  paste_ = std::make_unique<PasteService>(
      settings_.manager(),
      PasteService::Platform{*desktop_.pasteboard, *desktop_.workspace, *desktop_.accessibility,
                             refusing, *input_.layout, platform::clock::continuousClock(), true});
  EXPECT_EQ(pasteInto("Through the fallback.", window.pid()), PasteOutcome::pasted);
  EXPECT_TRUE(window.waitForText("Through the fallback.")) << window.text();
}

TEST_F(HotkeyPasteX11Test, TextIsTypedIntoTheWindow) {
  TestWindow window;
  const std::string text = "Typed live: café, Straße — done.";
  EXPECT_EQ(paste_->typeText(text), text.size());
  EXPECT_TRUE(window.waitForText(text));
}

// Our own keys pass the hot key unseen, also while the hot key is held.
TEST_F(HotkeyPasteX11Test, OwnTypingDuringAHoldDoesNotInterruptIt) {
  TestWindow window;
  monitor_->startMonitoring();
  xdotool("keydown " + rightAlt);
  ASSERT_TRUE(waitForEvents({DictationEvent::start}));
  EXPECT_EQ(paste_->typeText("abc"), 3u);
  pumpFor(std::chrono::milliseconds(300));
  xdotool("keyup " + rightAlt);
  EXPECT_TRUE(waitForEvents({DictationEvent::start, DictationEvent::stop}));
}

}  // namespace
}  // namespace sayl
