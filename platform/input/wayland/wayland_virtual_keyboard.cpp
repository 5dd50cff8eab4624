#include "platform/input/wayland/wayland_virtual_keyboard.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>

#include "platform/input/wayland/wayland_seat_connection.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"
#include "platform/text/utf8.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace platform::input::wayland {
namespace {

constexpr std::uint32_t kKeyboardXkbOffset = 8;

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
    std::unique_ptr<WaylandSeatConnection> connection, XkbKeymap layout,
    std::shared_ptr<SyntheticEventLedger> ledger) {
  if (!connection || connection->virtualKeyboardManager() == nullptr) return nullptr;
  zwp_virtual_keyboard_v1* keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(
      connection->virtualKeyboardManager(), connection->seat());
  if (wl_display_roundtrip(connection->display()) < 0) {
    virtualKeyboardLogger().error("The compositor refused a virtual keyboard");
    return nullptr;
  }
  return std::unique_ptr<WaylandVirtualKeyboard>(new WaylandVirtualKeyboard(
      std::move(connection), keyboard, std::move(layout), std::move(ledger)));
}

WaylandVirtualKeyboard::WaylandVirtualKeyboard(std::unique_ptr<WaylandSeatConnection> connection,
                                               zwp_virtual_keyboard_v1* keyboard, XkbKeymap layout,
                                               std::shared_ptr<SyntheticEventLedger> ledger)
    : connection_(std::move(connection)),
      keyboard_(keyboard),
      layout_(std::move(layout)),
      ledger_(std::move(ledger)) {}

WaylandVirtualKeyboard::~WaylandVirtualKeyboard() {
  if (layoutState_ != nullptr) xkb_state_unref(layoutState_);
  zwp_virtual_keyboard_v1_destroy(keyboard_);
  wl_display_flush(connection_->display());
}

bool WaylandVirtualKeyboard::postKeys(std::span<const KeyStroke> strokes) {
  if (!connection_->isHealthy() || !loadLayout()) return false;
  for (const KeyStroke& stroke : strokes) key(stroke.keyCode, stroke.down);
  return finish();
}

bool WaylandVirtualKeyboard::typeText(std::string_view text) {
  if (!connection_->isHealthy()) return false;
  std::vector<std::uint32_t> keysyms;
  for (char32_t character : platform::text::utf32ByCharacter(text)) {
    const std::uint32_t keysym = keysymForCharacter(character);
    if (keysym == XKB_KEY_NoSymbol) {
      virtualKeyboardLogger().error("No key symbol for U+%04X; text not typed",
                                    static_cast<unsigned>(character));
      return false;
    }
    keysyms.push_back(keysym);
  }
  std::size_t next = 0;
  while (next < keysyms.size()) {
    // As much of the text as the keymap can hold beside what it has; a text of more different
    // characters than it has keys goes on with a keymap of its own.
    TextKeymap keymap = loaded_ == Loaded::text ? text_ : TextKeymap();
    std::size_t end = next;
    while (end < keysyms.size() && keymap.add(keysyms[end])) ++end;
    if (end == next) {
      keymap = TextKeymap();
      while (end < keysyms.size() && keymap.add(keysyms[end])) ++end;
    }
    if (!loadText(keymap)) return false;
    for (; next < end; ++next) {
      const std::uint32_t code = *text_.keyCodeFor(keysyms[next]);
      key(code, true);
      key(code, false);
    }
  }
  return finish();
}

bool WaylandVirtualKeyboard::postNeutralKeyTap() {
  if (!connection_->isHealthy() || !loadText(loaded_ == Loaded::text ? text_ : TextKeymap())) {
    return false;
  }
  key(TextKeymap::kNeutralKeyCode, true);
  key(TextKeymap::kNeutralKeyCode, false);
  return finish();
}

bool WaylandVirtualKeyboard::loadLayout() {
  if (loaded_ == Loaded::layout) return true;
  if (!upload(layout_.text())) return false;
  if (layoutState_ != nullptr) xkb_state_unref(layoutState_);
  layoutState_ = layout_.newState();
  loaded_ = Loaded::layout;
  return layoutState_ != nullptr;
}

bool WaylandVirtualKeyboard::loadText(const TextKeymap& keymap) {
  if (loaded_ == Loaded::text && keymap == text_) return true;
  const std::optional<XkbKeymap> compiled = XkbKeymap::fromText(keymap.source());
  if (!compiled) {
    virtualKeyboardLogger().error("The keymap for the typed text does not compile");
    return false;
  }
  if (!upload(compiled->text())) return false;
  text_ = keymap;
  loaded_ = Loaded::text;
  // Whatever the previous keymap held down, nothing is held now.
  zwp_virtual_keyboard_v1_modifiers(keyboard_, 0, 0, 0, 0);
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
  loaded_ = Loaded::nothing;
  return true;
}

void WaylandVirtualKeyboard::key(std::uint32_t keyCode, bool down) {
  if (ledger_) ledger_->record(keyCode, down);
  zwp_virtual_keyboard_v1_key(
      keyboard_, milliseconds(), keyCode,
      down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
  if (loaded_ != Loaded::layout) return;
  xkb_state_update_key(layoutState_, keyCode + kKeyboardXkbOffset,
                       down ? XKB_KEY_DOWN : XKB_KEY_UP);
  zwp_virtual_keyboard_v1_modifiers(
      keyboard_, xkb_state_serialize_mods(layoutState_, XKB_STATE_MODS_DEPRESSED),
      xkb_state_serialize_mods(layoutState_, XKB_STATE_MODS_LATCHED),
      xkb_state_serialize_mods(layoutState_, XKB_STATE_MODS_LOCKED),
      xkb_state_serialize_layout(layoutState_, XKB_STATE_LAYOUT_EFFECTIVE));
}

bool WaylandVirtualKeyboard::finish() {
  if (wl_display_roundtrip(connection_->display()) < 0 || !connection_->isHealthy()) {
    virtualKeyboardLogger().error("The compositor's virtual keyboard went away; keys not posted");
    return false;
  }
  return true;
}

}  // namespace platform::input::wayland
