#include "platform/input/x11/x11_keyboard_layout.h"

#include <xcb/xcb.h>
// xcb's XKB header names a member "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>

#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace platform::input::x11 {
namespace {

const log::Logger& keyboardLayoutLogger() {
  static const log::Logger instance(std::string(log::kAppSubsystem), "KeyboardLayout");
  return instance;
}

}  // namespace

std::unique_ptr<X11KeyboardLayout> X11KeyboardLayout::open() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return nullptr;
  }
  std::uint8_t baseEvent = 0;
  if (!xkb_x11_setup_xkb_extension(
          connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
          XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &baseEvent, nullptr)) {
    keyboardLayoutLogger().error("The X server has no XKB extension; key names are unavailable");
    xcb_disconnect(connection);
    return nullptr;
  }
  const std::int32_t deviceId = xkb_x11_get_core_keyboard_device_id(connection);
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (deviceId < 0 || context == nullptr) {
    if (context != nullptr) xkb_context_unref(context);
    xcb_disconnect(connection);
    return nullptr;
  }
  // Keymap and group changes arrive as events on this connection; current() drains them.
  const std::uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY |
                               XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
  const std::uint16_t mapParts =
      XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP;
  xcb_xkb_select_events(connection, static_cast<xcb_xkb_device_spec_t>(deviceId), events, 0, events,
                        mapParts, mapParts, nullptr);
  xcb_flush(connection);
  return std::unique_ptr<X11KeyboardLayout>(
      new X11KeyboardLayout(connection, context, deviceId, baseEvent));
}

X11KeyboardLayout::X11KeyboardLayout(xcb_connection_t* connection, xkb_context* context,
                                     std::int32_t deviceId, std::uint8_t baseEvent)
    : connection_(connection), context_(context), deviceId_(deviceId), baseEvent_(baseEvent) {}

X11KeyboardLayout::~X11KeyboardLayout() {
  keymap_.reset();
  xkb_context_unref(context_);
  xcb_disconnect(connection_);
}

std::optional<KeyLabel> X11KeyboardLayout::labelForKeyCode(std::uint32_t keyCode) {
  const XkbKeymap* keymap = current();
  if (keymap == nullptr) return std::nullopt;
  return keymap->labelForKeyCode(keyCode);
}

std::optional<std::uint32_t> X11KeyboardLayout::keyCodeForCharacter(char32_t character) {
  const XkbKeymap* keymap = current();
  if (keymap == nullptr) return std::nullopt;
  return keymap->keyCodeForCharacter(character);
}

const XkbKeymap* X11KeyboardLayout::current() {
  bool changed = !keymap_.has_value();
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
    if ((event->response_type & 0x7f) == baseEvent_) {
      // Every modifier press sends a state notification; only a group switch changes the keys.
      const auto* notify = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
      if (notify->xkbType != XCB_XKB_STATE_NOTIFY ||
          (notify->changed & XCB_XKB_STATE_PART_GROUP_STATE) != 0) {
        changed = true;
      }
    }
    std::free(event);
  }
  if (changed && !fetch()) return nullptr;
  return keymap_ ? &*keymap_ : nullptr;
}

bool X11KeyboardLayout::fetch() {
  xkb_keymap* keymap =
      xkb_x11_keymap_new_from_device(context_, connection_, deviceId_, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keymap == nullptr) {
    keyboardLayoutLogger().error("Could not read the X server's keymap");
    keymap_.reset();
    return false;
  }
  std::uint32_t layout = 0;
  if (xkb_state* state = xkb_x11_state_new_from_device(keymap, connection_, deviceId_)) {
    layout = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
    xkb_state_unref(state);
  }
  keymap_.emplace(keymap, layout);
  return true;
}

}  // namespace platform::input::x11
