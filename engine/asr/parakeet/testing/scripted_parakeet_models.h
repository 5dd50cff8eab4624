#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/asr/parakeet/asr_model_version.h"
#include "engine/asr/parakeet/asr_models.h"
#include "engine/asr/parakeet/parakeet_vocabulary.h"
#include "platform/ml/testing/scripted_model.h"

namespace corvane::testing {

// A whole Parakeet TDT model set computed in C++, whose audio says what to decode. Encoder frame
// k covers samples [1280k, 1280k + 1280): sample 1280k holds the token + 1 (below 0.5: blank),
// sample 1280k + 1 the duration bin and sample 1280k + 2 one minus the token's confidence. The
// front end passes these three samples per frame through as mel bins and encoder channels, and
// reports ceil(audio_length / 1280) frames; the joint reads them back from its encoder step.
// tdtCtc110m gets a fused front end (no encoder model). Every model records what it was given.
class ScriptedParakeetModels {
 public:
  struct Options {
    // The encoder (or the fused preprocessor) leaves out "encoder_length".
    bool omitsEncoderLength = false;
    // The encoder declares an extra input "speaker" that no provider has.
    bool encoderNeedsUnknownInput = false;
    // When it holds for (audio_length, sample count), the front end hears only silence.
    std::function<bool(int audioLength, int sampleCount)> preprocessorHearsNothing;
    // When it holds for (mel_length, mel frames), the encoder hears only silence.
    std::function<bool(int melLength, int melFrames)> encoderHearsNothing;
  };

  explicit ScriptedParakeetModels(AsrModelVersion version, Options options);
  explicit ScriptedParakeetModels(AsrModelVersion version)
      : ScriptedParakeetModels(version, Options{}) {}
  ~ScriptedParakeetModels();

  AsrModels models() const { return *models_; }
  // The same set without its encoder, as a split front end that lost a model.
  AsrModels modelsWithoutEncoder() const;

  // "audio_length" of each preprocessor run and "mel_length" of each encoder run, in order.
  std::vector<int> audioLengths() const;
  std::vector<int> melLengths() const;
  // The real (non-zero) samples the preprocessor saw in each run: the index after the last
  // non-zero sample.
  std::vector<int> audioExtents() const;
  int preprocessorRuns() const;

  // Ids 0 "<unk>", 1 ".", 2 "?", 3 "!", 4 ",", 5 "s" (a word ending), 6 "’" (a joiner), then
  // "▁w<id>" for every other id below 1100.
  static ParakeetVocabulary defaultVocabulary();

  // Writes token `token` at encoder frame `frame` (duration bin and confidence as given).
  static void writeToken(std::vector<float>& audio, int frame, int token, int durationBin = 1,
                         float confidence = 1.0f);

 private:
  struct Record {
    mutable std::mutex mutex;
    std::vector<int> audioLengths;
    std::vector<int> melLengths;
    std::vector<int> audioExtents;
  };

  std::shared_ptr<Record> record_;
  std::vector<std::unique_ptr<platform::ml::testing::ScriptedModel>> scripted_;
  std::unique_ptr<AsrModels> models_;
};

}  // namespace corvane::testing
