#include "platform/desktop/wayland/foreign_toplevel_list.h"

#include <wayland-client.h>

#include <algorithm>
#include <span>
#include <utility>

#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"
#include "platform/wayland/wayland_connection.h"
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
    std::shared_ptr<::platform::wayland::WaylandConnection> connection) {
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
    std::shared_ptr<::platform::wayland::WaylandConnection> connection,
    zwlr_foreign_toplevel_manager_v1* manager)
    : connection_(std::move(connection)), manager_(manager) {
  zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &managerListener, this);
}

ForeignToplevelList::~ForeignToplevelList() {
  for (const auto& [handle, toplevel] : toplevels_) zwlr_foreign_toplevel_handle_v1_destroy(handle);
  if (manager_ != nullptr) {
    zwlr_foreign_toplevel_manager_v1_stop(manager_);
    zwlr_foreign_toplevel_manager_v1_destroy(manager_);
  }
  connection_->flush();
}

std::optional<std::string> ForeignToplevelList::activatedAppId() {
  connection_->roundtrip();
  const auto activated = std::find_if(toplevels_.begin(), toplevels_.end(),
                                      [](const auto& entry) { return entry.second.activated; });
  if (activated == toplevels_.end() || activated->second.appId.empty()) return std::nullopt;
  return activated->second.appId;
}

std::optional<RunningApplication> ForeignToplevelList::activatedApplication() {
  std::optional<std::string> appId = activatedAppId();
  if (!appId) return std::nullopt;
  const std::int32_t standIn = standInFor(*appId);
  return RunningApplication{.pid = standIn, .identifier = *appId, .name = *appId};
}

std::optional<RunningApplication> ForeignToplevelList::application(std::int32_t standIn) const {
  if (standIn >= 0 ||
      -static_cast<std::int64_t>(standIn) > static_cast<std::int64_t>(appIds_.size())) {
    return std::nullopt;
  }
  const std::string& appId = appIds_[static_cast<std::size_t>(-(standIn + 1))];
  const bool open = std::any_of(toplevels_.begin(), toplevels_.end(),
                                [&](const auto& entry) { return entry.second.appId == appId; });
  if (!open) return std::nullopt;
  return RunningApplication{.pid = standIn, .identifier = appId, .name = appId};
}

std::int32_t ForeignToplevelList::standInFor(const std::string& appId) {
  auto known = std::find(appIds_.begin(), appIds_.end(), appId);
  if (known == appIds_.end()) known = appIds_.insert(appIds_.end(), appId);
  return -static_cast<std::int32_t>(known - appIds_.begin()) - 1;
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
