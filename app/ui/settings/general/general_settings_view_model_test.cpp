#include "app/ui/settings/general/general_settings_view_model.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "app/ui/settings/general/general_settings_fixture.h"

namespace sayl {
namespace general_settings_view_model_test {

using namespace general_settings_fixture;

struct LoginCase {
  const char* name;
  LoginItemStatus status;
  bool turnOn;
  const char* refusal;  // nullptr: the desktop accepts
  int registerCalls;
  int unregisterCalls;
  bool toggleAfter;
};

class LaunchAtLogin : public GeneralPage, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(LaunchAtLogin, ChangesTheItemOnlyWhenItDiffersAndShowsARefusalWithTheRealState) {
  const LoginCase& c = GetParam();
  loginItem_.setStatus(c.status);
  if (c.refusal) loginItem_.failNextCall(c.refusal);

  page().setLaunchAtLogin(c.turnOn);

  EXPECT_EQ(loginItem_.registerCalls(), c.registerCalls);
  EXPECT_EQ(loginItem_.unregisterCalls(), c.unregisterCalls);
  EXPECT_EQ(page().launchAtLogin(), c.toggleAfter);
  EXPECT_EQ(page().launchAtLoginError(), c.refusal ? QString(c.refusal) : QString());
  page().dismissLaunchAtLoginError();
  EXPECT_EQ(page().launchAtLoginError(), QString());
  EXPECT_EQ(page().launchAtLogin(), c.toggleAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchAtLogin,
    ::testing::Values(
        LoginCase{"OnRefused", LoginItemStatus::notRegistered, true, "Permission denied", 1, 0,
                  false},
        LoginCase{"OnAccepted", LoginItemStatus::notRegistered, true, nullptr, 1, 0, true},
        // Waiting for approval counts as off, so turning it on asks again.
        LoginCase{"OnWhileAwaitingApproval", LoginItemStatus::requiresApproval, true, nullptr, 1, 0,
                  true},
        LoginCase{"OffAccepted", LoginItemStatus::enabled, false, nullptr, 0, 1, false},
        LoginCase{"OffRefused", LoginItemStatus::enabled, false, "Read-only file system", 0, 1,
                  true},
        LoginCase{"AlreadyOn", LoginItemStatus::enabled, true, nullptr, 0, 0, true},
        LoginCase{"NotFoundCountsAsOff", LoginItemStatus::notFound, false, nullptr, 0, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GeneralPage, AnItemEnabledElsewhereTurnsTheToggleOnWhenThePageIsShownWithoutRegistering) {
  EXPECT_FALSE(page().launchAtLogin());
  loginItem_.setStatus(LoginItemStatus::enabled);
  EXPECT_FALSE(page().launchAtLogin()) << "nothing refreshes while the page stays up";
  page().appeared();
  EXPECT_TRUE(page().launchAtLogin());
  EXPECT_EQ(loginItem_.registerCalls(), 0);
}

TEST_F(GeneralPage, UpdatesComeThroughThePackageManagerSoThePageOffersNoCheck) {
  EXPECT_FALSE(page().checksForUpdates());
  EXPECT_FALSE(page().canCheckForUpdates());
  EXPECT_TRUE(page().versionLabel().startsWith("Version "));
  EXPECT_TRUE(page().updatesFooter().contains("package manager"));
  page().setAutomaticallyChecksForUpdates(true);
  EXPECT_TRUE(page().automaticallyChecksForUpdates());
  EXPECT_TRUE(defaults_.boolForKey(InstallationUpdater::automaticChecksKey));
}

TEST_F(GeneralPage, AppearanceAndWindowChoicesAreStoredAtOnce) {
  page().setAppearance("dark");
  EXPECT_EQ(page().appearance(), "dark");
  EXPECT_EQ(scheme_.forcedScheme(), platform::desktop::ColorScheme::dark);
  EXPECT_EQ(defaults_.stringForKey(AppearanceManager::storageKey), "dark");
  page().setAppearance("system");
  EXPECT_EQ(scheme_.forcedScheme(), std::nullopt);
  EXPECT_EQ(labels(page().appearanceOptions()), QStringList({"System", "Light", "Dark"}));

  page().setShowDockIcon(false);
  EXPECT_FALSE(settings_.showDockIcon());
  EXPECT_FALSE(defaults_.boolForKey("showDockIcon"));
}

TEST_F(GeneralPage, AnUnpluggedMicrophoneShowsTheWarningUntilTheDefaultIsChosen) {
  const auto usb = audio_.addDevice({.uid = "usb-1", .name = "USB Mic"});
  audio_.addDevice({.uid = "hda-2", .name = "Built-in Mic"});
  audio_.addDevice(
      {.uid = "speakers", .name = "Speakers", .inputChannels = 0, .outputChannels = 2});
  audio_.setDefaultDevice(DeviceScope::input, usb);
  settings_.setAudioInputDeviceUID("usb-1");
  page().appeared();
  EXPECT_EQ(labels(page().inputDeviceOptions()),
            QStringList({"System Default (USB Mic)", "USB Mic", "Built-in Mic"}));
  EXPECT_EQ(page().inputDeviceIndex(), 1);
  EXPECT_FALSE(page().inputDeviceMissing());
  EXPECT_EQ(labels(page().outputDeviceOptions()), QStringList({"System Default", "Speakers"}));

  // The page follows the sound server: no refresh, and the default no longer names the device.
  audio_.removeDevice(usb);
  QCoreApplication::processEvents();
  EXPECT_TRUE(page().inputDeviceMissing());
  EXPECT_EQ(labels(page().inputDeviceOptions()),
            QStringList({"System Default", "Built-in Mic", "Unavailable Device"}));
  EXPECT_EQ(page().inputDeviceIndex(), 2);
  EXPECT_EQ(settings_.audioInputDeviceUID(), "usb-1") << "the page never clears the choice";

  page().chooseInputDevice(0);
  EXPECT_EQ(settings_.audioInputDeviceUID(), std::nullopt);
  EXPECT_FALSE(defaults_.contains("audioInputDeviceUID"));
  EXPECT_FALSE(page().inputDeviceMissing());
  EXPECT_EQ(labels(page().inputDeviceOptions()), QStringList({"System Default", "Built-in Mic"}));
}

TEST_F(GeneralPage, WithoutASoundServerThePageOpensWithNoDevicesAndTheChoiceUnavailable) {
  audio_.addDevice({.uid = "usb-1", .name = "USB Mic"});
  settings_.setAudioInputDeviceUID("usb-1");
  audio_.setServerUnavailable(true);
  page().appeared();
  EXPECT_EQ(labels(page().inputDeviceOptions()),
            QStringList({"System Default", "Unavailable Device"}));
  EXPECT_EQ(labels(page().outputDeviceOptions()), QStringList({"System Default"}));
  audio_.setServerUnavailable(false);
  page().refreshDevices();
  EXPECT_EQ(labels(page().inputDeviceOptions()), QStringList({"System Default", "USB Mic"}));
}

TEST_F(GeneralPage, ANewThemeOrOutputPlaysStartThenStopAFractionOfASecondLaterOnThatOutput) {
  audio_.addDevice({.uid = "hdmi", .name = "Monitor", .inputChannels = 0, .outputChannels = 2});
  settings_.setSoundTheme(SoundTheme::felt);
  settings_.setSoundEffectsVolume(0.4);
  page().appeared();

  page().setSoundEffectsVolume(0.6);
  page().chooseSoundTheme(0);
  advanceAndSettle(clock_, seconds(1));
  EXPECT_TRUE(played_.empty()) << "neither the volume nor the same theme plays anything";

  page().chooseSoundTheme(2);
  advanceAndSettle(clock_, seconds(1));
  page().chooseOutputDevice(1);
  advanceAndSettle(clock_, seconds(1));
  page().chooseOutputDevice(1);
  advanceAndSettle(clock_, seconds(1));

  EXPECT_EQ(settings_.soundTheme(), SoundTheme::pop);
  EXPECT_EQ(settings_.soundOutputDeviceUID(), "hdmi");
  const std::vector<PlayedSound> expected = {
      {DictationSound::start, SoundTheme::pop, std::nullopt, 0.6, 1.0},
      {DictationSound::stop, SoundTheme::pop, std::nullopt, 0.6, 1.35},
      {DictationSound::start, SoundTheme::pop, "hdmi", 0.6, 2.0},
      {DictationSound::stop, SoundTheme::pop, "hdmi", 0.6, 2.35},
  };
  ASSERT_EQ(played_.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(played_[i].sound, expected[i].sound) << i;
    EXPECT_EQ(played_[i].theme, expected[i].theme) << i;
    EXPECT_EQ(played_[i].device, expected[i].device) << i;
    EXPECT_DOUBLE_EQ(played_[i].volume, expected[i].volume) << i;
    EXPECT_NEAR(played_[i].at, expected[i].at, 1e-9) << i;
  }
}

TEST_F(GeneralPage, QuickThemeChangesOverlapTheirPreviews) {
  page().chooseSoundTheme(1);
  advanceAndSettle(clock_, seconds(0.1));
  page().chooseSoundTheme(3);
  advanceAndSettle(clock_, seconds(1));
  std::vector<std::pair<DictationSound, SoundTheme>> order;
  for (const PlayedSound& sound : played_) order.emplace_back(sound.sound, sound.theme);
  EXPECT_EQ(order, (std::vector<std::pair<DictationSound, SoundTheme>>{
                       {DictationSound::start, SoundTheme::wood},
                       {DictationSound::start, SoundTheme::shutter},
                       {DictationSound::stop, SoundTheme::wood},
                       {DictationSound::stop, SoundTheme::shutter}}));
}

TEST_F(GeneralPage, TheFeedbackFooterLeavesOutTheSpeakerNoteWhileSoundsAreOff) {
  settings_.setSoundEffectsEnabled(true);
  EXPECT_EQ(page().feedbackFooter(),
            "Monitor and TV speakers often sleep between sounds and can swallow short cues "
            "\u2014 choose the built-in speakers if sounds are unreliable.\n\n"
            "The visualiser preview above uses a simulated voice.");
  page().setSoundEffectsEnabled(false);
  EXPECT_EQ(page().feedbackFooter(), "The visualiser preview above uses a simulated voice.");
  EXPECT_EQ(labels(page().visualizerStyleOptions()),
            QStringList({"Bars", "Vapour", "Slipstream", "Aurora", "Lumen"}));
  page().setVisualizerStyle("tide");
  EXPECT_EQ(settings_.visualizerStyle(), VisualizerStyle::tide);
  page().setOverlayPosition("bottom");
  EXPECT_EQ(settings_.overlayPosition(), OverlayPosition::bottom);
}

TEST_F(GeneralPage, LoweringKeepLastDeletesTheOldestAtOnceAndUnlimitedBringsNothingBack) {
  addEntries(100);
  history_.setRetentionLimit(HistoryRetentionLimit::twoFifty);
  EXPECT_EQ(labels(page().retentionOptions()),
            QStringList({"25", "50", "100", "250", "Unlimited"}));
  EXPECT_EQ(page().retentionIndex(), 3);

  page().chooseRetention(0);
  const std::vector<std::string> kept = storedTextsNewestFirst();
  ASSERT_EQ(kept.size(), 25u);
  EXPECT_EQ(kept.front(), "entry 99");
  EXPECT_EQ(kept.back(), "entry 75");
  EXPECT_EQ(defaults_.integerForKey(HistoryManager::retentionLimitKey), 25);

  page().chooseRetention(4);
  EXPECT_EQ(storedTextsNewestFirst().size(), 25u);
  EXPECT_EQ(defaults_.integerForKey(HistoryManager::retentionLimitKey), 0);
}

TEST_F(GeneralPage, ChoosingTheLimitAlreadySetRunsNothing) {
  history_.setRetentionLimit(HistoryRetentionLimit::hundred);
  addEntries(120);  // more than the limit, as after an import
  page().chooseRetention(2);
  EXPECT_EQ(storedTextsNewestFirst().size(), 120u);
}

TEST_F(GeneralPage, ClearingTheHistoryAsksFirstAndOnlyClearAllDeletes) {
  addEntries(3);
  page().setSaveDictationsToHistory(false);
  EXPECT_EQ(storedTextsNewestFirst().size(), 3u) << "turning saving off keeps what is saved";

  page().requestClearHistory();
  EXPECT_TRUE(page().showClearHistoryConfirmation());
  EXPECT_EQ(storedTextsNewestFirst().size(), 3u);
  page().cancelClearHistory();
  EXPECT_FALSE(page().showClearHistoryConfirmation());
  EXPECT_EQ(storedTextsNewestFirst().size(), 3u);

  page().requestClearHistory();
  page().confirmClearHistory();
  EXPECT_FALSE(page().showClearHistoryConfirmation());
  EXPECT_TRUE(storedTextsNewestFirst().empty());
  page().requestClearHistory();
  page().confirmClearHistory();
  EXPECT_TRUE(storedTextsNewestFirst().empty());
}

}  // namespace general_settings_view_model_test
}  // namespace sayl
