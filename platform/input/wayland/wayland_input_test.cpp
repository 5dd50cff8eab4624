// The input roads of a Wayland session on a real compositor: sway with XWayland, a terminal as
// the Wayland-native window, a Qt window of another process as the X11 one, wtype as the user's
// keyboard. The backend is shown an empty device folder, whatever the machine has, so it takes
// what a wlroots session without device access offers: the virtual keyboard to type, XWayland to
// listen.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "platform/desktop/testing/child_process.h"
#include "platform/desktop/testing/foot_terminal.h"
#include "platform/desktop/testing/sway_session.h"
#include "platform/desktop/testing/test_window.h"
#include "platform/desktop/testing/wayland_test_environment.h"
#include "platform/desktop/testing/xterm_terminal.h"
#include "platform/input/input_backend.h"
#include "platform/input/testing/off_layout_text.h"
#include "platform/input/wayland/text_keymap.h"
#include "platform/input/wayland/wayland_virtual_keyboard.h"
#include "platform/input/x11/x11_active_window.h"
#include "platform/input/x11/x11_keymap_catch_up.h"
#include "platform/input/xkb_keymap.h"
#include "platform/log/capture_sink.h"
#include "platform/log/log_record.h"
#include "platform/testing/temporary_folder.h"
#include "platform/testing/wait_until.h"
#include "platform/wayland/wayland_connection.h"

namespace platform::input {
namespace {

using desktop::testing::ChildProcess;
using desktop::testing::FootTerminal;
using desktop::testing::SwaySession;
using desktop::testing::TestWindow;
using desktop::testing::WaylandTestEnvironment;
using desktop::testing::XTermTerminal;
using platform::testing::waitUntil;

const auto* const kEnvironment = desktop::testing::useWaylandTestEnvironment();

// The user's keyboard: wtype types through a virtual keyboard of its own.
void wtype(const std::string& text) {
  ASSERT_EQ(std::system(("wtype '" + text + "'").c_str()), 0) << text;
}

class WaylandInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = WaylandTestEnvironment::session();
    if (session_ == nullptr)
      GTEST_SKIP()
          << "no Wayland session (sway is not installed, or it did not come up: see above)";
    backend_ = makeInputBackend(
        {.inputFolder = devices_.path().string(), .uinput = (devices_ / "uinput").string()});
  }

  // Listens through the backend's source, recording the key-downs.
  void listen() {
    backend_.source->setHandler([this](const InputEvent& event) {
      if (event.type == InputEventType::keyDown) keyDowns_.push_back(event);
      return Verdict::pass;
    });
    ASSERT_TRUE(backend_.source->start());
  }

  SwaySession* session_ = nullptr;
  platform::testing::TemporaryFolder devices_{"sayl-test-devices"};
  InputBackend backend_;
  std::vector<InputEvent> keyDowns_;
};

TEST_F(WaylandInputTest, WithoutDeviceAccessAWlrootsSessionTypesThroughTheVirtualKeyboard) {
  EXPECT_EQ(backend_.roads,
            (InputRoads{ListenRoad::xinput2, TypeRoad::virtualKeyboard, false, true}));
  EXPECT_EQ(backend_.access->listenProblem(), InputAccessProblem::x11WindowsOnly);
  EXPECT_EQ(backend_.access->injectProblem(), InputAccessProblem::none);
}

TEST_F(WaylandInputTest, TheVirtualKeyboardTypesAnyCharacterIntoAWaylandWindow) {
  FootTerminal terminal(*session_);
  // Letters, one the default layout lacks, a symbol and an emoji beyond any layout.
  const std::string text = "Hello, w\xc3\xb6rld \xe2\x9c\x93 \xf0\x9f\x98\x80";
  ASSERT_TRUE(backend_.keyboard->typeText(text));
  ASSERT_TRUE(terminal.waitForText(text));
  // Typing on with characters seen before keeps to the keymap sent.
  ASSERT_TRUE(backend_.keyboard->typeText(" world"));
  EXPECT_TRUE(terminal.waitForText(text + " world"));
}

TEST_F(WaylandInputTest, ThePasteKeysPasteTheClipboardIntoAWaylandWindow) {
  FootTerminal terminal(*session_);
  // The clipboard as a Wayland application leaves it.
  ChildProcess copy({"wl-copy", "--foreground", "from the clipboard"}, 3);
  ASSERT_TRUE(waitUntil([] { return std::system("wl-paste -n >/dev/null 2>&1") == 0; },
                        "the clipboard to hold the text"));
  // foot's own paste keys: Ctrl+Shift+V.
  const std::uint32_t v = backend_.layout->keyCodeForCharacter(U'v').value_or(KEY_V);
  const std::vector<KeyStroke> paste{
      {KEY_LEFTCTRL, true}, {KEY_LEFTSHIFT, true},  {v, true},
      {v, false},           {KEY_LEFTSHIFT, false}, {KEY_LEFTCTRL, false}};
  ASSERT_TRUE(backend_.keyboard->postKeys(paste));
  EXPECT_TRUE(terminal.waitForText("from the clipboard"));
}

