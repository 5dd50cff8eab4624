#include "engine/asr/streaming/streaming_eou_asr_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <set>

#include "engine/asr/parakeet/testing/recognizer_fixture.h"
#include "engine/asr/streaming/rnnt_decoder.h"
#include "engine/asr/streaming/testing/eou_scripted_models.h"
#include "engine/foundation/asr_error.h"
#include "platform/audio/audio_format.h"
#include "platform/audio/pcm_buffer.h"
#include "platform/json/json.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace streaming_eou_asr_manager_test {

using testing::EouScriptedModels;

constexpr int kEou = RnntDecoder::eouId;
constexpr int kBlank = RnntDecoder::blankId;

// What the scripted joint says at each stream frame: a token (said once), or the
// end-of-utterance token.
struct Speech {
  std::map<int, int> tokens;
  std::set<int> endsOfUtterance;

  EouScriptedModels::JointScript script() const {
    return [tokens = tokens, ends = endsOfUtterance](int frame, int lastToken) {
      const auto token = tokens.find(frame);
      if (token != tokens.end() && token->second != lastToken) return token->second;
      if (token == tokens.end() && ends.contains(frame)) return kEou;
      return kBlank;
    };
  }
};

class Recognizer {
 public:
  Recognizer(StreamingChunkSize size, const Speech& speech, int debounceMs = 1280,
             bool debugFeatures = false, EouScriptedModels::Options options = {})
      : models_(folder_.path(), speech.script(), withGeometry(options, size)),
        manager_({}, size, debounceMs, debugFeatures) {
    std::ofstream(folder_ / "vocab.json")
        << R"({"5": "▁hello", "6": "▁world", "7": "s", "8": "▁again"})";
  }

  void load() { manager_.loadModelsFromDirectory(folder_.path()); }

  StreamingEouAsrManager& manager() { return manager_; }
  EouScriptedModels& models() { return models_; }
  const platform::testing::TemporaryFolder& folder() const { return folder_; }

  // Exactly `samples` zeros, as a 16 kHz mono buffer the converter takes as it is.
  void append(int samples) {
    const auto buffer = platform::audio::PcmBuffer::make(platform::audio::makeFormat(16000, 1),
                                                         static_cast<std::uint32_t>(samples));
    buffer->setFrameLength(static_cast<std::uint32_t>(samples));
    manager_.appendAudio(*buffer);
  }
  void feed(int samples) {
    append(samples);
    manager_.processBufferedAudio();
  }

 private:
  static EouScriptedModels::Options withGeometry(EouScriptedModels::Options options,
                                                 StreamingChunkSize size) {
    const StreamingChunkGeometry geometry = streamingChunkGeometry(size);
    options.framesPerWindow = geometry.encoderFrames;
    options.melFrames = geometry.melFrames;
    options.preCacheFrames = geometry.preCacheFrames;
    return options;
  }

  platform::testing::TemporaryFolder folder_;
  EouScriptedModels models_;
  StreamingEouAsrManager manager_;
};

TEST(StreamingEouAsrManagerTest, WindowsStartAfterOneChunkAndFollowEveryShift) {
  for (const auto size :
       {StreamingChunkSize::ms160, StreamingChunkSize::ms320, StreamingChunkSize::ms1280}) {
    const StreamingChunkGeometry geometry = streamingChunkGeometry(size);
    SCOPED_TRACE(geometry.label);
    Recognizer r(size, {});
    r.load();
    r.feed(geometry.chunkSamples - 1);
    EXPECT_EQ(r.models().encoderPredictions(), 0);
    r.feed(1);
    EXPECT_EQ(r.models().encoderPredictions(), 1);
    r.feed(geometry.shiftSamples - 1);
    EXPECT_EQ(r.models().encoderPredictions(), 1);
    r.feed(1);
    EXPECT_EQ(r.models().encoderPredictions(), 2);
    EXPECT_EQ(r.models().audioLengths(),
              (std::vector<int>{geometry.melFrames, geometry.melFrames}));
    EXPECT_EQ(r.models().cacheWindowCounts(), (std::vector<int>{0, 1}))
        << "the caches of the first window reach the second";
  }
}

