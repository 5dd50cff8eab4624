// The Models page's download row against a loopback model hub whose transfer stalls once.
#include <QVariantMap>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
#include "platform/log/capture_sink.h"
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

  // Starts the download of `model` and runs virtual time on, a second a step while the transfers
  // run, until it has ended; collects the row's texts as they change.
  std::vector<std::string> downloadToTheEnd(const std::string& model) {
    start();
    ModelsPageModel page;
    page.setDefaults(defaults);
    page.setModelManagerObject(manager.get());
    page.setSettingsObject(&settings);
    std::vector<std::string> texts;
    QObject::connect(&page, &ModelsPageModel::rowsChanged, [&] {
      for (const QVariant& row : page.recommendedRows()) {
        const QVariantMap fields = row.toMap();
        if (fields.value(QStringLiteral("internalName")).toString().toStdString() != model ||
            !fields.value(QStringLiteral("isDownloading")).toBool()) {
          continue;
        }
        const std::string text =
            fields.value(QStringLiteral("progressText")).toString().toStdString();
        if (texts.empty() || texts.back() != text) texts.push_back(text);
      }
    });
    page.downloadModel(QString::fromStdString(model));
    EXPECT_TRUE(platform::testing::waitUntil(
        [&] {
          if (!manager->isDownloading()) return true;
          platform::testing::letEventsRunFor(std::chrono::milliseconds(5));
          advanceAndSettle(clock, seconds(1));
          return false;
        },
        "the download to end"));
    EXPECT_EQ(page.downloadError().toStdString(), manager->downloadError().value_or(""));
    return texts;
  }

  platform::net::testing::TestHub hub;
  HubModelTransfers hubTransfers;
  SettingsManager settings{defaults};
};

// A port on this machine where a server takes connections and never says a word: the kernel
// accepts them into the queue of a socket that nobody reads. Closed, it refuses them.
class SilentServer {
 public:
  SilentServer() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(socket_, 64) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "no listening socket";
    }
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() { close(); }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  void close() {
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int socket_;
  int port_ = 0;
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

// A mirror named in REGISTRY_URL that takes the connection and never answers: every attempt is
// given up as a stall, and the log and the dialog say so of that mirror, not that the user
// cancelled or that the internet connection is at fault, and name no other hub.
TEST_F(ModelsPageHubTest, AMirrorThatNeverAnswersIsReportedAsAStallOfThatMirror) {
  const struct {
    const char* model;
    TranscriptionProvider provider;
  } cases[] = {{kModel, larkspur}, {"parakeet-ultra", corvane}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    platform::log::ScopedCaptureSink log;
    SilentServer mirror;
    corvane::ModelRegistry::setBaseURL("http://" + mirror.address());
    writeCatalogue({sayl::testing::catalogueEntry(c.model, c.provider)});

    const std::vector<std::string> texts = downloadToTheEnd(c.model);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Stalled \u2014 waiting for network\u2026"),
              texts.end())
        << ::testing::PrintToString(texts);
    const std::string hub = "the model hub at " + mirror.address();
    EXPECT_EQ(manager->downloadError(),
              "The download from " + hub +
                  " stalled: no data arrived for a while. Check that this hub is running and "
                  "answering, then try again; it continues where it stopped. If you set "
                  "REGISTRY_URL or MODEL_REGISTRY_URL, check that address.");
    std::vector<std::string> failures;
    for (const auto& record : log.records()) {
      if (record.message.starts_with("Download of ")) failures.push_back(record.message);
      for (const char* wrong : {"cancelled", "HuggingFace", "Hugging Face"}) {
        EXPECT_EQ(record.message.find(wrong), std::string::npos) << record.message;
      }
    }
    EXPECT_EQ(failures, std::vector<std::string>{"Download of " + std::string(c.model) +
                                                 " failed: The download from " + hub +
                                                 " stalled: no data arrived for 45 seconds"});
  }
}

// A closed port fails each attempt at once: the row counts the retries through the waits
// between them, then the dialog says that the mirror could not be reached.
TEST_F(ModelsPageHubTest, ARefusedConnectionShowsEachRetryBeforeItsMessage) {
  SilentServer closed;
  closed.close();
  corvane::ModelRegistry::setBaseURL("http://" + closed.address());
  writeCatalogue({sayl::testing::catalogueEntry("parakeet-ultra", corvane)});

  EXPECT_EQ(downloadToTheEnd("parakeet-ultra"),
            (std::vector<std::string>{"Preparing\u2026", "Retry 2 of 4\u2026", "Retry 3 of 4\u2026",
                                      "Retry 4 of 4\u2026"}));
  EXPECT_EQ(manager->downloadError(),
            "Could not reach the model hub at " + closed.address() +
                ". Check that this hub is running and answering, then try again. If you set "
                "REGISTRY_URL or MODEL_REGISTRY_URL, check that address.");
}

}  // namespace models_page_hub_test
}  // namespace sayl
