#include "engine/tts/pockettts/pocket_tts_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/tts/pockettts/pocket_tts_model_store.h"
#include "engine/tts/pockettts/pocket_tts_session.h"
#include "engine/tts/pockettts/testing/pocket_tts_pack_fixture.h"
#include "platform/files/read_file.h"

namespace corvane::pocket_tts_manager_test {
namespace {

namespace fs = std::filesystem;
using Placement = PocketTtsModelPlacement;
using PocketTtsSynthesizer::AudioFrame;

template <typename Call>
std::string errorOf(Call call) {
  try {
    call();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "<no error>";
}

std::vector<AudioFrame> drain(PocketTtsFrameStream& stream) {
  std::vector<AudioFrame> frames;
  while (auto frame = stream.next()) frames.push_back(std::move(*frame));
  return frames;
}

// What soxi, not our reader, makes of a sound file.
std::string soxi(const char* option, const fs::path& file) {
  const std::string command = std::string("soxi ") + option + " '" + file.string() + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string output;
  char buffer[128];
  while (pipe && fgets(buffer, sizeof buffer, pipe.get()) != nullptr) output += buffer;
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

constexpr const char* notInitialized = "Model PocketTTS model not initialized not found";

class PocketTtsManagerTest : public testing::PocketTtsPackFixture,
                             public ::testing::WithParamInterface<Placement> {
 protected:
  std::unique_ptr<PocketTtsManager> makeManager(Placement placement) {
    return std::make_unique<PocketTtsManager>(
        "alba", PocketTtsLanguage::english, models(), PocketTtsPrecision::fp16, placement,
        PocketTtsComputeUnits::defaults(), [this] { return ++seeds_; });
  }
  bool logged(const char* category, const std::string& message) const {
    const auto lines = testing::messagesOf(sink_, category);
    return std::find(lines.begin(), lines.end(), message) != lines.end();
  }
  std::uint64_t seeds_ = 40;
};

TEST_F(PocketTtsManagerTest, RefusesSynthesisBeforeInitializeAndLeavesAnExistingFile) {
  const auto manager = makeManager(Placement::gpu);
  const fs::path output = models() / "speech.wav";
  std::ofstream(output) << "the take before";
  EXPECT_EQ(
      errorOf([&] { manager->synthesizeToFile("Hello there.", output, {}, 0.7F, false, 50); }),
      notInitialized);
  EXPECT_EQ(platform::files::readWholeFile(output).value_or(""), "the take before");
  EXPECT_EQ(errorOf([&] { manager->synthesize("Hello.", std::nullopt, 0.7F, false, 50); }),
            notInitialized);
  EXPECT_EQ(errorOf([&] { manager->makeSession(std::nullopt, 1, 0.7F); }), notInitialized);
  EXPECT_EQ(errorOf([&] { manager->synthesizeStreaming("Hello.", std::nullopt, 0.7F, 50); }),
            notInitialized);
  EXPECT_TRUE(fetchedPaths().empty());
  EXPECT_FALSE(manager->isVoiceCloningAvailable());

  manager->initialize();
  manager->cleanup();
  EXPECT_EQ(errorOf([&] { manager->synthesize("Hello.", std::nullopt, 0.7F, false, 50); }),
            notInitialized);
  hub_.clearRequests();
  manager->initialize();
  EXPECT_TRUE(manager->isInitialized());
  EXPECT_TRUE(fetchedPaths().empty());
}

TEST_P(PocketTtsManagerTest, WritesAWavThatSoxReadsBack) {
  const auto manager = makeManager(GetParam());
  manager->initialize();
  const fs::path output = models() / "out" / "speech.wav";
  fs::create_directories(output.parent_path());
  std::ofstream(output) << "the take before";
  manager->synthesizeToFile("Hello there, how are you today?", output, std::nullopt, 0.7F, true,
                            50);
  EXPECT_EQ(soxi("-r", output), "24000");
  EXPECT_EQ(soxi("-c", output), "1");
  EXPECT_EQ(soxi("-b", output), "16");
  const auto samples = std::stoll(soxi("-s", output));
  EXPECT_GT(samples, 0);
  EXPECT_EQ(samples % 1920, 0);

  const auto detailed =
      manager->synthesizeDetailed("Hello there, how are you today?", std::nullopt, 0.7F, false, 50);
  EXPECT_EQ(static_cast<std::int64_t>(detailed.samples.size()), detailed.frameCount * 1920);
  EXPECT_FALSE(detailed.eosStep.has_value());
}

TEST_P(PocketTtsManagerTest, StreamsSessionsCancelsAndStopsForADroppedReader) {
  const auto manager = makeManager(GetParam());
  manager->initialize();
  auto stream = manager->synthesizeStreaming("Good morning. See you soon.", std::nullopt, 0.7F, 50);
  const auto frames = drain(stream);
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back().chunkIndex + 1, frames.back().chunkCount);

  auto session = manager->makeSession(std::nullopt, 9, 0.7F);
  session->enqueue("Good morning.");
  session->enqueue("See you soon.");
  session->finish();
  const auto spoken = drain(session->frames());
  ASSERT_FALSE(spoken.empty());
  EXPECT_EQ(spoken.front().utteranceIndex, 0);
  EXPECT_EQ(spoken.back().utteranceIndex, 1);
  if (GetParam() == Placement::aneState) {
    // The voice went into the state once per session (the stream's and this one), not per text.
    const auto lines = testing::messagesOf(sink_, "PocketTtsSession");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                              return line.starts_with("Session state voice snapshot ready");
                            }),
              2);
  }

