#include "platform/desktop/testing/fake_workspace.h"

namespace platform::desktop::testing {

std::optional<RunningApplication> FakeWorkspace::frontmostApplication() {
  ++frontmostQueries_;
  if (!frontmost_) return std::nullopt;
  return runningApplication(*frontmost_);
}

std::optional<RunningApplication> FakeWorkspace::runningApplication(std::int32_t pid) {
  const auto found = applications_.find(pid);
  if (found == applications_.end()) return std::nullopt;
  return found->second;
}

bool FakeWorkspace::activate(std::int32_t pid) {
  activationRequests_.push_back(pid);
  if (activationRefused_ || !applications_.contains(pid)) return false;
  if (onActivate_) {
    onActivate_(pid);
  } else {
    frontmost_ = pid;
  }
  return true;
}

void FakeWorkspace::addApplication(RunningApplication application) {
  const std::int32_t pid = application.pid;
  applications_[pid] = std::move(application);
}

void FakeWorkspace::removeApplication(std::int32_t pid) {
  applications_.erase(pid);
  if (frontmost_ == pid) frontmost_.reset();
}

}  // namespace platform::desktop::testing
