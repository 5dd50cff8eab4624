#pragma once

#include <memory>
#include <span>
#include <stop_token>
#include <vector>

namespace platform::ml {
class MLModel;
}

namespace corvane {

class ANEMemoryOptimizer;

// Projects 256-value speaker embeddings to the 128-value PLDA space ("rho") through the
// "PldaRho" model, in batches the model accepts, and carries the PLDA's between-speaker
// variances ψ for the clustering. Copies share the model and the buffer pool.
class PLDATransform {
 public:
  static constexpr std::size_t embeddingDimension = 256;
  static constexpr std::size_t rhoDimension = 128;
  static constexpr std::size_t maxBatchSize = 32;

  PLDATransform(std::shared_ptr<const platform::ml::MLModel> pldaRhoModel, std::vector<double> psi);

  const std::vector<double>& phiParameters() const { return psi_; }
  const std::shared_ptr<const platform::ml::MLModel>& pldaRhoModel() const { return model_; }

  // One rho row per embedding, in order. Throws OfflineDiarizationError: invalidConfiguration for
  // an embedding of another length (before any prediction), processingFailed when the model
  // gives no "rho" of m × 128 values; platform::CancellationError when `stop` is requested
  // before a batch; and the model's errors as they come.
  std::vector<std::vector<double>> transform(std::span<const std::vector<float>> embeddings,
                                             std::stop_token stop = {}) const;
  std::vector<double> transform(std::span<const float> embedding, std::stop_token stop = {}) const;

  // One batch of at most maxBatchSize rows; more is OfflineDiarizationError(invalidBatchSize).
  std::vector<std::vector<double>> runRhoBatch(
      std::span<const std::vector<float>> embeddings) const;

 private:
  void warmUpPrediction() const;

  std::shared_ptr<const platform::ml::MLModel> model_;
  std::vector<double> psi_;
  std::shared_ptr<ANEMemoryOptimizer> memoryOptimizer_;
};

// Cosine similarity of two rho vectors; 0 unless both hold 128 values and neither is zero.
double rhoCosineSimilarity(std::span<const double> a, std::span<const double> b);

}  // namespace corvane
