#pragma once

#include "platform/desktop/microphone_permission.h"

namespace platform::desktop::testing {

class FakeMicrophonePermission : public MicrophonePermission {
 public:
  RecordPermission recordPermission() override {
    ++reads_;
    return permission_;
  }
  bool soundServerReachable() override { return soundServerReachable_; }
  void setPermission(RecordPermission permission) { permission_ = permission; }
  void setSoundServerReachable(bool reachable) { soundServerReachable_ = reachable; }
  int reads() const { return reads_; }

 private:
  RecordPermission permission_ = RecordPermission::undetermined;
  bool soundServerReachable_ = true;
  int reads_ = 0;
};

}  // namespace platform::desktop::testing
