#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/asr/streaming/streaming_unified_asr_manager.h"
#include "engine/asr/streaming/testing/scripted_unified_models.h"
#include "engine/asr/streaming/testing/unified_test_models.h"
#include "engine/asr/vocabulary/ctc_models.h"
#include "engine/asr/vocabulary/custom_vocabulary.h"
#include "engine/asr/vocabulary/testing/ctc_test_models.h"

namespace corvane {
namespace unified_vocabulary_onnx_test {

using corvane::testing::ScriptedUnifiedModels;

// The live recognizer with a custom vocabulary, end to end on tiny models: the Unified models hear
// tone bursts ("beep" for a long one, "boop" for a double one), and the CTC models read their
// letters from the sample at the start of every 1276-sample frame of the audio they are given.
// The audio carries both: bursts for the recognizer and, at the CTC frames around each beep,
// the word the CTC models are to hear.
//
// The Unified encoder looks at one mel frame of each 1280-sample frame (samples 440 to 840 of
// it); a letter written outside that stretch never reaches it, so the bursts stay what they
// are. With the vocabulary configured before any audio, the rescored audio starts at sample 0
// and CTC frame f starts at 1276 f: frames up to 100 keep out of the stretch.
constexpr int ctcFrameSamples = 1276;
constexpr int blankPiece = 27;

bool unheardByTheEncoder(std::size_t sample) {
  const std::size_t inFrame = sample % 1280;
  return inFrame >= 880 || inFrame < 400;
}

// The pieces of `word` ("▁", its letters, a blank between doubled letters) at the starts of the
// CTC frames from `firstFrame` on.
void spell(std::vector<float>& audio, int firstFrame, std::string_view word) {
  std::vector<int> pieces{0};
  for (const char letter : word) {
    const int piece = letter - 'a' + 1;
    if (pieces.back() == piece) pieces.push_back(blankPiece);
    pieces.push_back(piece);
  }
  int frame = firstFrame;
  for (const int piece : pieces) {
    const auto sample = static_cast<std::size_t>(frame++) * ctcFrameSamples;
    ASSERT_TRUE(unheardByTheEncoder(sample)) << "CTC frame " << frame - 1;
    audio[sample] = static_cast<float>(piece);
  }
}

// Twenty seconds: a beep at encoder frame 10 (0.8 s), a boop at 40, a beep at 70 (5.6 s) and a
// boop at 130 (10.4 s). The CTC models hear `first` around the first beep, "boop" around the
// first boop and `second` around the second beep (the last boop is rescored alone, at the
// finish, and is like no term).
std::vector<float> session(std::string_view first, std::string_view second) {
  std::vector<float> audio =
      ScriptedUnifiedModels::burstAudio(UnifiedConfig{}, 250, {10, 70}, {40, 130});
  spell(audio, 8, first);
  spell(audio, 38, "boop");
  spell(audio, 68, second);
  return audio;
}

struct Outcome {
  std::string finished;
  std::vector<std::string> partials;
};

Outcome transcribe(const std::vector<float>& audio, const std::string& term) {
  StreamingUnifiedAsrManager recognizer;
  recognizer.loadModelsFromDirectory(corvane::testing::unifiedTestModelFolder());
  const CtcModels ctc = CtcModels::loadDirect(corvane::testing::ctcTestModelsRoot() / "confident",
                                              CtcModelVariant::ctc110m);
  CustomVocabularyContext vocabulary;
  vocabulary.terms.emplace_back(term);
  recognizer.configureVocabularyBoosting(vocabulary, ctc);
  Outcome outcome;
  recognizer.setPartialTranscriptCallback(
      [&outcome](const std::string& text) { outcome.partials.push_back(text); });
  for (std::size_t at = 0; at < audio.size(); at += 4000) {
    recognizer.appendSamples(
        std::span(audio).subspan(at, std::min<std::size_t>(4000, audio.size() - at)));
    recognizer.processBufferedAudio();
  }
  outcome.finished = recognizer.finish();
  return outcome;
}

const std::vector<std::string> decodedPartials{"beep", "beep boop", "beep boop beep",
                                               "beep boop beep boop"};

// After 15 s of audio the words up to the last one are rescored as one segment, which changes
// the transcript once; the last boop waits for the finish. The CTC models are the confident
// ones: a letter the audio does not say costs the term more than its boost.
TEST(UnifiedVocabularyOnnxTest, TheUsersTermReplacesTheWordTheDecoderHeardWhereTheAudioSaysIt) {
  const Outcome outcome = transcribe(session("beeb", "beep"), "Beeb");
  EXPECT_EQ(outcome.finished, "Beeb boop beep boop");
  std::vector<std::string> partials = decodedPartials;
  partials.push_back("Beeb boop beep boop");
  EXPECT_EQ(outcome.partials, partials);
}

TEST(UnifiedVocabularyOnnxTest, TheAudioOverrulesTheUsersTermWhereItSaysTheDecodedWord) {
  const Outcome outcome = transcribe(session("beep", "beep"), "Beeb");
  EXPECT_EQ(outcome.finished, "beep boop beep boop");
  EXPECT_EQ(outcome.partials, decodedPartials);
}

}  // namespace unified_vocabulary_onnx_test
}  // namespace corvane