TEST(StreamingEouAsrManagerTest, TokensGetTheirStreamTimesAndTheWholeTextGoesToTheCallback) {
  // 160 ms windows decode 2 frames of 40 ms: frame 5 is frame 1 of window 2, at 200 ms.
  Recognizer r(StreamingChunkSize::ms160, {{{1, 5}, {5, 6}, {6, 7}}, {}});
  r.load();
  std::vector<std::string> partials;
  r.manager().setPartialTranscriptCallback(
      [&](const std::string& text) { partials.push_back(text); });
  r.feed(2560 + 3 * 1280);
  EXPECT_EQ(r.manager().tokenTimestampsMs(), (std::vector<int>{40, 200, 240}));
  EXPECT_EQ(r.manager().rawTokenStrings(), (std::vector<std::string>{"▁hello", "▁world", "s"}));
  EXPECT_EQ(partials, (std::vector<std::string>{"hello", "hello world", "hello worlds"}));
  EXPECT_EQ(r.manager().partialTranscript(), "hello worlds");
}

TEST(StreamingEouAsrManagerTest, UnknownIdsShowInTheRawStringsOnly) {
  Recognizer r(StreamingChunkSize::ms1280, {{{0, 5}, {3, 99}}, {}});
  r.load();
  r.feed(20480);
  EXPECT_EQ(r.manager().rawTokenStrings(), (std::vector<std::string>{"▁hello", "<id:99>"}));
  EXPECT_EQ(r.manager().partialTranscript(), "hello");
}

TEST(StreamingEouAsrManagerTest, FinishRunsTheRemainderAsOnePaddedWindow) {
  struct Case {
    StreamingChunkSize size;
    int samples;
    int windows;
  };
  const Case cases[] = {
      {StreamingChunkSize::ms160, 2560, 2},
      {StreamingChunkSize::ms1280, 20480, 1},
      {StreamingChunkSize::ms160, 100, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.samples);
    Recognizer r(c.size, {});
    r.load();
    r.feed(c.samples);
    r.manager().finish();
    EXPECT_EQ(r.models().encoderPredictions(), c.windows);
  }
}

TEST(StreamingEouAsrManagerTest, FinishDecodesEverythingThatWasBuffered) {
  // Three windows' worth of audio appended but never processed: the token at stream frame 9
  // (window 4) must still be heard.
  Recognizer r(StreamingChunkSize::ms160, {{{1, 5}, {9, 6}}, {}});
  r.load();
  r.append(3 * 2560);
  EXPECT_EQ(r.manager().finish(), "hello world");
  EXPECT_EQ(r.models().encoderPredictions(), 6) << "five windows in the loop, then the rest";
}

TEST(StreamingEouAsrManagerTest, AFailedWindowChangesNothingAndIsRetriedAsItWas) {
  Recognizer r(StreamingChunkSize::ms160, {{{1, 5}, {2, 6}, {3, 7}}, {}});
  r.load();
  r.feed(2560);
  ASSERT_EQ(r.manager().partialTranscript(), "hello");
  // The second window's decode fails after its first token (frame 2) was predicted.
  r.models().failJointWhen([](int frame, int) { return frame == 3; });
  EXPECT_THROW(r.feed(1280), std::runtime_error);
  EXPECT_EQ(r.manager().partialTranscript(), "hello");
  EXPECT_EQ(r.manager().tokenTimestampsMs(), std::vector<int>{40});

  r.models().failJointWhen(nullptr);
  r.manager().processBufferedAudio();
  EXPECT_EQ(r.manager().partialTranscript(), "hello worlds");
  EXPECT_EQ(r.models().cacheWindowCounts(), (std::vector<int>{0, 1, 1}))
      << "the retry starts from the caches the failed attempt started from";
  EXPECT_EQ(r.manager().tokenTimestampsMs(), (std::vector<int>{40, 80, 120}));
}

TEST(StreamingEouAsrManagerTest, AMissingEncoderOutputKeepsTheCaches) {
  EouScriptedModels::Options options;
  options.encoderOmitsOutput = true;
  Recognizer r(StreamingChunkSize::ms160, {}, 1280, false, options);
  r.load();
  r.append(2560);
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      r.manager().processBufferedAudio();
      FAIL() << "expected processingFailed";
    } catch (const ASRError& error) {
      EXPECT_EQ(error.kind(), ASRErrorKind::processingFailed);
    }
  }
  EXPECT_EQ(r.models().cacheWindowCounts(), (std::vector<int>{0, 0}));
}

