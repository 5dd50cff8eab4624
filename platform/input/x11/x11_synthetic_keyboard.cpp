#include "platform/input/x11/x11_synthetic_keyboard.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>

#include "platform/input/x11/x11_errors.h"
#include "platform/input/x11/x11_key_codes.h"
#include "platform/input/x11/x11_keymap_catch_up.h"
#include "platform/input/xkb_keymap.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"
#include "platform/text/utf8.h"

namespace platform::input::x11 {
namespace {

// A key that a Caps Lock press locks, marked by the lock key's own code in lifted lists.
constexpr unsigned kCapsLockMarker = 0x10000;

const log::Logger& syntheticKeyboardLogger() {
  static const log::Logger instance(std::string(log::kAppSubsystem), "SyntheticKeyboard");
  return instance;
}

}  // namespace

std::unique_ptr<X11SyntheticKeyboard> X11SyntheticKeyboard::open(
    std::shared_ptr<SyntheticEventLedger> ledger, Now now) {
  installErrorHandlers();
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  int event = 0;
  int error = 0;
  int major = 0;
  int minor = 0;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
    syntheticKeyboardLogger().error("The X server lacks XTEST; keys cannot be posted");
    XCloseDisplay(display);
    return nullptr;
  }
  watchConnection(display);
  return std::unique_ptr<X11SyntheticKeyboard>(
      new X11SyntheticKeyboard(display, std::move(ledger), std::move(now)));
}

X11SyntheticKeyboard::X11SyntheticKeyboard(Display* display,
                                           std::shared_ptr<SyntheticEventLedger> ledger, Now now)
    : display_(display), ledger_(std::move(ledger)), now_(std::move(now)) {
  XDisplayKeycodes(display_, &minCode_, &maxCode_);
  if (QCoreApplication::instance() != nullptr) timerContext_ = std::make_unique<QObject>();
}

X11SyntheticKeyboard::~X11SyntheticKeyboard() {
  timerContext_.reset();
  if (!isBroken(display_)) {
    restoreSpares();
    XCloseDisplay(display_);
  }
  forgetConnection(display_);
}

bool X11SyntheticKeyboard::postKeys(std::span<const KeyStroke> strokes) {
  if (isBroken(display_)) return false;
  if (strokes.empty()) return true;
  const std::vector<unsigned> lifted = liftModifiers(false);
  for (const KeyStroke& stroke : strokes) post(stroke.keyCode + kEvdevOffset, stroke.down);
  putBack(lifted);
  XSync(display_, False);
  return !isBroken(display_);
}

bool X11SyntheticKeyboard::postNeutralKeyTap() {
  if (isBroken(display_)) return false;
  const unsigned neutral = neutralKey();
  if (neutral == 0) return false;
  post(neutral, true);
  post(neutral, false);
  XSync(display_, False);
  return !isBroken(display_);
}

bool X11SyntheticKeyboard::typeText(std::string_view text) {
  if (isBroken(display_)) return false;
  if (text.empty()) return true;
  readMapping();
  const std::u32string characters = platform::text::utf32ByCharacter(text);
  std::vector<unsigned long> keysyms;
  std::vector<unsigned long> missing;
  for (char32_t character : characters) {
    const unsigned long keysym = keysymForCharacter(character);
    if (keysym == NoSymbol) {
      syntheticKeyboardLogger().debug("No key symbol for U+%04X; text not typed",
                                      static_cast<unsigned>(character));
      return false;
    }
    keysyms.push_back(keysym);
    if (!findOnLayout(keysym) &&
        std::find(missing.begin(), missing.end(), keysym) == missing.end()) {
      missing.push_back(keysym);
    }
  }
  if (!missing.empty() && !mapSpares(missing)) return false;

  std::vector<Press> presses;
  for (unsigned long keysym : keysyms) {
    const std::optional<Press> press = findOnLayout(keysym);
    if (!press) return false;
    presses.push_back(*press);
  }
  const unsigned shift = XKeysymToKeycode(display_, XK_Shift_L);
  const std::vector<unsigned> lifted = liftModifiers(true);
  for (const Press& press : presses) {
    if (press.withShift) post(shift, true);
    post(press.x11Code, true);
    post(press.x11Code, false);
    if (press.withShift) post(shift, false);
  }
  putBack(lifted);
  XSync(display_, False);
  if (!spares_.empty()) {
    lastSpareUse_ = now_();
    scheduleRestore();
  }
  return !isBroken(display_);
}

