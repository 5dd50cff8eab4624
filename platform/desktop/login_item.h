#pragma once

#include "platform/error/error.h"

namespace platform::desktop {

// What the desktop says of the application's login item. Only `enabled` starts the application
// at login; the others all count as off.
enum class LoginItemStatus { notRegistered, enabled, requiresApproval, notFound };

enum class LoginItemErrorKind { registrationFailed, unregistrationFailed };

// what() is the system's reason in words the user may read in an alert.
class LoginItemError : public KindedError<LoginItemErrorKind> {
 public:
  using KindedError::KindedError;
};

// The entry that starts the application when the user logs in. Main thread.
class LoginItem {
 public:
  virtual ~LoginItem() = default;

  virtual LoginItemStatus status() const = 0;
  // Both throw LoginItemError and leave the item as it was when they fail.
  virtual void registerItem() = 0;
  virtual void unregisterItem() = 0;
};

}  // namespace platform::desktop
