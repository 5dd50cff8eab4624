#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/testing/temporary_folder.h"
#include "platform/text/bpe_tokenizer.h"
#include "whisper/decoding/audio_encoder.h"
#include "whisper/decoding/feature_extractor.h"
#include "whisper/decoding/segment_seeker.h"
#include "whisper/decoding/text_decoder.h"
#include "whisper/decoding/transcribe_task.h"
#include "whisper/decoding/whisper_tokenizer_wrapper.h"

namespace whisper_onnx_layouts_test {
namespace {

using larkspur::DecodingOptions;

// tools/whisper/make_whisper_layout_models.py: sound reads " hello world" and the 2 s timestamp;
// the multilingual decoders name German for the start token alone.
const std::filesystem::path layoutsRoot = LARKSPUR_WHISPER_LAYOUT_MODELS;

struct Layout {
  const char* folder;
  std::int64_t vocabulary;
  std::int64_t mels;
  bool multilingual;  // and with a prefill model
  const char* language;
  // The alignment row of the token at position p peaks at 0.5 p s, so a word ends half a second
  // per position after it; the English prompt is two positions shorter.
  float helloEnd;
  float worldEnd;
};

// The models of one layout folder, loaded as the engine loads them, over its tokenizer.json.
struct LayoutPipeline {
  explicit LayoutPipeline(const Layout& layout) {
    const auto folder = layoutsRoot / layout.folder;
    const auto units = platform::ml::MLComputeUnits::cpuOnly;
    tokenizer = std::make_shared<larkspur::WhisperTokenizerWrapper>(
        platform::text::BpeTokenizer::fromFolder(folder.string()), folder);
    featureExtractor->loadModel(folder / "MelSpectrogram.mlmodelc", units, false);
    audioEncoder->loadModel(folder / "AudioEncoder.mlmodelc", units, false);
    textDecoder->loadModel(folder / "TextDecoder.mlmodelc", units, false);
    if (layout.multilingual) {
      auto prefill = std::make_shared<larkspur::TextDecoderContextPrefill>();
      prefill->loadModel(folder / "TextDecoderContextPrefill.mlmodelc", units, false);
      textDecoder->setPrefillData(prefill);
    }
    textDecoder->setTokenizer(tokenizer);
    textDecoder->setIsModelMultilingual(layout.multilingual);
  }

  std::shared_ptr<larkspur::TranscriptionResult> transcribe(const std::vector<float>& audio,
                                                            const DecodingOptions& options) {
    larkspur::TranscribeTask task({}, nullptr, nullptr, audioEncoder, featureExtractor,
                                  std::make_shared<larkspur::SegmentSeeker>(), textDecoder,
                                  tokenizer);
    return task.run(audio, options, nullptr);
  }