void X11SyntheticKeyboard::readMapping() {
  // Our own mapping changes come back as notifications; Xlib's key lookups need them applied.
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == MappingNotify) XRefreshKeyboardMapping(&event.xmapping);
  }
  int perCode = 0;
  KeySym* symbols = XGetKeyboardMapping(display_, static_cast<KeyCode>(minCode_),
                                        maxCode_ - minCode_ + 1, &perCode);
  mapping_.clear();
  perCode_ = 0;
  if (symbols == nullptr) return;
  perCode_ = perCode;
  mapping_.assign(symbols, symbols + static_cast<std::size_t>(perCode) * (maxCode_ - minCode_ + 1));
  XFree(symbols);
}

std::optional<X11SyntheticKeyboard::Press> X11SyntheticKeyboard::findOnLayout(
    unsigned long keysym) const {
  if (perCode_ == 0) return std::nullopt;
  const int levels = std::min(perCode_, 2);
  for (int level = 0; level < levels; ++level) {
    for (int code = minCode_; code <= maxCode_; ++code) {
      if (mapping_[static_cast<std::size_t>(code - minCode_) * perCode_ + level] == keysym) {
        return Press{static_cast<unsigned>(code), level == 1};
      }
    }
  }
  return std::nullopt;
}

bool X11SyntheticKeyboard::mapSpares(const std::vector<unsigned long>& keysyms) {
  std::vector<unsigned> free;
  const unsigned neutral = neutralKey();
  for (int code = minCode_; code <= maxCode_; ++code) {
    if (static_cast<unsigned>(code) == neutral) continue;
    const auto begin = mapping_.begin() + static_cast<std::ptrdiff_t>(code - minCode_) * perCode_;
    if (std::all_of(begin, begin + perCode_,
                    [](unsigned long symbol) { return symbol == NoSymbol; }))
      free.push_back(static_cast<unsigned>(code));
  }
  // Spares holding characters this text does not need are taken back first, once applications
  // have caught up with the keys typed on them.
  const bool caughtUp = now_() - lastSpareUse_ >= kKeymapCatchUp;
  for (auto entry = spares_.begin();
       caughtUp && entry != spares_.end() && free.size() < keysyms.size();) {
    if (std::find(keysyms.begin(), keysyms.end(), entry->first) == keysyms.end()) {
      const KeySym none = NoSymbol;
      XChangeKeyboardMapping(display_, static_cast<int>(entry->second), 1,
                             const_cast<KeySym*>(&none), 1);
      free.push_back(entry->second);
      entry = spares_.erase(entry);
    } else {
      ++entry;
    }
  }
  if (free.size() < keysyms.size()) {
    syntheticKeyboardLogger().debug(
        "No spare key codes left that applications would read right for %zu characters; text "
        "not typed",
        keysyms.size());
    return false;
  }
  X11ErrorTrap trap(display_);
  for (std::size_t index = 0; index < keysyms.size(); ++index) {
    // The symbol on both levels, so that Shift or Caps Lock cannot change what the key types.
    std::array<KeySym, 2> symbols{keysyms[index], keysyms[index]};
    XChangeKeyboardMapping(display_, static_cast<int>(free[index]), 2, symbols.data(), 1);
    spares_[keysyms[index]] = free[index];
  }
  if (trap.sync() != 0) {
    syntheticKeyboardLogger().error("The X server refused to map spare key codes; text not typed");
    return false;
  }
  readMapping();
  return true;
}

