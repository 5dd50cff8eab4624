#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/running_application.h"

struct wl_array;
struct zwlr_foreign_toplevel_handle_v1;
struct zwlr_foreign_toplevel_manager_v1;

namespace platform::wayland {
class WaylandConnection;
}

namespace platform::desktop {

// The compositor's list of windows through the foreign-toplevel protocol that the wlroots family
// offers (sway, Hyprland, labwc, river, Wayfire): which window is activated, and its application
// id (a Wayland window's app_id; sway gives an XWayland window's X11 class). It only listens: it
// never asks the compositor to raise, activate or close a window. Main thread only.
class ForeignToplevelList {
 public:
  // None when the compositor offers no such list (GNOME's and KDE Plasma's do not).
  static std::unique_ptr<ForeignToplevelList> open(
      std::shared_ptr<::platform::wayland::WaylandConnection> connection);
  ~ForeignToplevelList();
  ForeignToplevelList(const ForeignToplevelList&) = delete;
  ForeignToplevelList& operator=(const ForeignToplevelList&) = delete;

  // The activated window's application id, brought up to date first; none while no window is
  // activated or the activated one names none.
  std::optional<std::string> activatedAppId();

  // The activated window's application. The compositor names no process, so its `pid` is a
  // stand-in: negative, never a real process's, and the same for every window of one application
  // id for as long as the list lives; none while no window is activated or it names no
  // application.
  std::optional<RunningApplication> activatedApplication();
  // The application a stand-in of activatedApplication() stands for, while a window of it is open.
  std::optional<RunningApplication> application(std::int32_t standIn) const;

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

  ForeignToplevelList(std::shared_ptr<::platform::wayland::WaylandConnection> connection,
                      zwlr_foreign_toplevel_manager_v1* manager);

  std::int32_t standInFor(const std::string& appId);

  std::shared_ptr<::platform::wayland::WaylandConnection> connection_;
  zwlr_foreign_toplevel_manager_v1* manager_;
  std::map<zwlr_foreign_toplevel_handle_v1*, Toplevel> toplevels_;
  // The application ids seen, in order: the stand-in of the n-th is -(n + 1).
  std::vector<std::string> appIds_;
};

}  // namespace platform::desktop
