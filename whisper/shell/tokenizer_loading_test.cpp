#include "whisper/shell/tokenizer_loading.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "engine/models/hub_request.h"
#include "engine/models/model_registry.h"
#include "platform/files/read_file.h"
#include "platform/net/testing/test_hub.h"
#include "platform/testing/temporary_folder.h"
#include "whisper/core/logging.h"
#include "whisper/decoding/whisper_tokenizer_wrapper.h"

namespace tokenizer_loading_test {
namespace {

namespace fs = std::filesystem;
using larkspur::ModelVariant;
using LogLevel = ferrowind::Logging::LogLevel;

const fs::path referenceFolder = LARKSPUR_TEST_TOKENIZER_FOLDER;

std::string referenceFile(const char* name) {
  return platform::files::readWholeFile(referenceFolder / name).value();
}

void placeTokenizer(const fs::path& folder, bool withConfig = true) {
  fs::create_directories(folder);
  fs::copy_file(referenceFolder / "tokenizer.json", folder / "tokenizer.json");
  if (withConfig)
    fs::copy_file(referenceFolder / "tokenizer_config.json", folder / "tokenizer_config.json");
}

// Captures the engine's log lines for the life of a test.
class CapturedLog {
 public:
  CapturedLog() {
    ferrowind::Logging::shared().setLogLevel(LogLevel::debug);
    ferrowind::Logging::shared().setLoggingCallback([this](const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    });
  }
  ~CapturedLog() {
    ferrowind::Logging::shared().setLoggingCallback(nullptr);
    ferrowind::Logging::shared().setLogLevel(LogLevel::none);
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  bool has(const std::string& text) const {
    for (const auto& line : lines()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

class TokenizerLoadingTest : public ::testing::Test {
 protected:
  TokenizerLoadingTest() {
    corvane::ModelRegistry::setBaseURL(hub.baseURL());
    corvane::ModelRegistry::setRepoIdOverrides({});
    corvane::DownloadUtils::setOfflineMode(false);
  }

  void serveTokenizer(const std::string& repo) {
    hub.addFile(repo, "main", "tokenizer.json", referenceFile("tokenizer.json"));
    hub.addFile(repo, "main", "tokenizer_config.json", referenceFile("tokenizer_config.json"));
  }

  static fs::path folderOf(const std::shared_ptr<const larkspur::WhisperTokenizer>& tokenizer) {
    const auto* wrapper = dynamic_cast<const larkspur::WhisperTokenizerWrapper*>(tokenizer.get());
    return wrapper && wrapper->tokenizerFolder() ? *wrapper->tokenizerFolder() : fs::path();
  }

  platform::net::testing::TestHub hub;
  platform::testing::TemporaryFolder base;
  CapturedLog log;
};

TEST_F(TokenizerLoadingTest, LocalCopiesAreSearchedInOrder) {
  const fs::path repoFolder = base / "models/openai/whisper-base.en";
  const fs::path extra = base / "extra";
  struct Case {
    std::vector<fs::path> placed;
    fs::path expected;
  };
  const Case cases[] = {
      {{repoFolder, base.path(), extra}, repoFolder},
      {{base.path(), extra}, base.path()},
      {{extra}, extra},
  };
  for (const Case& c : cases) {
    for (const fs::path& folder : {repoFolder, base.path(), extra}) {
      fs::remove(folder / "tokenizer.json");
      fs::remove(folder / "tokenizer_config.json");
    }
    for (const fs::path& folder : c.placed) placeTokenizer(folder);
    const auto tokenizer = larkspur::loadTokenizer(ModelVariant::baseEn, base.path(), {extra});
    EXPECT_EQ(folderOf(tokenizer), c.expected);
    EXPECT_EQ(tokenizer->specialTokens().endToken, 700);
    EXPECT_EQ(tokenizer->specialTokens().noSpeechToken, 712);
  }
  EXPECT_TRUE(log.has("Checking for local tokenizer at " +
                      (repoFolder / "tokenizer.json").string() + " - not found"));
  EXPECT_TRUE(log.has("Found local tokenizer at " + extra.string()));
  EXPECT_TRUE(hub.requests().empty());
}

TEST_F(TokenizerLoadingTest, WithoutALocalCopyTheHubCopyIsFetchedIntoTheRepositoryFolder) {
  serveTokenizer("openai/whisper-tiny");
  const auto tokenizer = larkspur::loadTokenizer(ModelVariant::tiny, base.path());
  const fs::path repoFolder = base / "models/openai/whisper-tiny";
  EXPECT_EQ(folderOf(tokenizer), repoFolder);
  EXPECT_TRUE(fs::exists(repoFolder / "tokenizer.json"));
  EXPECT_TRUE(fs::exists(repoFolder / "tokenizer_config.json"));
  EXPECT_EQ(tokenizer->specialTokens().transcribeToken, 709);
  EXPECT_TRUE(log.has("No tokenizer found in any local search paths"));
  EXPECT_TRUE(log.has("Downloading tokenizer from Hub at " + repoFolder.string()));

  // The copy it left is the one found next time.
  hub.clearRequests();
  EXPECT_EQ(folderOf(larkspur::loadTokenizer(ModelVariant::tiny, base.path())), repoFolder);
  EXPECT_TRUE(hub.requests().empty());
}

TEST_F(TokenizerLoadingTest, AnUnusableLocalCopyIsLoggedAndFetchedAgain) {
  serveTokenizer("openai/whisper-small");
  struct Case {
    const char* config;  // null: no configuration file
    const char* logged;
  };
  const Case cases[] = {
      {nullptr, "Tokenizer configuration not found in local config"},
      {"[not json", "Error loading local tokenizer: "},
  };
  for (const Case& c : cases) {
    platform::testing::TemporaryFolder local;
    placeTokenizer(local.path(), false);
    if (c.config) std::ofstream(local / "tokenizer_config.json") << c.config;
    platform::testing::TemporaryFolder downloads;
    const auto tokenizer =
        larkspur::loadTokenizer(ModelVariant::small, downloads.path(), {local.path()});
    EXPECT_EQ(folderOf(tokenizer), downloads / "models/openai/whisper-small") << c.logged;
    EXPECT_TRUE(log.has(c.logged)) << c.logged;
  }
}

TEST_F(TokenizerLoadingTest, AFailedDownloadReachesTheCaller) {
  EXPECT_ANY_THROW(larkspur::loadTokenizer(ModelVariant::medium, base.path()));
}

TEST(TokenizerRepository, IsTheOpenWhisperRepositoryOfTheSize) {
  EXPECT_EQ(larkspur::tokenizerRepositoryName(ModelVariant::largev3), "openai/whisper-large-v3");
  EXPECT_EQ(larkspur::tokenizerRepositoryName(ModelVariant::baseEn), "openai/whisper-base.en");
}

TEST(VariantForModelShape, FollowsVocabularyAndWidth) {
  struct Case {
    std::int64_t vocabulary;
    std::int64_t width;
    ModelVariant expected;
  };
  const Case cases[] = {
      {51864, 384, ModelVariant::tinyEn},  {51864, 512, ModelVariant::baseEn},
      {51864, 768, ModelVariant::smallEn}, {51864, 1024, ModelVariant::mediumEn},
      {51864, 1280, ModelVariant::baseEn}, {51864, 100, ModelVariant::baseEn},
      {51865, 384, ModelVariant::tiny},    {51865, 768, ModelVariant::small},
      {51865, 1024, ModelVariant::medium}, {51865, 1280, ModelVariant::largev2},
      {51865, 640, ModelVariant::base},    {51865, 400, ModelVariant::base},
      {51866, 384, ModelVariant::largev3}, {51866, 7, ModelVariant::largev3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(larkspur::variantForModelShape(c.vocabulary, c.width), c.expected)
        << c.vocabulary << " " << c.width;
  }
}

TEST(VariantForModelShape, AnUnknownVocabularyIsLoggedAndReadAsBase) {
  CapturedLog log;
  EXPECT_EQ(larkspur::variantForModelShape(50000, 384), ModelVariant::base);
  EXPECT_TRUE(log.has("Unrecognized vocabulary size: 50000, defaulting to base variant"));
}

}  // namespace
}  // namespace tokenizer_loading_test
