#pragma once

#include <QStringList>
#include <QVariantList>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dictation/appearance_manager.h"
#include "app/dictation/installation_updater.h"
#include "app/dictation/updater_manager.h"
#include "app/history/history_container.h"
#include "app/history/history_manager.h"
#include "app/settings/settings_manager.h"
#include "app/ui/history/history_fixture.h"
#include "platform/async/testing/virtual_time.h"
#include "platform/audio/testing/fake_audio_system.h"
#include "platform/clock/virtual_clock.h"
#include "platform/desktop/appearance.h"
#include "platform/desktop/testing/fake_login_item.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/temporary_folder.h"

#include "app/ui/settings/general/general_settings_view_model.h"

namespace sayl::general_settings_fixture {

using platform::async::testing::advanceAndSettle;
using platform::audio::DeviceScope;
using platform::audio::testing::FakeAudioSystem;
using platform::clock::seconds;
using platform::desktop::LoginItemStatus;
using platform::desktop::testing::FakeLoginItem;

class RememberedAppearance final : public platform::desktop::ApplicationAppearance {
 public:
  void setForcedScheme(std::optional<platform::desktop::ColorScheme> scheme) override {
    forced_ = scheme;
  }
  std::optional<platform::desktop::ColorScheme> forcedScheme() const override { return forced_; }
  platform::desktop::ColorScheme effectiveScheme() const override {
    return forced_.value_or(platform::desktop::ColorScheme::light);
  }

 private:
  std::optional<platform::desktop::ColorScheme> forced_;
};

struct PlayedSound {
  DictationSound sound;
  SoundTheme theme;
  std::optional<std::string> device;
  double volume;
  double at;  // seconds on the page's clock

  friend bool operator==(const PlayedSound&, const PlayedSound&) = default;
};

// The page over the real settings, appearance, updater and history services, on a private
// settings file and store, with a login item, a sound server and a player of the test's own.
class GeneralPage : public ::testing::Test {
 protected:
  GeneralPage()
      : defaults_(folder_ / "defaults.json"),
        settings_(defaults_),
        appearance_(defaults_, scheme_),
        updater_(std::make_shared<InstallationUpdater>(defaults_,
                                                       platform::files::InstallationKind::package),
                 false),
        history_(defaults_),
        container_(HistoryContainer::openFile(folder_.path())) {}

  GeneralSettingsViewModel& page() {
    if (!page_) {
      page_ = std::make_unique<GeneralSettingsViewModel>();
      page_->setServices(GeneralSettingsServices{
          .settings = &settings_,
          .appearance = &appearance_,
          .updater = &updater_,
          .history = &history_,
          .historyContext = &container_->mainContext(),
          .loginItem = &loginItem_,
          .audio = &audio_,
          .playPreviewSound = [this](DictationSound sound, SoundTheme theme,
                                     std::optional<std::string> device,
                                     double volume) -> QCoro::Task<void> {
            const double at = std::chrono::duration<double>(clock_.now().sinceOrigin).count();
            played_.push_back({sound, theme, std::move(device), volume, at});
            co_return;
          },
          .continuousClock = &clock_,
      });
    }
    return *page_;
  }

  static QStringList labels(const QVariantList& options) {
    QStringList out;
    for (const QVariant& option : options) out << option.toMap().value("text").toString();
    return out;
  }

  void addEntries(int count) {
    HistoryContext& context = container_->mainContext();
    for (int i = 0; i < count; ++i) {
      context.insert(history_fixture::makeEntry("entry " + std::to_string(i),
                                                history_fixture::kHour * (count - i)));
    }
    context.save();
  }

  std::vector<std::string> storedTextsNewestFirst() {
    std::vector<std::string> texts;
    for (const auto& entry :
         container_->mainContext().fetchAll(HistoryContext::Order::newestFirst)) {
      texts.push_back(entry->text());
    }
    return texts;
  }

  platform::testing::TemporaryFolder folder_;
  platform::store::UserDefaults defaults_;
  SettingsManager settings_;
  RememberedAppearance scheme_;
  AppearanceManager appearance_;
  UpdaterManager updater_;
  HistoryManager history_;
  std::unique_ptr<HistoryContainer> container_;
  FakeLoginItem loginItem_;
  FakeAudioSystem audio_;
  platform::clock::VirtualClock clock_;
  std::vector<PlayedSound> played_;
  std::unique_ptr<GeneralSettingsViewModel> page_;
};

}  // namespace sayl::general_settings_fixture
