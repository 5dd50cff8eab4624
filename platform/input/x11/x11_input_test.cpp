#include <QClipboard>
#include <QGuiApplication>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/desktop/testing/test_window.h"
#include "platform/desktop/testing/x11_test_environment.h"
#include "platform/desktop/testing/xterm_terminal.h"
#include "platform/desktop/testing/xvfb_server.h"
#include "platform/input/testing/off_layout_text.h"
#include "platform/input/x11/x11_input_access_probe.h"
#include "platform/input/x11/x11_key_event_source.h"
#include "platform/input/x11/x11_keyboard_layout.h"
#include "platform/input/x11/x11_synthetic_keyboard.h"
#include "platform/log/capture_sink.h"
#include "platform/log/log_record.h"
#include "platform/log/log_settings.h"
#include "platform/testing/event_limit.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/wait_until.h"

namespace platform::input::x11 {
namespace {

using desktop::testing::TestWindow;
using platform::testing::waitUntil;

const auto* const kEnvironment = desktop::testing::useX11TestEnvironment();

// xdotool given a modifier's key symbol (say Alt_R) also presses the other side's key, so tests
// name keys by their X key code (evdev + 8).
std::string x11Code(std::uint32_t keyCode) { return std::to_string(keyCode + 8); }

void xdotool(const std::string& arguments) {
  ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
}

// A source listening on the test's X server, recording every event it is handed.
class X11InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    record();
    if (HasFatalFailure()) return;
    keyboard_ = X11SyntheticKeyboard::open(ledger_);
    ASSERT_NE(keyboard_, nullptr);
  }

  // Starts source_, recording its events and answering by verdict_.
  void record() {
    source_->setHandler([this](const InputEvent& event) {
      events_.push_back(event);
      return verdict_ ? verdict_(event) : Verdict::pass;
    });
    ASSERT_TRUE(source_->start());
  }

  // The key events (not mouse or source events) handed over so far.
  std::vector<InputEvent> keyEvents() const {
    std::vector<InputEvent> keys;
    for (const InputEvent& event : events_) {
      if (event.type == InputEventType::keyDown || event.type == InputEventType::keyUp ||
          event.type == InputEventType::flagsChanged) {
        keys.push_back(event);
      }
    }
    return keys;
  }

  static constexpr std::chrono::milliseconds handlerLimit{100};

  // Starts a source with a handler limit of 100 ms and `grabs`, whose handler is held up by
  // `holdUp` over its first key event.
  void startWithAHandlerHeldUpOnce(std::vector<KeyGrab> grabs, std::function<void()> holdUp) {
    source_->stop();
    source_ = std::make_unique<X11KeyEventSource>(ledger_, handlerLimit);
    source_->setGrabbedKeys(std::move(grabs));
    source_->setHandler([this, holdUp = std::move(holdUp)](const InputEvent& event) mutable {
      events_.push_back(event);
      if (holdUp && event.type != InputEventType::sourceDisabled) std::exchange(holdUp, {})();
      return Verdict::pass;
    });
    ASSERT_TRUE(source_->start());
  }

  ::testing::AssertionResult waitForKeyEvents(std::size_t count) {
    return waitUntil([&] { return keyEvents().size() >= count; },
                     std::to_string(count) + " key events");
  }

  std::shared_ptr<SyntheticEventLedger> ledger_ = std::make_shared<SyntheticEventLedger>();
  std::unique_ptr<X11KeyEventSource> source_ = std::make_unique<X11KeyEventSource>(ledger_);
  std::unique_ptr<X11SyntheticKeyboard> keyboard_;
  std::function<Verdict(const InputEvent&)> verdict_;
  std::vector<InputEvent> events_;
};

struct ModifierCase {
  const char* name;
  std::uint32_t keyCode;
  ModifierFlag flag;
};

class X11ModifierTest : public X11InputTest, public ::testing::WithParamInterface<ModifierCase> {};

