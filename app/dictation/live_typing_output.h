#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

namespace platform::desktop {
class Subscription;
}

namespace sayl {

// What typing live needs of the desktop beyond the paste: keys typed into the focused window, a
// watch on mouse clicks, the held modifiers and the clipboard. Main thread.
class LiveTypingOutput {
 public:
  virtual ~LiveTypingOutput() = default;

  // Types `text` into the window that has the keyboard focus, as synthetic keys that the own
  // hot-key monitor lets pass. Returns how many bytes of `text`, from its start, were typed: fewer
  // than all when keys could not be made (the reason is logged).
  virtual std::size_t typeText(std::string_view text) = 0;

  // Calls `onMouseDown` on the main thread for every press of a mouse button in another
  // application until the subscription is dropped; none when the desktop offers no such watch.
  virtual std::unique_ptr<platform::desktop::Subscription> monitorMouseDown(
      std::function<void()> onMouseDown) = 0;

  // Whether the shortcut modifier (Control on this desktop) is held now: typed keys would then
  // act as shortcuts instead of text.
  virtual bool shortcutModifierHeld() = 0;

  // Makes `text`, the rest of what typeText() was typing, the clipboard's only content, as it may
  // reach the window typed into: without ESC, and where that window is a terminal emulator's,
  // without a line break or any other control character but the tab (dictatedText()).
  virtual void copyToClipboard(std::string_view text) = 0;
};

}  // namespace sayl
