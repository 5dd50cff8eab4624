#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/ui/setup/setup_services.h"
#include "platform/async/one_shot.h"

namespace sayl::testing {

// The onboarding's services as plain values the test sets; a download waits until the test
// finishes or fails it, and every call is recorded.
class FakeSetupServices : public SetupServices {
 public:
  SetupServicesState values;
  std::vector<std::string> calls;
  // What requestListenAccess answers.
  bool listenAccessAnswer = false;
  // What openPrivacySettings leaves as the guidance.
  std::string guidanceText = "Add yourself to the input group.";

  SetupServicesState state() const override { return values; }
  void observe(std::function<void()> changed) override { changed_ = std::move(changed); }
  // Tells the view model that values changed.
  void notify() {
    if (changed_) changed_();
  }

  void refreshPermissions() override { calls.push_back("refreshPermissions"); }
  QCoro::Task<void> loadCatalogue() override {
    calls.push_back("loadCatalogue");
    co_return;
  }
  QCoro::Task<void> requestRecordPermission() override {
    calls.push_back("requestRecordPermission");
    co_return;
  }
  void openPrivacySettings(std::string_view anchor) override {
    calls.push_back("openPrivacySettings " + std::string(anchor));
    values.privacyGuidance = guidanceText;
  }
  void promptForAccessibility() override { calls.push_back("promptForAccessibility"); }
  bool requestListenAccess() override {
    calls.push_back("requestListenAccess");
    return listenAccessAnswer;
  }

  QCoro::Task<void> startModelDownload(std::string internalName) override {
    calls.push_back("startModelDownload " + internalName);
    values.isDownloading = true;
    notify();
    download_.emplace();
    const std::optional<std::string> failure = co_await download_->value();
    values.isDownloading = false;
    if (failure) {
      values.downloadError = *failure;
      notify();
      throw std::runtime_error(*failure);
    }
    for (CatalogueModel& model : values.models) {
      if (model.internalName == internalName) model.isDownloaded = true;
    }
    notify();
  }
  // Ends the running download: with no text it succeeds, with one it fails with that text.
  void endDownload(std::optional<std::string> failure = std::nullopt) {
    download_->trySet(std::move(failure));
  }

  void selectModel(const std::string& internalName) override {
    calls.push_back("selectModel " + internalName);
    values.selectedModelName = internalName;
    notify();
  }
  void clearDownloadError() override {
    calls.push_back("clearDownloadError");
    values.downloadError.reset();
    notify();
  }
  void setHotkey(const HotKey& hotkey) override {
    values.hotkey = hotkey;
    notify();
  }
  void setSpellingVariant(SpellingVariant variant) override {
    values.spellingVariant = variant;
    notify();
  }
  void setOverlayPosition(OverlayPosition position) override {
    values.overlayPosition = position;
    notify();
  }
  void setTypeAsYouSpeakEnabled(bool enabled) override {
    values.typeAsYouSpeakEnabled = enabled;
    notify();
  }
  void markSetupCompleted() override { calls.push_back("markSetupCompleted"); }

 private:
  std::function<void()> changed_;
  std::optional<platform::async::OneShot<std::optional<std::string>>> download_;
};

}  // namespace sayl::testing
