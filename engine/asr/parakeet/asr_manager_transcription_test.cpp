#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "engine/asr/parakeet/asr_manager.h"
#include "engine/asr/parakeet/testing/recognizer_fixture.h"
#include "engine/asr/parakeet/testing/scripted_parakeet_models.h"
#include "engine/foundation/asr_error.h"
#include "platform/audio/audio_file.h"
#include "platform/audio/pcm_buffer.h"
#include "platform/testing/scoped_tmpdir.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace {

using testing::ScriptedParakeetModels;

void writeWav(const std::filesystem::path& path, const std::vector<float>& samples,
              double sampleRate = 16000) {
  platform::audio::AudioFileWriter writer(
      path, {sampleRate, 1, platform::audio::SampleEncoding::float32});
  platform::audio::PcmBuffer buffer(platform::audio::makeFormat(sampleRate, 1),
                                    static_cast<std::uint32_t>(samples.size()));
  std::memcpy(buffer.channelData(0), samples.data(), samples.size() * sizeof(float));
  buffer.setFrameLength(static_cast<std::uint32_t>(samples.size()));
  writer.write(buffer);
  writer.close();
}

ASRErrorKind errorKindOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const ASRError& error) {
    return error.kind();
  }
  ADD_FAILURE() << "no ASRError";
  return ASRErrorKind::processingFailed;
}

class AsrManagerTranscriptionTest : public ::testing::Test {
 protected:
  explicit AsrManagerTranscriptionTest(ASRConfig config = testing::applicationConfig())
      : manager_(config, scripted_.models()) {}

  ASRResult transcribe(const std::vector<float>& samples) {
    return manager_.transcribeSamples(samples, state_);
  }

  ScriptedParakeetModels scripted_{AsrModelVersion::v2};
  AsrManager manager_;
  TdtDecoderState state_{2};
};

TEST_F(AsrManagerTranscriptionTest, OneWindowGivesTextTimingsConfidenceAndDuration) {
  const ASRResult result = transcribe(testing::spokenTokens(16000, {20, 21}, 0.8f));
  EXPECT_EQ(result.text, "w20 w21");
  EXPECT_FLOAT_EQ(result.confidence, 0.8f);
  EXPECT_DOUBLE_EQ(result.duration, 1.0);
  EXPECT_GE(result.processingTime, 0.0);
  ASSERT_TRUE(result.tokenTimings.has_value());
  ASSERT_EQ(result.tokenTimings->size(), 2u);
  EXPECT_EQ((*result.tokenTimings)[1].token, " w21");
  EXPECT_FALSE(result.performanceMetrics.has_value());
  EXPECT_EQ(state_.lastToken, 21) << "the caller's state continues the stream";
  EXPECT_EQ(scripted_.audioLengths(), std::vector<int>{16640});
}

TEST_F(AsrManagerTranscriptionTest, WindowLengthsAndValidSamples) {
  struct Case {
    int samples;
    int audioLength;
  };
  // Whole frames stay; a partial frame is completed while 187 frames still fit; beyond that the
  // count itself is valid.
  const Case cases[] = {{4800, 5120}, {25600, 25600}, {239400, 239400}, {240000, 240000}};
  for (const Case& c : cases) {
    ScriptedParakeetModels scripted(AsrModelVersion::v2);
    AsrManager manager(testing::applicationConfig(), scripted.models());
    TdtDecoderState state(2);
    const ASRResult result = manager.transcribeSamples(std::vector<float>(c.samples), state);
    EXPECT_EQ(scripted.audioLengths(), std::vector<int>{c.audioLength}) << c.samples;
    EXPECT_DOUBLE_EQ(result.duration, c.samples / 16000.0);
  }
}

TEST_F(AsrManagerTranscriptionTest, NothingDecodedGivesEmptyTextAndTheFloorConfidence) {
  const ASRResult result = transcribe(std::vector<float>(16000));
  EXPECT_EQ(result.text, "");
  EXPECT_FLOAT_EQ(result.confidence, 0.1f);
  EXPECT_EQ(result.tokenTimings, std::vector<TokenTiming>{});
}

TEST_F(AsrManagerTranscriptionTest, RefusesShortAudioAndMissingModels) {
  EXPECT_EQ(errorKindOf([&] { transcribe(std::vector<float>(4799)); }),
            ASRErrorKind::invalidAudioData);
  EXPECT_EQ(errorKindOf([&] { transcribe({}); }), ASRErrorKind::invalidAudioData);
  EXPECT_EQ(scripted_.preprocessorRuns(), 0);
  AsrManager bare(testing::applicationConfig());
  EXPECT_EQ(errorKindOf([&] { bare.transcribeSamples({}, state_); }), ASRErrorKind::notInitialized);
}

