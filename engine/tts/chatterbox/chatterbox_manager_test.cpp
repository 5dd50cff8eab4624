#include "engine/tts/chatterbox/chatterbox_manager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/models/model_names.h"
#include "engine/models/testing/download_fixture.h"
#include "engine/tts/chatterbox/chatterbox_error.h"
#include "engine/tts/chatterbox/chatterbox_timing_line.h"
#include "engine/tts/chatterbox/testing/safetensors_writer.h"
#include "platform/ml/testing/scripted_model.h"

namespace corvane {
namespace chatterbox_manager_test {
namespace {

namespace fs = std::filesystem;
using platform::ml::testing::ScriptedModel;

TEST(ChatterboxTimingLineTest, FormatsDurationsAndTruncatesMilliseconds) {
  EXPECT_EQ(chatterboxTimingLine(84480, 91, 0.0419, 0.8918, 91, 0.2309, 0.3101),
            "Synthesized 3.52s (91 tokens): prefill 41ms, decode 9.8ms/token, flow 230ms, "
            "vocoder 310ms");
  EXPECT_EQ(chatterboxTimingLine(0, 0, 0, 0.5, 0, 0, 0),
            "Synthesized 0.00s (0 tokens): prefill 0ms, decode 500.0ms/token, flow 0ms, "
            "vocoder 0ms");
  EXPECT_EQ(chatterboxTimingLine(24000, 1, 0, 0.25, 1, 0.0009, 0),
            "Synthesized 1.00s (1 tokens): prefill 0ms, decode 250.0ms/token, flow 0ms, "
            "vocoder 0ms");
}

class ChatterboxManagerTest : public testing::DownloadFixture {
 protected:
  fs::path repoDir() const { return models() / "chatterbox-multilingual"; }

  void SetUp() override {
    DownloadFixture::SetUp();
    for (std::string_view name : ModelNames::Chatterbox::requiredModels()) {
      scripted_.push_back(std::make_unique<ScriptedModel>(
          repoDir() / name, platform::ml::MLModelDescription{},
          [](const platform::ml::MLFeatureProvider&, platform::ml::MLState*) {
            return platform::ml::testing::ScriptedOutputs{};
          }));
      testing::writeCompiledModel(repoDir() / name);
    }
    fs::create_directories(repoDir() / "tokenizer");
    std::ofstream(repoDir() / ModelNames::Chatterbox::tokenizerFile)
        << R"({"model":{"vocab":{"[UNK]":0,"a":2453}}})";
    testing::writeSafetensors(repoDir() / ModelNames::Chatterbox::tablesFile,
                              {testing::sparseSafetensorsTable("text_emb", 2454, 1024),
                               testing::sparseSafetensorsTable("speech_emb", 8194, 1024),
                               testing::sparseSafetensorsTable("text_pos_emb", 256, 1024),
                               testing::sparseSafetensorsTable("speech_pos_emb", 1024, 1024)});
    testing::writeTestVoice(repoDir() / ModelNames::Chatterbox::defaultVoiceFile, 1024);
  }

  std::vector<std::unique_ptr<ScriptedModel>> scripted_;
};

TEST_F(ChatterboxManagerTest, InitializesOnceAndKeepsTheModelsAfterAFailedCall) {
  ChatterboxManager manager(models());
  manager.initialize();
  manager.initialize();
  EXPECT_TRUE(logged("Chatterbox assets found in cache at " + repoDir().string()));
  int ready = 0;
  for (const std::string& line : messages()) {
    if (line == "Chatterbox Multilingual models ready") ++ready;
  }
  EXPECT_EQ(ready, 1);
  EXPECT_THROW(manager.synthesize("hola", "xx", 1, 0.5F, 0.8F, 2.0F, 0.05F, 1.0F), ChatterboxError);
  EXPECT_TRUE(manager.isInitialized());
  EXPECT_EQ(scripted_[0]->loads().size(), 1u);
  EXPECT_TRUE(hub_.requests().empty());
}

TEST_F(ChatterboxManagerTest, AFailedInitializationIsTriedAgain) {
  fs::remove(repoDir() / ModelNames::Chatterbox::defaultVoiceFile);
  DownloadUtils::setOfflineMode(true);
  ChatterboxManager manager(models());
  EXPECT_ANY_THROW(manager.initialize());
  EXPECT_FALSE(manager.isInitialized());
  testing::writeTestVoice(repoDir() / ModelNames::Chatterbox::defaultVoiceFile, 1024);
  manager.initialize();
  EXPECT_TRUE(manager.isInitialized());
}

}  // namespace
}  // namespace chatterbox_manager_test
}  // namespace corvane
