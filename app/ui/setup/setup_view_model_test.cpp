#include "app/ui/setup/setup_view_model.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

#include "app/ui/setup/testing/fake_setup_services.h"
#include "platform/testing/wait_until.h"

namespace sayl {
namespace setup_view_model_test {

using platform::testing::waitUntil;

CatalogueModel entry(std::string name, bool legacy = false, bool downloaded = false,
                     TranscriptionProvider provider = TranscriptionProvider::corvane) {
  CatalogueModel model;
  model.internalName = name;
  model.displayName = "Display " + name;
  model.friendlyName = "Friendly " + name;
  model.isLegacy = legacy;
  model.isDownloaded = downloaded;
  model.provider = provider;
  return model;
}

// Decoys before each answer's entry: a legacy ultra, other Parakeet versions, a Whisper model.
std::vector<CatalogueModel> catalogue() {
  return {
      entry("openai_whisper-parakeet-ultra", false, false, TranscriptionProvider::larkspur),
      entry("parakeet-ultra-old", true),
      entry("parakeet-tdt-0.6b-v3"),
      entry("nemotron-multilingual-legacy", true),
      entry("parakeet-ultra-1"),
      entry("nemotron-english"),
      entry("parakeet-unified-en"),
      entry("parakeet-unified-en-2"),
  };
}

TEST(SetupRules, EachAnswerTakesTheFirstMatchingEntry) {
  struct Case {
    LanguageAnswer answer;
    const char* expected;
  };
  for (const Case& c : {Case{LanguageAnswer::mainlyEnglish, "parakeet-unified-en"},
                        Case{LanguageAnswer::multipleLanguages, "parakeet-ultra-1"},
                        Case{LanguageAnswer::liveMultilingual, "nemotron-multilingual-legacy"}}) {
    const std::optional<CatalogueModel> model = answerModel(catalogue(), c.answer);
    ASSERT_TRUE(model) << c.expected;
    EXPECT_EQ(model->internalName, c.expected);
    EXPECT_FALSE(answerModel({}, c.answer));
  }
}

TEST(SetupRules, DownloadStepTitleFollowsTheDownload) {
  const CatalogueModel model = entry("parakeet-unified-en", false, true);
  struct Case {
    bool downloading;
    double progress;
    int retryAttempt;
    std::optional<CatalogueModel> downloaded;
    bool friendly;
    const char* expected;
  };
  for (const Case& c : {
           Case{true, 0.0, 0, std::nullopt, true, "Preparing download…"},
           Case{true, 0.019, 0, std::nullopt, true, "Preparing download…"},
           Case{true, 0.02, 0, std::nullopt, true, "Downloading… 2%"},
           Case{true, 0.5, 0, std::nullopt, true, "Downloading… 50%"},
           Case{true, 0.999, 0, std::nullopt, true, "Downloading… 99%"},
           Case{true, 1.0, 0, model, true, "Downloading… 100%"},
           // A failed attempt tried again says so until the new one makes progress.
           Case{true, 0.0, 2, std::nullopt, true, "Retrying the download (2 of 4)…"},
           Case{true, 0.3, 4, std::nullopt, true, "Retrying the download (4 of 4)…"},
           Case{false, 0.0, 0, std::nullopt, true, "Download a transcription model"},
           Case{false, 1.0, 0, model, true, "Friendly parakeet-unified-en"},
           Case{false, 1.0, 0, model, false, "Display parakeet-unified-en"},
       }) {
    EXPECT_EQ(
        downloadStepTitle(c.downloading, c.progress, c.retryAttempt, 4, c.downloaded, c.friendly),
        c.expected);
  }
}

TEST(SetupRules, TheDownloadedModelPrefersTheSelectedOne) {
  std::vector<CatalogueModel> models = catalogue();
  models[2].isDownloaded = true;  // parakeet-tdt-0.6b-v3
  models[6].isDownloaded = true;  // parakeet-unified-en
  EXPECT_EQ(setupDownloadedModel(models, std::nullopt)->internalName, "parakeet-tdt-0.6b-v3");
  EXPECT_EQ(setupDownloadedModel(models, "parakeet-unified-en")->internalName,
            "parakeet-unified-en");
  // A selected model not on disk gives way to the first that is.
  EXPECT_EQ(setupDownloadedModel(models, "parakeet-ultra-1")->internalName, "parakeet-tdt-0.6b-v3");
  EXPECT_FALSE(setupDownloadedModel(catalogue(), "parakeet-unified-en"));
}

TEST(SetupRules, TheHotkeyCardOffersSidesOfALoneModifierOnly) {
  using Kind = Modifier::Kind;
  using Side = Modifier::Side;
  HotKey withKey;
  withKey.key = KeyboardKey::k;
  withKey.modifiers = Modifiers{{Kind::command, Side::either}};
  struct Case {
    HotKey hotkey;
    bool offered;
  };
  for (const Case& c : {
           Case{HotKey::defaultHotKey(), true},
           Case{HotKey{std::nullopt, Modifiers{{Kind::command, Side::right}}}, true},
           Case{withKey, false},
           Case{HotKey{std::nullopt,
                       Modifiers{{Kind::command, Side::left}, {Kind::shift, Side::left}}},
                false},
           Case{HotKey{std::nullopt, Modifiers{{Kind::fn, Side::either}}}, false},
       }) {
    EXPECT_EQ(offersHotkeySide(c.hotkey), c.offered) << c.hotkey.displayString();
  }
  const HotKey rightCommand{std::nullopt, Modifiers{{Kind::command, Side::right}}};
  EXPECT_EQ(hotkeySideOptions(rightCommand),
            (std::vector<std::string>{"Left Super", "Either", "Right Super"}));
  EXPECT_EQ(hotkeyOnSide(rightCommand, Side::left),
            (HotKey{std::nullopt, Modifiers{{Kind::command, Side::left}}}));
}

class SetupViewModelTest : public ::testing::Test {
 protected:
  SetupViewModelTest() {
    services_->values.models = catalogue();
    services_->values.hotkey = HotKey::defaultHotKey();
    model_.setServices(services_);
  }

