#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/models/model_registry.h"
#include "engine/tts/chatterbox/chatterbox_constants.h"
#include "engine/tts/chatterbox/chatterbox_error.h"
#include "engine/tts/chatterbox/chatterbox_manager.h"
#include "engine/tts/chatterbox/chatterbox_models.h"
#include "engine/tts/chatterbox/chatterbox_tokenizer.h"
#include "platform/log/capture_sink.h"
#include "platform/ml/ml_model.h"
#include "platform/net/testing/test_hub.h"
#include "platform/testing/temporary_folder.h"

// The multilingual engine on the tiny ONNX models of tools/engine/chatterbox, read by the ML
// layer from a models folder: the grapheme tokenizer with its language tag, the tables and the
// default voice, the prefill, the stateful decode with its 30 layers of cache, the flow and the
// vocoder. The tiny models end a run by themselves after a few dozen tokens.
namespace corvane {
namespace chatterbox_onnx_test {

namespace fs = std::filesystem;
using namespace ChatterboxConstants;

class ChatterboxOnnxTest : public ::testing::Test {
 protected:
  ChatterboxOnnxTest() {
    ModelRegistry::setBaseURL(hub_.baseURL());
    fs::copy(fs::path(CHATTERBOX_TEST_MODELS) / "chatterbox-multilingual",
             folder_ / "chatterbox-multilingual", fs::copy_options::recursive);
  }

  // The token count of the last "Synthesized" line.
  int loggedTokens() const {
    int tokens = -1;
    for (const auto& record : sink_.records()) {
      const auto open = record.message.find("s (");
      if (!record.message.starts_with("Synthesized ") || open == std::string::npos) continue;
      tokens = std::stoi(record.message.substr(open + 3));
    }
    return tokens;
  }

  platform::log::ScopedCaptureSink sink_;
  platform::net::testing::TestHub hub_;
  platform::testing::TemporaryFolder folder_;
};

// The model set reads the folder as a finished download leaves it: no network, the four models
// with the features the pipeline feeds (the decode keeping its cache in model state), and the
// tokenizer, tables and voice that fit one another.
TEST_F(ChatterboxOnnxTest, TheModelSetLoadsTheTinyModelsFromTheModelsFolder) {
  const ChatterboxModels loaded = ChatterboxModels::load(folder_.path(), {});
  EXPECT_TRUE(hub_.requests().empty());
  const fs::path repoDir = folder_ / "chatterbox-multilingual";
  EXPECT_EQ(loaded.repoDir, repoDir);
  bool foundInCache = false;
  for (const auto& record : sink_.records()) {
    foundInCache |= record.message == "Chatterbox assets found in cache at " + repoDir.string();
  }
  EXPECT_TRUE(foundInCache);
  EXPECT_NE(loaded.prefill->modelDescription().input("inputs_embeds"), nullptr);
  EXPECT_NE(loaded.decode->modelDescription().input("cur_len"), nullptr);
  EXPECT_FALSE(loaded.decode->modelDescription().stateDescriptions.empty());
  EXPECT_NE(loaded.flow->modelDescription().input("prompt_feat"), nullptr);
  EXPECT_NE(loaded.vocoder->modelDescription().input("phase_vec"), nullptr);
  EXPECT_NO_THROW(loaded.tokenizer->validate(loaded.tables->textEmb.rows));
  EXPECT_NO_THROW(loaded.tables->validate(*loaded.voice));
}

TEST_F(ChatterboxOnnxTest, SpeaksEachLanguageThroughTheModelsFromTheModelsFolder) {
  ChatterboxManager manager(folder_.path());
  for (const char* language : {"en", "es"}) {
    const auto audio = manager.synthesize(
        language == std::string("en") ? "the cat in the hat" : "hola amigo", language, 11,
        defaultCfgWeight, defaultTemperature, defaultRepetitionPenalty, defaultMinP, defaultTopP);
    EXPECT_EQ(audio.sampleRate, 24000) << language;
    // Two mel frames of 480 samples for each generated speech token, within the flow's room.
    const int tokens = loggedTokens();
    EXPECT_GT(tokens, 0) << language;
    EXPECT_LE(tokens, flowTokenCount) << language;
    EXPECT_EQ(audio.samples.size(), static_cast<std::size_t>(tokens) * 2 * samplesPerMelFrame)
        << language;
  }
  // A language outside the front end's list is refused before any model runs.
  EXPECT_THROW(manager.synthesize("hei", "xx", 11, defaultCfgWeight, defaultTemperature,
                                  defaultRepetitionPenalty, defaultMinP, defaultTopP),
               ChatterboxError);
  EXPECT_TRUE(hub_.requests().empty());
}

}  // namespace chatterbox_onnx_test
}  // namespace corvane
