#include "app/dictation/microphone_access.h"

#include "platform/desktop/microphone_permission.h"

namespace sayl {

QCoro::Task<bool> requestMicrophoneAccess(platform::desktop::MicrophonePermission& permission) {
  using platform::desktop::RecordPermission;
  switch (permission.recordPermission()) {
    case RecordPermission::granted:
      co_return true;
    case RecordPermission::denied:
      co_return false;
    case RecordPermission::undetermined:
      break;
  }
  co_return permission.recordPermission() == RecordPermission::granted;
}

}  // namespace sayl
