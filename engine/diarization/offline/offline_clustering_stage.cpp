// The clustering stage of OfflineDiarizerManager: agglomerative labels warm-start VBx on the
// PLDA features within the speaker-count bounds, centroids come from the responsibilities, every
// embedding is assigned, and the segmentation becomes speaker segments.
#include <chrono>
#include <cmath>
#include <map>

#include "engine/diarization/diarization_log.h"
#include "engine/diarization/offline/ahc_clustering.h"
#include "engine/diarization/offline/chunk_embedding_export.h"
#include "engine/diarization/offline/offline_diarization_error.h"
#include "engine/diarization/offline/offline_diarization_log.h"
#include "engine/diarization/offline/offline_diarizer_manager.h"
#include "engine/diarization/offline/offline_embedding_extractor.h"
#include "engine/diarization/offline/offline_reconstruction.h"
#include "engine/diarization/offline/plda_transform.h"
#include "engine/diarization/offline/speaker_count_constraints.h"
#include "engine/diarization/offline/vbx_clustering.h"
#include "platform/text/number_text.h"

namespace corvane {
namespace {

using Vectors = std::vector<std::vector<double>>;
using platform::text::integerText;

std::vector<double> unitLength(const std::vector<double>& vector) {
  double squared = 0.0;
  for (const double value : vector) squared += value * value;
  if (!(squared > 0.0)) return vector;
  std::vector<double> unit(vector);
  const double scale = 1.0 / std::sqrt(squared);
  for (double& value : unit) value *= scale;
  return unit;
}

Vectors cosineSimilarityMatrix(const Vectors& embeddings, const Vectors& centroids) {
  Vectors units;
  for (const auto& centroid : centroids) units.push_back(unitLength(centroid));
  Vectors similarities;
  for (const auto& embedding : embeddings) {
    const std::vector<double> unit = unitLength(embedding);
    std::vector<double>& row = similarities.emplace_back(centroids.size(), 0.0);
    for (std::size_t j = 0; j < units.size(); ++j) {
      if (unit.empty() || unit.size() != units[j].size()) continue;
      double dot = 0.0;
      for (std::size_t d = 0; d < unit.size(); ++d) dot += unit[d] * units[j][d];
      row[j] = dot;
    }
  }
  return similarities;
}

Vectors centroidsFromLabels(const Vectors& embeddings, const std::vector<std::int64_t>& labels) {
  if (embeddings.size() != labels.size()) return {};
  std::map<std::int64_t, std::pair<std::vector<double>, double>> sums;
  for (std::size_t i = 0; i < embeddings.size(); ++i) {
    auto& [sum, count] =
        sums.try_emplace(labels[i], std::vector<double>(embeddings[i].size(), 0.0), 0.0)
            .first->second;
    for (std::size_t d = 0; d < std::min(sum.size(), embeddings[i].size()); ++d)
      sum[d] += embeddings[i][d];
    count += 1.0;
  }
  Vectors centroids;
  for (auto& [label, entry] : sums) {
    for (double& value : entry.first) value /= entry.second;
    centroids.push_back(std::move(entry.first));
  }
  return centroids;
}

Vectors centroidsFromVBx(const Vectors& embeddings, const VBxOutput& output,
                         const std::vector<std::int64_t>& labels) {
  if (embeddings.empty()) return {};
  if (output.wasAdjusted && !output.centroids.empty()) return output.centroids;
  Vectors centroids;
  if (!output.gamma.empty() && !output.pi.empty()) {
    const std::size_t dimension = embeddings.front().size();
    for (std::size_t k = 0; k < output.pi.size(); ++k) {
      if (!(output.pi[k] > VBxOutput::activeWeightThreshold)) continue;
      std::vector<double> centroid(dimension, 0.0);
      double weight = 0.0;
      for (std::size_t i = 0; i < std::min(embeddings.size(), output.gamma.size()); ++i) {
        const double g = k < output.gamma[i].size() ? output.gamma[i][k] : 0.0;
        if (!(g > 0.0)) continue;
        for (std::size_t d = 0; d < std::min(dimension, embeddings[i].size()); ++d) {
          centroid[d] += g * embeddings[i][d];
        }
        weight += g;
      }
      if (weight > 0.0) {
        for (double& value : centroid) value /= weight;
      } else {
        std::fill(centroid.begin(), centroid.end(), 0.0);
      }
      centroids.push_back(std::move(centroid));
    }
  }
  if (centroids.empty()) centroids = centroidsFromLabels(embeddings, labels);
  return centroids;
}

bool holdsOnlyFiniteValues(const std::vector<float>& values) {
  return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

}  // namespace

DiarizationResult OfflineDiarizerManager::cluster(const PreparedDiarization& prepared) const {
  if (!models_) throw OfflineDiarizationError::modelNotLoaded("offline-diarizer");
  const auto start = std::chrono::steady_clock::now();
  const PLDATransform transform(models_->pldaRhoModel, models_->pldaPsi);
  const auto& timed = prepared.timedEmbeddings;
  if (timed.empty()) throw OfflineDiarizationError::noSpeechDetected();
  const AppLogger& log = offlineDiarizerLog();
  const auto clusteringStart = std::chrono::steady_clock::now();

  std::vector<std::size_t> usable;
  Vectors filtered;
  Vectors filteredRhos;
  for (std::size_t i = 0; i < timed.size(); ++i) {
    if (!holdsOnlyFiniteValues(timed[i].embedding256)) continue;
    usable.push_back(i);
    filtered.emplace_back(timed[i].embedding256.begin(), timed[i].embedding256.end());
    filteredRhos.push_back(timed[i].rho128);
  }
  // Clustering embeddings that are not numbers would give every speaker a made-up voice.
  if (usable.empty()) {
    throw OfflineDiarizationError::processingFailed("no embedding holds only finite values");
  }
  log.debug("Clustering will use " + integerText(filtered.size()) + "/" +
            integerText(timed.size()) + " embeddings (NaN filtered)");

  const std::vector<std::int64_t> labels =
      filtered.size() >= 2 ? AHCClustering{}.cluster(filtered, config_.clustering.threshold)
                           : std::vector<std::int64_t>{0};
  VBxOutput output;
  const auto& clustering = config_.clustering;
  std::optional<SpeakerCountConstraints> bounds;
  if (clustering.numSpeakers || clustering.minSpeakers || clustering.maxSpeakers) {
    bounds = SpeakerCountConstraints::resolve(static_cast<std::int64_t>(filtered.size()),
                                              clustering.numSpeakers, clustering.minSpeakers,
                                              clustering.maxSpeakers);
  }
  output = VBxClustering(config_, transform.phiParameters()).cluster(filteredRhos, labels);
  output = VBxClustering::enforceSpeakerBounds(output, filtered, bounds);

  Vectors centroids = centroidsFromVBx(filtered, output, labels);
  if (centroids.empty()) {
    std::vector<double> mean(filtered.front().size(), 0.0);
    for (const auto& embedding : filtered) {
      for (std::size_t d = 0; d < mean.size(); ++d) mean[d] += embedding[d];
    }
    for (double& value : mean) value /= static_cast<double>(filtered.size());
    centroids.push_back(std::move(mean));
  }

  // Only finite embeddings are scored; the others keep −2, no cluster.
  std::vector<std::int64_t> assignments(timed.size(), -2);
  const Vectors similarities = cosineSimilarityMatrix(filtered, centroids);
  std::vector<std::int64_t> chosen;
  if (clustering.constrainedAssignment && !output.wasAdjusted && centroids.size() >= 2) {
    std::vector<std::int64_t> chunks;
    for (const std::size_t i : usable) chunks.push_back(timed[i].chunkIndex);
    chosen = constrainedClusterAssignment(similarities, chunks);
  } else {
    for (const auto& row : similarities) {
      std::int64_t best = 0;
      for (std::size_t j = 1; j < row.size(); ++j) {
        if (row[j] > row[static_cast<std::size_t>(best)]) best = static_cast<std::int64_t>(j);
      }
      chosen.push_back(best);
    }
  }
  for (std::size_t u = 0; u < usable.size(); ++u) assignments[usable[u]] = chosen[u];

  const SegmentationOutput& segmentation = prepared.segmentation;
  std::vector<std::vector<std::int64_t>> chunkClusters(
      static_cast<std::size_t>(std::max<std::int64_t>(segmentation.numChunks, 0)),
      std::vector<std::int64_t>(
          static_cast<std::size_t>(std::max<std::int64_t>(segmentation.numSpeakers, 0)), -2));
  std::map<std::int64_t, std::int64_t> histogram;
  for (std::size_t i = 0; i < timed.size(); ++i) {
    const std::int64_t cluster = assignments[i];
    if (cluster < 0 || cluster >= static_cast<std::int64_t>(centroids.size())) continue;
    ++histogram[cluster];
    const std::int64_t c = timed[i].chunkIndex;
    const std::int64_t s = timed[i].speakerIndex;
    if (c < 0 || c >= segmentation.numChunks || s < 0 || s >= segmentation.numSpeakers) continue;
    chunkClusters[static_cast<std::size_t>(c)][static_cast<std::size_t>(s)] = cluster;
  }
  const double clusteringSeconds = secondsSince(clusteringStart);
  log.debug(clusteringCompletedLine(clusteringSeconds, centroids.size(), histogram));

  OfflineReconstruction::Reembed reembed;
  std::optional<OfflineEmbeddingExtractor> extractor;
  if (config_.zeroVoteReembed.enabled && !centroids.empty()) {
    extractor.emplace(OfflineEmbeddingExtractor::make(models_->fbankModel, models_->embeddingModel,
                                                      transform, config_));
    reembed = [&](double from, double to) -> std::optional<std::vector<float>> {
      try {
        return extractor->embedSpan(*prepared.audioSource, from, to);
      } catch (const std::exception& error) {
        log.debug(std::string("Zero-vote re-embedding failed: ") + error.what());
        return std::nullopt;
      }
    };
  }
  const OfflineReconstruction reconstruction(config_);
  DiarizationResult result;
  result.segments = reconstruction.reconstruct(segmentation, chunkClusters, centroids, reembed);
  result.speakerDatabase = OfflineReconstruction::speakerEmbeddings(result.segments);
  if (config_.export_.embeddingsPath) {
    exportEmbeddings(timed, assignments, *config_.export_.embeddingsPath);
  }
  if (config_.exposeChunkEmbeddings) {
    result.chunkEmbeddings = buildPublicChunkEmbeddings(timed, assignments);
  }

  const double total = secondsSince(start);
  double postProcessing = prepared.prepareWallSeconds + total - prepared.segmentationSeconds -
                          prepared.embeddingExtractionSeconds - clusteringSeconds;
  if (std::isnan(postProcessing)) postProcessing = 0.0;
  postProcessing = std::max(0.0, postProcessing);
  PipelineTimings timings(models_->compilationDuration, prepared.audioLoadingSeconds,
                          prepared.segmentationSeconds, prepared.embeddingExtractionSeconds,
                          clusteringSeconds, postProcessing);
  result.timings = timings;
  return result;
}

}  // namespace corvane
