#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>

#include "platform/ml/ml_multi_array.h"
#include "platform/testing/temporary_folder.h"
#include "whisper/decoding/audio_window.h"

#include "whisper/decoding/audio_encoder.h"
#include "whisper/decoding/feature_extractor.h"
#include "whisper/decoding/segment_seeker.h"
#include "whisper/decoding/testing/test_whisper_tokenizer.h"
#include "whisper/decoding/testing/whisper_test_models.h"
#include "whisper/decoding/text_decoder.h"
#include "whisper/decoding/transcribe_task.h"

namespace whisper_onnx_pipeline_test {
namespace {

using larkspur::DecodingOptions;
using Tok = larkspur::testing::TestWhisperTokenizer;

constexpr std::int64_t kRate = 16000;

// The four stages loaded from the ONNX test folder, as the engine loads a model folder.
struct OnnxPipeline {
  OnnxPipeline() {
    const auto folder = larkspur::testing::whisperTestModelsFolder();
    const auto units = platform::ml::MLComputeUnits::cpuOnly;
    featureExtractor->loadModel(folder / "MelSpectrogram.mlmodelc", units, false);
    audioEncoder->loadModel(folder / "AudioEncoder.mlmodelc", units, false);
    textDecoder->loadModel(folder / "TextDecoder.mlmodelc", units, false);
    auto prefill = std::make_shared<larkspur::TextDecoderContextPrefill>();
    prefill->loadModel(folder / "TextDecoderContextPrefill.mlmodelc", units, false);
    textDecoder->setPrefillData(prefill);
    textDecoder->setTokenizer(tokenizer);
    textDecoder->setIsModelMultilingual(true);
  }

  std::shared_ptr<larkspur::TranscriptionResult> transcribe(const std::vector<float>& audio,
                                                            const DecodingOptions& options) {
    larkspur::TranscribeTask task({}, nullptr, nullptr, audioEncoder, featureExtractor,
                                  std::make_shared<larkspur::SegmentSeeker>(), textDecoder,
                                  tokenizer);
    return task.run(audio, options, nullptr);
  }

  std::shared_ptr<Tok> tokenizer = std::make_shared<Tok>();
  std::shared_ptr<larkspur::FeatureExtractor> featureExtractor =
      std::make_shared<larkspur::FeatureExtractor>();
  std::shared_ptr<larkspur::AudioEncoder> audioEncoder = std::make_shared<larkspur::AudioEncoder>();
  std::shared_ptr<larkspur::TextDecoder> textDecoder = std::make_shared<larkspur::TextDecoder>();
};

std::vector<float> toneThenSilence(double toneSeconds, double silenceSeconds) {
  std::vector<float> samples(static_cast<std::size_t>((toneSeconds + silenceSeconds) * kRate));
  const auto toneSamples = static_cast<std::size_t>(toneSeconds * kRate);
  for (std::size_t i = 0; i < toneSamples; ++i) {
    samples[i] = 0.3f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * i / kRate));
  }
  return samples;
}

TEST(WhisperOnnxPipeline, ModelSizesComeFromTheFiles) {
  OnnxPipeline pipeline;
  EXPECT_EQ(pipeline.featureExtractor->windowSamples(), 480000);
  EXPECT_EQ(pipeline.featureExtractor->melCount(), 80);
  EXPECT_EQ(pipeline.audioEncoder->sequenceLength(), 1500);
  EXPECT_EQ(pipeline.textDecoder->logitsSize(), Tok::kVocabularySize);
  EXPECT_EQ(pipeline.textDecoder->kvCacheMaxSequenceLength(), 224);
  EXPECT_TRUE(pipeline.textDecoder->supportsWordTimestamps());
}

TEST(WhisperOnnxPipeline, LogMelMatchesTheNumpyReference) {
  // A tone, a sweep and a quiet stretch: peaks, broadband energy and the floor of the clamp.
  std::vector<float> window(480000);
  for (std::size_t i = 0; i < window.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    window[i] = t < 10 ? static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440 * t))
                : t < 20
                    ? static_cast<float>(0.2 * std::sin(2 * std::numbers::pi * (100 + 150 * t) * t))
                    : 0.0f;
  }
  platform::testing::TemporaryFolder folder;
  {
    std::ofstream out(folder / "signal.f32", std::ios::binary);
    out.write(reinterpret_cast<const char*>(window.data()),
              static_cast<std::streamsize>(window.size() * sizeof(float)));
  }
  const std::string command = std::string("/usr/bin/python3 '") + LARKSPUR_WHISPER_MEL_REFERENCE +
                              "' '" + (folder / "signal.f32").string() + "' '" +
                              (folder / "mel.f32").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::vector<float> expected(80 * 3000);
  {
    std::ifstream in(folder / "mel.f32", std::ios::binary);
    in.read(reinterpret_cast<char*>(expected.data()),
            static_cast<std::streamsize>(expected.size() * sizeof(float)));
    ASSERT_TRUE(in);
  }

  OnnxPipeline pipeline;
  const auto mel =
      pipeline.featureExtractor->logMelSpectrogram(larkspur::padOrTrimAudio(window, 0, 480000), {});
  ASSERT_EQ(mel->shape(), (std::vector<std::int64_t>{1, 80, 1, 3000}));
  double largest = 0;
  for (std::int64_t band = 0; band < 80; ++band) {
    for (std::int64_t frame = 0; frame < 3000; ++frame) {
      const std::int64_t at[] = {0, band, 0, frame};
      largest = std::max(largest, std::abs(mel->value(at) - expected[band * 3000 + frame]));
    }
  }
  // Half precision holds values near 2 to within 0.001.
  EXPECT_LT(largest, 0.002);
}

TEST(WhisperOnnxPipeline, AToneTranscribesAndSilenceDoesNot) {
  OnnxPipeline pipeline;
  DecodingOptions options;
  options.wordTimestamps = true;
  const auto spoken = pipeline.transcribe(toneThenSilence(3, 1), options);
  EXPECT_EQ(spoken->text(), "hello world");
  EXPECT_EQ(spoken->language(), "en");
  const auto segments = spoken->segments();
  ASSERT_EQ(segments.size(), 1u);
  ASSERT_TRUE(segments[0].words.has_value());
  ASSERT_EQ(segments[0].words->size(), 2u);
  EXPECT_EQ((*segments[0].words)[1].word, " world");

  const auto silent = pipeline.transcribe(toneThenSilence(0, 2), options);
  EXPECT_EQ(silent->text(), "");
}

TEST(WhisperOnnxPipeline, EveryWindowOfLongAudioIsDecoded) {
  OnnxPipeline pipeline;
  const auto result = pipeline.transcribe(toneThenSilence(65, 0), DecodingOptions{});
  EXPECT_EQ(result->text(), "hello world hello world hello world");
  ASSERT_EQ(result->segments().size(), 3u);
  EXPECT_FLOAT_EQ(result->segments()[2].start, 60.0f);
}

}  // namespace
}  // namespace whisper_onnx_pipeline_test