TEST_P(X11ModifierTest, ModifierKeysArriveWithTheirCodeAndSide) {
  const ModifierCase& modifier = GetParam();
  xdotool("keydown " + x11Code(modifier.keyCode));
  xdotool("keyup " + x11Code(modifier.keyCode));
  ASSERT_TRUE(waitForKeyEvents(2));
  const std::vector<InputEvent> events = keyEvents();
  EXPECT_EQ(events[0].type, InputEventType::flagsChanged);
  EXPECT_EQ(events[0].keyCode, modifier.keyCode);
  EXPECT_EQ(events[0].flags, ModifierFlags{modifier.flag});
  EXPECT_FALSE(events[0].isSynthetic) << "xdotool's events are not ours";
  EXPECT_EQ(events[1].type, InputEventType::flagsChanged);
  EXPECT_EQ(events[1].keyCode, modifier.keyCode);
  EXPECT_TRUE(events[1].flags.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Sides, X11ModifierTest,
    ::testing::Values(ModifierCase{"Alt_R", KEY_RIGHTALT, ModifierFlag::rightAlt},
                      ModifierCase{"Alt_L", KEY_LEFTALT, ModifierFlag::leftAlt},
                      ModifierCase{"Shift_L", KEY_LEFTSHIFT, ModifierFlag::leftShift},
                      ModifierCase{"Shift_R", KEY_RIGHTSHIFT, ModifierFlag::rightShift},
                      ModifierCase{"Control_L", KEY_LEFTCTRL, ModifierFlag::leftControl},
                      ModifierCase{"Control_R", KEY_RIGHTCTRL, ModifierFlag::rightControl},
                      ModifierCase{"Super_L", KEY_LEFTMETA, ModifierFlag::leftSuper}),
    [](const ::testing::TestParamInfo<ModifierCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(X11InputTest, KeyWithModifierHeldCarriesTheModifier) {
  xdotool("keydown " + x11Code(KEY_RIGHTSHIFT));
  xdotool("key " + x11Code(KEY_A));
  xdotool("keyup " + x11Code(KEY_RIGHTSHIFT));
  ASSERT_TRUE(waitForKeyEvents(4));
  const std::vector<InputEvent> events = keyEvents();
  EXPECT_EQ(events[1].type, InputEventType::keyDown);
  EXPECT_EQ(events[1].keyCode, KEY_A);
  EXPECT_EQ(events[1].flags, ModifierFlags{ModifierFlag::rightShift});
  EXPECT_FALSE(events[1].isAutoRepeat);
  EXPECT_EQ(events[2].type, InputEventType::keyUp);
  EXPECT_EQ(events[2].keyCode, KEY_A);
}

TEST_F(X11InputTest, MouseButtonPressesArriveAndWheelStepsDoNot) {
  xdotool("click 4");
  xdotool("click 1");
  xdotool("click 3");
  xdotool("click 2");
  ASSERT_TRUE(waitUntil([&] { return events_.size() >= 3; }, "three button presses"));
  ASSERT_EQ(events_.size(), 3u);
  EXPECT_EQ(events_[0].type, InputEventType::mouseDown);
  EXPECT_EQ(events_[0].button, MouseButton::left);
  EXPECT_EQ(events_[1].button, MouseButton::right);
  EXPECT_EQ(events_[2].button, MouseButton::other);
}

TEST_F(X11InputTest, OwnSyntheticEventsAreMarkedAndOthersAreNot) {
  const std::vector<KeyStroke> strokes{{KEY_B, true}, {KEY_B, false}};
  ASSERT_TRUE(keyboard_->postKeys(strokes));
  xdotool("key b");
  ASSERT_TRUE(waitForKeyEvents(4));
  const std::vector<InputEvent> events = keyEvents();
  EXPECT_TRUE(events[0].isSynthetic);
  EXPECT_TRUE(events[1].isSynthetic);
  EXPECT_FALSE(events[2].isSynthetic);
  EXPECT_FALSE(events[3].isSynthetic);
}

TEST_F(X11InputTest, GrabbedKeyIsSwallowedOnlyWhenTheHandlerSaysSo) {
  TestWindow window;
  source_->setGrabbedKeys({KeyGrab{KEY_X, {}, false}, KeyGrab{KEY_Z, {}, false}});
  verdict_ = [](const InputEvent& event) {
    return event.type == InputEventType::keyDown && event.keyCode == KEY_X ? Verdict::swallow
                                                                           : Verdict::pass;
  };
  xdotool("type --delay 20 axbzc");
  EXPECT_TRUE(window.waitForText("abzc")) << window.text();
  EXPECT_TRUE(waitForKeyEvents(10)) << "the swallowed key is still seen";
}

TEST_F(X11InputTest, RepeatsOfAHeldGrabbedKeyAreSwallowedAndMarked) {
  TestWindow window;
  source_->setGrabbedKeys({KeyGrab{KEY_F5, {}, false}});
  verdict_ = [](const InputEvent& event) {
    return event.keyCode == KEY_F5 && event.type == InputEventType::keyDown ? Verdict::swallow
                                                                            : Verdict::pass;
  };
  xdotool("keydown " + x11Code(KEY_F5));
  // The server repeats a held key after its repeat delay (660 ms by default).
  const ::testing::AssertionResult repeated = waitUntil(
      [&] {
        const std::vector<InputEvent> events = keyEvents();
        return std::any_of(events.begin(), events.end(),
                           [](const InputEvent& event) { return event.isAutoRepeat; });
      },
      "the server to repeat the held key");
  xdotool("keyup " + x11Code(KEY_F5));
  xdotool("type a");
  ASSERT_TRUE(repeated);
  EXPECT_TRUE(window.waitForText("a")) << window.text();
  const std::vector<InputEvent> events = keyEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_FALSE(events.front().isAutoRepeat) << "the first press is no repeat";
}

TEST_F(X11InputTest, GrabWithModifiersSwallowsOnlyThatCombination) {
  TestWindow window;
  source_->setGrabbedKeys({KeyGrab{KEY_Q, {ModifierFlag::leftShift}, false}});
  verdict_ = [](const InputEvent& event) {
    return event.type == InputEventType::keyDown && event.keyCode == KEY_Q ? Verdict::swallow
                                                                           : Verdict::pass;
  };
  xdotool("type --delay 20 qQq");
  EXPECT_TRUE(window.waitForText("qq")) << window.text();
}

TEST_F(X11InputTest, ReleasedGrabsLetTheKeyThroughAgain) {
  TestWindow window;
  verdict_ = [](const InputEvent&) { return Verdict::swallow; };
  source_->setGrabbedKeys({KeyGrab{KEY_X, {}, true}});
  source_->setGrabbedKeys({});
  xdotool("type --delay 20 xx");
  EXPECT_TRUE(window.waitForText("xx")) << window.text();
}

// A window manager holds Escape with Alt for its own shortcut; the server then refuses a grab of
// Escape with any modifier as a whole. The key is still taken with every other combination, and
// the refusal is logged once, naming what the other client holds, however often the grabs are
// made again.
TEST_F(X11InputTest, AKeyAnotherClientHoldsWithOneCombinationIsTakenWithTheOthers) {
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  const KeyCode escape = XKeysymToKeycode(other, XK_Escape);
  XGrabKey(other, escape, Mod1Mask, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
  XSync(other, False);
  log::ScopedCaptureSink log;

  source_->setGrabbedKeys({KeyGrab{KEY_ESC, {}, true}});
  source_->setGrabbedKeys({});
  source_->setGrabbedKeys({KeyGrab{KEY_ESC, {}, true}});

  // Escape alone, and with Ctrl, is now held by the source: a third client is refused it.
  Display* probe = XOpenDisplay(nullptr);
  ASSERT_NE(probe, nullptr);
  static int refusedCode = 0;
  refusedCode = 0;
  const auto previous = XSetErrorHandler([](Display*, XErrorEvent* error) {
    refusedCode = error->error_code;
    return 0;
  });
  for (const unsigned mask : {0u, static_cast<unsigned>(ControlMask)}) {
    refusedCode = 0;
    XGrabKey(probe, escape, mask, DefaultRootWindow(probe), False, GrabModeAsync, GrabModeAsync);
    XSync(probe, False);
    EXPECT_EQ(refusedCode, BadAccess) << "mask " << mask;
  }
  XSetErrorHandler(previous);
  XCloseDisplay(probe);

  int refusals = 0;
  for (const auto& record : log.records()) {
    if (record.message.find("Another application holds Alt+Escape") != std::string::npos) {
      ++refusals;
    }
  }
  EXPECT_EQ(refusals, 1);
  XCloseDisplay(other);
}

// A key the handler may swallow waits for its verdict, so a handler too slow for it switches the
// source off.
TEST_F(X11InputTest, SlowHandlerDisablesTheSourceUntilEnabled) {
  // Held until the source gives up on it, however long that takes on a busy machine.
  startWithAHandlerHeldUpOnce({KeyGrab{KEY_A, {}, true}}, [this] {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (source_->isEnabled() && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  xdotool("key a");
  ASSERT_TRUE(waitUntil(
      [&] { return !events_.empty() && events_.back().type == InputEventType::sourceDisabled; },
      "the source to disable itself"));
  EXPECT_EQ(events_.back().disableReason, DisableReason::timeout);
  EXPECT_FALSE(source_->isEnabled());
  const std::size_t seen = events_.size();
  xdotool("key b");

  // The server delivers in order: once c arrives, a b the disabled source let through would have.
  source_->enable();
  xdotool("key c");
  ASSERT_TRUE(waitUntil(
      [&] {
        return std::any_of(events_.begin() + seen, events_.end(), [](const InputEvent& event) {
          return event.keyCode == KEY_C && event.type == InputEventType::keyUp;
        });
      },
      "the release of c"));
  EXPECT_EQ(events_[seen].keyCode, KEY_C) << "a disabled source delivers nothing";
}

// Keys typed past a grab: another key, or the grabbed key without the grab's modifiers.
struct UngrabbedKeysCase {
  const char* name;
  KeyGrab grab;
  const char* keys;
  std::uint32_t first;
  std::uint32_t second;
};

void PrintTo(const UngrabbedKeysCase& test, std::ostream* out) { *out << test.name; }

class X11UngrabbedKeysTest : public X11InputTest,
                             public ::testing::WithParamInterface<UngrabbedKeysCase> {};

// A key the server hands to no grab has reached its window before the handler hears of it: a
// handler held up (as typing into this application's own window on a busy machine holds it up)
// keeps the source on, and hears every event in order once it catches up.
TEST_P(X11UngrabbedKeysTest, AHandlerHeldUpOverKeysItCannotSwallowKeepsTheSourceOn) {
  // Nothing marks a source that stays on: the handler is held well past the limit it would have
  // been switched off at.
  startWithAHandlerHeldUpOnce({GetParam().grab},
                              [] { std::this_thread::sleep_for(3 * handlerLimit); });
  xdotool(std::string("key ") + GetParam().keys);
  const auto disabled = [&] {
    return std::any_of(events_.begin(), events_.end(), [](const InputEvent& event) {
      return event.type == InputEventType::sourceDisabled;
    });
  };
  ASSERT_TRUE(waitUntil([&] { return keyEvents().size() >= 4 || disabled(); }, "four key events"));
  EXPECT_FALSE(disabled());
  EXPECT_TRUE(source_->isEnabled());
  const std::vector<InputEvent> keys = keyEvents();
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0].keyCode, GetParam().first);
  EXPECT_EQ(keys[3].keyCode, GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(
    Grabs, X11UngrabbedKeysTest,
    ::testing::Values(UngrabbedKeysCase{"OtherKeys", {KEY_F5, {}, false}, "a b", KEY_A, KEY_B},
                      UngrabbedKeysCase{"TheKeyWithoutItsModifiers",
                                        {KEY_SPACE, {ModifierFlag::leftControl}, false},
                                        "space space",
                                        KEY_SPACE,
                                        KEY_SPACE}),
    [](const ::testing::TestParamInfo<UngrabbedKeysCase>& info) {
      return std::string(info.param.name);
    });

// While the keyboard is frozen for the verdict on a hot key, the server reports a key let go
// meanwhile only to the grab: the modifier released first is heard once and counts as released,
// so that a plain key after the hold does not read as the hot key.
TEST_F(X11InputTest, AModifierLetGoDuringAHotKeysHoldCountsAsReleased) {
  TestWindow window;
  source_->setGrabbedKeys({KeyGrab{KEY_SPACE, {ModifierFlag::leftControl}, false}});
  verdict_ = [](const InputEvent& event) {
    return event.type == InputEventType::keyDown && event.keyCode == KEY_SPACE &&
                   event.flags.contains(ModifierFlag::leftControl)
               ? Verdict::swallow
               : Verdict::pass;
  };
  xdotool("keydown " + x11Code(KEY_LEFTCTRL) + " keydown " + x11Code(KEY_SPACE) + " keyup " +
          x11Code(KEY_LEFTCTRL) + " keyup " + x11Code(KEY_SPACE) + " key a");
  ASSERT_TRUE(window.waitForText("a"));
  ASSERT_TRUE(waitForKeyEvents(6));
  std::vector<std::tuple<std::uint32_t, InputEventType, ModifierFlags>> heard;
  for (const InputEvent& event : keyEvents()) {
    heard.emplace_back(event.keyCode, event.type, event.flags);
  }
  const ModifierFlags control{ModifierFlag::leftControl};
  const std::vector<std::tuple<std::uint32_t, InputEventType, ModifierFlags>> expected{
      {KEY_LEFTCTRL, InputEventType::flagsChanged, control},
      {KEY_SPACE, InputEventType::keyDown, control},
      {KEY_LEFTCTRL, InputEventType::flagsChanged, {}},
      {KEY_SPACE, InputEventType::keyUp, {}},
      {KEY_A, InputEventType::keyDown, {}},
      {KEY_A, InputEventType::keyUp, {}}};
  EXPECT_EQ(heard, expected);
}

TEST_F(X11InputTest, StopEndsTheSessionAndStartBeginsAnother) {
  source_->stop();
  EXPECT_FALSE(source_->isActive());
  xdotool("key a");
  ASSERT_TRUE(source_->start());
  xdotool("key b");
  ASSERT_TRUE(waitForKeyEvents(2));
  // The server delivers in order, so the a of the stopped session would have come first.
  EXPECT_EQ(keyEvents().front().keyCode, KEY_B) << "a stopped source delivers nothing";
}

// Beside a Wayland compositor, XWayland's active window says whether an X11 window has the focus;
// here the test sets it on the root window as the compositor would.
class X11InputBesideACompositorTest : public X11InputTest {
 protected:
  void SetUp() override {
    platform::log::setLogSettings({.minimumLevel = platform::log::Level::debug});
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    setActiveWindow(window_);
    X11InputTest::SetUp();
  }

  void TearDown() override {
    if (keyHeld_) xdotool("keyup " + x11Code(KEY_RIGHTALT));
    for (auto& source : sources_) source->stop();
    XDeleteProperty(display_, DefaultRootWindow(display_),
                    XInternAtom(display_, "_NET_ACTIVE_WINDOW", False));
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
    platform::log::setLogSettings(savedLog_);
  }

  void setActiveWindow(unsigned long window) {
    const long value = static_cast<long>(window);
    XChangeProperty(display_, DefaultRootWindow(display_),
                    XInternAtom(display_, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
    XSync(display_, False);
  }

  // source_ anew, looking at an active window gone `settle` after the change.
  void restartWithFocusSettle(std::chrono::milliseconds settle) {
    source_->stop();
    source_ =
        std::make_unique<X11KeyEventSource>(ledger_, X11KeyEventSource::kHandlerTimeLimit,
                                            X11KeyEventSource::OwnKeysArrive::throughXTest, settle);
    record();
  }

  void holdRightAlt() {
    xdotool("keydown " + x11Code(KEY_RIGHTALT));
    keyHeld_ = true;
  }

  // Another source of the process, as live typing's beside the hot key's, recording its events.
  std::vector<InputEvent>& startAnotherSource() {
    auto& events = otherEvents_.emplace_back();
    auto& source = sources_.emplace_back(std::make_unique<X11KeyEventSource>(ledger_));
    source->setHandler([&events](const InputEvent& event) {
      events.push_back(event);
      return Verdict::pass;
    });
    EXPECT_TRUE(source->start());
    return events;
  }

  static bool releases(const std::vector<InputEvent>& events) {
    return std::any_of(events.begin(), events.end(), [](const InputEvent& event) {
      return event.keyCode == KEY_RIGHTALT && event.type == InputEventType::flagsChanged &&
             !event.flags.contains(ModifierFlag::rightAlt);
    });
  }

  const platform::testing::ScopedEnvironment session_{"XDG_SESSION_TYPE", "wayland"};
  const platform::log::LogSettings savedLog_ = platform::log::logSettings();
  platform::log::ScopedCaptureSink log_;
  Display* display_ = nullptr;
  Window window_ = None;
  bool keyHeld_ = false;
  std::deque<std::vector<InputEvent>> otherEvents_;
  std::vector<std::unique_ptr<X11KeyEventSource>> sources_;
};

// KWin names no active window for a moment as the focus passes from one X11 window to another:
// the keys are still heard, and a hold goes on.
TEST_F(X11InputBesideACompositorTest, AMomentWithNoActiveWindowKeepsTheKeysHeld) {
  // The window comes back before the source looks again, however slowly this thread gets to it.
  const std::chrono::milliseconds settle =
      std::chrono::seconds(2) * platform::testing::timeoutFactor();
  ASSERT_NO_FATAL_FAILURE(restartWithFocusSettle(settle));
  holdRightAlt();
  ASSERT_TRUE(waitForKeyEvents(1));
  setActiveWindow(None);
  ASSERT_TRUE(waitUntil(
      [&] {
        return log_.loggedStartingWith("XWayland names no active window") || releases(events_);
      },
      "the source to see no active window"));
  setActiveWindow(window_);
  // Nothing marks a release that does not come: the settle passes first.
  platform::testing::letEventsRunFor(settle * 2);
  EXPECT_FALSE(releases(events_));
  xdotool("keyup " + x11Code(KEY_RIGHTALT));
  keyHeld_ = false;
  EXPECT_TRUE(waitUntil([&] { return releases(events_); }, "the key's own release"));
}

// The focus stays in a Wayland window: every source lets the held keys go, and the log says so
// once for the change.
TEST_F(X11InputBesideACompositorTest, AFocusThatStaysAwayReleasesTheHeldKeysWithOneNotice) {
  const std::vector<InputEvent>& others = startAnotherSource();
  holdRightAlt();
  ASSERT_TRUE(waitForKeyEvents(1));
  ASSERT_TRUE(waitUntil([&] { return !others.empty(); }, "the other source's press"));
  setActiveWindow(None);
  EXPECT_TRUE(
      waitUntil([&] { return releases(events_) && releases(others); }, "both sources' releases"));
  EXPECT_EQ(log_.timesLogged("The focus left the X11 windows with 1 keys held; their release "
                             "cannot be heard, so they count as released"),
            1u);
}

TEST_F(X11InputTest, TypesAsciiAndCharactersOffTheLayout) {
  TestWindow window;
  const std::string text = "Hello, World! 42 é ß — ‘x’";
  ASSERT_TRUE(keyboard_->typeText(text));
  EXPECT_TRUE(window.waitForText(text)) << window.text();
  for (const InputEvent& event : keyEvents()) EXPECT_TRUE(event.isSynthetic);
}

TEST_F(X11InputTest, TypingLiftsModifiersTheUserHolds) {
  TestWindow window;
  xdotool("keydown " + x11Code(KEY_RIGHTALT));
  ASSERT_TRUE(keyboard_->typeText("ab"));
  xdotool("keyup " + x11Code(KEY_RIGHTALT));
  EXPECT_TRUE(window.waitForText("ab")) << window.text();
}

// Alt goes back down after the typing; its release by the user must not read as a lone Alt,
// which opens the window's menu bar and takes whatever is typed next.
TEST_F(X11InputTest, TextTypedAfterTheUserLetsGoOfAltStillArrives) {
  TestWindow window;
  xdotool("keydown " + x11Code(KEY_RIGHTALT));
  ASSERT_TRUE(keyboard_->typeText("ab"));
  ASSERT_TRUE(window.waitForText("ab")) << window.text();
  xdotool("keyup " + x11Code(KEY_RIGHTALT));
  ASSERT_TRUE(keyboard_->typeText("cd"));
  EXPECT_TRUE(window.waitForText("abcd")) << window.text();
}

TEST_F(X11InputTest, TypingIgnoresCapsLock) {
  TestWindow window;
  xdotool("key Caps_Lock");
  ASSERT_TRUE(keyboard_->typeText("aB"));
  xdotool("key Caps_Lock");
  EXPECT_TRUE(window.waitForText("aB")) << window.text();
}

// The key codes the server's keymap leaves empty, less the one kept for the key that types
// nothing: the characters off the layout that can have a key at once.
std::size_t spareKeyCodes() {
  Display* display = XOpenDisplay(nullptr);
  int first = 0;
  int last = 0;
  XDisplayKeycodes(display, &first, &last);
  int perCode = 0;
  KeySym* symbols =
      XGetKeyboardMapping(display, static_cast<KeyCode>(first), last - first + 1, &perCode);
  std::size_t empty = 0;
  for (int code = 0; code <= last - first; ++code) {
    const KeySym* begin = symbols + static_cast<std::ptrdiff_t>(code) * perCode;
    if (std::all_of(begin, begin + perCode, [](KeySym symbol) { return symbol == NoSymbol; })) {
      ++empty;
    }
  }
  XFree(symbols);
  XCloseDisplay(display);
  return empty - 1;
}

using testing::OffLayoutCase;

class X11OffLayoutTextTest : public X11InputTest,
                             public ::testing::WithParamInterface<OffLayoutCase> {};

// An X11 window reads a key by the keymap of the moment it handles the key: every call types its
// text exactly, on spare keys that keep their characters while typing goes on, or nothing of it.
// The window receives byte for byte the texts of the calls that say they typed; a refused one is
// its caller's to deliver and to tell of.
TEST_P(X11OffLayoutTextTest, TheWindowReceivesExactlyTheTextOfEveryCallThatTyped) {
  // The calls come back to back: a clock that stands still keeps a slow machine from spreading
  // them past the pause after which the spares are given to other characters.
  keyboard_ =
      X11SyntheticKeyboard::open(ledger_, [now = std::chrono::steady_clock::now()] { return now; });
  ASSERT_NE(keyboard_, nullptr);
  desktop::testing::XTermTerminal terminal;
  const std::size_t spares = spareKeyCodes();
  std::string typed;
  std::size_t characters = 0;
  const log::ScopedCaptureSink lines;
  for (const std::size_t size : GetParam().calls) {
    const std::string piece = testing::offLayoutText(characters, size);
    characters += size;
    const bool wasTyped = keyboard_->typeText(piece);
    EXPECT_EQ(wasTyped, characters <= spares) << characters << " characters so far";
    if (wasTyped) typed += piece;
  }
  for (const log::LogRecord& record : lines.records()) {
    EXPECT_EQ(record.level, log::Level::debug) << record.message;
  }
  // Keys arrive in order: whatever a refused call let through would come before this.
  ASSERT_TRUE(keyboard_->typeText("."));
  EXPECT_TRUE(terminal.waitForText(typed + "."));
}

INSTANTIATE_TEST_SUITE_P(Texts, X11OffLayoutTextTest, ::testing::ValuesIn(testing::kOffLayoutCases),
                         [](const ::testing::TestParamInfo<OffLayoutCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(X11InputTest, ControlVPastesTheClipboard) {
  TestWindow window;
  QGuiApplication::clipboard()->setText(QStringLiteral("pasted text ✓"));
  const auto layout = X11KeyboardLayout::open();
  ASSERT_NE(layout, nullptr);
  const std::optional<std::uint32_t> v = layout->keyCodeForCharacter(U'v');
  ASSERT_EQ(v, KEY_V);
  const std::vector<KeyStroke> strokes{
      {KEY_LEFTCTRL, true}, {*v, true}, {*v, false}, {KEY_LEFTCTRL, false}};
  ASSERT_TRUE(keyboard_->postKeys(strokes));
  EXPECT_TRUE(window.waitForText("pasted text ✓")) << window.text();
}

TEST(X11SyntheticKeyboardTest, ReportsFailureOnceItsServerIsGone) {
  const std::string display = std::getenv("DISPLAY");
  std::unique_ptr<X11SyntheticKeyboard> keyboard;
  {
    desktop::testing::XvfbServer server;
    setenv("DISPLAY", server.display().c_str(), 1);
    keyboard = X11SyntheticKeyboard::open(std::make_shared<SyntheticEventLedger>());
    setenv("DISPLAY", display.c_str(), 1);
    ASSERT_NE(keyboard, nullptr);
    EXPECT_TRUE(keyboard->typeText("fine"));
  }
  EXPECT_FALSE(keyboard->typeText("lost"));
  const std::vector<KeyStroke> strokes{{KEY_V, true}, {KEY_V, false}};
  EXPECT_FALSE(keyboard->postKeys(strokes));
}

TEST(X11KeyboardLayoutTest, NamesKeysAndFollowsLayoutChanges) {
  const auto layout = X11KeyboardLayout::open();
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->labelForKeyCode(KEY_A), (KeyLabel{"a", "a"}));
  EXPECT_EQ(layout->labelForKeyCode(KEY_ENTER), (KeyLabel{"Return", ""}));
  EXPECT_EQ(layout->labelForKeyCode(KEY_F5), (KeyLabel{"F5", ""}));
  EXPECT_EQ(layout->labelForKeyCode(KEY_1), (KeyLabel{"1", "1"}));
  EXPECT_EQ(layout->keyCodeForCharacter(U'z'), KEY_Z);
  EXPECT_EQ(layout->keyCodeForCharacter(U'é'), std::nullopt);

  ASSERT_EQ(std::system("setxkbmap de"), 0);
  EXPECT_TRUE(waitUntil([&] { return layout->keyCodeForCharacter(U'z') == KEY_Y; },
                        "the German layout to take effect"));
  EXPECT_EQ(layout->labelForKeyCode(KEY_Y), (KeyLabel{"z", "z"}));
  EXPECT_EQ(layout->keyCodeForCharacter(U'ß'), KEY_MINUS);
}

TEST(X11InputAccessProbeTest, XvfbAllowsListeningAndPosting) {
  X11InputAccessProbe probe;
  EXPECT_TRUE(probe.canListen());
  EXPECT_TRUE(probe.canInject());
}

}  // namespace
}  // namespace platform::input::x11
