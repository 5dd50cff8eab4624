#include <QSignalSpy>

#include "app/common/testing/finished_task.h"
#include "app/settings/settings_manager.h"
#include "app/transcription/model_manager_error.h"
#include "app/transcription/model_manager_test_fixture.h"
#include "engine/models/download_error.h"
#include "engine/models/model_registry.h"

namespace sayl {
namespace {

namespace fs = std::filesystem;
using platform::async::DetachedTask;
using platform::async::testing::settle;
using platform::store::DefaultsArray;
using platform::store::DefaultsDictionary;
using sayl::testing::errorOf;
using sayl::testing::ModelManagerFixture;

class FakeModelUsage final : public ModelUsage {
 public:
  bool recording = false;
  bool loaded = false;
  std::vector<std::string> asked;
  int unloads = 0;

  bool isRecording() const override { return recording; }
  QCoro::Task<bool> hasLoadedModel(TranscriptionModel model) override {
    asked.push_back(model.internalName);
    co_return loaded;
  }
  QCoro::Task<void> unloadModel() override {
    ++unloads;
    loaded = false;
    co_return;
  }
};

class ModelSelectionTest : public ModelManagerFixture {
 protected:
  // Marks a speech-engine Parakeet or Unified model as complete on disk.
  void install(const std::string& folder) {
    if (folder == "parakeet-unified-en-0.6b") {
      for (const char* name : {"parakeet_unified_encoder_streaming_70_7_7_int8.mlmodelc",
                               "parakeet_unified_decoder.mlmodelc",
                               "parakeet_unified_joint_decision_single_step.mlmodelc", "vocab.json",
                               "metadata.json"}) {
        touch(corvaneModels() / folder / name);
      }
    } else {
      touch(corvaneModels() / folder / "complete");
    }
  }

  std::exception_ptr run(std::function<QCoro::Task<void>()> work) {
    auto task = DetachedTask<void>::start(std::move(work));
    settle();
    EXPECT_TRUE(task.isFinished());
    return errorOf(task);
  }

