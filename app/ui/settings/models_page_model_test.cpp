#include "app/ui/settings/models_page_model.h"

#include <QSignalSpy>
#include <QVariantMap>

#include <gtest/gtest.h>

#include "app/settings/settings_manager.h"
#include "app/transcription/model_manager_error.h"
#include "app/transcription/model_manager_test_fixture.h"
#include "platform/async/sleep.h"
#include "platform/error/error.h"

namespace sayl {
namespace models_page_model_test {

using platform::async::testing::advanceAndSettle;
using platform::async::testing::settle;
using platform::clock::seconds;
using sayl::testing::catalogueEntry;

class ModelsPageModelTest : public sayl::testing::ModelManagerFixture {
 protected:
  ModelsPageModelTest() {
    auto legacy = catalogueEntry("openai_whisper-tiny", larkspur);
    legacy.isLegacy = true;
    // No badge in the catalogue: the mark comes from the engine being live.
    auto live = catalogueEntry("nemotron-streaming", corvane);
    live.whenToUse = "For typing as you speak.";
    writeCatalogue({live, catalogueEntry("openai_whisper-base", larkspur),
                    catalogueEntry("cohere-transcribe", corvane), legacy});
  }

  ModelsPageModel& page() {
    if (!page_) {
      start();
      page_ = std::make_unique<ModelsPageModel>();
      page_->setDefaults(defaults);
      page_->setModelManagerObject(manager.get());
      page_->setSettingsObject(&settings);
    }
    return *page_;
  }

  // The row of `name` in either list; empty when it is not listed.
  QVariantMap row(const std::string& name) {
    for (const QVariantList& rows : {page().recommendedRows(), page().legacyRows()}) {
      for (const QVariant& row : rows) {
        const QVariantMap fields = row.toMap();
        if (fields.value(QStringLiteral("internalName")).toString().toStdString() == name) {
          return fields;
        }
      }
    }
    return {};
  }

