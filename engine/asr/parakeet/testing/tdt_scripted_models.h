#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/testing/scripted_model.h"

namespace corvane::testing {

// What a scripted joint network says at one step.
struct ScriptedJointAnswer {
  int token = 0;
  float probability = 1;
  int durationBin = 1;
  std::optional<std::vector<int>> topKIds = std::nullopt;
  std::optional<std::vector<float>> topKLogits = std::nullopt;
};

// Element types and shapes the scripted joint declares and produces.
struct ScriptedJointLayout {
  std::vector<std::int64_t> tokenShape{1, 1, 1};
  platform::ml::MLMultiArrayDataType tokenType = platform::ml::MLMultiArrayDataType::int32;
  platform::ml::MLMultiArrayDataType probabilityType = platform::ml::MLMultiArrayDataType::float32;
  platform::ml::MLMultiArrayDataType durationType = platform::ml::MLMultiArrayDataType::int32;
  platform::ml::MLMultiArrayDataType topKIdsType = platform::ml::MLMultiArrayDataType::int32;
};

// An encoder output [1, hiddenSize, frames] whose frame t holds t in its first value, so a
// scripted joint knows which frame it was given.
std::shared_ptr<platform::ml::MLMultiArray> makeIndexedEncoderOutput(int frames, int hiddenSize);

// A prediction network and a joint network with the decoder's feature names, computed in C++:
// the prediction network's projection holds the token it was fed in its first value and counts
// its runs in the hidden state's first value; the joint asks `script` for the frame and the
// token behind the projection it was given. Both record what they were asked.
class TdtScriptedModels {
 public:
  using JointScript = std::function<ScriptedJointAnswer(int frame, int previousToken)>;

  TdtScriptedModels(int encoderHiddenSize, int decoderLayers, JointScript script,
                    ScriptedJointLayout layout = {});

  const platform::ml::MLModel& decoder() const { return *decoder_; }
  const platform::ml::MLModel& joint() const { return *joint_; }

  struct JointCall {
    int frame = 0;
    int previousToken = 0;

    bool operator==(const JointCall&) const = default;
  };
  // Tokens fed to the prediction network, in order.
  std::vector<int> decoderTokens() const;
  std::vector<JointCall> jointCalls() const;

 private:
  struct Record {
    mutable std::mutex mutex;
    std::vector<int> decoderTokens;
    std::vector<JointCall> jointCalls;
  };

  std::shared_ptr<Record> record_;
  std::unique_ptr<platform::ml::testing::ScriptedModel> scriptedDecoder_;
  std::unique_ptr<platform::ml::testing::ScriptedModel> scriptedJoint_;
  std::shared_ptr<platform::ml::MLModel> decoder_;
  std::shared_ptr<platform::ml::MLModel> joint_;
};

}  // namespace corvane::testing
