// The Models page's download row against a loopback model hub whose transfer stalls once.
#include <QVariantMap>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/settings/settings_manager.h"
#include "app/transcription/hub_model_transfers.h"
#include "app/transcription/model_manager_test_fixture.h"
#include "app/ui/settings/models_page_model.h"
#include "engine/asr/parakeet/asr_models.h"
#include "engine/asr/parakeet/testing/parakeet_model_copies.h"
#include "engine/models/hub_request.h"
#include "engine/models/model_registry.h"
#include "platform/net/testing/test_hub.h"
#include "platform/testing/wait_until.h"

namespace sayl {
namespace models_page_hub_test {

using platform::async::testing::advanceAndSettle;
using platform::clock::seconds;
namespace fs = std::filesystem;

constexpr const char* kWhisperRepo = "ferrowindinc/larkspur-coreml";
constexpr const char* kModel = "openai_whisper-base";

class ModelsPageHubTest : public sayl::testing::ModelManagerFixture {
 protected:
  ModelsPageHubTest() {
    corvane::ModelRegistry::setBaseURL(hub.baseURL());
    corvane::ModelRegistry::setRevisionOverrides({});
    corvane::DownloadUtils::setOfflineMode(false);
    realTransfers = &hubTransfers;
    hubBaseURL = hub.baseURL() + "/";
    // The row follows the model's files; the tokenizer step is the service's own test.
    hub.addFile(kWhisperRepo, "main", std::string(kModel) + "/AudioEncoder.mlmodelc/coremldata.bin",
                "{}");
    hub.addFile(kWhisperRepo, "main", std::string(kModel) + "/AudioEncoder.mlmodelc/model.onnx",
                std::string(400'000, 'w'));
    hub.addFile(kWhisperRepo, "main", std::string(kModel) + "/config.json", "{}");
  }

  // The row's progress texts as they changed, and its last state.
  struct Seen {
    std::vector<std::string> texts;
    QVariantMap last;
  };

  QVariantMap modelRow(const ModelsPageModel& page) {
    for (const QVariant& row : page.recommendedRows()) {
      const QVariantMap fields = row.toMap();
      if (fields.value(QStringLiteral("internalName")).toString() == QLatin1String(kModel)) {
        return fields;
      }
    }
    return {};
  }

  platform::net::testing::TestHub hub;
  HubModelTransfers hubTransfers;
  SettingsManager settings{defaults};
};

TEST_F(ModelsPageHubTest, TheRowShowsPreparingProgressTheStallAndTheMark) {
  writeCatalogue({sayl::testing::catalogueEntry(kModel, larkspur)});
  // The model file stops half way once, as a dropped network would leave it.
  platform::net::testing::TestHttpResponse stall;
  stall.stallAfterBytes = 200'000;
  hub.enqueueShaped(
      platform::net::testing::TestHub::resolveTarget(
          kWhisperRepo, "main", std::string(kModel) + "/AudioEncoder.mlmodelc/model.onnx"),
      stall);
  start();
  ModelsPageModel page;
  page.setDefaults(defaults);
  page.setModelManagerObject(manager.get());
  page.setSettingsObject(&settings);

  Seen seen;
  QObject::connect(&page, &ModelsPageModel::rowsChanged, [&] {
    seen.last = modelRow(page);
    if (!seen.last.value(QStringLiteral("isDownloading")).toBool()) return;
    const std::string text =
        seen.last.value(QStringLiteral("progressText")).toString().toStdString();
    if (seen.texts.empty() || seen.texts.back() != text) seen.texts.push_back(text);
  });
  page.downloadModel(QString::fromLatin1(kModel));
  // Virtual time stands until the bytes before the stall point have arrived and shown; then it
  // runs on while the bytes travel, and the stall and the retry pause pass in it.
  const auto percentShown = [&] {
    return std::any_of(seen.texts.begin(), seen.texts.end(),
                       [](const std::string& text) { return text.back() == '%'; });
  };
  ASSERT_TRUE(platform::testing::waitUntil(
      [&] { return hub.server().bytesSent() >= 200'000 && percentShown(); },
      "the bytes before the stall to show"));
  ASSERT_TRUE(platform::testing::waitUntil(
      [&] {
        if (modelRow(page).value(QStringLiteral("isDownloaded")).toBool()) return true;
        platform::testing::letEventsRunFor(std::chrono::milliseconds(5));
        if (!manager->downloadError()) advanceAndSettle(clock, seconds(1));
        return false;
      },
      "the model to be downloaded"));

  ASSERT_FALSE(seen.texts.empty());
  EXPECT_EQ(seen.texts.front(), "Preparing\u2026");
  const auto stalled =
      std::find(seen.texts.begin(), seen.texts.end(), "Stalled \u2014 waiting for network\u2026");
  ASSERT_NE(stalled, seen.texts.end()) << ::testing::PrintToString(seen.texts);
  // Some percent showed before the transfer stalled.
  EXPECT_TRUE(std::any_of(seen.texts.begin(), stalled, [](const std::string& text) {
    return text.back() == '%';
  })) << ::testing::PrintToString(seen.texts);
  EXPECT_TRUE(modelRow(page).value(QStringLiteral("isDownloaded")).toBool());
  EXPECT_FALSE(modelRow(page).value(QStringLiteral("isDownloading")).toBool());
  EXPECT_FALSE(page.downloadFailed()) << page.downloadError().toStdString();
}

// A Parakeet set from the hub: the row shows the bytes as they arrive, as percents, and is done
// once the files are in.
TEST_F(ModelsPageHubTest, AParakeetSetShowsBytesAsTheyArriveAndEndsWithTheFiles) {
  constexpr const char* kParakeet = "parakeet-ultra";
  const auto version = corvane::AsrModelVersion::ultra;
  writeCatalogue({sayl::testing::catalogueEntry(kParakeet, corvane)});
  corvane::testing::publishParakeetTestModels(hub, version);
  // The largest file arrives in pieces, so the progress is seen rising.
  const fs::path folder = corvane::testing::parakeetTestModelFolder(version);
  fs::path largest;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() &&
        (largest.empty() || entry.file_size() > fs::file_size(largest))) {
      largest = entry.path();
    }
  }
  platform::net::testing::TestHttpResponse pieces;
  pieces.chunkBytes = std::max<std::size_t>(fs::file_size(largest) / 10, 1);
  pieces.chunkDelay = std::chrono::milliseconds(5);
  hub.enqueueShaped(platform::net::testing::TestHub::resolveTarget(
                        corvane::repoId(corvane::repo(version)), "main",
                        largest.lexically_relative(folder).generic_string()),
                    pieces);
  parakeetCheck = [](const fs::path& folder, AsrModelVersion version) {
    return corvane::AsrModels::modelsExist(folder, version,
                                           corvane::ParakeetEncoderPrecision::int8);
  };
  start();
  ModelsPageModel page;
  page.setDefaults(defaults);
  page.setModelManagerObject(manager.get());
  page.setSettingsObject(&settings);
  Seen seen;
  QObject::connect(&page, &ModelsPageModel::rowsChanged, [&] {
    for (const QVariant& row : page.recommendedRows()) {
      const QVariantMap fields = row.toMap();
      if (fields.value(QStringLiteral("internalName")).toString() != QLatin1String(kParakeet)) {
        continue;
      }
      if (!fields.value(QStringLiteral("isDownloading")).toBool()) continue;
      const std::string text =
          fields.value(QStringLiteral("progressText")).toString().toStdString();
      if (seen.texts.empty() || seen.texts.back() != text) seen.texts.push_back(text);
    }
  });
  page.downloadModel(QString::fromLatin1(kParakeet));
  ASSERT_TRUE(platform::testing::waitUntil([&] { return !manager->isDownloading(); },
                                           "the Parakeet download to end"));
  EXPECT_FALSE(page.downloadFailed()) << page.downloadError().toStdString();
  ASSERT_FALSE(seen.texts.empty());
  // Percents while the bytes arrive, several of them, rising.
  std::vector<int> percents;
  for (const std::string& text : seen.texts) {
    if (!text.empty() && text.back() == '%') percents.push_back(std::stoi(text));
  }
  EXPECT_GE(percents.size(), 3u) << ::testing::PrintToString(seen.texts);
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()))
      << ::testing::PrintToString(seen.texts);
  EXPECT_TRUE(manager->isModelDownloaded(kParakeet));
}

}  // namespace models_page_hub_test
}  // namespace sayl