// What the permissions page tells such a user: XWayland sees the keys typed into X11 windows,
// never those of a Wayland window.
TEST_F(WaylandInputTest, XWaylandSeesTheKeysOfX11WindowsOnly) {
  listen();
  TestWindow window;
  FootTerminal terminal(*session_);
  // Keys typed before the compositor and then XWayland have moved the focus would be lost.
  const auto focusTestWindow = [&] {
    return session_->command("[title=" + std::string(TestWindow::kTitle) + "] focus") &&
           waitUntil([&] {
             return session_->focusedWindow() != FootTerminal::kAppId && window.hasInputFocus();
           });
  };
  ASSERT_TRUE(focusTestWindow());
  wtype("a");
  ASSERT_TRUE(window.waitForText("a"));
  ASSERT_TRUE(waitUntil([&] { return keyDowns_.size() == 1; }, "the X11 window's key"));

  ASSERT_TRUE(terminal.focus());
  wtype("b");
  ASSERT_TRUE(terminal.waitForText("b"));

  ASSERT_TRUE(focusTestWindow());
  wtype("c");
  ASSERT_TRUE(window.waitForText("ac"));
  ASSERT_TRUE(waitUntil([&] { return keyDowns_.size() >= 2; }, "the X11 window's next key"));
  EXPECT_EQ(keyDowns_.size(), 2u) << "the Wayland window's key reached XWayland";
  for (const InputEvent& event : keyDowns_) EXPECT_FALSE(event.isSynthetic);
}

// The virtual keyboard's keys reach X11 windows too, and the listener knows them for ours.
TEST_F(WaylandInputTest, TheVirtualKeyboardsKeysInAnX11WindowAreKnownAsOurOwn) {
  listen();
  TestWindow window;
  ASSERT_TRUE(waitUntil([&] { return session_->focusedWindow() != ""; }));
  ASSERT_TRUE(backend_.keyboard->typeText("own"));
  ASSERT_TRUE(window.waitForText("own"));
  ASSERT_TRUE(waitUntil([&] { return keyDowns_.size() >= 3; }, "the typed keys"));
  for (const InputEvent& event : keyDowns_) EXPECT_TRUE(event.isSynthetic);
}

// The key tapped so that a lone Alt opens no menu types nothing in an X11 window either: XWayland
// keeps an X11 keymap of its own, which a keymap it cannot take leaves as it was.
TEST_F(WaylandInputTest, NoKeyButTheTextReachesAnX11Window) {
  XTermTerminal terminal;
  ASSERT_TRUE(waitUntil([&] { return session_->focusedWindow() == "XTerm"; }, "xterm's focus"));
  // Keys of the user's layout first, as a paste sends them, so XWayland holds that layout.
  const std::vector<KeyStroke> shift{{KEY_LEFTSHIFT, true}, {KEY_LEFTSHIFT, false}};
  ASSERT_TRUE(backend_.keyboard->postKeys(shift));
  ASSERT_TRUE(backend_.keyboard->postNeutralKeyTap());
  ASSERT_TRUE(backend_.keyboard->typeText("words"));
  ASSERT_TRUE(backend_.keyboard->postKeys(shift));
  ASSERT_TRUE(backend_.keyboard->postNeutralKeyTap());
  ASSERT_TRUE(backend_.keyboard->typeText(" more"));
  EXPECT_TRUE(terminal.waitForText("words more"));
}

// An X11 window reads each key by the keymap it holds when it gets to the key, which may already
// be a later one: characters off the layout, paste keys and more text in quick turns still arrive
// as typed.
TEST_F(WaylandInputTest, CharactersOffTheLayoutArriveInAnX11WindowAsTyped) {
  XTermTerminal terminal;
  ASSERT_TRUE(waitUntil([&] { return session_->focusedWindow() == "XTerm"; }, "xterm's focus"));
  const std::vector<KeyStroke> shift{{KEY_LEFTSHIFT, true}, {KEY_LEFTSHIFT, false}};
  ASSERT_TRUE(backend_.keyboard->typeText("caf\xc3\xa9 "));
  ASSERT_TRUE(
      backend_.keyboard->typeText("\xc3\xbc"
                                  "ber \xe2\x80\x94 "));
  ASSERT_TRUE(backend_.keyboard->postKeys(shift));
  ASSERT_TRUE(backend_.keyboard->typeText("na\xc3\xafve"));
  EXPECT_TRUE(
      terminal.waitForText("caf\xc3\xa9 \xc3\xbc"
                           "ber \xe2\x80\x94 na\xc3\xafve"));
}

// The compositor's keymap, which the virtual keyboard types in.
XkbKeymap seatLayout() {
  const std::optional<std::string> text =
      ::platform::wayland::WaylandConnection::session()->seatKeymap();
  std::optional<XkbKeymap> layout = text ? XkbKeymap::fromText(*text) : std::nullopt;
  if (!layout) throw std::runtime_error("the compositor hands no keymap");
  return std::move(*layout);
}

