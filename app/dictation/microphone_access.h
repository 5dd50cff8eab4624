#pragma once

#include <QCoro/QCoroTask>

namespace platform::desktop {
class MicrophonePermission;
}

namespace sayl {

// Whether the application may record, asked before every recording. Linux shows no prompt:
// the permission is whether a capture stream opens, so a status not yet known is read once
// more, and a denied one is refused at once (the user must change it in the system).
QCoro::Task<bool> requestMicrophoneAccess(platform::desktop::MicrophonePermission& permission);

}  // namespace sayl
