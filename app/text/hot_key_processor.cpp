#include "app/text/hot_key_processor.h"

#include <algorithm>
#include <utility>

#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"
#include "platform/text/number_text.h"

namespace sayl {
namespace {

using platform::clock::Duration;

const platform::log::Logger& hotkeyLogger() {
  static const platform::log::Logger logger(std::string(platform::log::kAppSubsystem), "hotkey");
  return logger;
}

Duration minimumKeyDuration(double seconds) {
  return std::max(Duration::zero(), platform::clock::seconds(seconds));
}

}  // namespace

std::string HotKeyProcessor::State::description() const {
  switch (kind) {
    case Case::pressAndHold:
      return "pressAndHold(startTime: " +
             platform::text::fixedPointText(platform::clock::toSeconds(startTime.sinceOrigin), 3) +
             "s)";
    case Case::idle:
      return "idle";
    case Case::doubleTapLock:
      return "doubleTapLock";
  }
  return "idle";
}

HotKeyProcessor::HotKeyProcessor(std::function<Instant()> now, HotKey hotkey)
    : hotkey(std::move(hotkey)), now_(std::move(now)) {}

void HotKeyProcessor::clear() {
  state_ = State::idle();
  lastTapAt_.reset();
  pendingDoubleTapPressAt_.reset();
}

void HotKeyProcessor::clearDirty() {
  clear();
  isDirty_ = true;
}

void HotKeyProcessor::startAfresh() {
  clear();
  isDirty_ = false;
}

bool HotKeyProcessor::isDoubleTapOnly() const {
  return useDoubleTapOnly && doubleTapLockEnabled && hotkey.key.has_value();
}

bool HotKeyProcessor::lastTapIsRecent(Instant now) const {
  return lastTapAt_ && now - *lastTapAt_ < doubleTapWindow;
}

std::optional<DictationEvent> HotKeyProcessor::process(std::optional<KeyboardKey> key,
                                                       const Modifiers& modifiers,
                                                       std::optional<KeyboardKey> releasedKey) {
  if (key == KeyboardKey::escape && state_.kind != State::Case::idle) {
    const std::string description = state_.description();
    hotkeyLogger().notice("ESC pressed while state=%{public}s", description);
    clearDirty();
    return DictationEvent::cancel;
  }

  if (isDirty_) {
    if (key || !modifiers.modifiers.empty()) return std::nullopt;
    // Everything is up: the foreign keys are gone, so this event counts again.
    isDirty_ = false;
    if (!hotkey.key && hotkey.modifiers.matchesExactly(modifiers)) return hotKeyDown();
    return otherInput(key, modifiers, releasedKey);
  }

  if (key == hotkey.key && hotkey.modifiers.matchesExactly(modifiers)) return hotKeyDown();

  if ((key && key != hotkey.key) || !hotkey.modifiers.covers(modifiers)) isDirty_ = true;
  return otherInput(key, modifiers, releasedKey);
}

std::optional<DictationEvent> HotKeyProcessor::hotKeyDown() {
  switch (state_.kind) {
    case State::Case::pressAndHold:
      return std::nullopt;  // a key repeat: the hold goes on
    case State::Case::doubleTapLock:
      clear();
      return DictationEvent::stop;
    case State::Case::idle:
      break;
  }
  const Instant now = now_();
  if (isDoubleTapOnly()) {
    // Key repeats of a held key arrive as more presses; only the first one starts the press, or
    // a held key would never count as too long for a tap.
    if (!pendingDoubleTapPressAt_) pendingDoubleTapPressAt_ = now;
    return std::nullopt;
  }
  state_ = State::pressAndHold(now);
  if (doubleTapLockEnabled && lastTapIsRecent(now)) return DictationEvent::restart;
  return DictationEvent::start;
}

std::optional<DictationEvent> HotKeyProcessor::otherInput(std::optional<KeyboardKey> key,
                                                          const Modifiers& modifiers,
                                                          std::optional<KeyboardKey> releasedKey) {
  const bool allUp = !key && modifiers.modifiers.empty();
  switch (state_.kind) {
    case State::Case::idle:
      return idleInput(allUp);
    case State::Case::doubleTapLock:
      if (isDoubleTapOnly() && allUp) {
        clear();
        return DictationEvent::stop;
      }
      return std::nullopt;
    case State::Case::pressAndHold:
      return holdInput(key, modifiers, releasedKey);
  }
  return std::nullopt;
}

std::optional<DictationEvent> HotKeyProcessor::idleInput(bool allUp) {
  if (!isDoubleTapOnly() || !allUp || !pendingDoubleTapPressAt_) return std::nullopt;
  const Instant now = now_();
  const Instant pressedAt = *std::exchange(pendingDoubleTapPressAt_, std::nullopt);
  if (now - pressedAt >= doubleTapWindow) {
    lastTapAt_.reset();  // held too long for a tap
    return std::nullopt;
  }
  if (lastTapIsRecent(now)) {
    lastTapAt_.reset();
    state_ = State::doubleTapLock();
    return DictationEvent::start;
  }
  lastTapAt_ = now;
  return std::nullopt;
}

std::optional<DictationEvent> HotKeyProcessor::holdInput(std::optional<KeyboardKey> key,
                                                         const Modifiers& modifiers,
                                                         std::optional<KeyboardKey> releasedKey) {
  const Instant now = now_();
  const Duration held = now - state_.startTime;
  const Modifiers& hotModifiers = hotkey.modifiers;

  bool released = false;
  if (!key) {
    if (!hotkey.key) {
      released = hotModifiers.covers(modifiers);
    } else {
      // Such a hot key is released through its modifiers; one without modifiers has only its
      // key's key-up to tell.
      released = !modifiers.covers(hotModifiers) ||
                 (hotModifiers.modifiers.empty() && releasedKey == hotkey.key);
    }
  }

  if (released) {
    if (doubleTapLockEnabled && lastTapIsRecent(now)) {
      state_ = State::doubleTapLock();
      return DictationEvent::locked;
    }
    state_ = State::idle();
    if (held < doubleTapWindow && doubleTapLockEnabled) {
      lastTapAt_ = now;
    } else {
      lastTapAt_.reset();
    }
    return DictationEvent::stop;
  }

  const Duration minimum = minimumKeyDuration(minimumKeyTime);
  if (!hotkey.key) {
    if (held < std::max<Duration>(doubleTapWindow, minimum)) {
      clearDirty();
      return DictationEvent::discard;
    }
    return std::nullopt;
  }
  if (held < interruptionWindow) {
    clearDirty();
    return held < minimum ? DictationEvent::discard : DictationEvent::stop;
  }
  return std::nullopt;
}

std::optional<DictationEvent> HotKeyProcessor::handleMouseClick() {
  if (hotkey.key || state_.kind != State::Case::pressAndHold) return std::nullopt;
  const Duration held = now_() - state_.startTime;
  if (held < std::max<Duration>(doubleTapWindow, minimumKeyDuration(minimumKeyTime))) {
    clearDirty();
    return DictationEvent::discard;
  }
  return std::nullopt;
}

}  // namespace sayl
