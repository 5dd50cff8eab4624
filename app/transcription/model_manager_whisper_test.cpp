#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/common/testing/finished_task.h"
#include "app/transcription/model_manager_error.h"
#include "app/transcription/model_manager_test_fixture.h"
#include "app/transcription/whisper_model_files.h"
#include "app/transcription/whisper_variant.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/wait_until.h"

namespace sayl {
namespace {

namespace fs = std::filesystem;
using platform::async::DetachedTask;
using platform::async::testing::advanceAndSettle;
using platform::async::testing::settle;
using platform::clock::seconds;
using platform::store::DefaultsDictionary;
using testing::ModelManagerFixture;

struct VariantCase {
  const char* name;
  std::optional<ModelVariant> variant;
};

TEST(WhisperVariantTest, NamesMapToTheLongestMatchingSize) {
  const VariantCase cases[] = {
      {"openai_whisper-large-v3-v20240930", ModelVariant::largev3},
      {"openai_whisper-large-v3-v20240930_turbo", ModelVariant::largev3},
      {"openai_whisper-large-v2_turbo", ModelVariant::largev2},
      {"openai_whisper-large", ModelVariant::large},
      {"openai_whisper-medium.en", ModelVariant::mediumEn},
      {"openai_whisper-small.en", ModelVariant::smallEn},
      {"openai_whisper-tiny", ModelVariant::tiny},
      {"openai_whisper-base", ModelVariant::base},
      // Every occurrence of the prefix goes, not only a leading one.
      {"distil-openai_whisper-openai_whisper-small", std::nullopt},
      {"openai_whisper-openai_whisper-small_x", ModelVariant::small},
      {"whisper-base", std::nullopt},
      {"openai_whisper-basement", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(whisperVariant(test.name), test.variant) << test.name;
  }
  EXPECT_EQ(tokenizerSubPath(ModelVariant::largev3), "models/openai/whisper-large-v3");
  EXPECT_EQ(allModelVariants().size(), 11u);
}

class WhisperFilesTest : public ::testing::Test {
 protected:
  static void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
  }
  QTemporaryDir dir;
  fs::path root{dir.path().toStdString()};
};

TEST_F(WhisperFilesTest, ACompiledModelAnywhereBelowCounts) {
  touch(root / "deep" / "a" / "b" / "Encoder.mlmodelc" / "coremldata.bin");
  touch(root / "package" / "Encoder.mlpackage" / "Manifest.json");
  touch(root / "hidden" / ".cache" / "Decoder.mlmodelc");
  touch(root / "empty" / "config.json");

  EXPECT_TRUE(containsCompiledModel(root / "deep"));
  EXPECT_TRUE(containsCompiledModel(root / "hidden"));
  EXPECT_FALSE(containsCompiledModel(root / "package"));
  EXPECT_FALSE(containsCompiledModel(root / "empty"));
  EXPECT_FALSE(containsCompiledModel(root / "missing"));
}

TEST_F(WhisperFilesTest, ATokenizerNeedsBothFiles) {
  touch(root / "half" / "tokenizer.json");
  touch(root / "whole" / "tokenizer.json");
  touch(root / "whole" / "tokenizer_config.json");
  EXPECT_FALSE(hasTokenizerFiles(root / "half"));
  EXPECT_TRUE(hasTokenizerFiles(root / "whole"));
}

TEST_F(WhisperFilesTest, OnlyDownloadedModelsWithoutATokenizerAreListed) {
  const fs::path documents = root / "Documents";
  auto model = [](const char* name) {
    CatalogueModel entry;
    entry.internalName = name;
    entry.provider = TranscriptionProvider::larkspur;
    return entry;
  };
  const fs::path complete = root / "complete", half = root / "half", interrupted = root / "cut",
                 unknown = root / "unknown", shared = root / "shared", missing = root / "missing";
  for (const auto& folder : {complete, half, unknown, shared, missing}) {
    touch(folder / "AudioEncoder.mlmodelc" / "coremldata.bin");
  }
  touch(interrupted / "config.json");
  touch(complete / "models/openai/whisper-base/tokenizer.json");
  touch(complete / "models/openai/whisper-base/tokenizer_config.json");
  touch(half / "models/openai/whisper-tiny/tokenizer.json");
  const fs::path sharedCopy = documents / "huggingface/models/openai/whisper-small.en";
  touch(sharedCopy / "tokenizer.json");
  touch(sharedCopy / "tokenizer_config.json");

  const auto result = tokenizersToDownload({{model("openai_whisper-base"), complete},
                                            {model("openai_whisper-tiny"), half},
                                            {model("openai_whisper-medium"), interrupted},
                                            {model("distil-large"), unknown},
                                            {model("openai_whisper-small.en"), shared},
                                            {model("openai_whisper-large-v2"), missing}},
                                           documents);

  EXPECT_EQ(result, (std::vector<std::pair<ModelVariant, fs::path>>{
                        {ModelVariant::tiny, half}, {ModelVariant::largev2, missing}}));
  // The shared copy was copied in and stays where it was.
  EXPECT_TRUE(hasTokenizerFiles(shared / "models/openai/whisper-small.en"));
  EXPECT_TRUE(hasTokenizerFiles(sharedCopy));
}

class WhisperModelManagerTest : public ModelManagerFixture {
 protected:
  DefaultsDictionary pathTable() {
    const auto stored = defaults.object(ModelManager::larkspurPathsKey);
    if (!stored) return {};
    return std::get<DefaultsDictionary>(stored->storage);
  }
};

TEST_F(WhisperModelManagerTest, TokenizerDownloadsRetryTwiceOneAndTwoSecondsApart) {
  ModelManager& m = start();
  tokenizerLoader = [this](ModelVariant, const fs::path&) {
    if (tokenizerLoads < 3) throw std::runtime_error("offline");
  };
  auto task = DetachedTask<void>::start(
      [&m] { return m.downloadTokenizer(ModelVariant::base, "/models/base"); });

  // The attempt fails on its own thread; the wait begins once the failure is back.
  auto waitingFor = [&](double pause) {
    return platform::testing::waitUntil([&] {
      settle();
      const auto deadline = clock.nextAlarmDeadline();
      return deadline && *deadline - clock.now() == seconds(pause);
    });
  };
  ASSERT_TRUE(waitingFor(1));
  EXPECT_EQ(tokenizerLoads, 1);
  advanceAndSettle(clock, seconds(1));
  ASSERT_TRUE(waitingFor(2));
  EXPECT_EQ(tokenizerLoads, 2);
  advanceAndSettle(clock, seconds(2));
  ASSERT_TRUE(platform::testing::waitUntil([&] {
    settle();
    return task.isFinished();
  }));
  EXPECT_EQ(testing::errorOf(task), nullptr);
  EXPECT_EQ(tokenizerLoads, 3);
}

TEST_F(WhisperModelManagerTest, ThreeFailedTokenizerAttemptsFailWithTheirOwnText) {
  ModelManager& m = start();
  tokenizerLoader = [](ModelVariant, const fs::path&) { throw std::runtime_error("no route"); };
  auto task = DetachedTask<void>::start(
      [&m] { return m.downloadTokenizer(ModelVariant::base, "/models/base"); });
  ASSERT_TRUE(platform::testing::waitUntil(
      [&] {
        platform::testing::letEventsRunFor(std::chrono::milliseconds(5));
        advanceAndSettle(clock, seconds(1));
        return task.isFinished();
      },
      "the third attempt to fail"));
  const auto error = testing::errorOf(task);
  ASSERT_NE(error, nullptr);
  try {
    std::rethrow_exception(error);
  } catch (const ModelManagerError& e) {
    EXPECT_STREQ(e.what(),
                 "Download failed: The tokenizer could not be downloaded (no route). Check your "
                 "connection and try again.");
  }
  EXPECT_EQ(tokenizerLoads, 3);
}

TEST_F(WhisperModelManagerTest, RecordedPathsStayInsideTheModelsFolder) {
  ModelManager& m = start();
  const struct {
    fs::path folder;
    std::string text;
  } cases[] = {
      {whisperModels() / "models" / "ferrowindinc" / "larkspur-coreml" / "openai_whisper-base",
       "models/ferrowindinc/larkspur-coreml/openai_whisper-base"},
      {whisperModels() / "openai_whisper-tiny" / "", "openai_whisper-tiny"},
      {root / "elsewhere" / "openai_whisper-small", "openai_whisper-small"},
      // Shares the models folder's text as a prefix, but lies beside it.
      {fs::path(whisperModels().string() + "-old") / "openai_whisper-large",
       "openai_whisper-large"},
  };
  for (const auto& test : cases) {
    m.recordWhisperModelPath(test.folder, "model");
    EXPECT_EQ(pathTable().at("model"), platform::store::DefaultsValue(test.text)) << test.folder;
  }
  m.recordWhisperModelPath("/", "parent");
  EXPECT_FALSE(pathTable().contains("parent"));
}

TEST_F(WhisperModelManagerTest, AMalformedPathTableIsReplacedWhenWritten) {
  ModelManager& m = start();
  defaults.set(ModelManager::larkspurPathsKey, DefaultsDictionary{{"old", "old"}, {"bad", 3}});
  m.recordWhisperModelPath(whisperModels() / "new", "new");
  EXPECT_EQ(pathTable(), (DefaultsDictionary{{"new", "new"}}));

  defaults.set(ModelManager::larkspurPathsKey, DefaultsDictionary{{"old", "old"}, {"bad", 3}});
  m.forgetWhisperModelPath("absent");
  EXPECT_EQ(pathTable(), DefaultsDictionary{});

  defaults.set(ModelManager::larkspurPathsKey, DefaultsDictionary{{"a", "a"}, {"b", "b"}});
  m.forgetWhisperModelPath("a");
  EXPECT_EQ(pathTable(), (DefaultsDictionary{{"b", "b"}}));
}

TEST_F(WhisperModelManagerTest, StoredNamesShowAsTheCatalogueNamesThem) {
  ModelManager& m = start();
  m.setShowFriendlyNames(true);
  EXPECT_EQ(m.displayName(std::string("openai_whisper-base")), "Friendly openai_whisper-base");
  EXPECT_EQ(m.displayName(std::string("Display nemotron-streaming")),
            "Friendly nemotron-streaming");
  m.setShowFriendlyNames(false);
  EXPECT_EQ(m.displayName(std::string("Display openai_whisper-base")),
            "Display openai_whisper-base");
  EXPECT_EQ(m.displayName(std::string("retired-model")), "retired-model");
}

TEST_F(WhisperModelManagerTest, WhisperProgressOnlyRises) {
  ModelManager& m = start();
  m.setDownloadProgress(0.45);
  m.reportWhisperProgress(0.5);
  settle();
  EXPECT_DOUBLE_EQ(m.downloadProgress(), 0.5);
  m.reportWhisperProgress(0.3);  // 0.34
  settle();
  EXPECT_DOUBLE_EQ(m.downloadProgress(), 0.5);
}

TEST_F(WhisperModelManagerTest, TheStartUpRepairsMissingTokenizersInTheBackground) {
  runningTests = false;
  const fs::path base = whisperModels() / "openai_whisper-base";
  const fs::path large = whisperModels() / "openai_whisper-large-v3-v20240930";
  touch(base / "AudioEncoder.mlmodelc" / "coremldata.bin");
  touch(large / "AudioEncoder.mlmodelc" / "coremldata.bin");
  touch(large / "models/openai/whisper-large-v3/tokenizer.json");
  touch(large / "models/openai/whisper-large-v3/tokenizer_config.json");
  defaults.set(ModelManager::larkspurPathsKey,
               DefaultsDictionary{
                   {"openai_whisper-base", "openai_whisper-base"},
                   {"openai_whisper-large-v3-v20240930", "openai_whisper-large-v3-v20240930"}});
  std::mutex mutex;
  std::vector<std::pair<ModelVariant, fs::path>> loads;
  tokenizerLoader = [&](ModelVariant variant, const fs::path& folder) {
    const std::lock_guard lock(mutex);
    loads.emplace_back(variant, folder);
  };

  ModelManager& m = start();

  ASSERT_TRUE(platform::testing::waitUntil([&] { return !m.isInitializing(); }));
  ASSERT_TRUE(platform::testing::waitUntil([&] { return tokenizerLoads == 1; }));
  const std::lock_guard lock(mutex);
  EXPECT_EQ(loads, (std::vector<std::pair<ModelVariant, fs::path>>{{ModelVariant::base, base}}));
  EXPECT_TRUE(m.isModelDownloaded("openai_whisper-base"));
}

}  // namespace
}  // namespace sayl
