#include "platform/input/wayland/wayland_virtual_keyboard.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <chrono>

#include "platform/input/x11/x11_key_codes.h"
#include "platform/input/x11/x11_keymap_catch_up.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"
#include "platform/text/utf8.h"
#include "platform/wayland/wayland_connection.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace platform::input::wayland {
namespace {

using ::platform::wayland::WaylandConnection;
using x11::kEvdevOffset;

const log::Logger& virtualKeyboardLogger() {
  static const log::Logger instance(std::string(log::kAppSubsystem), "SyntheticKeyboard");
  return instance;
}

// The protocol's clock: milliseconds of one clock for every request of the keyboard.
std::uint32_t milliseconds() {
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

}  // namespace

std::unique_ptr<WaylandVirtualKeyboard> WaylandVirtualKeyboard::open(
    std::shared_ptr<WaylandConnection> connection, XkbKeymap layout,
    std::shared_ptr<SyntheticEventLedger> ledger, std::function<bool()> x11WindowHasFocus,
    Now now) {
  if (!connection || connection->virtualKeyboardManager() == nullptr) return nullptr;
  zwp_virtual_keyboard_v1* keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(
      connection->virtualKeyboardManager(), connection->seat());
  if (!connection->roundtrip()) {
    virtualKeyboardLogger().error("The compositor refused a virtual keyboard");
    return nullptr;
  }
  return std::unique_ptr<WaylandVirtualKeyboard>(
      new WaylandVirtualKeyboard(std::move(connection), keyboard, std::move(layout),
                                 std::move(ledger), std::move(x11WindowHasFocus), std::move(now)));
}

WaylandVirtualKeyboard::WaylandVirtualKeyboard(std::shared_ptr<WaylandConnection> connection,
                                               zwp_virtual_keyboard_v1* keyboard, XkbKeymap layout,
                                               std::shared_ptr<SyntheticEventLedger> ledger,
                                               std::function<bool()> x11WindowHasFocus, Now now)
    : connection_(std::move(connection)),
      keyboard_(keyboard),
      layout_(std::move(layout)),
      ledger_(std::move(ledger)),
      layoutState_(layout_.newState()),
      keymap_(layout_),
      x11WindowHasFocus_(std::move(x11WindowHasFocus)),
      now_(std::move(now)) {}

WaylandVirtualKeyboard::~WaylandVirtualKeyboard() {
  if (layoutState_ != nullptr) xkb_state_unref(layoutState_);
  zwp_virtual_keyboard_v1_destroy(keyboard_);
  connection_->flush();
}

bool WaylandVirtualKeyboard::postKeys(std::span<const KeyStroke> strokes) {
  if (!connection_->isHealthy() || layoutState_ == nullptr || !load(keymap_)) return false;
  for (const KeyStroke& stroke : strokes) layoutKey(stroke.keyCode, stroke.down);
  return finish();
}

bool WaylandVirtualKeyboard::typeText(std::string_view text) {
  if (!connection_->isHealthy() || layoutState_ == nullptr) return false;
  std::vector<std::uint32_t> keysyms;
  for (char32_t character : platform::text::utf32ByCharacter(text)) {
    const std::uint32_t keysym = keysymForCharacter(character);
    if (keysym == XKB_KEY_NoSymbol) {
      virtualKeyboardLogger().debug("No key symbol for U+%04X; text not typed",
                                    static_cast<unsigned>(character));
      return false;
    }
    keysyms.push_back(keysym);
  }
  TextKeymap grown = keymap_;
  if (const auto presses = pressesOn(grown, keysyms)) return press(grown, *presses) && finish();
  if (!x11WindowHasFocus_()) return typeInTurns(keysyms) && finish();
  // The keys added so far keep their characters until the X11 window has caught up with them.
  if (!lastAddedKeyAt_ || now_() - *lastAddedKeyAt_ >= x11::kKeymapCatchUp) {
    TextKeymap fresh(layout_);
    if (const auto presses = pressesOn(fresh, keysyms)) return press(fresh, *presses) && finish();
  }
  virtualKeyboardLogger().debug(
      "The text holds more characters off the layout than an X11 window can be given keys for "
      "now; text not typed");
  return false;
}

std::optional<std::vector<WaylandVirtualKeyboard::Press>> WaylandVirtualKeyboard::pressesOn(
    TextKeymap& keymap, const std::vector<std::uint32_t>& keysyms) const {
  std::vector<Press> presses;
  for (std::uint32_t keysym : keysyms) {
    if (const std::optional<Press> onLayout = layoutPress(keysym)) {
      presses.push_back(*onLayout);
      continue;
    }
    if (!keymap.add(keysym)) return std::nullopt;
    presses.push_back({*keymap.keyCodeFor(keysym), false, true});
  }
  return presses;
}

bool WaylandVirtualKeyboard::typeInTurns(const std::vector<std::uint32_t>& keysyms) {
  TextKeymap keymap = keymap_;
  std::vector<Press> presses;
  for (std::uint32_t keysym : keysyms) {
    if (const std::optional<Press> onLayout = layoutPress(keysym)) {
      presses.push_back(*onLayout);
      continue;
    }
    if (!keymap.add(keysym)) {
      if (!press(keymap, presses)) return false;
      presses.clear();
      keymap = TextKeymap(layout_);
      if (!keymap.add(keysym)) {
        virtualKeyboardLogger().debug("The layout leaves no key free for U+%04X; not typed",
                                      static_cast<unsigned>(keysym));
        return false;
      }
    }
    presses.push_back({*keymap.keyCodeFor(keysym), false, true});
  }
  return press(keymap, presses);
}

bool WaylandVirtualKeyboard::press(const TextKeymap& keymap, const std::vector<Press>& presses) {
  if (!load(keymap)) return false;
  for (const Press& press : presses) {
    if (press.withShift) layoutKey(KEY_LEFTSHIFT, true);
    layoutKey(press.keyCode, true);
    layoutKey(press.keyCode, false);
    if (press.withShift) layoutKey(KEY_LEFTSHIFT, false);
  }
  if (std::any_of(presses.begin(), presses.end(), [](const Press& press) { return press.added; })) {
    lastAddedKeyAt_ = now_();
  }
  return true;
}

std::optional<WaylandVirtualKeyboard::Press> WaylandVirtualKeyboard::layoutPress(
    std::uint32_t keysym) const {
  const std::optional<XkbKeymap::Position> position = layout_.find(keysym);
  if (!position) return std::nullopt;
  return Press{position->keyCode, position->level == 1, false};
}

bool WaylandVirtualKeyboard::postNeutralKeyTap() {
  const std::optional<std::uint32_t> neutral = keymap_.neutralKeyCode();
  if (!connection_->isHealthy() || !neutral || !load(keymap_)) return false;
  key(*neutral, true);
  key(*neutral, false);
  return finish();
}

bool WaylandVirtualKeyboard::load(const TextKeymap& keymap) {
  if (loaded_ && keymap == keymap_) return true;
  const std::optional<XkbKeymap> compiled = XkbKeymap::fromText(keymap.source());
  if (!compiled) {
    virtualKeyboardLogger().error("The keymap for the typed text does not compile");
    return false;
  }
  if (!upload(compiled->text())) return false;
  keymap_ = keymap;
  loaded_ = true;
  return true;
}

bool WaylandVirtualKeyboard::upload(const std::string& text) {
  if (text.empty()) return false;
  const int fd = memfd_create("sayl-keymap", MFD_CLOEXEC);
  if (fd < 0) return false;
  // The size counts the text's terminating zero, as a keymap's does.
  const std::size_t size = text.size() + 1;
  std::size_t written = 0;
  while (written < size) {
    const ssize_t count = ::write(fd, text.c_str() + written, size - written);
    if (count <= 0) {
      close(fd);
      return false;
    }
    written += static_cast<std::size_t>(count);
  }
  // The request carries a duplicate of the descriptor.
  zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                 static_cast<std::uint32_t>(size));
  close(fd);
  loaded_ = false;
  return true;
}

