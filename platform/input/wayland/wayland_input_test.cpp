// The input roads of a Wayland session on a real compositor: sway with XWayland, a terminal as
// the Wayland-native window, a Qt window of another process as the X11 one, wtype as the user's
// keyboard. The backend is shown an empty device folder, whatever the machine has, so it takes
// what a wlroots session without device access offers: the virtual keyboard to type, XWayland to
// listen.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/testing/child_process.h"
#include "platform/desktop/testing/foot_terminal.h"
#include "platform/desktop/testing/sway_session.h"
#include "platform/desktop/testing/test_window.h"
#include "platform/desktop/testing/wayland_test_environment.h"
#include "platform/desktop/testing/xterm_terminal.h"
#include "platform/input/input_backend.h"
#include "platform/testing/temporary_folder.h"
#include "platform/testing/wait_until.h"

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

}  // namespace
}  // namespace platform::input
