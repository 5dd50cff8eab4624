#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/models/model_registry.h"
#include "engine/tts/chatterbox/chatterbox_constants.h"
#include "engine/tts/chatterbox/chatterbox_error.h"
#include "engine/tts/chatterbox/chatterbox_manager.h"
#include "platform/log/capture_sink.h"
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
