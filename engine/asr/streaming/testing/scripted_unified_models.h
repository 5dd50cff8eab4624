#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "engine/asr/streaming/unified_config.h"
#include "platform/testing/temporary_folder.h"

namespace platform::ml::testing {
class ScriptedModel;
}  // namespace platform::ml::testing

namespace corvane::testing {

// A Unified model folder whose three models are computed in C++ and that hears tone bursts.
//
// The encoder marks the onset of every burst in the audio: a frame whose middle mel frame holds
// sound while the two frames before it are silent. A burst that stays on for its next frame is a
// "long" burst, one that pauses after its first frame a "double" burst. Both read the same after
// the per-band normalisation of any window, so the marks do not depend on how the audio was cut
// into windows. The joint decision emits `longToken` at the onset of a long burst and
// `doubleToken` at that of a double burst, once each: bursts of the two kinds must alternate.
class ScriptedUnifiedModels {
 public:
  // The live recognizer's encoder of the configuration's window, or the offline recognizer's
  // encoder of 15 s windows.
  enum class Encoder { streaming, offline };

  static constexpr int longToken = 5;
  static constexpr int doubleToken = 6;

  // The folder is a new temporary one unless `folder` names where the files go; each model
  // folder holds a "coremldata.bin" and an empty "model.onnx" (the scripted models stand in for
  // the graph), so the folder passes for a complete download.
  explicit ScriptedUnifiedModels(UnifiedConfig config = {},
                                 UnifiedEncoderPrecision precision = UnifiedEncoderPrecision::int8,
                                 std::optional<std::filesystem::path> folder = std::nullopt,
                                 Encoder encoder = Encoder::streaming);
  ~ScriptedUnifiedModels();

  const std::filesystem::path& folder() const { return folder_; }
  const UnifiedConfig& config() const { return config_; }

  // The next `count` encoder, decoder or joint predictions throw.
  void failEncoder(int count) { encoderFailures_->store(count); }
  void failJoint(int count) { jointFailures_->store(count); }
  int encoderPredictions() const;

  // Audio of `frames` encoder frames with a burst of the given kind starting at each onset frame:
  // a long burst sounds for three frames, a double one for one frame, a pause of one and one more.
  static std::vector<float> burstAudio(const UnifiedConfig& config, int frames,
                                       const std::vector<int>& longOnsets,
                                       const std::vector<int>& doubleOnsets);

 private:
  UnifiedConfig config_;
  std::optional<platform::testing::TemporaryFolder> ownFolder_;
  std::filesystem::path folder_;
  std::shared_ptr<std::atomic<int>> encoderFailures_ = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::atomic<int>> jointFailures_ = std::make_shared<std::atomic<int>>(0);
  std::unique_ptr<platform::ml::testing::ScriptedModel> encoder_;
  std::unique_ptr<platform::ml::testing::ScriptedModel> decoder_;
  std::unique_ptr<platform::ml::testing::ScriptedModel> joint_;
};

}  // namespace corvane::testing