  std::string many;
  for (int word = 0; word < 40; ++word) many += "word ";
  auto cancelled = manager->makeSession(std::nullopt, 9, 0.7F);
  cancelled->enqueue(many);
  ASSERT_TRUE(cancelled->frames().next().has_value());
  cancelled->cancel();
  EXPECT_NO_THROW(drain(cancelled->frames()));

  auto dropped = manager->synthesizeStreaming(many, std::nullopt, 0.7F, 50);
  ASSERT_TRUE(dropped.next().has_value());
}

TEST_P(PocketTtsManagerTest, ClonesAnEspeakRecordingSavesItAndSpeaksWithIt) {
  const auto manager = makeManager(GetParam());
  // Cloning needs no initialize().
  const fs::path voiceFile = models() / "voices" / "me.voice";
  fs::create_directories(voiceFile.parent_path());
  const auto cloned = manager->cloneVoice(fs::path(POCKET_TTS_CLONE_RECORDING), voiceFile);
  EXPECT_GT(cloned.promptLength, 0);
  const auto loaded = PocketTtsManager::loadVoice(voiceFile);
  EXPECT_EQ(loaded, cloned);

  manager->initialize();
  const auto audio = manager->synthesize("Nice to meet you.", loaded, 0.7F, false, 50);
  EXPECT_GT(audio.size(), 44U);
  auto session = manager->makeSession(loaded, 3, 0.7F);
  session->enqueue("Nice to meet you.");
  session->finish();
  EXPECT_FALSE(drain(session->frames()).empty());
  // Each road conditioned the cloned prompt after bos_before_voice: one position more.
  const std::string position = std::to_string(cloned.promptLength + 1);
  if (GetParam() == Placement::aneState) {
    EXPECT_TRUE(
        logged("PocketTtsSession", "Session state voice snapshot ready at position " + position));
  } else {
    EXPECT_TRUE(logged("PocketTtsSynthesizer", "Session voice prefill at position " + position));
  }
}

TEST_F(PocketTtsManagerTest, AnUnknownDefaultVoiceFailsAtTheNextLookup) {
  const auto manager = makeManager(Placement::gpu);
  manager->initialize();
  manager->setDefaultVoice("nobody");
  EXPECT_NE(errorOf([&] { manager->synthesize("Hello.", std::nullopt, 0.7F, false, 50); }),
            "<no error>");
  // A synthesis that fails leaves the file it would have replaced.
  const fs::path output = models() / "speech.wav";
  std::ofstream(output) << "the take before";
  EXPECT_NE(errorOf([&] { manager->synthesizeToFile("Hello.", output, {}, 0.7F, false, 50); }),
            "<no error>");
  EXPECT_EQ(platform::files::readWholeFile(output).value_or(""), "the take before");
  EXPECT_GT(manager->synthesize("Hello.", std::string("alba"), 0.7F, false, 50).size(), 44U);
}

INSTANTIATE_TEST_SUITE_P(Placements, PocketTtsManagerTest,
                         ::testing::Values(Placement::gpu, Placement::aneState),
                         [](const auto& info) {
                           return info.param == Placement::gpu ? std::string("gpu")
                                                               : std::string("aneState");
                         });

}  // namespace
}  // namespace corvane::pocket_tts_manager_test
