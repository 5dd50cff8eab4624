#include "platform/desktop/wayland/foreign_toplevel_list.h"

#include <wayland-client.h>

#include <algorithm>
#include <span>
#include <utility>

#include "platform/desktop/wayland/wayland_event_pump.h"
#include "platform/input/wayland/wayland_seat_connection.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace platform::desktop {
namespace {

const log::Logger& toplevelLogger() {
  static const log::Logger instance(std::string(log::kAppSubsystem), "Workspace");
  return instance;
}

ForeignToplevelList& listOf(void* data) { return *static_cast<ForeignToplevelList*>(data); }

const zwlr_foreign_toplevel_handle_v1_listener handleListener{
    .title = [](void*, zwlr_foreign_toplevel_handle_v1*, const char*) {},
    .app_id = [](void* data, zwlr_foreign_toplevel_handle_v1* handle,
                 const char* appId) { listOf(data).appIdChanged(handle, appId); },
    .output_enter = [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
    .output_leave = [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
    .state = [](void* data, zwlr_foreign_toplevel_handle_v1* handle,
                wl_array* states) { listOf(data).statesChanged(handle, states); },
    .done = [](void* data,
               zwlr_foreign_toplevel_handle_v1* handle) { listOf(data).changesDone(handle); },
    .closed = [](void* data,
                 zwlr_foreign_toplevel_handle_v1* handle) { listOf(data).toplevelClosed(handle); },
    .parent = [](void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {},
};

const zwlr_foreign_toplevel_manager_v1_listener managerListener{
    .toplevel = [](void* data, zwlr_foreign_toplevel_manager_v1*,
                   zwlr_foreign_toplevel_handle_v1* handle) { listOf(data).toplevelAdded(handle); },
    .finished = [](void* data,
                   zwlr_foreign_toplevel_manager_v1*) { listOf(data).managerFinished(); },
};

}  // namespace

std::unique_ptr<ForeignToplevelList> ForeignToplevelList::open(
    std::unique_ptr<input::wayland::WaylandSeatConnection> connection) {
  if (!connection) return nullptr;
  zwlr_foreign_toplevel_manager_v1* manager = connection->bindForeignToplevelManager();
  if (manager == nullptr) return nullptr;
  std::unique_ptr<ForeignToplevelList> list(
      new ForeignToplevelList(std::move(connection), manager));
  // The windows already open.
  list->activatedAppId();
  return list;
}

ForeignToplevelList::ForeignToplevelList(
    std::unique_ptr<input::wayland::WaylandSeatConnection> connection,
    zwlr_foreign_toplevel_manager_v1* manager)
    : connection_(std::move(connection)), manager_(manager) {
  zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &managerListener, this);
  pump_ = std::make_unique<WaylandEventPump>(*connection_, toplevelLogger(), "window list");
}

ForeignToplevelList::~ForeignToplevelList() {
  pump_.reset();
  for (const auto& [handle, toplevel] : toplevels_) zwlr_foreign_toplevel_handle_v1_destroy(handle);
  if (manager_ != nullptr) {
    zwlr_foreign_toplevel_manager_v1_stop(manager_);
    zwlr_foreign_toplevel_manager_v1_destroy(manager_);
  }
  wl_display_flush(connection_->display());
}

std::optional<std::string> ForeignToplevelList::activatedAppId() {
  if (connection_->isHealthy()) wl_display_roundtrip(connection_->display());
  const auto activated = std::find_if(toplevels_.begin(), toplevels_.end(),
                                      [](const auto& entry) { return entry.second.activated; });
  if (activated == toplevels_.end() || activated->second.appId.empty()) return std::nullopt;
  return activated->second.appId;
}

void ForeignToplevelList::toplevelAdded(zwlr_foreign_toplevel_handle_v1* handle) {
  toplevels_[handle];
  zwlr_foreign_toplevel_handle_v1_add_listener(handle, &handleListener, this);
}

void ForeignToplevelList::appIdChanged(zwlr_foreign_toplevel_handle_v1* handle, const char* appId) {
  toplevels_[handle].nextAppId = appId;
}

void ForeignToplevelList::statesChanged(zwlr_foreign_toplevel_handle_v1* handle,
                                        const wl_array* states) {
  const std::span<const std::uint32_t> values(static_cast<const std::uint32_t*>(states->data),
                                              states->size / sizeof(std::uint32_t));
  toplevels_[handle].nextActivated =
      std::find(values.begin(), values.end(), ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) !=
      values.end();
}

void ForeignToplevelList::changesDone(zwlr_foreign_toplevel_handle_v1* handle) {
  Toplevel& toplevel = toplevels_[handle];
  if (toplevel.nextAppId) toplevel.appId = *std::exchange(toplevel.nextAppId, std::nullopt);
  if (toplevel.nextActivated) {
    toplevel.activated = *std::exchange(toplevel.nextActivated, std::nullopt);
  }
}

void ForeignToplevelList::toplevelClosed(zwlr_foreign_toplevel_handle_v1* handle) {
  toplevels_.erase(handle);
  zwlr_foreign_toplevel_handle_v1_destroy(handle);
}

void ForeignToplevelList::managerFinished() {
  toplevelLogger().notice("The compositor ended its list of windows");
  zwlr_foreign_toplevel_manager_v1_destroy(manager_);
  manager_ = nullptr;
}

}  // namespace platform::desktop
