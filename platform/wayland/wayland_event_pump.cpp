#include "platform/wayland/wayland_event_pump.h"

#include <QSocketNotifier>

#include <wayland-client.h>

#include "platform/log/logger.h"
#include "platform/wayland/wayland_connection.h"

namespace platform::wayland {

WaylandEventPump::WaylandEventPump(WaylandConnection& connection, const log::Logger& logger)
    : connection_(connection),
      logger_(logger),
      notifier_(std::make_unique<QSocketNotifier>(wl_display_get_fd(connection.display()),
                                                  QSocketNotifier::Read)) {
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { dispatch(); });
}

WaylandEventPump::~WaylandEventPump() = default;

void WaylandEventPump::dispatch() {
  wl_display* display = connection_.display();
  if (wl_display_prepare_read(display) == 0) {
    wl_display_read_events(display);
  }
  wl_display_dispatch_pending(display);
  wl_display_flush(display);
  if (!connection_.isHealthy() && notifier_->isEnabled()) {
    logger_.error("The connection to the compositor broke");
    notifier_->setEnabled(false);
  }
}

}  // namespace platform::wayland
