#include "platform/wayland/wayland_connection.h"

#include <QCoreApplication>

#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"
#include "platform/wayland/keymap_file.h"
#include "platform/wayland/wayland_event_pump.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace platform::wayland {
namespace {

const log::Logger& waylandLogger() {
  static const log::Logger instance(std::string(log::kAppSubsystem), "Wayland");
  return instance;
}

WaylandConnection& connectionOf(void* data) { return *static_cast<WaylandConnection*>(data); }

const wl_registry_listener registryListener{
    .global =
        [](void* data, wl_registry* registry, std::uint32_t name, const char* interface,
           std::uint32_t version) {
          connectionOf(data).addGlobal(registry, name, interface, version);
        },
    .global_remove = [](void*, wl_registry*, std::uint32_t) {},
};

const wl_seat_listener seatListener{
    .capabilities =
        [](void* data, wl_seat*, std::uint32_t capabilities) {
          connectionOf(data).setCapabilities(capabilities);
        },
    .name = [](void*, wl_seat*, const char*) {},
};

const wl_keyboard_listener keyboardListener{
    .keymap = [](void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd,
                 std::uint32_t size) { connectionOf(data).setKeymap(format, fd, size); },
    .enter = [](void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {},
    .leave = [](void*, wl_keyboard*, std::uint32_t, wl_surface*) {},
    .key = [](void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {},
    .modifiers = [](void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                    std::uint32_t) {},
    .repeat_info = [](void*, wl_keyboard*, std::int32_t, std::int32_t) {},
};

const wl_callback_listener syncListener{
    .done = [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; },
};

}  // namespace

std::shared_ptr<WaylandConnection> WaylandConnection::session() {
  static std::weak_ptr<WaylandConnection> shared;
  std::shared_ptr<WaylandConnection> connection = shared.lock();
  if (connection && connection->isHealthy()) return connection;
  connection = connect();
  shared = connection;
  return connection;
}

std::unique_ptr<WaylandConnection> WaylandConnection::connect() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) return nullptr;
  std::unique_ptr<WaylandConnection> connection(new WaylandConnection(display));
  connection->registry_ = wl_display_get_registry(display);
  wl_registry_add_listener(connection->registry_, &registryListener, connection.get());
  // The globals, then the seat's capabilities.
  if (!connection->roundtrip() || connection->seat_ == nullptr || !connection->roundtrip()) {
    return nullptr;
  }
  if (QCoreApplication::instance() != nullptr) {
    connection->pump_ = std::make_unique<WaylandEventPump>(*connection, waylandLogger());
  }
  return connection;
}

WaylandConnection::WaylandConnection(wl_display* display) : display_(display) {}

WaylandConnection::~WaylandConnection() {
  pump_.reset();
  if (virtualKeyboard_ != nullptr) zwp_virtual_keyboard_manager_v1_destroy(virtualKeyboard_);
  if (dataControl_ != nullptr) zwlr_data_control_manager_v1_destroy(dataControl_);
  if (seat_ != nullptr) wl_seat_destroy(seat_);
  if (registry_ != nullptr) wl_registry_destroy(registry_);
  wl_display_disconnect(display_);
}

void WaylandConnection::addGlobal(wl_registry* registry, std::uint32_t name, const char* interface,
                                  std::uint32_t version) {
  if (seat_ == nullptr && std::strcmp(interface, wl_seat_interface.name) == 0) {
    // Version 3 brings wl_keyboard.release.
    seat_ = static_cast<wl_seat*>(
        wl_registry_bind(registry, name, &wl_seat_interface, std::min<std::uint32_t>(version, 5)));
    wl_seat_add_listener(seat_, &seatListener, this);
  } else if (virtualKeyboard_ == nullptr &&
             std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
    virtualKeyboard_ = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
  } else if (dataControl_ == nullptr &&
             std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0) {
    // Version 2 adds the primary selection.
    dataControlVersion_ = std::min<std::uint32_t>(version, 2);
    dataControl_ = static_cast<zwlr_data_control_manager_v1*>(wl_registry_bind(
        registry, name, &zwlr_data_control_manager_v1_interface, dataControlVersion_));
  } else if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0) {
    toplevelManagerName_ = name;
    toplevelManagerVersion_ = version;
  }
}