TEST(StreamingEouAsrManagerTest, AFailedFinishLeavesNoPaddingBehind) {
  Recognizer r(StreamingChunkSize::ms160, {{{3, 5}}, {}});
  r.load();
  r.feed(2560 + 640);
  r.models().failJointWhen([](int frame, int) { return frame == 3; });
  EXPECT_THROW(r.manager().finish(), std::runtime_error);
  r.models().failJointWhen(nullptr);
  // 1280 + 640 real samples are left: not yet a window, whatever finish tried.
  r.manager().processBufferedAudio();
  EXPECT_EQ(r.models().encoderPredictions(), 2);
  EXPECT_EQ(r.manager().finish(), "hello");
}

TEST(StreamingEouAsrManagerTest, EndOfUtteranceIsConfirmedAfterTheDebounce) {
  // 1280 ms windows of 16 frames: the token is predicted in window 1 (frame 20), which has no
  // other tokens; window 2 is silent too and confirms it.
  const testing::DebugLogCapture log;
  Recognizer r(StreamingChunkSize::ms1280, {{{2, 5}}, {20, 52}});
  r.load();
  std::vector<std::string> ends;
  r.manager().setEouCallback([&](const std::string& text) { ends.push_back(text); });
  r.feed(2 * 20480);
  EXPECT_FALSE(r.manager().eouDetected());
  r.feed(20480);
  EXPECT_TRUE(r.manager().eouDetected());
  EXPECT_EQ(r.manager().eouTimestampsMs(), std::vector<int>{3 * 1280});
  EXPECT_EQ(ends, std::vector<std::string>{"hello"});
  const auto messages = log.messages("StreamingEOU");
  EXPECT_NE(std::find(messages.begin(), messages.end(), "EOU confirmed at chunk 2 (3840ms)"),
            messages.end());

  // Later predictions in the same stream confirm nothing; a reset allows a new confirmation.
  r.feed(2 * 20480);
  EXPECT_EQ(ends.size(), 1u);
}

