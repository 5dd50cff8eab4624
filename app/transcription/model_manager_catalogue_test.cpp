#include <QSignalSpy>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/transcription/model_manager_test_fixture.h"
#include "platform/log/capture_sink.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/wait_until.h"

namespace sayl {
namespace {

namespace fs = std::filesystem;
using platform::store::DefaultsDictionary;
using testing::ModelManagerFixture;

class ModelCatalogueLoad : public ModelManagerFixture {};

TEST_F(ModelCatalogueLoad, StartupLoadsTheCatalogueInOrderAndEndsInitializing) {
  ModelManager& m = start();
  EXPECT_FALSE(m.isInitializing());
  ASSERT_EQ(m.models().size(), 8u);
  EXPECT_EQ(m.models()[0].internalName, "parakeet-tdt-0.6b-v2");
  EXPECT_EQ(m.models()[7].internalName, "openai_whisper-base");
}

TEST_F(ModelCatalogueLoad, MissingOrBrokenResourceLeavesAnEmptyCatalogueAndSaysSo) {
  const std::string path = cataloguePath.string();
  for (const auto& [document, said] :
       {std::pair{"", "Model catalogue " + path + " could not be read"},
        std::pair{"[{\"displayName\": 1}]", "Model catalogue " + path + " is not a catalogue"},
        std::pair{"{}", "Model catalogue " + path + " is not a catalogue"}}) {
    fs::remove(cataloguePath);
    if (*document) std::ofstream(cataloguePath) << document;
    platform::log::ScopedCaptureSink logs;
    ModelManager& m = start();
    EXPECT_TRUE(m.models().empty()) << document;
    EXPECT_FALSE(m.isInitializing());
    const auto records = logs.records();
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [&](const auto& record) {
      return record.level == platform::log::Level::error && record.message == said;
    })) << document;
  }
}

TEST_F(ModelCatalogueLoad, LoadCatalogueWithAFullCatalogueOnlyRefreshes) {
  ModelManager& m = start();
  writeCatalogue({testing::catalogueEntry("other", corvane)});
  touch(corvaneModels() / "parakeet-tdt-0.6b-v2" / "complete");
  QSignalSpy changes(&m, &ModelManager::modelsChanged);
  platform::async::testing::settle();
  auto task = platform::async::DetachedTask<void>::start([&] { return m.loadCatalogue(); });
  platform::async::testing::settle();
  ASSERT_TRUE(task.isFinished());
  ASSERT_EQ(m.models().size(), 8u);
  EXPECT_TRUE(m.models()[0].isDownloaded);
  // Observers hear once per entry, changed or not.
  EXPECT_EQ(changes.count(), 8);
}

TEST_F(ModelCatalogueLoad, LegacyParakeetFoldersMoveOnlyWhenTheNewNameIsFree) {
  runningTests = false;
  touch(corvaneModels() / "parakeet-tdt-0.6b-v2-coreml" / "complete");
  touch(corvaneModels() / "parakeet-tdt-0.6b-v3-coreml" / "old");
  touch(corvaneModels() / "parakeet-tdt-0.6b-v3" / "new");
  ModelManager& m = start();
  // Outside the test harness the start-up first scans for Whisper tokenizers off the main thread.
  ASSERT_TRUE(platform::testing::waitUntil([&] { return !m.isInitializing(); }));
  EXPECT_TRUE(fs::exists(corvaneModels() / "parakeet-tdt-0.6b-v2" / "complete"));
  EXPECT_FALSE(fs::exists(corvaneModels() / "parakeet-tdt-0.6b-v2-coreml"));
  EXPECT_TRUE(fs::exists(corvaneModels() / "parakeet-tdt-0.6b-v3-coreml" / "old"));
  EXPECT_TRUE(m.isModelDownloaded("parakeet-tdt-0.6b-v2"));
}

