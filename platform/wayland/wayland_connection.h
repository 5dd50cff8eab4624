#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwlr_data_control_manager_v1;
struct zwlr_foreign_toplevel_manager_v1;
struct zwp_virtual_keyboard_manager_v1;

namespace platform::wayland {

class WaylandEventPump;

// A connection of our own to the session's compositor ($WAYLAND_DISPLAY), beside the toolkit's,
// with the globals the input and desktop layers use: the first seat and, where the compositor
// offers them (the wlroots family does), the virtual-keyboard manager, the clipboard's data
// control and the list of windows. Where the thread runs a Qt event loop, what the compositor
// sends is read as soon as it arrives (WaylandEventPump); elsewhere only by roundtrip(). Main
// thread only.
class WaylandConnection {
 public:
  // The process's one connection, shared by every part that speaks to the compositor: made at
  // the first call, kept while a part holds it, made again after it broke. None when no
  // compositor answers or it has no seat.
  static std::shared_ptr<WaylandConnection> session();

  ~WaylandConnection();
  WaylandConnection(const WaylandConnection&) = delete;
  WaylandConnection& operator=(const WaylandConnection&) = delete;

  wl_display* display() const { return display_; }
  wl_seat* seat() const { return seat_; }
  // None when the compositor offers no virtual keyboard.
  zwp_virtual_keyboard_manager_v1* virtualKeyboardManager() const { return virtualKeyboard_; }
  // None when the compositor offers no control of the clipboard.
  zwlr_data_control_manager_v1* dataControlManager() const { return dataControl_; }
  // Whether the data control reaches the primary selection too (its version 2; sway 1.7's).
  bool dataControlHasPrimarySelection() const;

  // Binds the manager of the compositor's list of windows; none when it offers no such list.
  // Bound on request only, since from then on the compositor tells this connection of every
  // window and every change of their titles. The caller owns the manager.
  zwlr_foreign_toplevel_manager_v1* bindForeignToplevelManager();

  // The keymap (XKB text) the compositor hands a keyboard of the seat: the user's layout as the
  // compositor applies it. None while the seat has no keyboard.
  std::optional<std::string> seatKeymap();

  // Waits until the compositor has handled every request sent so far, handing what it sent
  // meanwhile to the listeners. False on a broken connection.
  bool roundtrip();
  // As roundtrip(), giving up after `limit`: a compositor that is blocked (on XWayland, say) holds
  // the thread no longer. False then too.
  bool roundtripWithin(std::chrono::milliseconds limit);
  // Hands what the compositor has sent so far to the listeners, without waiting for more.
  void dispatchArrived();
  // Sends the requests made so far without waiting.
  void flush();

  // The connection works: no protocol error, the compositor still there.
  bool isHealthy() const;

  // Wayland's listeners are C functions; these take what they report.
  void addGlobal(wl_registry* registry, std::uint32_t name, const char* interface,
                 std::uint32_t version);
  void setCapabilities(std::uint32_t capabilities) { capabilities_ = capabilities; }
  void setKeymap(std::uint32_t format, int fd, std::uint32_t size);

 private:
  explicit WaylandConnection(wl_display* display);
  static std::unique_ptr<WaylandConnection> connect();

  wl_display* display_;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  zwp_virtual_keyboard_manager_v1* virtualKeyboard_ = nullptr;
  zwlr_data_control_manager_v1* dataControl_ = nullptr;
  std::uint32_t dataControlVersion_ = 0;
  // The list of windows' global, by its name and version; its name is 0 when none is offered.
  std::uint32_t toplevelManagerName_ = 0;
  std::uint32_t toplevelManagerVersion_ = 0;
  std::uint32_t capabilities_ = 0;
  std::optional<std::string> keymap_;
  std::unique_ptr<WaylandEventPump> pump_;
};

}  // namespace platform::wayland
