#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace platform::desktop::testing {

class ChildProcess;

// Another application that owns the X server's clipboard (the current DISPLAY's), in a process of
// its own, at its worst for whoever reads it: one that never answers, one that offers thousands of
// formats, one with data large enough to come in pieces. Stopped by its pid on destruction.
class X11ClipboardOwner {
 public:
  // Owns the clipboard (or `selection`, "PRIMARY") and never answers a request, as a hung program.
  static std::unique_ptr<X11ClipboardOwner> silent(const char* selection = "CLIPBOARD");
  // The text such an owner offers: its bytes as sent, the target it goes by, and whether the
  // owner lists it after its other formats rather than before them.
  struct Text {
    std::string bytes;
    std::string target = "UTF8_STRING";
    bool listedLast = false;
  };
  // An owner that answers at once for `text` and `count` formats more, each
  // "application/x-sayl-format-<i>" holding "format <i>".
  static std::unique_ptr<X11ClipboardOwner> withFormats(std::size_t count, const Text& text);
  // The clipboard manager: it owns CLIPBOARD_MANAGER, and asked to save the clipboard, takes its
  // text and offers it itself from then on, as a desktop's manager keeps what an application
  // that exits owned.
  static std::unique_ptr<X11ClipboardOwner> clipboardManager();
  // A Qt application whose clipboard holds `size` bytes (byte i is i % 251) as
  // "application/x-sayl-large".
  static std::unique_ptr<X11ClipboardOwner> withLargeData(std::size_t size);

  ~X11ClipboardOwner();
  X11ClipboardOwner(const X11ClipboardOwner&) = delete;
  X11ClipboardOwner& operator=(const X11ClipboardOwner&) = delete;

  // Its process, for a test that holds it up (SIGSTOP) to make its answers late.
  pid_t pid() const;

 private:
  // Starts the owner and waits until it holds the clipboard. Throws std::runtime_error when it
  // does not.
  explicit X11ClipboardOwner(std::vector<std::string> arguments);

  std::unique_ptr<ChildProcess> process_;
};

}  // namespace platform::desktop::testing
