#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/asr/nemotron/streaming_nemotron_multilingual_asr_manager.h"
#include "engine/foundation/asr_error.h"
#include "engine/models/testing/download_fixture.h"

namespace corvane {
namespace streaming_nemotron_multilingual_variant_test {

namespace fs = std::filesystem;
using corvane::testing::readFile;
using corvane::testing::writeCompiledModel;
using corvane::testing::writeFile;
using Manager = StreamingNemotronMultilingualAsrManager;

constexpr const char* multilingualRepo =
    "CorvaneLabs/Nemotron-3.5-ASR-Streaming-Multilingual-0.6b-CoreML";
constexpr const char* goodTokenizer = R"({"0": "a", "1": "b", "2": "<blank>"})";
constexpr const char* strayBlankTokenizer = R"({"0": "a", "1": "<blank>", "2": "<blank>"})";
constexpr const char* metadata = R"({"vocab_size": 2, "blank_idx": 2})";

TEST(MultilingualVariantName, LatinLanguagesShareOneVariant) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"EN", "latin"},        {"en-US", "latin"},       {"english", "latin"},
      {"pt-BR", "latin"},     {"de", "latin"},          {"ja", "multilingual"},
      {"zh", "multilingual"}, {"auto", "multilingual"}, {"", "multilingual"}};
  for (const auto& [code, variant] : cases) EXPECT_EQ(Manager::variantName(code), variant) << code;
}

TEST(MultilingualVariantName, AStrayBlankIsOnlyAPieceUnderANumberOtherThanTheBlankId) {
  platform::testing::TemporaryFolder folder;
  writeFile(folder.path() / "metadata.json", metadata);
  const std::vector<std::pair<std::string, bool>> cases{
      {goodTokenizer, false},
      {strayBlankTokenizer, true},
      {R"({"x": "<blank>", "2": "<blank>"})", false},
      {R"({"+1": "<blank>"})", true},
      {R"({"99999999999999999999": "<blank>"})", false},
      {R"({"1": 5, "0": "<blank>"})", false},
      {"not json", false}};
  for (const auto& [tokenizer, corrupt] : cases) {
    writeFile(folder.path() / "tokenizer.json", tokenizer);
    EXPECT_EQ(Manager::hasCorruptBlankEntry(folder.path() / "tokenizer.json",
                                            folder.path() / "metadata.json"),
              corrupt)
        << tokenizer;
  }
}

class MultilingualVariantDownloadTest : public corvane::testing::DownloadFixture {
 protected:
  static constexpr const char* variant = "multilingual/2240ms";

  fs::path folder() const { return models() / "nemotron-multilingual" / variant; }

  void addVariantToHub(const char* tokenizer = goodTokenizer) {
    hub_.addFile(multilingualRepo, "main", std::string(variant) + "/metadata.json", metadata);
    hub_.addFile(multilingualRepo, "main", std::string(variant) + "/tokenizer.json", tokenizer);
    for (const char* model : {"preprocessor", "encoder", "decoder", "joint"}) {
      addCompiledModel(multilingualRepo, "main", std::string(variant) + "/" + model + ".mlmodelc");
    }
    hub_.addFile(multilingualRepo, "main",
                 std::string(variant) + "/encoder.mlpackage/Manifest.json", "{}");
  }
  void writeCompleteVariant(const char* tokenizer) {
    writeFile(folder() / "metadata.json", metadata);
    writeFile(folder() / "tokenizer.json", tokenizer);
    for (const char* model : {"preprocessor", "encoder", "decoder", "joint"}) {
      writeCompiledModel(folder() / (std::string(model) + ".mlmodelc"));
    }
  }
  fs::path download() { return Manager::downloadVariant("auto", 2240, models(), recorder()); }
};

TEST_F(MultilingualVariantDownloadTest, AMissingVariantIsFetchedWithoutPackages) {
  addVariantToHub();
  EXPECT_EQ(download(), folder());
  EXPECT_TRUE(Manager::missingVariantFiles(folder()).empty());
  EXPECT_FALSE(fs::exists(folder() / "encoder.mlpackage"));
  EXPECT_TRUE(logged("Downloading multilingual variant multilingual/2240ms (.mlmodelc only)..."));
}

TEST_F(MultilingualVariantDownloadTest, ACompleteVariantIsUsedWithoutTheNetwork) {
  writeCompleteVariant(goodTokenizer);
  EXPECT_EQ(download(), folder());
  EXPECT_TRUE(hub_.requests().empty());
}

// "metadata.json" alone once counted as downloaded, so a folder missing a model stayed broken.
TEST_F(MultilingualVariantDownloadTest, AFolderMissingModelsGetsThemFromTheHub) {
  addVariantToHub();
  writeFile(folder() / "metadata.json", metadata);
  writeFile(folder() / "tokenizer.json", goodTokenizer);
  writeCompiledModel(folder() / "encoder.mlmodelc");
  fs::remove(folder() / "encoder.mlmodelc" / "model.onnx");
  EXPECT_EQ(Manager::missingVariantFiles(folder()),
            (std::vector<std::string>{"preprocessor.mlmodelc", "encoder.mlmodelc",
                                      "decoder.mlmodelc", "joint.mlmodelc"}));
  download();
  EXPECT_TRUE(Manager::missingVariantFiles(folder()).empty());
}

TEST_F(MultilingualVariantDownloadTest, AVariantTheHubCannotCompleteIsAnError) {
  hub_.addFile(multilingualRepo, "main", std::string(variant) + "/metadata.json", metadata);
  EXPECT_THROW(download(), ASRError);
}

TEST_F(MultilingualVariantDownloadTest, AStrayBlankTokenizerIsFetchedAgainOrKept) {
  writeCompleteVariant(strayBlankTokenizer);
  addVariantToHub(goodTokenizer);
  download();
  EXPECT_EQ(readFile(folder() / "tokenizer.json"), goodTokenizer);
  EXPECT_FALSE(fs::exists(folder() / "tokenizer.json.corrupt"));

  // Offline, the cached copy stays in use.
  writeFile(folder() / "tokenizer.json", strayBlankTokenizer);
  DownloadUtils::setOfflineMode(true);
  EXPECT_EQ(download(), folder());
  EXPECT_EQ(readFile(folder() / "tokenizer.json"), strayBlankTokenizer);
  EXPECT_FALSE(fs::exists(folder() / "tokenizer.json.corrupt"));
}

}  // namespace streaming_nemotron_multilingual_variant_test
}  // namespace corvane
