#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

struct wl_array;
struct zwlr_foreign_toplevel_handle_v1;
struct zwlr_foreign_toplevel_manager_v1;

namespace platform::input::wayland {
class WaylandSeatConnection;
}

namespace platform::desktop {

class WaylandEventPump;

// The compositor's list of windows through the foreign-toplevel protocol that the wlroots family
// offers (sway, Hyprland, labwc, river, Wayfire): which window is activated, and its application
// id (a Wayland window's app_id; sway gives an XWayland window's X11 class). It only listens: it
// never asks the compositor to raise, activate or close a window. Main thread only.
class ForeignToplevelList {
 public:
  // None when the compositor offers no such list (GNOME's and KDE Plasma's do not).
  static std::unique_ptr<ForeignToplevelList> open(
      std::unique_ptr<input::wayland::WaylandSeatConnection> connection);
  ~ForeignToplevelList();
  ForeignToplevelList(const ForeignToplevelList&) = delete;
  ForeignToplevelList& operator=(const ForeignToplevelList&) = delete;

  // The activated window's application id, brought up to date first; none while no window is
  // activated or the activated one names none.
  std::optional<std::string> activatedAppId();

  // The protocol's events, from its C listeners.
  void toplevelAdded(zwlr_foreign_toplevel_handle_v1* handle);
  void appIdChanged(zwlr_foreign_toplevel_handle_v1* handle, const char* appId);
  void statesChanged(zwlr_foreign_toplevel_handle_v1* handle, const wl_array* states);
  void changesDone(zwlr_foreign_toplevel_handle_v1* handle);
  void toplevelClosed(zwlr_foreign_toplevel_handle_v1* handle);
  void managerFinished();

 private:
  // A window as the last done event left it, and what came since.
  struct Toplevel {
    std::string appId;
    bool activated = false;
    std::optional<std::string> nextAppId;
    std::optional<bool> nextActivated;
  };

  ForeignToplevelList(std::unique_ptr<input::wayland::WaylandSeatConnection> connection,
                      zwlr_foreign_toplevel_manager_v1* manager);

  std::unique_ptr<input::wayland::WaylandSeatConnection> connection_;
  zwlr_foreign_toplevel_manager_v1* manager_;
  std::unique_ptr<WaylandEventPump> pump_;
  std::map<zwlr_foreign_toplevel_handle_v1*, Toplevel> toplevels_;
};

}  // namespace platform::desktop
