#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "app/settings/hot_key.h"
#include "app/text/dictation_event.h"
#include "platform/clock/clock.h"

namespace sayl {

// Turns the keyboard events the hot-key monitor sees into dictation events: hold to record,
// double tap to lock, Escape to cancel, and discard when the hot key turns out to be part of a
// shortcut or a modifier-click. A plain value: no threads, no timers; time comes from `now`, so
// tests drive every transition at fixed instants.
class HotKeyProcessor {
 public:
  using Instant = platform::clock::Instant;

  // A second press within this long after a tap makes a double tap.
  static constexpr std::chrono::milliseconds doubleTapWindow{300};
  // A hot key with a key that is interrupted within this long of its press ends its activation.
  static constexpr std::chrono::milliseconds interruptionWindow{1000};

  struct State {
    enum class Case { pressAndHold, idle, doubleTapLock };

    Case kind = Case::idle;
    Instant startTime{};  // pressAndHold only

    static State idle() { return {}; }
    static State pressAndHold(Instant start) { return {Case::pressAndHold, start}; }
    static State doubleTapLock() { return {Case::doubleTapLock, {}}; }

    // "pressAndHold(startTime: 12.500s)", "idle", "doubleTapLock".
    std::string description() const;

    friend bool operator==(const State& a, const State& b) {
      return a.kind == b.kind && (a.kind != Case::pressAndHold || a.startTime == b.startTime);
    }
  };

  HotKeyProcessor(std::function<Instant()> now, HotKey hotkey);

  // The owner refreshes these from the settings before every event.
  HotKey hotkey;
  bool useDoubleTapOnly = false;
  bool doubleTapLockEnabled = true;
  double minimumKeyTime = 0.2;  // seconds

  // One key-down, key-up or modifier-change event. `key` is set for key-downs only (key repeats
  // included); `releasedKey` names the key a key-up released, when the caller knows it: that is
  // how a hot key made of a key alone sees its own release.
  std::optional<DictationEvent> process(std::optional<KeyboardKey> key, const Modifiers& modifiers,
                                        std::optional<KeyboardKey> releasedKey = std::nullopt);

  // A mouse button went down.
  std::optional<DictationEvent> handleMouseClick();

  // Back to idle, forgetting the tap history.
  void clear();
  // As clear(), and ignores everything until all keys are up.
  void clearDirty();
  // As clear(), and no longer waits for keys to go up: the next event counts as it comes.
  void startAfresh();

  const State& state() const { return state_; }
  std::optional<Instant> lastTapAt() const { return lastTapAt_; }
  std::optional<Instant> pendingDoubleTapPressAt() const { return pendingDoubleTapPressAt_; }
  bool isDirty() const { return isDirty_; }

 private:
  bool isDoubleTapOnly() const;
  bool lastTapIsRecent(Instant now) const;
  std::optional<DictationEvent> hotKeyDown();
  std::optional<DictationEvent> otherInput(std::optional<KeyboardKey> key,
                                           const Modifiers& modifiers,
                                           std::optional<KeyboardKey> releasedKey);
  std::optional<DictationEvent> idleInput(bool allUp);
  std::optional<DictationEvent> holdInput(std::optional<KeyboardKey> key,
                                          const Modifiers& modifiers,
                                          std::optional<KeyboardKey> releasedKey);

  std::function<Instant()> now_;
  State state_;
  std::optional<Instant> lastTapAt_;
  std::optional<Instant> pendingDoubleTapPressAt_;
  bool isDirty_ = false;
};

}  // namespace sayl