void WaylandVirtualKeyboard::key(std::uint32_t keyCode, bool down) {
  if (ledger_) ledger_->record(keyCode, down);
  zwp_virtual_keyboard_v1_key(
      keyboard_, milliseconds(), keyCode,
      down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
}

void WaylandVirtualKeyboard::layoutKey(std::uint32_t keyCode, bool down) {
  key(keyCode, down);
  xkb_state_update_key(layoutState_, keyCode + kEvdevOffset, down ? XKB_KEY_DOWN : XKB_KEY_UP);
  zwp_virtual_keyboard_v1_modifiers(
      keyboard_, xkb_state_serialize_mods(layoutState_, XKB_STATE_MODS_DEPRESSED),
      xkb_state_serialize_mods(layoutState_, XKB_STATE_MODS_LATCHED),
      xkb_state_serialize_mods(layoutState_, XKB_STATE_MODS_LOCKED),
      xkb_state_serialize_layout(layoutState_, XKB_STATE_LAYOUT_EFFECTIVE));
}

bool WaylandVirtualKeyboard::finish() {
  if (!connection_->roundtrip()) {
    virtualKeyboardLogger().error("The compositor's virtual keyboard went away; keys not posted");
    return false;
  }
  return true;
}

}  // namespace platform::input::wayland
