#pragma once

#include "platform/desktop/alert_sound.h"

namespace platform::desktop::testing {

class FakeAlertSound : public AlertSound {
 public:
  void play() override { ++playCount_; }
  int playCount() const { return playCount_; }

 private:
  int playCount_ = 0;
};

}  // namespace platform::desktop::testing
