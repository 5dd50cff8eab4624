#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/foundation/app_logger.h"

namespace platform::ml {
class MLFeatureProvider;
class MLModel;
class MLMultiArray;
}  // namespace platform::ml

namespace corvane {

class StyleTTS2ModelStore;

// One chunk of phoneme token ids and a reference log-mel to 24 kHz samples through the eight
// models, with the style blend, the duration-to-frame alignment and the products that stretch
// token features over frames done here between them. Keeps no state between calls.
class StyleTTS2Synthesizer {
 public:
  explicit StyleTTS2Synthesizer(std::shared_ptr<StyleTTS2ModelStore> store);

  // `referenceMel` holds 80 rows of `melFrames` values. Throws StyleTTS2Error; sizes that do
  // not fit (no tokens, no frames, a mel or a model output of another size) are
  // invalidTensorShape before anything is read past its end.
  std::vector<float> synthesize(std::span<const std::int32_t> tokens,
                                std::span<const float> referenceMel, std::int64_t melFrames,
                                std::uint64_t seed, float alpha, float beta) const;

  static std::shared_ptr<platform::ml::MLFeatureProvider> predict(
      const platform::ml::MLModel& model,
      const std::map<std::string, std::shared_ptr<platform::ml::MLMultiArray>>& features,
      const std::string& stage);

 private:
  AppLogger logger_{"StyleTTS2Synthesizer"};
  std::shared_ptr<StyleTTS2ModelStore> store_;
};

}  // namespace corvane
