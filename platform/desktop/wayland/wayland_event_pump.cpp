#include "platform/desktop/wayland/wayland_event_pump.h"

#include <QSocketNotifier>

#include <wayland-client.h>

#include "platform/input/wayland/wayland_seat_connection.h"
#include "platform/log/logger.h"

namespace platform::desktop {

WaylandEventPump::WaylandEventPump(input::wayland::WaylandSeatConnection& connection,
                                   const log::Logger& logger, std::string what)
    : connection_(connection),
      logger_(logger),
      what_(std::move(what)),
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
    logger_.error("The compositor's %{public}s connection broke", what_);
    notifier_->setEnabled(false);
  }
}

}  // namespace platform::desktop
