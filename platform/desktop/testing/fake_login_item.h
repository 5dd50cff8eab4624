#pragma once

#include <optional>
#include <string>

#include "platform/desktop/login_item.h"

namespace platform::desktop::testing {

// A login item whose status the test sets, that counts the calls made to it and can refuse the
// next one with a message, as the desktop would.
class FakeLoginItem : public LoginItem {
 public:
  LoginItemStatus status() const override { return status_; }
  void setStatus(LoginItemStatus status) { status_ = status; }
  void failNextCall(std::string message) { failure_ = std::move(message); }

  void registerItem() override {
    ++registerCalls_;
    failIfAsked(LoginItemErrorKind::registrationFailed);
    status_ = LoginItemStatus::enabled;
  }
  void unregisterItem() override {
    ++unregisterCalls_;
    failIfAsked(LoginItemErrorKind::unregistrationFailed);
    status_ = LoginItemStatus::notRegistered;
  }

  int registerCalls() const { return registerCalls_; }
  int unregisterCalls() const { return unregisterCalls_; }

 private:
  void failIfAsked(LoginItemErrorKind kind) {
    if (!failure_) return;
    const std::string message = std::move(*failure_);
    failure_.reset();
    throw LoginItemError(kind, message);
  }

  LoginItemStatus status_ = LoginItemStatus::notRegistered;
  std::optional<std::string> failure_;
  int registerCalls_ = 0;
  int unregisterCalls_ = 0;
};

}  // namespace platform::desktop::testing