// Earlier builds downloaded into a folder of their own that the engines never loaded from: its
// sets join the engines' folder at start-up, and nothing the user has is lost on the way.
TEST_F(ModelCatalogueLoad, SetsOfTheEarlierModelsFolderMoveToTheEnginesFolder) {
  runningTests = false;
  const fs::path earlier = support / "Corvane" / "Models";
  touch(earlier / "parakeet-tdt-0.6b-v2" / "complete");
  touch(earlier / "nemotron-streaming" / "1120ms" / "metadata.json");
  touch(earlier / "parakeet-unified-en-0.6b" / "older");
  touch(corvaneModels() / "parakeet-unified-en-0.6b" / "newer");
  platform::log::ScopedCaptureSink logs;
  ModelManager& m = start();
  ASSERT_TRUE(platform::testing::waitUntil([&] { return !m.isInitializing(); }));

  EXPECT_TRUE(fs::exists(corvaneModels() / "parakeet-tdt-0.6b-v2" / "complete"));
  EXPECT_TRUE(fs::exists(corvaneModels() / "nemotron-streaming" / "1120ms" / "metadata.json"));
  EXPECT_TRUE(m.isModelDownloaded("parakeet-tdt-0.6b-v2"));
  // A name already taken keeps both sets where they are.
  EXPECT_TRUE(fs::exists(earlier / "parakeet-unified-en-0.6b" / "older"));
  EXPECT_TRUE(fs::exists(corvaneModels() / "parakeet-unified-en-0.6b" / "newer"));
  EXPECT_FALSE(fs::exists(earlier / "parakeet-tdt-0.6b-v2"));
  std::vector<std::string> messages;
  for (const auto& record : logs.records()) messages.push_back(record.message);
  EXPECT_NE(std::find(messages.begin(), messages.end(),
                      "Moved " + (earlier / "parakeet-tdt-0.6b-v2").string() + " to " +
                          (corvaneModels() / "parakeet-tdt-0.6b-v2").string()),
            messages.end());
}

TEST_F(ModelCatalogueLoad, AnEmptiedEarlierModelsFolderGoes) {
  runningTests = false;
  touch(support / "Corvane" / "Models" / "parakeet-tdt-0.6b-v2" / "complete");
  ModelManager& m = start();
  ASSERT_TRUE(platform::testing::waitUntil([&] { return !m.isInitializing(); }));
  EXPECT_FALSE(fs::exists(support / "Corvane"));
  EXPECT_TRUE(m.isModelDownloaded("parakeet-tdt-0.6b-v2"));
}

// Whisper models too had a folder inside the application's data folder: what is there moves to
// the Whisper engine's own, in the hub's layout the table of paths names, and is still there.
TEST_F(ModelCatalogueLoad, WhisperModelsOfTheEarlierFolderMoveAndStayDownloaded) {
  runningTests = false;
  const fs::path earlier = support / "Larkspur" / "Models";
  const fs::path base =
      fs::path("models") / "ferrowindinc" / "larkspur-coreml" / "openai_whisper-base";
  touch(earlier / base / "AudioEncoder.mlmodelc" / "x");
  defaults.set(ModelManager::larkspurPathsKey,
               DefaultsDictionary{{"openai_whisper-base", base.generic_string()}});
  ModelManager& m = start();
  ASSERT_TRUE(platform::testing::waitUntil([&] { return !m.isInitializing(); }));

  EXPECT_TRUE(fs::exists(whisperModels() / base / "AudioEncoder.mlmodelc" / "x"));
  EXPECT_TRUE(m.isModelDownloaded("openai_whisper-base"));
  EXPECT_EQ(m.whisperModelFolder("openai_whisper-base"), whisperModels() / base);
  EXPECT_FALSE(fs::exists(support / "Larkspur"));
}

TEST_F(ModelCatalogueLoad, UnderTheTestHarnessNoFolderMoves) {
  touch(corvaneModels() / "parakeet-tdt-0.6b-v2-coreml" / "complete");
  ModelManager& m = start();
  EXPECT_FALSE(fs::exists(corvaneModels() / "parakeet-tdt-0.6b-v2"));
  EXPECT_FALSE(m.isModelDownloaded("parakeet-tdt-0.6b-v2"));
}

