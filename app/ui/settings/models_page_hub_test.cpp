// The Models page's download row against a loopback model hub whose transfer stalls once.
#include <QVariantMap>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/dictation/settings_manager.h"
#include "app/transcription/hub_model_transfers.h"
#include "app/transcription/model_manager_test_fixture.h"
#include "app/ui/settings/models_page_model.h"
#include "engine/models/hub_request.h"
#include "engine/models/model_registry.h"
#include "platform/net/testing/test_hub.h"
#include "platform/testing/wait_until.h"

namespace sayl {
namespace models_page_hub_test {

using platform::async::testing::advanceAndSettle;
using platform::clock::seconds;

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
  // Virtual time runs on while the bytes travel; the stall and the retry pause pass in it.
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

}  // namespace models_page_hub_test
}  // namespace sayl
