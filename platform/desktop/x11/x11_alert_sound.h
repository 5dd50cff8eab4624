#pragma once

#include <memory>

#include "platform/desktop/alert_sound.h"

struct _XDisplay;

namespace platform::desktop {

// The X server's bell, which the desktop turns into its alert sound (or a visual bell, as the
// user set it up).
class X11AlertSound : public AlertSound {
 public:
  // None when the X server cannot be reached.
  static std::unique_ptr<X11AlertSound> open();
  ~X11AlertSound() override;

  void play() override;

 private:
  explicit X11AlertSound(_XDisplay* display) : display_(display) {}

  _XDisplay* display_;
};

}  // namespace platform::desktop
