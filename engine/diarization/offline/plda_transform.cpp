#include "engine/diarization/offline/plda_transform.h"

#include <cmath>

#include "engine/diarization/offline/offline_diarization_error.h"
#include "engine/diarization/offline/offline_diarization_log.h"
#include "engine/foundation/ane_memory_optimizer.h"
#include "engine/foundation/zero_copy_diarizer_feature_provider.h"
#include "platform/error/error.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/text/number_text.h"

namespace corvane {
namespace {

using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArrayDataType;
using platform::text::integerText;

}  // namespace

PLDATransform::PLDATransform(std::shared_ptr<const platform::ml::MLModel> pldaRhoModel,
                             std::vector<double> psi)
    : model_(std::move(pldaRhoModel)),
      psi_(std::move(psi)),
      memoryOptimizer_(std::make_shared<ANEMemoryOptimizer>()) {}

void PLDATransform::warmUpPrediction() const {
  try {
    const std::int64_t shape[] = {1, static_cast<std::int64_t>(embeddingDimension)};
    const auto input = memoryOptimizer_->getPooledBuffer(
        "offline_plda_warmup_embedding_" + integerText(embeddingDimension), shape,
        MLMultiArrayDataType::float32);
    std::fill_n(input->data<float>(), input->storageByteCount() / sizeof(float), 0.0f);
    model_->prediction(ZeroCopyDiarizerFeatureProvider({{"embeddings", MLFeatureValue(input)}}));
  } catch (const std::exception& error) {
    offlinePldaLog().debug(std::string("PLDA warmup skipped due to error: ") + error.what());
  }
}

std::vector<std::vector<double>> PLDATransform::transform(
    std::span<const std::vector<float>> embeddings, std::stop_token stop) const {
  if (embeddings.empty()) return {};
  for (const std::vector<float>& embedding : embeddings) {
    if (embedding.size() != embeddingDimension) {
      throw OfflineDiarizationError::invalidConfiguration(
          "Expected " + integerText(embeddingDimension) + "-dim embeddings, got " +
          integerText(embedding.size()));
    }
  }
  warmUpPrediction();
  std::vector<std::vector<double>> rows;
  rows.reserve(embeddings.size());
  for (std::size_t start = 0; start < embeddings.size(); start += maxBatchSize) {
    if (stop.stop_requested()) throw platform::CancellationError();
    const std::size_t end = std::min(embeddings.size(), start + maxBatchSize);
    for (std::vector<double>& row : runRhoBatch(embeddings.subspan(start, end - start))) {
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

std::vector<double> PLDATransform::transform(std::span<const float> embedding,
                                             std::stop_token stop) const {
  if (embedding.size() != embeddingDimension) {
    throw OfflineDiarizationError::invalidConfiguration(
        "Expected " + integerText(embeddingDimension) + "-dim embedding, got " +
        integerText(embedding.size()));
  }
  const std::vector<float> one(embedding.begin(), embedding.end());
  std::vector<std::vector<double>> rows = transform(std::span(&one, 1), std::move(stop));
  return rows.empty() ? std::vector<double>{} : std::move(rows.front());
}

std::vector<std::vector<double>> PLDATransform::runRhoBatch(
    std::span<const std::vector<float>> embeddings) const {
  if (embeddings.empty()) return {};
  const std::size_t m = embeddings.size();
  if (m > maxBatchSize) {
    throw OfflineDiarizationError::invalidBatchSize(
        "PldaRho batch size must be <= " + integerText(maxBatchSize) + ", got " + integerText(m));
  }
  const std::int64_t shape[] = {static_cast<std::int64_t>(m),
                                static_cast<std::int64_t>(embeddingDimension)};
  const auto input = memoryOptimizer_->createAlignedArray(shape, MLMultiArrayDataType::float32);
  for (std::size_t i = 0; i < m; ++i) {
    const std::int64_t index[] = {static_cast<std::int64_t>(i), 0};
    std::copy(embeddings[i].begin(), embeddings[i].end(),
              input->data<float>() + input->memoryOffset(index));
  }
  const auto output =
      model_->prediction(ZeroCopyDiarizerFeatureProvider({{"embeddings", MLFeatureValue(input)}}));
  const auto value = output->featureValue("rho");
  const auto rho = value ? value->multiArrayValue() : nullptr;
  if (!rho)
    throw OfflineDiarizationError::processingFailed("PldaRho model did not produce rho output");
  // Reading past a short output would take another allocation's bytes for speaker features.
  if (rho->count() < static_cast<std::int64_t>(m * rhoDimension)) {
    throw OfflineDiarizationError::processingFailed("PldaRho model produced " +
                                                    integerText(rho->count()) + " rho values for " +
                                                    integerText(m) + " embeddings");
  }
  std::vector<std::vector<double>> rows(m, std::vector<double>(rhoDimension));
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t j = 0; j < rhoDimension; ++j) {
      rows[i][j] = rho->value(static_cast<std::int64_t>(i * rhoDimension + j));
    }
  }
  return rows;
}

double rhoCosineSimilarity(std::span<const double> a, std::span<const double> b) {
  if (a.size() != PLDATransform::rhoDimension || b.size() != PLDATransform::rhoDimension) {
    return 0.0;
  }
  double dot = 0.0;
  double normA = 0.0;
  double normB = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    dot += a[i] * b[i];
    normA += a[i] * a[i];
    normB += b[i] * b[i];
  }
  const double product = std::sqrt(normB) * std::sqrt(normA);
  return product > 0.0 ? dot / product : 0.0;
}

}  // namespace corvane
