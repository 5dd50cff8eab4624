#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/input/input_event.h"
#include "platform/input/modifier_flags.h"

namespace platform::input {

// A key (with its modifiers) whose events the source may swallow. A desktop can only keep a key
// from the focused application when it takes the key beforehand, so the owner names the keys it
// may want to swallow; the handler's verdict then decides for each of their events. Grabs match
// the modifier kinds held, whatever their side: the handler sees the sides and decides.
struct KeyGrab {
  std::uint32_t keyCode = 0;
  ModifierFlags modifiers;
  // Grab the key whatever modifiers are held (`modifiers` is then ignored).
  bool anyModifiers = false;

  friend bool operator==(const KeyGrab&, const KeyGrab&) = default;
};

// Whether the source sees the fn key. Most keyboards handle it inside and report nothing; those
// that report it (KEY_FN) do so as a key code above 255, which an X server does not pass on.
enum class FnKeyReach {
  // A keyboard that reports the fn key is being read.
  reported,
  // None of the keyboards being read reports the fn key.
  noKeyboardReportsIt,
  // The X server keeps the fn key from its clients, whatever the keyboard.
  withheldByTheXServer,
};

// The system-wide stream of keyboard and mouse-button events: every key press and release and
// every mouse-button press of the whole desktop, whichever application has the focus.
class KeyEventSource {
 public:
  using Handler = std::function<Verdict(const InputEvent&)>;

  virtual ~KeyEventSource() = default;

  // The handler runs on the thread that called start() (a thread with a Qt event loop, the main
  // thread in the application), one event at a time, in the order the events happened. It must
  // answer promptly: a grabbed key waits for its verdict, and a handler that stays away longer
  // than a second disables the source (a `sourceDisabled` event with `timeout` follows).
  virtual void setHandler(Handler handler) = 0;

  // Starts listening. False when global input cannot be read (the reason is logged); the owner
  // may try again later.
  virtual bool start() = 0;
  // Stops listening and releases every grab. Idempotent.
  virtual void stop() = 0;
  // Started and not stopped since (a source whose connection broke is no longer active).
  virtual bool isActive() const = 0;

  // A source disabled by `sourceDisabled` delivers nothing (grabbed keys pass) until enabled.
  virtual bool isEnabled() const = 0;
  virtual void enable() = 0;

  // Replaces the set of keys that can be swallowed. Takes effect before the next event is read.
  virtual void setGrabbedKeys(std::vector<KeyGrab> grabs) = 0;
  // Whether verdicts can take effect at all (a listener on kernel devices cannot swallow).
  virtual bool canSwallow() const = 0;
  // Whether fn shows among the flags of the events, now: keyboards come and go.
  virtual FnKeyReach fnKeyReach() const = 0;
};

}  // namespace platform::input