TEST_F(ModelCatalogueLoad, SpeechEngineModelsNeedEveryRequiredFile) {
  const fs::path nemotron = corvaneModels() / "nemotron-streaming" / "1120ms";
  for (const char* name : {"metadata.json", "tokenizer.json", "preprocessor.mlmodelc/x",
                           "decoder.mlmodelc/x", "joint.mlmodelc/x"}) {
    touch(nemotron / name);
  }
  const fs::path cohere = corvaneModels() / "cohere-transcribe" / "q8";
  touch(cohere / "cohere_encoder.mlmodelc" / "x");
  touch(cohere / "cohere_decoder_cache_external.mlmodelc" / "x");
  touch(cohere / "vocab.json");
  ModelManager& m = start();
  EXPECT_FALSE(m.isModelDownloaded("nemotron-streaming"));
  EXPECT_FALSE(m.isModelDownloaded("cohere-transcribe"));

  touch(nemotron / "encoder" / "encoder_int8.mlmodelc" / "x");
  touch(cohere / "cohere_decoder_cache_external_v2.mlmodelc" / "x");
  m.refreshDownloadStates();
  EXPECT_TRUE(m.isModelDownloaded("nemotron-streaming"));
  EXPECT_TRUE(m.isModelDownloaded("cohere-transcribe"));
  EXPECT_TRUE(ModelManager::allFilesExist({}, root / "nowhere"));
}

TEST_F(ModelCatalogueLoad, WhisperModelsNeedATableEntryAndACompiledBundle) {
  touch(whisperModels() / "openai_whisper-base" / "a" / "b" / "Encoder.mlmodelc" / "x");
  touch(whisperModels() / "openai_whisper-large-v3-v20240930_turbo" / "config.json");
  touch(whisperModels() / "openai_whisper-large-v3-v20240930" / "Decoder.mlmodelc" / "x");
  defaults.set(ModelManager::larkspurPathsKey, DefaultsDictionary{
                                                   {"openai_whisper-base", "openai_whisper-base"},
                                                   {"openai_whisper-large-v3-v20240930_turbo",
                                                    "openai_whisper-large-v3-v20240930_turbo"},
                                               });
  ModelManager& m = start();
  EXPECT_TRUE(m.isModelDownloaded("openai_whisper-base"));
  EXPECT_FALSE(m.isModelDownloaded("openai_whisper-large-v3-v20240930_turbo"));
  EXPECT_FALSE(m.isModelDownloaded("openai_whisper-large-v3-v20240930"));  // no entry
}

TEST_F(ModelCatalogueLoad, WhisperFolderTableResolvesOnlyInsideTheModelsFolder) {
  ModelManager& m = start();
  const fs::path inside = whisperModels() / "openai_whisper-small";
  const fs::path outside = root / "elsewhere" / "openai_whisper-tiny";
  touch(inside / "x");
  touch(outside / "x");
  const struct {
    std::string stored;
    std::optional<fs::path> folder;
  } cases[] = {
      {"a/b", whisperModels() / "a" / "b"},
      {"/Volumes/Old/openai_whisper-base", whisperModels() / "openai_whisper-base"},
      {inside.string(), inside},
      {outside.string(), whisperModels() / "openai_whisper-tiny"},
      {"../../escape", std::nullopt},
      {"a/../../escape", std::nullopt},
      {"/", std::nullopt},
  };
  for (const auto& c : cases) {
    defaults.set(ModelManager::larkspurPathsKey, DefaultsDictionary{{"name", c.stored}});
    EXPECT_EQ(m.whisperModelFolder("name"), c.folder) << c.stored;
  }
  EXPECT_EQ(m.whisperModelFolder("other"), std::nullopt);
  defaults.set(ModelManager::larkspurPathsKey, DefaultsDictionary{{"name", "a"}, {"n", 3}});
  EXPECT_EQ(m.whisperModelFolder("name"), std::nullopt);
  defaults.remove(ModelManager::larkspurPathsKey);
  EXPECT_EQ(m.whisperModelFolder("name"), std::nullopt);
}

}  // namespace
}  // namespace sayl