bool WaylandConnection::dataControlHasPrimarySelection() const {
  return dataControl_ != nullptr &&
         dataControlVersion_ >= ZWLR_DATA_CONTROL_DEVICE_V1_SET_PRIMARY_SELECTION_SINCE_VERSION;
}

zwlr_foreign_toplevel_manager_v1* WaylandConnection::bindForeignToplevelManager() {
  if (toplevelManagerName_ == 0) return nullptr;
  // Version 3 is the one whose events our listeners know.
  return static_cast<zwlr_foreign_toplevel_manager_v1*>(
      wl_registry_bind(registry_, toplevelManagerName_, &zwlr_foreign_toplevel_manager_v1_interface,
                       std::min<std::uint32_t>(toplevelManagerVersion_, 3)));
}

void WaylandConnection::setKeymap(std::uint32_t format, int fd, std::uint32_t size) {
  if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
    keymap_ = readKeymapFile(fd, size);
    if (!keymap_) {
      waylandLogger().error("The compositor's keymap (%u bytes announced) could not be read", size);
    }
  }
  close(fd);
}

std::optional<std::string> WaylandConnection::seatKeymap() {
  if ((capabilities_ & WL_SEAT_CAPABILITY_KEYBOARD) == 0) return std::nullopt;
  keymap_.reset();
  wl_keyboard* keyboard = wl_seat_get_keyboard(seat_);
  wl_keyboard_add_listener(keyboard, &keyboardListener, this);
  roundtrip();
  if (wl_keyboard_get_version(keyboard) >= WL_KEYBOARD_RELEASE_SINCE_VERSION) {
    wl_keyboard_release(keyboard);
  } else {
    wl_keyboard_destroy(keyboard);
  }
  return keymap_;
}

bool WaylandConnection::roundtrip() {
  return isHealthy() && wl_display_roundtrip(display_) >= 0 && isHealthy();
}

bool WaylandConnection::roundtripWithin(std::chrono::milliseconds limit) {
  if (!isHealthy()) return false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool done = false;
  wl_callback* callback = wl_display_sync(display_);
  wl_callback_add_listener(callback, &syncListener, &done);
  while (!done && isHealthy()) {
    if (wl_display_prepare_read(display_) != 0) {
      // Events already read wait for their listeners.
      wl_display_dispatch_pending(display_);
      continue;
    }
    // A full socket (a compositor that does not read) keeps the rest for the next flush.
    wl_display_flush(display_);
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd entry{wl_display_get_fd(display_), POLLIN, 0};
    const int ready = left.count() > 0 ? poll(&entry, 1, static_cast<int>(left.count())) : 0;
    if (ready > 0) {
      wl_display_read_events(display_);
      wl_display_dispatch_pending(display_);
      continue;
    }
    wl_display_cancel_read(display_);
    if (ready < 0 && errno == EINTR) continue;
    break;
  }
  // Its answer, should it still come, finds no listener waiting on this stack.
  wl_callback_destroy(callback);
  return done && isHealthy();
}

void WaylandConnection::dispatchArrived() {
  if (!isHealthy()) return;
  if (wl_display_prepare_read(display_) == 0) {
    pollfd entry{wl_display_get_fd(display_), POLLIN, 0};
    if (poll(&entry, 1, 0) > 0) {
      wl_display_read_events(display_);
    } else {
      wl_display_cancel_read(display_);
    }
  }
  wl_display_dispatch_pending(display_);
}

void WaylandConnection::flush() { wl_display_flush(display_); }

bool WaylandConnection::isHealthy() const { return wl_display_get_error(display_) == 0; }

}  // namespace platform::wayland
