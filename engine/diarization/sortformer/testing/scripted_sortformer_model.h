#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/models/sortformer_config.h"
#include "platform/ml/testing/scripted_model.h"

namespace corvane::testing {

// A stand-in for the streaming Sortformer network with its feature names and shapes. Each model
// frame (8 mel frames) is given to the speaker slot whose quarter of the mel bands holds the most
// energy, when the frame's mean log energy is above `silenceLevel`; its embedding carries the
// slot's activities in its first four values, so the activities of cache and FIFO rows are read
// back from their embeddings. Outputs are named "speaker_preds", "chunk_pre_encoder_embs" and
// "chunk_pre_encoder_lengths"; the valid chunk frames are the valid mel frames divided by 8,
// rounded up.
class ScriptedSortformerModel {
 public:
  ScriptedSortformerModel(std::filesystem::path url, const SortformerConfig& config,
                          std::map<std::string, std::string> metadata = {},
                          float silenceLevel = -8.0f);

  int predictionCount() const { return model_.predictionCount(); }
  // Predictions from the `predictionIndex`th on (counted from 0) throw MLModelError(generic).
  void failPredictionsFrom(int predictionIndex) { *failFrom_ = predictionIndex; }

 private:
  std::shared_ptr<int> failFrom_;
  std::shared_ptr<int> calls_;
  platform::ml::testing::ScriptedModel model_;
};

}  // namespace corvane::testing
