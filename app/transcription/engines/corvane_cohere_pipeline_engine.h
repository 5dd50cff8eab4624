#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "app/transcription/engines/cohere_engine.h"

namespace corvane {
class CoherePipeline;
}

namespace sayl {

// Cohere Transcribe on the speech engine's own pipeline: its log-mel front end, encoder and
// greedy cache-external decoder.
class CorvaneCoherePipelineEngine final : public CoherePipelineEngine {
 public:
  explicit CorvaneCoherePipelineEngine(const CohereMelConfig& config);
  ~CorvaneCoherePipelineEngine() override;

  // Encoder, decoder and "vocab.json" all come from `folder`.
  std::shared_ptr<CohereModelSet> loadModels(const std::filesystem::path& folder,
                                             CohereDecoderVariant variant) override;
  CohereSegmentResult transcribeSegment(const std::vector<float>& samples,
                                        const CohereModelSet& models, CohereLanguage language,
                                        int maxNewTokens, int noRepeatNgramSize,
                                        float repetitionPenalty) override;
  int decoderPromptLength(CohereLanguage language) const override;

 private:
  std::unique_ptr<corvane::CoherePipeline> pipeline_;
};

}  // namespace sayl
