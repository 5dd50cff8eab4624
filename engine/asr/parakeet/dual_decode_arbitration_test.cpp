#include "engine/asr/parakeet/dual_decode_arbitration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/asr/parakeet/asr_manager.h"
#include "engine/asr/parakeet/chunk_processor.h"
#include "engine/asr/parakeet/testing/recognizer_fixture.h"
#include "engine/asr/parakeet/testing/scripted_parakeet_models.h"
#include "engine/foundation/array_audio_sample_source.h"

namespace corvane {
namespace {

using Layout = DualDecodeArbitration::Layout;
using Statistics = DualDecodeArbitration::Statistics;
using testing::ScriptedParakeetModels;

constexpr float minusInfinity = -std::numeric_limits<float>::infinity();

Statistics stats(int countA, float confA, int countB, float confB, int countC, float confC,
                 float agreement) {
  return {countA,
          countB,
          countC,
          confA,
          confB,
          confC,
          static_cast<float>(countB) / static_cast<float>(countA),
          static_cast<float>(countC) / static_cast<float>(countA),
          agreement};
}

// A faint hiss on every sample the scripted models do not read, so the recording's speech runs
// to its end and no chunk is trimmed before it.
void addHiss(std::vector<float>& audio) {
  for (std::size_t i = 0; i < audio.size(); ++i) {
    if (i % 1280 >= 3) audio[i] = (i % 2 == 0) ? 0.01f : -0.01f;
  }
}

TEST(DualDecodeArbitrationTest, DecisionRules) {
  struct Case {
    const char* name;
    Statistics statistics;
    Layout winner;
  };
  const float confA = 0.80f;
  const Case cases[] = {
      {"more tokens in C that agree", stats(40, confA, 40, confA, 48, 0.79f, 0.8f), Layout::C},
      {"C outside the band, fewer confident tokens in B",
       stats(40, confA, 30, 0.85f, 48, 0.70f, 0.8f), Layout::B},
      {"B not more confident", stats(40, confA, 30, 0.80f, 48, 0.70f, 0.8f), Layout::A},
      {"C bounds are inclusive",
       {40, 40, 46, confA, confA, confA + 0.03f, 1.0f, 1.15f, 0.75f},
       Layout::C},
      {"C's lower band is inclusive",
       {40, 40, 46, confA, confA, confA - 0.03f, 1.0f, 1.15f, 0.75f},
       Layout::C},
      {"C agreement too low", {40, 40, 46, confA, confA, confA, 1.0f, 1.15f, 0.74f}, Layout::A},
      {"B bounds are inclusive", {40, 24, 40, confA, 0.9f, confA, 0.6f, 1.0f, 1.0f}, Layout::B},
      {"B upper bound", {40, 36, 40, confA, 0.9f, confA, 0.9f, 1.0f, 1.0f}, Layout::B},
      {"B margin is strict",
       {40, 30, 40, confA, confA + 0.001f, confA, 0.75f, 1.0f, 1.0f},
       Layout::A},
      {"silent probe", {0, 0, 12, minusInfinity, minusInfinity, 0.9f, 1.0f, 1.0f, 1.0f}, Layout::A},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DualDecodeArbitration::decide(c.statistics), c.winner) << c.name;
  }
}

TEST(DualDecodeArbitrationTest, StatisticsCompareCWithAIndexByIndex) {
  DualDecodeArbitration::Tally a, b, c;
  a.add({{5, 100, 0.8f, 1}, {6, 110, 0.6f, 1}});
  a.add({{7, 300, 1.0f, 1}});
  b.add({{5, 100, 0.9f, 1}});
  b.add({});
  // Token 5 is within 12 frames; token 6 has no partner (wrong frame); token 7's partner sits in
  // the list of another index.
  c.add({{5, 112, 0.5f, 1}, {6, 123, 0.5f, 1}, {7, 300, 0.5f, 1}});
  c.add({});
  const Statistics s = DualDecodeArbitration::statistics(a, b, c, 12);
  EXPECT_EQ(s.countA, 3);
  EXPECT_FLOAT_EQ(s.confidenceA, 0.8f);
  EXPECT_FLOAT_EQ(s.ratioB, 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(s.ratioC, 1.0f);
  EXPECT_FLOAT_EQ(s.agreement, 1.0f / 3.0f);

  const DualDecodeArbitration::Tally empty;
  const Statistics silent = DualDecodeArbitration::statistics(empty, empty, c, 12);
  EXPECT_EQ(silent.confidenceA, minusInfinity);
  EXPECT_EQ(silent.ratioC, 1.0f);
  EXPECT_EQ(silent.agreement, 1.0f);
  EXPECT_EQ(DualDecodeArbitration::agreementWindowFrames(2.0), 12);
}

TEST(DualDecodeArbitrationTest, ProbeLineUsesTheShortestFloatTexts) {
  EXPECT_EQ(DualDecodeArbitration::probeLine(
                {0, 0, 0, minusInfinity, minusInfinity, minusInfinity, 1, 1, 1}, Layout::A),
            "[dual-decode probe] A=(n=0, conf=-inf) B=(n=0, conf=-inf) C=(n=0, conf=-inf) "
            "B/A=1.0 C/A=1.0 C-agree=1.0 -> A");
  EXPECT_EQ(DualDecodeArbitration::probeLine({16, 12, 20, 0.8125f, 0.9f, 0.8f, 0.75f, 1.25f, 0.5f},
                                             Layout::C),
            "[dual-decode probe] A=(n=16, conf=0.8125) B=(n=12, conf=0.9) C=(n=20, conf=0.8) "
            "B/A=0.75 C/A=1.25 C-agree=0.5 -> C");
}

TEST(DualDecodeArbitrationTest, AppliesToTheV3FamilyWithoutMelContextWhenSwitchedOn) {
  struct Case {
    AsrModelVersion version;
    bool switchedOn;
    std::optional<bool> melContext;
    bool applies;
  };
  const Case cases[] = {
      {AsrModelVersion::v3, true, std::nullopt, true},
      {AsrModelVersion::ultra, true, false, true},
      {AsrModelVersion::v3, true, true, false},
      {AsrModelVersion::v3, false, std::nullopt, false},
      {AsrModelVersion::v2, true, false, false},
  };
  for (const Case& c : cases) {
    const ScriptedParakeetModels scripted(c.version);
    ASRConfig config;
    config.dualDecodeArbitration = c.switchedOn;
    config.melChunkContextOverride = c.melContext;
    EXPECT_EQ(DualDecodeArbitration::applies(AsrManager(config, scripted.models())), c.applies)
        << caseName(c.version);
  }
  ASRConfig on;
  on.dualDecodeArbitration = true;
  EXPECT_FALSE(DualDecodeArbitration::applies(AsrManager(on)));
}

TEST(DualDecodeArbitrationTest, OneChunkRecordingDecodesOnceAndLogsAnEmptyProbe) {
  const ScriptedParakeetModels scripted(AsrModelVersion::v3);
  ASRConfig config = testing::applicationConfig();
  config.dualDecodeArbitration = true;
  AsrManager manager(config, scripted.models());
  std::vector<float> audio = testing::spokenTokens(200000, {20, 21, 22}, 0.9f, 2);
  addHiss(audio);
  const ChunkProcessor processor =
      ChunkProcessor::standard(std::make_shared<ArrayAudioSampleSource>(audio));
  std::vector<double> progress;
  const testing::DebugLogCapture log;
  const ASRResult result = DualDecodeArbitration::process(
      processor, manager, 2, std::nullopt, [&](double value) { progress.push_back(value); },
      std::chrono::steady_clock::now());
  EXPECT_EQ(result.text, "w20 w21 w22");
  EXPECT_DOUBLE_EQ(result.duration, 12.5);
  EXPECT_EQ(scripted.preprocessorRuns(), 1);
  EXPECT_EQ(progress, std::vector<double>{1.0});
  EXPECT_EQ(log.messages("ChunkProcessor"),
            std::vector<std::string>{
                "[dual-decode probe] A=(n=0, conf=-inf) B=(n=0, conf=-inf) C=(n=0, conf=-inf) "
                "B/A=1.0 C/A=1.0 C-agree=1.0 -> A"});
}

// A recording of `seconds` with one word every 4 s, transcribed on the arbitrated path.
struct ArbitratedRun {
  explicit ArbitratedRun(int seconds) {
    ASRConfig config = testing::applicationConfig();
    config.dualDecodeArbitration = true;
    AsrManager manager(config, scripted.models());
    std::vector<float> audio(static_cast<std::size_t>(seconds) * 16000, 0.0f);
    addHiss(audio);
    for (int i = 0; 10 + 50 * i < seconds * 12; ++i) {
      ScriptedParakeetModels::writeToken(audio, 10 + 50 * i, 100 + i, 1, 0.9f);
      expectedText += (expectedText.empty() ? "w" : " w") + std::to_string(100 + i);
    }
    const ChunkProcessor processor =
        ChunkProcessor::standard(std::make_shared<ArrayAudioSampleSource>(audio));
    const testing::DebugLogCapture log;
    result = DualDecodeArbitration::process(
        processor, manager, 2, std::nullopt, [&](double value) { progress.push_back(value); },
        std::chrono::steady_clock::now());
    probeLines = log.messages("ChunkProcessor");
  }

  ScriptedParakeetModels scripted{AsrModelVersion::v3};
  std::string expectedText;
  ASRResult result;
  std::vector<double> progress;
  std::vector<std::string> probeLines;
};

TEST(DualDecodeArbitrationTest, TwoChunksProbeTheSecondOnly) {
  const ArbitratedRun run(19);
  EXPECT_EQ(run.result.text, run.expectedText);
  EXPECT_EQ(run.progress, (std::vector<double>{0.5, 1.0}));
  ASSERT_EQ(run.probeLines.size(), 1u);
}

TEST(DualDecodeArbitrationTest, LongRecordingProbesThreeChunksAndKeepsEveryWord) {
  const ArbitratedRun run(60);
  EXPECT_EQ(run.result.text, run.expectedText);
  ASSERT_EQ(run.probeLines.size(), 1u);
  EXPECT_TRUE(run.probeLines[0].starts_with("[dual-decode probe] A=(n=")) << run.probeLines[0];
  // Chunk 0, then indices 1 to 3 committed at once, then one report per later chunk.
  ASSERT_GE(run.progress.size(), 2u);
  EXPECT_DOUBLE_EQ(run.progress[1], 4 * run.progress[0]);
  EXPECT_EQ(run.progress.back(), 1.0);
  const auto chunks = static_cast<int>(std::lround(1 / run.progress[0]));
  // Chunk 0 once, at most three decodes per probe index, then one per later chunk.
  EXPECT_LE(run.scripted.preprocessorRuns(), 1 + 3 * 3 + (chunks - 4));
}

}  // namespace
}  // namespace corvane
