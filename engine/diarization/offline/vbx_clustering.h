#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/diarization/offline/offline_diarization_records.h"
#include "engine/diarization/offline/offline_diarizer_config.h"
#include "engine/diarization/offline/speaker_count_constraints.h"

namespace corvane {

// Variational-Bayes clustering of PLDA features: each speaker a Gaussian of diagonal
// between-speaker variances Φ (the PLDA's ψ) in the latent space, embeddings independent given
// the mixture weights; it refines the agglomerative warm start until the evidence lower bound
// settles.
class VBxClustering {
 public:
  struct Run {
    std::vector<double> gamma;  // n × S, row-major
    std::vector<double> pi;
    std::vector<double> elbos;
  };

  static constexpr double smoothingFactor = 7.0;

  // `phiParameters` is the PLDA transform's ψ, one value per feature dimension.
  VBxClustering(OfflineDiarizerConfig config, std::vector<double> phiParameters);

  // Features of equal length D, and at most as many warm-start labels. A ψ whose length is not D
  // is replaced by ones, with a warning. Never throws.
  VBxOutput cluster(std::span<const std::vector<double>> features,
                    std::span<const std::int64_t> warmStartLabels) const;

  // The iterations on flat row-major X (n × D) from the initial γ (n × S), smoothed first by
  // softmax(`smoothing` × row). Throws ASRError(processingFailed) when n, S or D is beyond the
  // 32-bit dimensions of BLAS.
  static Run runVBx(std::span<const double> x, std::size_t n, std::size_t d,
                    std::span<const double> psi, std::vector<double> gamma, std::size_t s,
                    double tolerance, double fa, double fb, double smoothing,
                    std::int64_t maxIterations);

  // Re-clusters with k-means into the nearest allowed count when the speaker count of `output`
  // falls outside `constraints`; unchanged otherwise.
  static VBxOutput enforceSpeakerBounds(const VBxOutput& output,
                                        std::span<const std::vector<double>> embeddings,
                                        const std::optional<SpeakerCountConstraints>& constraints);

  const OfflineDiarizerConfig& config() const { return config_; }

 private:
  OfflineDiarizerConfig config_;
  std::vector<double> phiParameters_;
};

}  // namespace corvane