using testing::OffLayoutCase;

// Where it goes: an X11 window, or a Wayland-native one.
enum class Window { xterm, foot };

void PrintTo(Window window, std::ostream* out) {
  *out << (window == Window::xterm ? "xterm" : "foot");
}

class OffLayoutTextTest : public WaylandInputTest,
                          public ::testing::WithParamInterface<std::tuple<Window, OffLayoutCase>> {
};

// Every call types its text exactly, or nothing of it: the window receives byte for byte the
// texts of the calls that say they typed. A Wayland window takes them all; an X11 window, which
// may read a key by a keymap sent after it, takes them while the layout's empty keys hold their
// characters, and the rest is refused for the caller to deliver another way.
TEST_P(OffLayoutTextTest, TheWindowReceivesExactlyTheTextOfEveryCallThatTyped) {
  const auto& [window, test] = GetParam();
  // The calls come back to back: a clock that stands still keeps a slow machine from spreading
  // them past the pause after which an X11 window may be given new characters. Made before the
  // terminal, as the application makes its keyboard at its start, so that XWayland has bound it
  // by the time its keys come.
  x11::X11ActiveWindow x11Focus;
  const std::unique_ptr<wayland::WaylandVirtualKeyboard> keyboard =
      wayland::WaylandVirtualKeyboard::open(
          ::platform::wayland::WaylandConnection::session(), seatLayout(), nullptr,
          [&] { return x11Focus.hasFocus(); },
          [now = std::chrono::steady_clock::now()] { return now; });
  ASSERT_NE(keyboard, nullptr);
  std::unique_ptr<XTermTerminal> xterm;
  std::unique_ptr<FootTerminal> foot;
  if (window == Window::xterm) {
    xterm = std::make_unique<XTermTerminal>();
    ASSERT_TRUE(waitUntil([&] { return session_->focusedWindow() == "XTerm"; }, "xterm's focus"));
  } else {
    foot = std::make_unique<FootTerminal>(*session_);
  }
  const std::size_t emptyKeys = wayland::TextKeymap(seatLayout()).capacity();
  std::string typed;
  std::size_t characters = 0;
  const log::ScopedCaptureSink lines;
  for (const std::size_t size : test.calls) {
    const std::string piece = testing::offLayoutText(characters, size);
    characters += size;
    const bool fits = characters <= emptyKeys;
    const bool wasTyped = keyboard->typeText(piece);
    EXPECT_EQ(wasTyped, window == Window::foot || fits) << characters << " characters so far";
    if (wasTyped) typed += piece;
  }
  // A refused call is its caller's to deliver and to tell of.
  for (const log::LogRecord& record : lines.records()) {
    EXPECT_EQ(record.level, log::Level::debug) << record.message;
  }
  // Keys arrive in order: whatever a refused call let through would come before this.
  ASSERT_TRUE(keyboard->typeText("."));
  typed += ".";
  EXPECT_TRUE(xterm ? xterm->waitForText(typed) : foot->waitForText(typed));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, OffLayoutTextTest,
    ::testing::Combine(::testing::Values(Window::xterm, Window::foot),
                       ::testing::ValuesIn(testing::kOffLayoutCases)),
    [](const ::testing::TestParamInfo<std::tuple<Window, OffLayoutCase>>& info) {
      return std::string(std::get<0>(info.param) == Window::xterm ? "XTerm" : "Foot") +
             std::get<1>(info.param).name;
    });

// Once typing has paused long enough for an X11 window to read the keys typed, the keys added for
// them may be given to other characters.
TEST_F(WaylandInputTest, AfterAPauseAnX11WindowTakesNewCharactersOffTheLayout) {
  XTermTerminal terminal;
  ASSERT_TRUE(waitUntil([&] { return session_->focusedWindow() == "XTerm"; }, "xterm's focus"));
  std::chrono::steady_clock::time_point now{};
  x11::X11ActiveWindow x11Focus;
  const std::unique_ptr<wayland::WaylandVirtualKeyboard> keyboard =
      wayland::WaylandVirtualKeyboard::open(
          ::platform::wayland::WaylandConnection::session(), seatLayout(), nullptr,
          [&] { return x11Focus.hasFocus(); }, [&] { return now; });
  ASSERT_NE(keyboard, nullptr);
  const std::size_t emptyKeys = wayland::TextKeymap(seatLayout()).capacity();
  const std::string first = testing::offLayoutText(0, emptyKeys);
  ASSERT_TRUE(keyboard->typeText(first));
  ASSERT_TRUE(terminal.waitForText(first));
  const std::string next = testing::offLayoutText(emptyKeys, 5);
  EXPECT_FALSE(keyboard->typeText(next)) << "typed on keys the window may not have read yet";

  now += x11::kKeymapCatchUp;
  ASSERT_TRUE(keyboard->typeText(next));
  EXPECT_TRUE(terminal.waitForText(first + next));
}

}  // namespace
}  // namespace platform::input