void X11SyntheticKeyboard::restoreSpares() {
  if (spares_.empty()) return;
  for (const auto& [keysym, code] : spares_) {
    KeySym none = NoSymbol;
    XChangeKeyboardMapping(display_, static_cast<int>(code), 1, &none, 1);
  }
  spares_.clear();
  XSync(display_, False);
}

void X11SyntheticKeyboard::scheduleRestore() {
  if (!timerContext_ || QThread::currentThread() != timerContext_->thread()) return;
  QTimer::singleShot(kKeymapCatchUp + std::chrono::milliseconds(50), timerContext_.get(), [this] {
    if (now_() - lastSpareUse_ >= kKeymapCatchUp) restoreSpares();
  });
}

void X11SyntheticKeyboard::post(unsigned x11Code, bool down) {
  if (x11Code < kEvdevOffset) return;
  ledger_->record(x11Code - kEvdevOffset, down);
  XTestFakeKeyEvent(display_, x11Code, down ? True : False, CurrentTime);
}

std::vector<unsigned> X11SyntheticKeyboard::liftModifiers(bool includingCapsLock) {
  std::vector<unsigned> lifted;
  std::array<char, 32> keys{};
  XQueryKeymap(display_, keys.data());
  if (XModifierKeymap* map = XGetModifierMapping(display_)) {
    for (int modifier = 0; modifier < 8; ++modifier) {
      if (modifier == LockMapIndex) continue;
      for (int slot = 0; slot < map->max_keypermod; ++slot) {
        const unsigned code = map->modifiermap[modifier * map->max_keypermod + slot];
        if (code == 0 || (keys[code / 8] & (1 << (code % 8))) == 0) continue;
        if (std::find(lifted.begin(), lifted.end(), code) != lifted.end()) continue;
        lifted.push_back(code);
      }
    }
    XFreeModifiermap(map);
  }
  if (!lifted.empty()) {
    // Applications open their menu bar when Alt goes down and up with no key in between; a
    // press of a key that types nothing keeps our lifting from looking like that.
    if (const unsigned neutral = neutralKey(); neutral != 0) {
      post(neutral, true);
      post(neutral, false);
    }
    for (unsigned code : lifted) post(code, false);
  }
  XkbStateRec state{};
  if (includingCapsLock && XkbGetState(display_, XkbUseCoreKbd, &state) == Success &&
      (state.locked_mods & LockMask) != 0) {
    const unsigned capsLock = XKeysymToKeycode(display_, XK_Caps_Lock);
    if (capsLock != 0) {
      post(capsLock, true);
      post(capsLock, false);
      lifted.push_back(capsLock | kCapsLockMarker);
    }
  }
  return lifted;
}

unsigned X11SyntheticKeyboard::neutralKey() {
  for (int code = maxCode_; code >= minCode_; --code) {
    if (XkbKeycodeToKeysym(display_, static_cast<KeyCode>(code), 0, 0) != NoSymbol) continue;
    const bool spare = std::any_of(spares_.begin(), spares_.end(), [&](const auto& entry) {
      return entry.second == unsigned(code);
    });
    if (!spare) return static_cast<unsigned>(code);
  }
  return 0;
}

void X11SyntheticKeyboard::putBack(const std::vector<unsigned>& lifted) {
  for (unsigned code : lifted) {
    if ((code & kCapsLockMarker) != 0) {
      post(code & ~kCapsLockMarker, true);
      post(code & ~kCapsLockMarker, false);
    } else {
      post(code, true);
    }
  }
  // A modifier put back down and then let go by the user must not look like one pressed alone
  // (Alt would open the menu bar, which takes whatever is typed next).
  if (std::any_of(lifted.begin(), lifted.end(),
                  [](unsigned code) { return (code & kCapsLockMarker) == 0; })) {
    if (const unsigned neutral = neutralKey(); neutral != 0) {
      post(neutral, true);
      post(neutral, false);
    }
  }
}

}  // namespace platform::input::x11
