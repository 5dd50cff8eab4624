#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "engine/tts/frontend/mandarin_bert_tokenizer.h"
#include "engine/tts/frontend/mandarin_polyphone_catalog.h"
#include "platform/error/error.h"

namespace platform::ml {
class MLModel;
class MLMultiArray;
}  // namespace platform::ml

namespace corvane {

// Chooses the reading of polyphonic characters from their sentence with the polyphone model: one
// run per target over the whole token window, the best-scoring of the character's candidate
// labels. One request at a time.
class MandarinG2pwModel {
 public:
  enum class InferenceErrorKind { missingOutput, shapeMismatch };
  class InferenceError : public platform::KindedError<InferenceErrorKind> {
   public:
    using KindedError::KindedError;
  };

  MandarinG2pwModel(std::shared_ptr<platform::ml::MLModel> model, MandarinBertTokenizer tokenizer,
                    MandarinPolyphoneCatalog catalog, std::size_t maxLength);

  // Character position -> the chosen catalogue label; positions that cannot be decided have
  // none. Throws the model's errors.
  std::map<std::size_t, std::string> predict(const std::vector<std::string>& characters,
                                             const std::vector<std::int64_t>& positions);
  std::vector<float> infer(const std::vector<std::int32_t>& inputIds,
                           const std::vector<std::int32_t>& attentionMask,
                           const std::vector<std::int32_t>& tokenTypeIds,
                           std::int64_t targetPosition);

  static std::shared_ptr<platform::ml::MLMultiArray> makeInt32Array(
      std::span<const std::int32_t> values, std::span<const std::int64_t> shape);
  static std::vector<float> floatValues(const platform::ml::MLMultiArray& array);

  const MandarinPolyphoneCatalog& catalog() const { return catalog_; }
  // How many leading characters of a text the window holds: later ones are never decided.
  std::size_t windowCharacters() const { return maxLength_ < 2 ? 0 : maxLength_ - 2; }

 private:
  std::mutex mutex_;
  const std::shared_ptr<platform::ml::MLModel> model_;
  const MandarinBertTokenizer tokenizer_;
  const MandarinPolyphoneCatalog catalog_;
  const std::size_t maxLength_;
};

}  // namespace corvane
