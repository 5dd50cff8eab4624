#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/models/download_progress.h"
#include "platform/ml/ml_compute_units.h"

namespace platform::ml {
class MLFeatureProvider;
class MLModel;
class MLMultiArray;
}  // namespace platform::ml

namespace corvane {

// The classifier's answer: the chosen option and every given option's scores.
struct CuaS1FormsResult {
  int selectedIndex = 0;
  std::string selectedOption;
  // The softmax of the model's logits over the given options; the choice is made on these.
  std::vector<float> probabilities;
  std::vector<float> rawProbabilities;
  std::vector<float> logits;
  bool contextWasTruncated = false;
  std::vector<int> truncatedOptionIndices;
};

// The byte-level inputs of one question: ids are UTF-8 bytes + 1, 0 an empty position.
struct CuaS1FormsInputs {
  std::vector<std::int32_t> contextIds;
  std::vector<std::int32_t> optionIds;
  std::vector<std::int32_t> optionMask;
  bool contextWasTruncated = false;
  std::vector<int> truncatedOptionIndices;
};

// What scoreOptions makes of the model's 32 rows for the given options.
struct CuaS1FormsScores {
  int selectedIndex = 0;
  std::vector<float> logits;
  std::vector<float> probabilities;
  std::vector<float> rawProbabilities;
};

// The form option classifier: one of 2 to 32 option texts for a context, chosen by the
// CUA-S1-FORMS model. One call at a time, on the caller's thread.
class CuaS1FormsManager {
 public:
  static constexpr int maxContextTokens = 224;
  static constexpr int maxOptionTokens = 96;
  static constexpr int maxOptions = 32;

  // Throws CuaS1FormsError(invalidModel) unless the model takes exactly "context_ids" int32
  // [1, 224], "option_ids" int32 [1, 32, 96] and "option_mask" int32 [1, 32] and gives
  // "logits" and "probabilities", float32 [1, 32].
  explicit CuaS1FormsManager(std::shared_ptr<platform::ml::MLModel> model);

  // "<Application Support>/Corvane/Models"; creates nothing.
  static std::filesystem::path defaultModelsDirectory();
  // The model of the hub repository, found in or fetched into `directory` (the default models
  // folder when none), with the shared load-failure recovery.
  static std::unique_ptr<CuaS1FormsManager> downloadAndLoad(
      const std::optional<std::filesystem::path>& directory,
      platform::ml::MLComputeUnits computeUnits, const ProgressHandler& progress = {});
  // A local ".mlpackage" (compiled first, through a private copy when it holds links) or
  // ".mlmodelc", given as a path or a "file://" URL.
  static std::unique_ptr<CuaS1FormsManager> load(std::string_view localUrl,
                                                 platform::ml::MLComputeUnits computeUnits);

  // Throws CuaS1FormsError for bad input or model output, platform::CancellationError when
  // `stop` was requested before the call, the runtime's error for a failed prediction.
  CuaS1FormsResult classify(std::string_view context, const std::vector<std::string>& options,
                            std::stop_token stop = {});

  static CuaS1FormsInputs encodeInputs(std::string_view context,
                                       const std::vector<std::string>& options);
  static std::shared_ptr<platform::ml::MLMultiArray> makeInt32Array(
      const std::vector<std::int32_t>& values, std::vector<std::int64_t> shape);
  static std::vector<float> readScores(const std::string& name,
                                       const platform::ml::MLFeatureProvider& output);
  static CuaS1FormsScores scoreOptions(const std::vector<float>& logits,
                                       const std::vector<float>& probabilities, int optionCount);

 private:
  std::mutex mutex_;
  std::shared_ptr<platform::ml::MLModel> model_;
};

}  // namespace corvane
