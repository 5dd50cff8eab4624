#pragma once

namespace platform::desktop {

// The desktop's alert sound, played when the application refuses what the user asked.
class AlertSound {
 public:
  virtual ~AlertSound() = default;
  virtual void play() = 0;
};

}  // namespace platform::desktop