TEST_F(AsrManagerTranscriptionTest, OneWindowLeavesTheProgressStreamAlone) {
  ProgressStream stream = manager_.progressStream();
  transcribe(std::vector<float>(240000));
  EXPECT_EQ(stream.tryNext(), 0.0);
  EXPECT_EQ(stream.tryNext(), std::nullopt);
  EXPECT_FALSE(stream.isFinished());
}

TEST_F(AsrManagerTranscriptionTest, LongerAudioGoesToTheChunksAndFinishesTheStream) {
  ProgressStream stream = manager_.progressStream();
  std::vector<float> audio = testing::spokenTokens(240001, {20, 21, 22});
  const ASRResult result = transcribe(audio);
  EXPECT_EQ(result.text, "w20 w21 w22");
  EXPECT_DOUBLE_EQ(result.duration, 240001 / 16000.0);
  EXPECT_EQ(state_.lastToken, std::nullopt) << "chunks decode from their own states";
  std::vector<double> values;
  while (const auto value = stream.tryNext()) values.push_back(*value);
  EXPECT_TRUE(stream.isFinished());
  ASSERT_FALSE(values.empty());
  EXPECT_EQ(values.front(), 0.0);
  EXPECT_EQ(values.back(), 1.0);
  // A later read opens a new stream.
  EXPECT_FALSE(manager_.progressStream().isFinished());
}

TEST_F(AsrManagerTranscriptionTest, LongAudioDecodesOnAPoolSharingTheModels) {
  ASRConfig config = testing::applicationConfig();
  config.parallelChunkConcurrency = 3;
  AsrManager manager(config, scripted_.models());
  // 60 s with one word every 4 s, on a faint hiss the models do not read.
  std::vector<float> audio(960000, 0.0f);
  for (std::size_t i = 0; i < audio.size(); ++i) {
    if (i % 1280 >= 3) audio[i] = i % 2 == 0 ? 0.01f : -0.01f;
  }
  std::string expected;
  for (int i = 0; i < 15; ++i) {
    ScriptedParakeetModels::writeToken(audio, 10 + 50 * i, 100 + i, 1, 0.9f);
    expected += (expected.empty() ? "w" : " w") + std::to_string(100 + i);
  }
  EXPECT_EQ(manager.transcribeSamples(audio, state_).text, expected);
}

