#include "engine/tts/neutts/neutts_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/models/model_registry.h"
#include "engine/models/testing/hub_test_support.h"
#include "engine/tts/neutts/neutts_bpe_tokenizer.h"
#include "engine/tts/neutts/neutts_prompt.h"
#include "engine/tts/neutts/neutts_synthesizer.h"
#include "engine/tts/neutts/testing/neutts_test_files.h"
#include "platform/log/capture_sink.h"
#include "platform/net/testing/test_hub.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace neutts_manager_test {
namespace {

namespace fs = std::filesystem;

// The code the tiny language model favours after the prompt's n-th position (see
// tools/engine/neutts): what greedy sampling picks when all 28 layer blocks landed right.
std::int64_t scriptedCode(std::int64_t position) { return (7 * position + 29) % 64; }

std::size_t promptLength(const fs::path& repo, const std::string& text,
                         const std::string& speaker) {
  const NeuTtsBpeTokenizer tokenizer(repo / "tokenizer.json");
  const auto reference = NeuTtsPrompt::readSpeakerReference(repo / "samples" / (speaker + ".json"));
  return NeuTtsPrompt::build(tokenizer, text, reference, "neutral").size();
}

// The tiny repository from the loopback hub into a private cache folder, then speech from text.
class NeuTtsManagerTest : public ::testing::Test {
 protected:
  NeuTtsManagerTest() {
    environment_.set("XDG_CACHE_HOME", folder_.path().string());
    ModelRegistry::setBaseURL(hub_.baseURL());
    neutts_test_files::publish(hub_);
  }

  std::vector<std::string> messages() const {
    std::vector<std::string> result;
    for (const auto& record : sink_.records()) result.push_back(record.message);
    return result;
  }

  platform::net::testing::TestHub hub_;
  platform::testing::TemporaryFolder folder_;
  testing::ScopedEnvironment environment_;
  platform::log::ScopedCaptureSink sink_;
};

TEST_F(NeuTtsManagerTest, SpeaksTextAfterLoadingTheModelsOnce) {
  NeuTtsManager manager;
  EXPECT_FALSE(manager.isAvailable());
  const std::string text = "Hello world.";
  const NeuTtsManager::Audio greedy = manager.synthesize(text, "paul", "neutral", 1.0F, 1, 3);
  EXPECT_TRUE(manager.isAvailable());
  EXPECT_EQ(greedy.sampleRate, 24000);
  // The end token leads every step but waits for 50 tokens: 50 codes of 480 samples, each
  // code the one the layer blocks steer the scripted model to.
  ASSERT_EQ(greedy.samples.size(), 50u * 480u);
  const fs::path repo = folder_ / "corvane/Models/neutts-2e";
  const std::size_t start = promptLength(repo, text, "paul");
  for (std::size_t i = 0; i < 50; ++i) {
    SCOPED_TRACE(i);
    const float level =
        static_cast<float>(scriptedCode(static_cast<std::int64_t>(start + i)) + 1) / 64.0F;
    EXPECT_EQ(greedy.samples[i * 480], level);
    EXPECT_EQ(greedy.samples[i * 480 + 479], level);
  }

  const std::vector<std::string> lines = messages();
  const auto ready = std::find(lines.begin(), lines.end(), "NeuTTS-2E models ready");
  const auto synthesized = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("Synthesized 1.00s (50 codes): prefill ");
  });
  ASSERT_NE(ready, lines.end());
  ASSERT_NE(synthesized, lines.end());
  EXPECT_LT(ready, synthesized);

  // Sampled runs draw among the codes, and the same seed repeats the samples.
  hub_.clearRequests();
  const auto first = manager.synthesize(text, "emily", "happy", 1.0F, 50, 42);
  const auto again = manager.synthesize(text, "emily", "happy", 1.0F, 50, 42);
  EXPECT_EQ(first.samples, again.samples);
  EXPECT_EQ(first.samples.size(), 50u * 480u);
  EXPECT_NE(first.samples, greedy.samples);
  EXPECT_TRUE(hub_.requests().empty());
  manager.initialize();
  const std::vector<std::string> after = messages();
  EXPECT_EQ(std::count(after.begin(), after.end(), "NeuTTS-2E models ready"), 1);
}

// Half-precision caches and outputs are read by their declared type: the same codes come out.
TEST_F(NeuTtsManagerTest, HalfPrecisionModelsGiveTheSameCodes) {
  const fs::path models = folder_ / "half";
  const fs::path repo = neutts_test_files::copyInto(models, "neutts-2e-half");
  const NeuTtsSynthesizer half(NeuTtsModels::downloadAndLoad(models, nullptr));
  const NeuTtsSynthesizer::Result result = half.synthesize("Hi.", "steven", "sad", 1.0F, 1, 0);
  EXPECT_EQ(result.codeCount, 50);
  EXPECT_EQ(result.decodeSteps, 51);
  ASSERT_EQ(result.samples.size(), 50u * 480u);
  const NeuTtsBpeTokenizer tokenizer(repo / "tokenizer.json");
  const std::size_t start =
      NeuTtsPrompt::build(tokenizer, "Hi.",
                          NeuTtsPrompt::readSpeakerReference(repo / "samples/steven.json"), "sad")
          .size();
  for (std::size_t i = 0; i < 50; ++i) {
    EXPECT_EQ(result.samples[i * 480 + 7],
              static_cast<float>(scriptedCode(static_cast<std::int64_t>(start + i)) + 1) / 64.0F);
  }
  EXPECT_TRUE(hub_.requests().empty());
}

}  // namespace
}  // namespace neutts_manager_test
}  // namespace corvane