  SettingsManager settings{defaults};
  std::unique_ptr<ModelsPageModel> page_;
};

TEST_F(ModelsPageModelTest, ADownloadGoesFromPreparingThroughStalledToTheMark) {
  ModelManager* raw = nullptr;
  transfers.whisper = [&](CatalogueModel model, ModelManager&,
                          std::stop_token) -> QCoro::Task<void> {
    raw->setDownloadProgress(0.01);
    co_await platform::async::sleepFor(clock, seconds(1));
    raw->setDownloadProgress(0.456);
    co_await platform::async::sleepFor(clock, seconds(20));
    touch(whisperModels() / model.internalName / "M.mlmodelc" / "x");
    defaults.set(ModelManager::larkspurPathsKey,
                 platform::store::DefaultsDictionary{{model.internalName, model.internalName}});
  };
  ModelsPageModel& model = page();
  raw = manager.get();
  QSignalSpy redraws(&model, &ModelsPageModel::rowsChanged);
  model.downloadModel(QStringLiteral("openai_whisper-base"));
  settle();
  EXPECT_EQ(row("openai_whisper-base")["progressText"].toString(),
            QStringLiteral("Preparing\u2026"));
  EXPECT_TRUE(row("openai_whisper-base")["isDownloading"].toBool());
  // Other rows show no progress of their own.
  EXPECT_FALSE(row("nemotron-streaming")["isDownloading"].toBool());
  EXPECT_EQ(row("nemotron-streaming")["downloadProgress"].toDouble(), 0);
  advanceAndSettle(clock, seconds(1));
  EXPECT_EQ(row("openai_whisper-base")["progressText"].toString(), QStringLiteral("45%"));
  advanceAndSettle(clock, seconds(13));
  EXPECT_EQ(row("openai_whisper-base")["progressText"].toString(),
            QStringLiteral("Stalled \u2014 waiting for network\u2026"));
  EXPECT_TRUE(row("openai_whisper-base")["isStalled"].toBool());
  advanceAndSettle(clock, seconds(10));
  EXPECT_FALSE(row("openai_whisper-base")["isDownloading"].toBool());
  EXPECT_TRUE(row("openai_whisper-base")["isDownloaded"].toBool());
  EXPECT_GT(redraws.count(), 3);
  EXPECT_FALSE(model.downloadFailed());
}

// A second download asked for while one runs is refused at once, with the reason, and the rows
// offer no second download meanwhile; the first goes on.
TEST_F(ModelsPageModelTest, ASecondDownloadIsRefusedAtOnceWhileOneRuns) {
  transfers.whisper = [&](CatalogueModel model, ModelManager&,
                          std::stop_token) -> QCoro::Task<void> {
    co_await platform::async::sleepFor(clock, seconds(5));
    touch(whisperModels() / model.internalName / "M.mlmodelc" / "x");
    defaults.set(ModelManager::larkspurPathsKey,
                 platform::store::DefaultsDictionary{{model.internalName, model.internalName}});
  };
  ModelsPageModel& model = page();
  model.downloadModel(QStringLiteral("openai_whisper-base"));
  settle();
  EXPECT_FALSE(row("openai_whisper-base")["downloadBlocked"].toBool());
  EXPECT_TRUE(row("nemotron-streaming")["downloadBlocked"].toBool());

  model.downloadModel(QStringLiteral("nemotron-streaming"));
  settle();  // no time passes
  EXPECT_TRUE(model.downloadFailed());
  EXPECT_EQ(model.downloadError().toStdString(), anotherDownloadRunningMessage);
  EXPECT_EQ(transfers.corvaneCalls, 0);
  EXPECT_TRUE(row("openai_whisper-base")["isDownloading"].toBool());

  model.clearDownloadError();
  advanceAndSettle(clock, seconds(5));
  EXPECT_TRUE(row("openai_whisper-base")["isDownloaded"].toBool());
  EXPECT_FALSE(row("nemotron-streaming")["downloadBlocked"].toBool());
}

// An error that says nothing is shown as it is; only no error at all reads "Unknown error".
TEST_F(ModelsPageModelTest, AnEmptyErrorTextIsAnEmptyMessage) {
  transfers.whisper = [](CatalogueModel, ModelManager&, std::stop_token) -> QCoro::Task<void> {
    throw platform::Error("");
    co_return;
  };
  ModelsPageModel& model = page();
  EXPECT_EQ(model.downloadError(), QStringLiteral("Unknown error"));
  model.downloadModel(QStringLiteral("openai_whisper-base"));
  advanceAndSettle(clock, seconds(30));
  ASSERT_TRUE(model.downloadFailed());
  EXPECT_EQ(model.downloadError(), QString());
}

TEST_F(ModelsPageModelTest, AFailedDownloadRaisesTheAlertUntilDismissed) {
  transfers.whisper = [](CatalogueModel, ModelManager&, std::stop_token) -> QCoro::Task<void> {
    throw platform::Error("The network is gone");
    co_return;
  };
  ModelsPageModel& model = page();
  QSignalSpy alerts(&model, &ModelsPageModel::downloadErrorChanged);
  model.downloadModel(QStringLiteral("openai_whisper-base"));
  advanceAndSettle(clock, seconds(30));
  ASSERT_TRUE(model.downloadFailed());
  EXPECT_TRUE(model.downloadError().contains(QStringLiteral("network is gone")))
      << model.downloadError().toStdString();
  model.clearDownloadError();
  EXPECT_FALSE(model.downloadFailed());
  const auto seen = alerts.count();
  model.clearDownloadError();
  EXPECT_EQ(alerts.count(), seen);
}

TEST_F(ModelsPageModelTest, ASelectedLegacyModelOpensTheLegacyListWhenShown) {
  defaults.set(ModelManager::selectedModelNameKey, std::string("openai_whisper-tiny"));
  ModelsPageModel& model = page();
  EXPECT_TRUE(model.selectedIsLegacy());
  EXPECT_FALSE(model.showAllTranscriptionModels());
  model.pageShown();
  EXPECT_TRUE(model.showAllTranscriptionModels());
  // Choosing a recommended model keeps the list open.
  model.selectModel(QStringLiteral("nemotron-streaming"));
  EXPECT_FALSE(model.selectedIsLegacy());
  EXPECT_TRUE(model.showAllTranscriptionModels());
  EXPECT_TRUE(row("nemotron-streaming")["isSelected"].toBool());
  EXPECT_EQ(model.legacyRows().size(), 1);
  EXPECT_EQ(model.recommendedRows().size(), 3);
}

TEST_F(ModelsPageModelTest, FriendlyNamesRenameEveryRowAtOnce) {
  ModelsPageModel& model = page();
  model.setShowFriendlyNames(false);
  EXPECT_EQ(row("nemotron-streaming")["displayName"].toString(),
            QStringLiteral("Display nemotron-streaming"));
  model.setShowFriendlyNames(true);
  EXPECT_EQ(row("nemotron-streaming")["displayName"].toString(),
            QStringLiteral("Friendly nemotron-streaming"));
  EXPECT_EQ(row("openai_whisper-base")["displayName"].toString(),
            QStringLiteral("Friendly openai_whisper-base"));
  EXPECT_EQ(row("nemotron-streaming")["badge"].toString(), QStringLiteral("Live"));
  EXPECT_EQ(row("openai_whisper-base")["badge"].toString(), QString());
}

TEST_F(ModelsPageModelTest, TheLanguageIsWrittenOnlyWhenPickedAndOnlyAsOffered) {
  ModelsPageModel& model = page();
  EXPECT_EQ(model.maxModelLanguage(), QStringLiteral("auto"));
  EXPECT_FALSE(defaults.contains("maxModelLanguage"));
  model.setMaxModelLanguage(QStringLiteral("xx"));
  EXPECT_FALSE(defaults.contains("maxModelLanguage"));
  model.setMaxModelLanguage(QStringLiteral("ja"));
  EXPECT_EQ(defaults.stringForKey("maxModelLanguage"), "ja");
  model.setMaxModelLanguage(QStringLiteral("auto"));
  EXPECT_EQ(defaults.stringForKey("maxModelLanguage"), "auto");
}

TEST_F(ModelsPageModelTest, TheLanguageSectionFollowsTheDownloadedCohereModel) {
  ModelsPageModel& model = page();
  EXPECT_FALSE(model.hasDownloadedCohereModel());
  touch(corvaneModels() / "cohere-transcribe" / "q8" / "cohere_encoder.mlmodelc" / "x");
  touch(corvaneModels() / "cohere-transcribe" / "q8" / "cohere_decoder_cache_external_v2.mlmodelc" /
        "x");
  touch(corvaneModels() / "cohere-transcribe" / "q8" / "vocab.json");
  manager->refreshDownloadStates();
  EXPECT_TRUE(model.hasDownloadedCohereModel());
}

TEST_F(ModelsPageModelTest, LiveTypingWritesTheSetting) {
  ModelsPageModel& model = page();
  QSignalSpy changes(&model, &ModelsPageModel::typeAsYouSpeakEnabledChanged);
  model.setTypeAsYouSpeakEnabled(false);
  EXPECT_FALSE(settings.typeAsYouSpeakEnabled());
  EXPECT_EQ(defaults.boolForKey("typeAsYouSpeakEnabled"), false);
  EXPECT_TRUE(defaults.contains("typeAsYouSpeakEnabled"));
  EXPECT_EQ(changes.count(), 1);
}

}  // namespace models_page_model_test
}  // namespace sayl
