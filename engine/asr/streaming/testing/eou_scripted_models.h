#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/ml/testing/scripted_model.h"

namespace platform::ml {
class MLModel;
}

namespace corvane::testing {

// The end-of-utterance model family computed in C++. The encoder's output frame f of window w
// holds the stream frame w × framesPerWindow + f in channel 0, where w is what the encoder read
// from "cache_last_channel_len": it counts the windows the caches have carried, so a cache that
// is dropped or reset shows up as a repeated frame. Channel 1 holds the mean of the window's
// log-mel features. The joint answers script(stream frame, last token).
class EouScriptedModels {
 public:
  static constexpr int encoderHidden = 4;

  using JointScript = std::function<int(int streamFrame, int lastToken)>;

  struct Options {
    // Time steps of the prediction network's "decoder" output; the last one holds the token.
    int decoderTimeSteps = 1;
    // The fused model's output leaves out "c_out".
    bool fusedOmitsCOut = false;
    // Encoder frames per window.
    int framesPerWindow = 2;
    // Mel frames the encoder's "audio_signal" declares.
    int melFrames = 17;
    int preCacheFrames = 16;
    // The encoder's output leaves out "encoded_output".
    bool encoderOmitsOutput = false;
  };

  // Registers "streaming_encoder.mlmodelc", "decoder.mlmodelc", "joint_decision.mlmodelc" and
  // "decoder_joint_decision_fused.mlmodelc" under `folder` (which need not exist).
  EouScriptedModels(std::filesystem::path folder, JointScript script, Options options);
  EouScriptedModels(std::filesystem::path folder, JointScript script)
      : EouScriptedModels(std::move(folder), std::move(script), Options{}) {}
  ~EouScriptedModels();

  std::shared_ptr<platform::ml::MLModel> decoder() const;
  std::shared_ptr<platform::ml::MLModel> joint() const;
  std::shared_ptr<platform::ml::MLModel> fused() const;
  std::shared_ptr<platform::ml::MLModel> encoder() const;

  // The joint (or fused model) throws while this holds for (stream frame, last token).
  void failJointWhen(std::function<bool(int streamFrame, int lastToken)> condition);
  // The encoder throws while this is set.
  void failEncoder(bool fails);

  int jointPredictions() const;
  int decoderPredictions() const;
  int fusedPredictions() const;
  int encoderPredictions() const;
  // The shapes of "decoder_step" the joint was given.
  std::vector<std::vector<std::int64_t>> decoderStepShapes() const;
  // "audio_length" and the window count read from the caches, per encoder prediction.
  std::vector<int> audioLengths() const;
  std::vector<int> cacheWindowCounts() const;
  // The mel features each encoder prediction was given, band-major.
  std::vector<std::vector<float>> audioSignals() const;

  // An encoder output [1, encoderHidden, frames] whose channel 0 holds firstFrame + f.
  static std::shared_ptr<platform::ml::MLMultiArray> encoderOutput(int frames, int firstFrame);

  struct Record;

 private:
  std::filesystem::path folder_;
  std::shared_ptr<Record> record_;
  std::vector<std::unique_ptr<platform::ml::testing::ScriptedModel>> scripted_;
};

}  // namespace corvane::testing