  QVariantMap step(int index) const { return model_.steps().at(index).toMap(); }

  std::shared_ptr<testing::FakeSetupServices> services_ =
      std::make_shared<testing::FakeSetupServices>();
  SetupViewModel model_;
};

TEST_F(SetupViewModelTest, AFreshInstallationAsksForEverything) {
  EXPECT_EQ(model_.sheetHeight(), 700);
  EXPECT_TRUE(model_.showsHotkeyCard());
  EXPECT_EQ(model_.hotkeySideOptionTexts().at(model_.hotkeySideIndex()),
            QStringLiteral("Right Alt"));
  EXPECT_FALSE(model_.showsTypeAsYouSpeakCard());
  EXPECT_EQ(step(3).value("title").toString(), QStringLiteral("Download a transcription model"));
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(step(i).value("done").toBool()) << i;
  EXPECT_EQ(model_.finishLabel(), QStringLiteral("Finish Later"));

  model_.appear();
  EXPECT_EQ(services_->calls, (std::vector<std::string>{"refreshPermissions", "loadCatalogue"}));
}

TEST_F(SetupViewModelTest, TheHeaderSaysWhereHoldingTheHotkeyDictates) {
  EXPECT_EQ(model_.hotkeyLine(), QStringLiteral("Hold the dictation hotkey anywhere."));
  services_->values.hotkeyInX11WindowsOnly = true;
  services_->notify();
  EXPECT_EQ(model_.hotkeyLine(),
            QStringLiteral("Hold the dictation hotkey in an X11 application's window."));
}

TEST_F(SetupViewModelTest, AnAnswerDownloadsThenSelectsItsModel) {
  model_.chooseModel(0);
  EXPECT_TRUE(step(3).value("downloading").toBool());
  services_->values.downloadProgress = 0.42;
  services_->notify();
  EXPECT_EQ(step(3).value("title").toString(), QStringLiteral("Downloading… 42%"));
  // Not selected before the download succeeded; a second answer meanwhile does nothing.
  EXPECT_FALSE(services_->values.selectedModelName);
  model_.chooseModel(2);

  services_->endDownload();
  ASSERT_TRUE(waitUntil([&] { return model_.downloadTask()->isFinished(); }));

  EXPECT_EQ(services_->calls, (std::vector<std::string>{"startModelDownload parakeet-unified-en",
                                                        "selectModel parakeet-unified-en"}));
  EXPECT_TRUE(step(3).value("done").toBool());
  EXPECT_EQ(step(3).value("title").toString(), QStringLiteral("Friendly parakeet-unified-en"));
  EXPECT_EQ(model_.sheetHeight(), 770);
  EXPECT_TRUE(model_.showsTypeAsYouSpeakCard());
}

TEST_F(SetupViewModelTest, AFailedDownloadSelectsNothingAndRaisesTheAlert) {
  services_->values.selectedModelName = "parakeet-tdt-0.6b-v3";
  services_->notify();
  model_.chooseModel(1);
  services_->endDownload("Not enough free disk space");
  ASSERT_TRUE(waitUntil([&] { return model_.downloadTask()->isFinished(); }));

  EXPECT_EQ(services_->values.selectedModelName, "parakeet-tdt-0.6b-v3");
  EXPECT_TRUE(model_.downloadErrorPresented());
  EXPECT_EQ(model_.downloadFailureMessage(), QStringLiteral("Not enough free disk space"));
  EXPECT_FALSE(step(3).value("downloading").toBool());

  // Asking the alert to show does nothing; dismissing it clears the error.
  model_.setDownloadErrorPresented(true);
  EXPECT_TRUE(model_.downloadErrorPresented());
  model_.setDownloadErrorPresented(false);
  EXPECT_FALSE(model_.downloadErrorPresented());
  EXPECT_EQ(model_.downloadFailureMessage(), QStringLiteral("Unknown error"));

  services_->values.downloadError = "";
  services_->notify();
  EXPECT_EQ(model_.downloadFailureMessage(), QString());
}

TEST_F(SetupViewModelTest, ADownloadedButUnselectedModelCompletesTheStepsButIsNotLive) {
  services_->values.models[6].isDownloaded = true;  // parakeet-unified-en, a streaming model
  services_->values.microphone = SetupMicrophoneStatus::granted;
  services_->values.accessibilityGranted = true;
  services_->values.inputMonitoringGranted = true;
  services_->notify();

  EXPECT_TRUE(step(3).value("done").toBool());
  EXPECT_EQ(model_.finishLabel(), QStringLiteral("Start Dictating"));
  EXPECT_EQ(model_.sheetHeight(), 700);
  EXPECT_FALSE(model_.showsTypeAsYouSpeakCard());
}

TEST_F(SetupViewModelTest, EnableLeadsToGuidanceOnlyWhereThePermissionIsStillMissing) {
  QSignalSpy guidance(&model_, &SetupViewModel::privacyGuidanceRequested);
  struct Case {
    const char* name;
    std::function<void()> press;
    SetupMicrophoneStatus microphone;
    bool listenAnswer;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"microphone undecided",
       [&] { model_.requestMicrophone(); },
       SetupMicrophoneStatus::undetermined,
       false,
       {"requestRecordPermission", "refreshPermissions"}},
      {"microphone denied",
       [&] { model_.requestMicrophone(); },
       SetupMicrophoneStatus::denied,
       false,
       {"openPrivacySettings Privacy_Microphone"}},
      {"accessibility still missing",
       [&] { model_.enableAccessibility(); },
       SetupMicrophoneStatus::undetermined,
       false,
       {"promptForAccessibility", "openPrivacySettings Privacy_Accessibility"}},
      {"input monitoring refused",
       [&] { model_.enableInputMonitoring(); },
       SetupMicrophoneStatus::undetermined,
       false,
       {"requestListenAccess", "openPrivacySettings Privacy_ListenEvent"}},
      {"input monitoring allowed",
       [&] { model_.enableInputMonitoring(); },
       SetupMicrophoneStatus::undetermined,
       true,
       {"requestListenAccess"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    services_->calls.clear();
    guidance.clear();
    services_->values.microphone = c.microphone;
    services_->listenAccessAnswer = c.listenAnswer;
    services_->notify();
    c.press();
    EXPECT_EQ(services_->calls, c.calls);
    const bool opened = c.calls.back().starts_with("openPrivacySettings");
    ASSERT_EQ(guidance.count(), opened ? 1 : 0);
    if (opened) {
      EXPECT_EQ(guidance.at(0).at(0).toString(), QString::fromStdString(services_->guidanceText));
    }
  }
}

TEST_F(SetupViewModelTest, PreferenceControlsWriteTheirSettingsAtOnce) {
  model_.setHotkeySide(0);
  EXPECT_EQ(services_->values.hotkey,
            (HotKey{std::nullopt, Modifiers{{Modifier::Kind::option, Modifier::Side::left}}}));
  EXPECT_EQ(model_.hotkeySideIndex(), 0);
  model_.setSpelling(1);
  EXPECT_EQ(services_->values.spellingVariant, SpellingVariant::british);
  EXPECT_TRUE(model_.spellingCaption().startsWith(QStringLiteral("Spelling example: “")));
  model_.setOverlay(1);
  EXPECT_EQ(services_->values.overlayPosition, OverlayPosition::bottom);
  model_.setTypeAsYouSpeak(false);
  EXPECT_FALSE(services_->values.typeAsYouSpeakEnabled);
}

TEST_F(SetupViewModelTest, FinishingStoresTheFlagAndCloses) {
  QSignalSpy dismissed(&model_, &SetupViewModel::dismissRequested);
  model_.finishSetup();
  EXPECT_EQ(services_->calls, std::vector<std::string>{"markSetupCompleted"});
  EXPECT_EQ(dismissed.count(), 1);
}

}  // namespace setup_view_model_test
}  // namespace sayl