TEST(StreamingEouAsrManagerTest, DebounceRules) {
  struct Case {
    const char* name;
    Speech speech;
    int debounceMs;
    int windows;
    std::vector<int> confirmedAt;
  };
  const Case cases[] = {
      // Confirmed in the very window that predicted it.
      {"no debounce", {{}, {3}}, 0, 1, {1280}},
      // Tokens in window 1 cancel the pending end; window 2 predicts it afresh.
      {"tokens cancel", {{{20, 5}}, {3, 35}}, 1280, 3, {}},
      {"predicted again", {{{20, 5}}, {3, 35}}, 1280, 4, {4 * 1280}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recognizer r(StreamingChunkSize::ms1280, c.speech, c.debounceMs);
    r.load();
    r.feed(c.windows * 20480);
    EXPECT_EQ(r.manager().eouTimestampsMs(), c.confirmedAt);
  }
}

TEST(StreamingEouAsrManagerTest, ResetStartsANewStream) {
  Recognizer r(StreamingChunkSize::ms1280, {{{0, 5}}, {20}}, 0);
  r.load();
  r.feed(2 * 20480);
  ASSERT_TRUE(r.manager().eouDetected());
  r.manager().reset();
  EXPECT_FALSE(r.manager().eouDetected());
  EXPECT_EQ(r.manager().partialTranscript(), "");
  r.feed(2 * 20480);
  EXPECT_EQ(r.models().cacheWindowCounts(), (std::vector<int>{0, 1, 0, 1}));
  EXPECT_TRUE(r.manager().eouDetected()) << "a new stream may confirm again";
  EXPECT_EQ(r.manager().partialTranscript(), "hello") << "the decoder started from the blank";
}

TEST(StreamingEouAsrManagerTest, FinishHandsTheTokensBackOnce) {
  Recognizer r(StreamingChunkSize::ms1280, {{{0, 5}}, {}});
  r.load();
  r.feed(20480);
  EXPECT_EQ(r.manager().finish(), "hello");
  EXPECT_EQ(r.manager().finish(), "");
  EXPECT_TRUE(r.manager().tokenTimestampsMs().empty());
}

TEST(StreamingEouAsrManagerTest, ProcessingBeforeLoadingIsNotInitialized) {
  Recognizer r(StreamingChunkSize::ms160, {});
  r.append(2560);
  try {
    r.manager().processBufferedAudio();
    FAIL() << "expected notInitialized";
  } catch (const ASRError& error) {
    EXPECT_EQ(error.kind(), ASRErrorKind::notInitialized);
  }
  r.load();
  r.manager().cleanup();
  r.append(2560);
  EXPECT_THROW(r.manager().processBufferedAudio(), ASRError);
}

TEST(StreamingEouAsrManagerTest, SilenceIsAppendedByWholeSamples) {
  Recognizer r(StreamingChunkSize::ms160, {});
  r.load();
  r.manager().appendSilence(0.00001);
  r.manager().finish();
  EXPECT_EQ(r.models().encoderPredictions(), 0);
  r.manager().appendSilence(0.5);
  r.manager().processBufferedAudio();
  EXPECT_EQ(r.models().encoderPredictions(), 5) << "8000 samples";
  for (const double bad :
       {-1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    EXPECT_THROW(r.manager().appendSilence(bad), std::invalid_argument);
  }
}

TEST(StreamingEouAsrManagerTest, AudioBuffersAreConvertedAndProcessed) {
  Recognizer r(StreamingChunkSize::ms160, {{{0, 5}}, {}});
  r.load();
  const auto buffer = platform::audio::PcmBuffer::make(platform::audio::makeFormat(16000, 1), 2560);
  buffer->setFrameLength(2560);
  EXPECT_EQ(r.manager().processAudio(*buffer), "");
  EXPECT_EQ(r.manager().partialTranscript(), "hello");
}

TEST(StreamingEouAsrManagerTest, DebugFeaturesAreKeptAndDumped) {
  Recognizer r(StreamingChunkSize::ms160, {}, 1280, true);
  r.load();
  r.feed(2560 + 2 * 1280);
  const auto file = r.folder() / "features.json";
  r.manager().dumpDebugFeatures(file);
  const auto document = platform::json::JsonDocument::parseFile(file.string());
  EXPECT_EQ(document.root()["count"].asInt(), 3 * 128 * 17);
  EXPECT_EQ(document.root()["mel_features"].size(), 3u * 128u * 17u);
}

TEST(StreamingEouAsrManagerTest, TheFusedDecoderIsUsedOnlyWhenAskedForAndPresent) {
  struct Case {
    const char* name;
    const char* variable;
    bool fileExists;
    bool usesFused;
  };
  const Case cases[] = {
      {"asked and present", "1", true, true},
      {"asked but missing", "1", false, false},
      {"not asked", nullptr, true, false},
      {"asked with another value", "yes", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.variable) {
      ::setenv("CORV_EOU_FUSED", c.variable, 1);
    } else {
      ::unsetenv("CORV_EOU_FUSED");
    }
    Recognizer r(StreamingChunkSize::ms1280, {{{0, 5}}, {}});
    if (c.fileExists) {
      std::filesystem::create_directories(r.folder() / "decoder_joint_decision_fused.mlmodelc");
    }
    r.load();
    r.feed(20480);
    EXPECT_EQ(r.manager().partialTranscript(), "hello");
    EXPECT_EQ(r.models().fusedPredictions() > 0, c.usesFused);
  }
  ::unsetenv("CORV_EOU_FUSED");
}

TEST(StreamingEouAsrManagerTest, DisplayNameShowsTheWindowLength) {
  EXPECT_EQ(StreamingEouAsrManager({}, StreamingChunkSize::ms320).displayName(),
            "Parakeet EOU 120M (630ms)");
  EXPECT_EQ(StreamingEouAsrManager({}, StreamingChunkSize::ms160).displayName(),
            "Parakeet EOU 120M (160ms)");
}

}  // namespace streaming_eou_asr_manager_test
}  // namespace corvane