  FakeModelUsage usage;
};

TEST_F(ModelSelectionTest, StoredSelectionOutsideTheCatalogueStaysStoredButSelectsNothing) {
  defaults.set(ModelManager::selectedModelNameKey, "gone");
  ModelManager& m = start();
  EXPECT_EQ(m.selectedModelName(), "gone");
  EXPECT_FALSE(m.selectedModel());
  EXPECT_EQ(defaults.stringForKey(ModelManager::selectedModelNameKey), "gone");
}

TEST_F(ModelSelectionTest, SelectingPersistsAndCallsBackOnlyOnAChange) {
  ModelManager& m = start();
  int callbacks = 0;
  m.onSelectionChanged = [&] { ++callbacks; };
  m.selectModel("unknown");
  EXPECT_FALSE(m.selectedModelName());
  EXPECT_EQ(callbacks, 0);

  m.selectModel("nemotron-streaming");
  EXPECT_EQ(callbacks, 1);
  EXPECT_EQ(defaults.stringForKey(ModelManager::selectedModelNameKey), "nemotron-streaming");
  const auto selected = m.selectedModel();
  ASSERT_TRUE(selected);
  EXPECT_EQ(selected->model, (TranscriptionModel{"nemotron-streaming", corvane}));
  EXPECT_EQ(selected->friendlyName, "Friendly nemotron-streaming");

  defaults.remove(ModelManager::selectedModelNameKey);
  m.selectModel("nemotron-streaming");
  EXPECT_EQ(callbacks, 1);
  EXPECT_EQ(defaults.stringForKey(ModelManager::selectedModelNameKey), "nemotron-streaming");
}

TEST_F(ModelSelectionTest, FriendlyNamesDefaultOnAndPersist) {
  ModelManager& m = start();
  EXPECT_TRUE(m.showFriendlyNames());
  EXPECT_TRUE(defaults.boolForKey(ModelManager::showFriendlyNamesKey));
  const CatalogueModel model = m.models()[0];
  EXPECT_EQ(m.displayName(model), model.friendlyName);
  QSignalSpy spy(&m, &ModelManager::showFriendlyNamesChanged);
  m.setShowFriendlyNames(false);
  m.setShowFriendlyNames(false);
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(m.displayName(model), model.displayName);
  EXPECT_FALSE(defaults.boolForKey(ModelManager::showFriendlyNamesKey));
}

TEST_F(ModelSelectionTest, DismissedUpgradesPersistAcrossLaunches) {
  ModelManager& m = start();
  m.dismissUpgrade("a");
  m.dismissUpgrade("a");
  EXPECT_EQ(defaults.object(ModelManager::dismissedUpgradesKey),
            platform::store::DefaultsValue(DefaultsArray{"a"}));
  ModelManager& again = start();
  EXPECT_TRUE(again.dismissedUpgrades().contains("a"));
}

TEST_F(ModelSelectionTest, UpgradeOfferFollowsTheRules) {
  install("parakeet-tdt-0.6b-v2");
  install("parakeet-orphan");  // maps to the v2 folder too
  for (const char* whisper : {"openai_whisper-base", "openai_whisper-large-v3-v20240930"}) {
    touch(whisperModels() / whisper / "M.mlmodelc" / "x");
  }
  defaults.set(ModelManager::larkspurPathsKey,
               DefaultsDictionary{
                   {"openai_whisper-base", "openai_whisper-base"},
                   {"openai_whisper-large-v3-v20240930", "openai_whisper-large-v3-v20240930"}});
  const struct {
    const char* selected;
    const char* hardware;
    const char* dismissed;
    std::optional<std::string> offered;
  } cases[] = {
      {"parakeet-tdt-0.6b-v2", "Standard PC", "", "parakeet-unified-en-0.6b"},
      {"parakeet-tdt-0.6b-v2", "Standard PC", "parakeet-tdt-0.6b-v2", std::nullopt},
      {"parakeet-unified-en-0.6b", "Standard PC", "", std::nullopt},  // not downloaded
      {"parakeet-orphan", "Standard PC", "", std::nullopt},           // successor missing
      {"openai_whisper-base", "Standard PC", "", std::nullopt},
      {"openai_whisper-base", "Mac13,1", "", std::nullopt},  // successor refused on M1
      {"openai_whisper-large-v3-v20240930", "Mac13,1", "",
       "openai_whisper-large-v3-v20240930_turbo"},
      {"openai_whisper-large-v3-v20240930", "MacBookPro17,1", "",
       "openai_whisper-large-v3-v20240930_turbo"},
      {"openai_whisper-large-v3-v20240930", "Standard PC", "", std::nullopt},
  };
  for (const auto& c : cases) {
    hardware = c.hardware;
    defaults.remove(ModelManager::dismissedUpgradesKey);
    ModelManager& m = start();
    if (*c.dismissed) m.dismissUpgrade(c.dismissed);
    m.selectModel(c.selected);
    const auto offer = m.availableUpgrade();
    EXPECT_EQ(offer ? std::optional(offer->to.internalName) : std::nullopt, c.offered)
        << c.selected << " on " << c.hardware;
    if (offer) {
      EXPECT_EQ(offer->from.internalName, c.selected);
    }
  }
}

TEST_F(ModelSelectionTest, ApplyingADownloadedUpgradeSwitchesAndTurnsOnLiveTyping) {
  install("parakeet-tdt-0.6b-v2");
  install("parakeet-unified-en-0.6b");
  defaults.set(ModelManager::selectedModelNameKey, "parakeet-tdt-0.6b-v2");
  SettingsManager settings(defaults);
  ASSERT_FALSE(defaults.contains("typeAsYouSpeakEnabled"));
  ModelManager& m = start();
  m.setSettings(&settings);
  const auto offer = m.availableUpgrade();
  ASSERT_TRUE(offer);
  EXPECT_FALSE(run([&] { return m.applyUpgrade(*offer); }));
  EXPECT_EQ(transfers.corvaneCalls, 0);
  EXPECT_EQ(m.selectedModelName(), "parakeet-unified-en-0.6b");
  EXPECT_TRUE(settings.typeAsYouSpeakEnabled());
  EXPECT_EQ(m.completedUpgrade(), offer);

  EXPECT_FALSE(run([&] { return m.finishUpgrade(true); }));
  EXPECT_FALSE(m.completedUpgrade());
  EXPECT_FALSE(fs::exists(corvaneModels() / "parakeet-tdt-0.6b-v2"));
  EXPECT_FALSE(m.isModelDownloaded("parakeet-tdt-0.6b-v2"));
}

TEST_F(ModelSelectionTest, AStoredLiveTypingChoiceIsLeftAlone) {
  install("parakeet-tdt-0.6b-v2");
  install("parakeet-unified-en-0.6b");
  defaults.set(ModelManager::selectedModelNameKey, "parakeet-tdt-0.6b-v2");
  defaults.set("typeAsYouSpeakEnabled", false);
  SettingsManager settings(defaults);
  ModelManager& m = start();
  m.setSettings(&settings);
  EXPECT_FALSE(run([&] { return m.applyUpgrade(*m.availableUpgrade()); }));
  EXPECT_EQ(m.selectedModelName(), "parakeet-unified-en-0.6b");
  EXPECT_FALSE(settings.typeAsYouSpeakEnabled());
}

TEST_F(ModelSelectionTest, NoSwitchWhileRecording) {
  install("parakeet-tdt-0.6b-v2");
  install("parakeet-unified-en-0.6b");
  defaults.set(ModelManager::selectedModelNameKey, "parakeet-tdt-0.6b-v2");
  ModelManager& m = start();
  usage.recording = true;
  m.setModelUsage(&usage);
  EXPECT_FALSE(run([&] { return m.applyUpgrade(*m.availableUpgrade()); }));
  EXPECT_EQ(m.selectedModelName(), "parakeet-tdt-0.6b-v2");
  EXPECT_TRUE(m.availableUpgrade());
  EXPECT_FALSE(m.completedUpgrade());
}

// The main window shows what an upgrade throws: the words the settings and the onboarding show
// for the same failed download, naming the hub the user set, never the transfer's own account.
TEST_F(ModelSelectionTest, AFailedUpgradeThrowsWhatTheUserReadsOfItsDownload) {
  const struct {
    const char* name;
    std::function<QCoro::Task<void>()> transfer;
    std::string description;
  } cases[] = {
      {"the hub lacks the model",
       []() -> QCoro::Task<void> {
         throw corvane::DownloadError::invalidResponse(404);
         co_return;
       },
       "Download failed: The model hub at 127.0.0.1:9 does not have this model. Try again later; "
       "a mirror must hold every file of the model. If you set REGISTRY_URL or "
       "MODEL_REGISTRY_URL, check that address."},
      {"the files did not all arrive", []() -> QCoro::Task<void> { co_return; },
       "Download failed: The download finished incomplete \u2014 please try again"},
  };
  corvane::ModelRegistry::setBaseURL("http://127.0.0.1:9");
  for (const auto& c : cases) {
    install("parakeet-tdt-0.6b-v2");
    defaults.set(ModelManager::selectedModelNameKey, "parakeet-tdt-0.6b-v2");
    ModelManager& m = start();
    transfers.corvane = [&](CatalogueModel, ModelManager&) { return c.transfer(); };
    const auto offer = m.availableUpgrade();
    ASSERT_TRUE(offer) << c.name;
    auto task = DetachedTask<void>::start([&] { return m.applyUpgrade(*offer); });
    platform::async::testing::advanceAndSettle(clock, platform::clock::seconds(20));
    ASSERT_TRUE(task.isFinished()) << c.name;
    EXPECT_EQ(sayl::testing::descriptionOf(errorOf(task)), c.description) << c.name;
    EXPECT_EQ(m.selectedModelName(), "parakeet-tdt-0.6b-v2") << c.name;
  }
  corvane::ModelRegistry::setBaseURL(std::string(corvane::ModelRegistry::kPublicHubURL));
}

TEST_F(ModelSelectionTest, DeletingUnloadsRemovesTheWholeFolderAndClearsTheSelection) {
  touch(corvaneModels() / "cohere-transcribe" / "q8" / "vocab.json");
  touch(corvaneModels() / "cohere-transcribe" / "fp16" / "vocab.json");
  defaults.set(ModelManager::selectedModelNameKey, "cohere-transcribe");
  ModelManager& m = start();
  usage.loaded = true;
  m.setModelUsage(&usage);
  int callbacks = 0;
  m.onSelectionChanged = [&] { ++callbacks; };
  EXPECT_FALSE(run([&] { return m.deleteModel("cohere-transcribe"); }));
  EXPECT_EQ(usage.unloads, 1);
  EXPECT_EQ(usage.asked, std::vector<std::string>{"cohere-transcribe"});
  EXPECT_FALSE(fs::exists(corvaneModels() / "cohere-transcribe"));
  EXPECT_FALSE(m.selectedModelName());
  EXPECT_FALSE(defaults.contains(ModelManager::selectedModelNameKey));
  EXPECT_EQ(callbacks, 1);
}

TEST_F(ModelSelectionTest, DeletingAnUnknownModelTouchesNothing) {
  ModelManager& m = start();
  m.setModelUsage(&usage);
  const auto error = run([&] { return m.deleteModel("unknown"); });
  ASSERT_TRUE(error);
  try {
    std::rethrow_exception(error);
  } catch (const ModelManagerError& e) {
    EXPECT_EQ(e.kind(), ModelManagerErrorKind::modelNotFound);
    EXPECT_STREQ(e.what(), "Model not found in catalogue");
  }
  EXPECT_TRUE(usage.asked.empty());
}

TEST_F(ModelSelectionTest, DeletingAWhisperModelNeverLeavesTheModelsFolder) {
  const fs::path outside = root / "precious" / "openai_whisper-base";
  touch(outside / "M.mlmodelc" / "x");
  touch(whisperModels() / "openai_whisper-large-v3-v20240930" / "M.mlmodelc" / "x");
  defaults.set(ModelManager::larkspurPathsKey,
               DefaultsDictionary{
                   {"openai_whisper-base", outside.string()},
                   {"openai_whisper-large-v3-v20240930", "openai_whisper-large-v3-v20240930"}});
  ModelManager& m = start();
  EXPECT_FALSE(run([&] { return m.deleteModel("openai_whisper-base"); }));
  EXPECT_TRUE(fs::exists(outside / "M.mlmodelc" / "x"));
  EXPECT_FALSE(run([&] { return m.deleteModel("openai_whisper-large-v3-v20240930"); }));
  EXPECT_FALSE(fs::exists(whisperModels() / "openai_whisper-large-v3-v20240930"));
  EXPECT_FALSE(
      defaults.object(ModelManager::larkspurPathsKey).has_value() &&
      std::get<DefaultsDictionary>(defaults.object(ModelManager::larkspurPathsKey)->storage)
              .size() != 0);
}

}  // namespace
}  // namespace sayl