TEST_F(AsrManagerTranscriptionTest, OneRecognizerServesSeveralCallersAtOnce) {
  std::vector<std::thread> callers;
  std::vector<std::string> texts(4);
  for (int caller = 0; caller < 4; ++caller) {
    callers.emplace_back([&, caller] {
      for (int round = 0; round < 5; ++round) {
        TdtDecoderState state(2);
        const std::vector<float> audio =
            testing::spokenTokens(32000, {30 + caller, 40 + round, 50 + caller});
        texts[static_cast<std::size_t>(caller)] +=
            manager_.transcribeSamples(audio, state).text + ";";
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  for (int caller = 0; caller < 4; ++caller) {
    std::string expected;
    for (int round = 0; round < 5; ++round) {
      expected += "w" + std::to_string(30 + caller) + " w" + std::to_string(40 + round) + " w" +
                  std::to_string(50 + caller) + ";";
    }
    EXPECT_EQ(texts[static_cast<std::size_t>(caller)], expected);
  }
}

TEST_F(AsrManagerTranscriptionTest, LongAudioErrorFinishesTheStreamWithIt) {
  ProgressStream stream = manager_.progressStream();
  std::stop_source stop;
  stop.request_stop();
  EXPECT_THROW(manager_.transcribeSamples(std::vector<float>(300000), state_, std::nullopt,
                                          stop.get_token()),
               platform::CancellationError);
  EXPECT_EQ(stream.tryNext(), 0.0);
  EXPECT_THROW(stream.tryNext(), platform::CancellationError);
}

TEST_F(AsrManagerTranscriptionTest, BuffersInTheModelFormatAreCopiedOthersConverted) {
  const std::vector<float> audio = testing::spokenTokens(16000, {20, 21});
  platform::audio::PcmBuffer mono(platform::audio::makeFormat(16000, 1), 16000);
  std::memcpy(mono.channelData(0), audio.data(), audio.size() * sizeof(float));
  mono.setFrameLength(16000);
  EXPECT_EQ(manager_.transcribeBuffer(mono, state_).text, "w20 w21");

  platform::audio::PcmBuffer stereo(platform::audio::makeFormat(48000, 2), 48000);
  stereo.setFrameLength(48000);
  const ASRResult converted = manager_.transcribeBuffer(stereo, state_);
  EXPECT_NEAR(converted.duration, 1.0, 0.01);
}

TEST_F(AsrManagerTranscriptionTest, V3RecoversAnEmptyDecodeOfSpeech) {
  ScriptedParakeetModels::Options options;
  options.preprocessorHearsNothing = [](int length, int count) { return length < count; };
  ScriptedParakeetModels scripted(AsrModelVersion::v3, options);
  AsrManager manager(testing::applicationConfig(), scripted.models());
  const testing::DebugLogCapture log;
  EXPECT_EQ(manager.transcribeSamples(testing::spokenTokens(48000, {30, 31, 32}), state_).text,
            "w30 w31 w32");
  EXPECT_EQ(log.messages("ASR").size(), 1u);
}

class AsrManagerFileTest : public AsrManagerTranscriptionTest {
 protected:
  AsrManagerFileTest() : AsrManagerTranscriptionTest(streamingAbove(24000)) {}

  static ASRConfig streamingAbove(int threshold) {
    ASRConfig config = testing::applicationConfig();
    config.streamingThreshold = threshold;
    return config;
  }

  // Whether the single-window path ran: it alone uses (and so changes) the caller's state.
  static bool decodedInOneWindow(AsrManager& manager, const std::filesystem::path& file) {
    TdtDecoderState state(2);
    manager.transcribeFile(file, state);
    return state.hiddenState->value(0) > 0;
  }

  platform::testing::TemporaryFolder folder_;
};

TEST_F(AsrManagerFileTest, TranscribesAWavFileEndToEnd) {
  writeWav(folder_ / "short.wav", testing::spokenTokens(20000, {20, 21, 22}));
  EXPECT_EQ(manager_.transcribeFile(folder_ / "short.wav", state_).text, "w20 w21 w22");
  EXPECT_EQ(state_.lastToken, 22);
}

TEST_F(AsrManagerFileTest, FilesAboveTheThresholdAreStreamedThroughChunks) {
  writeWav(folder_ / "at.wav", testing::spokenTokens(24000, {20, 21}));
  writeWav(folder_ / "above.wav", testing::spokenTokens(24001, {20, 21}));
  EXPECT_TRUE(decodedInOneWindow(manager_, folder_ / "at.wav"));
  EXPECT_FALSE(decodedInOneWindow(manager_, folder_ / "above.wav"));
  TdtDecoderState state(2);
  EXPECT_EQ(manager_.transcribeFile(folder_ / "above.wav", state).text, "w20 w21");

  ASRConfig whole = streamingAbove(24000);
  whole.streamingEnabled = false;
  AsrManager unstreamed(whole, scripted_.models());
  EXPECT_TRUE(decodedInOneWindow(unstreamed, folder_ / "above.wav"));
}

TEST_F(AsrManagerFileTest, LongStreamedFileReportsProgressToTheEnd) {
  writeWav(folder_ / "long.wav", testing::spokenTokens(300000, {20, 21}));
  ProgressStream stream = manager_.progressStream();
  EXPECT_EQ(manager_.transcribeFileStreaming(folder_ / "long.wav").text, "w20 w21");
  std::vector<double> values;
  while (const auto value = stream.tryNext()) values.push_back(*value);
  EXPECT_TRUE(stream.isFinished());
  ASSERT_GE(values.size(), 2u);
  EXPECT_EQ(values.front(), 0.0);
  EXPECT_EQ(values.back(), 1.0);
}

TEST_F(AsrManagerFileTest, OtherRatesAreMeasuredAtTheModelRate) {
  // 15 s at 44.1 kHz is exactly 240000 samples at 16 kHz.
  AsrManager manager(streamingAbove(240000), scripted_.models());
  writeWav(folder_ / "exact.wav", std::vector<float>(661500), 44100);
  writeWav(folder_ / "over.wav", std::vector<float>(661501), 44100);
  EXPECT_TRUE(decodedInOneWindow(manager, folder_ / "exact.wav"));
  EXPECT_FALSE(decodedInOneWindow(manager, folder_ / "over.wav"));
}

TEST_F(AsrManagerFileTest, ShortStreamedFileIsRefusedAndLeavesNoTemporaryFile) {
  const platform::testing::ScopedTmpdir temporary;
  AsrManager manager(streamingAbove(100), scripted_.models());
  writeWav(folder_ / "tiny.wav", std::vector<float>(4000, 0.1f));
  EXPECT_EQ(errorKindOf([&] { manager.transcribeFile(folder_ / "tiny.wav", state_); }),
            ASRErrorKind::invalidAudioData);
  EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
}

TEST_F(AsrManagerFileTest, UnreadableFilesFailWithTheFileError) {
  EXPECT_ANY_THROW(manager_.transcribeFile(folder_ / "missing.wav", state_));
  AsrManager bare(streamingAbove(24000));
  writeWav(folder_ / "long.wav", std::vector<float>(30000));
  EXPECT_EQ(errorKindOf([&] { bare.transcribeFile(folder_ / "long.wav", state_); }),
            ASRErrorKind::notInitialized);
}

}  // namespace
}  // namespace corvane