  std::shared_ptr<larkspur::WhisperTokenizerWrapper> tokenizer;
  std::shared_ptr<larkspur::FeatureExtractor> featureExtractor =
      std::make_shared<larkspur::FeatureExtractor>();
  std::shared_ptr<larkspur::AudioEncoder> audioEncoder = std::make_shared<larkspur::AudioEncoder>();
  std::shared_ptr<larkspur::TextDecoder> textDecoder = std::make_shared<larkspur::TextDecoder>();
};

// One minute of espeak-ng's speech at 16 kHz: a paragraph, spoken again until the minute is full.
std::vector<float> oneMinuteOfSpeech() {
  static const std::vector<float> speech = [] {
    platform::testing::TemporaryFolder folder;
    const std::string command =
        "espeak-ng -v en -s 160 -w '" + (folder / "speech.wav").string() +
        "' 'The quick brown fox jumps over the lazy dog. A journey of a thousand miles begins "
        "with a single step, and every morning the river carries the light down to the sea.' && "
        "sox '" +
        (folder / "speech.wav").string() +
        "' -r 16000 -c 1 -e floating-point -b 32 -t "
        "raw '" +
        (folder / "speech.f32").string() + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("espeak-ng failed");
    std::ifstream in(folder / "speech.f32", std::ios::binary | std::ios::ate);
    std::vector<float> once(static_cast<std::size_t>(in.tellg()) / sizeof(float));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(once.data()),
            static_cast<std::streamsize>(once.size() * sizeof(float)));
    std::vector<float> minute(60 * 16000);
    for (std::size_t i = 0; i < minute.size(); ++i) minute[i] = once[i % once.size()];
    return minute;
  }();
  return speech;
}

class WhisperOnnxLayouts : public ::testing::TestWithParam<Layout> {};

TEST_P(WhisperOnnxLayouts, AMinuteOfSpeechTranscribesInEveryLayout) {
  const Layout& layout = GetParam();
  LayoutPipeline pipeline(layout);
  EXPECT_EQ(pipeline.textDecoder->logitsSize(), layout.vocabulary);
  EXPECT_EQ(pipeline.featureExtractor->melCount(), layout.mels);
  const auto& special = pipeline.tokenizer->specialTokens();
  const std::int64_t textSize = layout.vocabulary == 51864 ? 50256 : 50257;
  EXPECT_EQ(special.endToken, textSize);
  EXPECT_EQ(special.timeTokenBegin, layout.vocabulary - 1501);
  EXPECT_EQ(pipeline.tokenizer->allLanguageTokens().size(),
            layout.vocabulary == 51866 ? 100u : 99u);

  DecodingOptions options;
  options.wordTimestamps = true;
  options.detectLanguage = layout.multilingual;
  const auto result = pipeline.transcribe(oneMinuteOfSpeech(), options);
  EXPECT_EQ(result->text(), "hello world hello world");
  EXPECT_EQ(result->language(), layout.language);
  const auto segments = result->segments();
  ASSERT_EQ(segments.size(), 2u);
  const std::int64_t hello = *pipeline.tokenizer->convertTokenToId("Ġhello");
  const std::int64_t world = *pipeline.tokenizer->convertTokenToId("Ġworld");
  const std::int64_t time = special.timeTokenBegin;
  // Each window keeps its prompt (start, language and task in the multilingual layouts) and its
  // end token.
  std::vector<std::int64_t> tokens = {special.startOfTranscriptToken};
  if (layout.multilingual) {
    tokens.push_back(*pipeline.tokenizer->convertTokenToId("<|de|>"));
    tokens.push_back(special.transcribeToken);
  }
  tokens.insert(tokens.end(), {time, hello, world, time + 100, special.endToken});
  for (std::size_t i = 0; i < segments.size(); ++i) {
    SCOPED_TRACE(i);
    const float offset = 30.0f * static_cast<float>(i);
    EXPECT_EQ(segments[i].seek, 480000 * static_cast<std::int64_t>(i));
    EXPECT_EQ(segments[i].tokens, tokens);
    ASSERT_TRUE(segments[i].words.has_value());
    const auto& words = *segments[i].words;
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].word, " hello");
    EXPECT_EQ(words[1].word, " world");
    EXPECT_EQ(words[0].tokens, (std::vector<std::int64_t>{hello}));
    EXPECT_EQ(words[1].tokens, (std::vector<std::int64_t>{world}));
    EXPECT_FLOAT_EQ(words[0].start, offset);
    EXPECT_FLOAT_EQ(words[0].end, offset + layout.helloEnd);
    EXPECT_FLOAT_EQ(words[1].start, offset + layout.helloEnd);
    EXPECT_FLOAT_EQ(words[1].end, offset + layout.worldEnd);
    // The segment spans its words.
    EXPECT_FLOAT_EQ(segments[i].start, offset);
    EXPECT_FLOAT_EQ(segments[i].end, offset + layout.worldEnd);
  }
}

INSTANTIATE_TEST_SUITE_P(RealVocabularies, WhisperOnnxLayouts,
                         ::testing::Values(Layout{"multilingual", 51865, 80, true, "de", 1.5f,
                                                  2.0f},
                                           Layout{"english", 51864, 80, false, "en", 0.5f, 1.0f},
                                           Layout{"v3", 51866, 128, true, "de", 1.5f, 2.0f}),
                         [](const auto& info) { return std::string(info.param.folder); });

}  // namespace
}  // namespace whisper_onnx_layouts_test
