#include "engine/diarization/offline/vbx_clustering.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "engine/diarization/offline/kmeans_clustering.h"
#include "engine/diarization/offline/offline_diarization_log.h"
#include "engine/foundation/asr_error.h"
#include "platform/dsp/blas.h"
#include "platform/dsp/vector_ops.h"
#include "platform/text/number_text.h"

namespace corvane {
namespace {

using platform::dsp::Transpose;
using platform::text::integerText;

constexpr double logTwoPi = 1.8378770664093453;
constexpr double varianceFloor = 1e-12;
constexpr double precisionCap = 1e12;
constexpr double weightFloor = 1e-8;

bool isFinitePositive(double value) { return std::isfinite(value) && value > 0.0; }

// Divides the row by its sum; a sum that is not a finite positive number makes it uniform.
void normalizeRowOrUniform(std::span<double> row) {
  const double sum = platform::dsp::sum(std::span<const double>(row));
  if (isFinitePositive(sum)) {
    platform::dsp::scale(row, 1.0 / sum, row);
  } else {
    std::fill(row.begin(), row.end(), 1.0 / static_cast<double>(row.size()));
  }
}

void checkBlasDimension(std::size_t value, const char* what) {
  if (value > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw ASRError::processingFailed(std::string(what) + " exceeds supported range");
  }
}

VBxOutput emptyVbxOutput() { return {}; }

}  // namespace

VBxClustering::VBxClustering(OfflineDiarizerConfig config, std::vector<double> phiParameters)
    : config_(std::move(config)), phiParameters_(std::move(phiParameters)) {}

VBxClustering::Run VBxClustering::runVBx(std::span<const double> x, std::size_t n, std::size_t d,
                                         std::span<const double> psi, std::vector<double> gamma,
                                         std::size_t s, double tolerance, double fa, double fb,
                                         double smoothing, std::int64_t maxIterations) {
  checkBlasDimension(n, "VBx frame count");
  checkBlasDimension(s, "VBx speaker count");
  checkBlasDimension(d, "VBx feature dimension");

  if (smoothing >= 0.0) {
    std::vector<double> shifted(s);
    for (std::size_t t = 0; t < n; ++t) {
      const std::span<double> row(gamma.data() + t * s, s);
      platform::dsp::scale(std::span<const double>(row), smoothing, shifted);
      const double top = *std::max_element(shifted.begin(), shifted.end());
      platform::dsp::addScalar(std::span<const double>(shifted), -top, shifted);
      platform::dsp::exponential(std::span<const double>(shifted), row);
      normalizeRowOrUniform(row);
    }
    for (std::size_t t = 0; t < n; ++t) normalizeRowOrUniform({gamma.data() + t * s, s});
  }

  Run run;
  run.pi.assign(s, 1.0 / static_cast<double>(s));
  std::vector<double> phi(d);
  std::vector<double> rootPhi(d);
  for (std::size_t i = 0; i < d; ++i) {
    phi[i] = std::max(psi[i], varianceFloor);
    rootPhi[i] = std::sqrt(phi[i]);
  }
  std::vector<double> rho(n * d);
  std::vector<double> g(n);
  for (std::size_t t = 0; t < n; ++t) {
    const std::span<const double> row(x.data() + t * d, d);
    platform::dsp::multiply(row, rootPhi, {rho.data() + t * d, d});
    g[t] = -0.5 * (platform::dsp::sumOfSquares(row) + static_cast<double>(d) * logTwoPi);
  }

  const double ratio = fa / fb;
  const std::vector<double> ones(n, 1.0);
  std::vector<double> counts(s);
  std::vector<double> invL(s * d);
  std::vector<double> gammaRho(s * d);
  std::vector<double> alpha(s * d);
  std::vector<double> j(s);
  std::vector<double> logScores(n * s);
  std::vector<double> scoresRow(s);
  std::vector<double> logInvL(s * d);
  std::vector<double> logPi(s);
  run.elbos.reserve(static_cast<std::size_t>(std::max<std::int64_t>(maxIterations, 1)));

  for (std::int64_t k = 0; k < maxIterations; ++k) {
    platform::dsp::dgemv(Transpose::yes, n, s, 1.0, gamma, ones, 0.0, counts);
    for (std::size_t c = 0; c < s; ++c) {
      for (std::size_t i = 0; i < d; ++i) {
        const double denominator = 1.0 + ratio * counts[c] * phi[i];
        invL[c * d + i] = denominator <= 1e-12 ? precisionCap : 1.0 / denominator;
      }
    }
    platform::dsp::dgemm(Transpose::yes, Transpose::no, s, d, n, 1.0, gamma, rho, 0.0, gammaRho);
    for (std::size_t c = 0; c < s; ++c) {
      double sum = 0.0;
      for (std::size_t i = 0; i < d; ++i) {
        const std::size_t at = c * d + i;
        alpha[at] = ratio * invL[at] * gammaRho[at];
        sum += phi[i] * (alpha[at] * alpha[at] + invL[at]);
      }
      j[c] = sum;
    }
    platform::dsp::dgemm(Transpose::no, Transpose::yes, n, s, d, 1.0, rho, alpha, 0.0, logScores);
    for (std::size_t c = 0; c < s; ++c) logPi[c] = std::log(std::max(run.pi[c], weightFloor));

    double sumL = 0.0;
    for (std::size_t t = 0; t < n; ++t) {
      const std::span<double> row(gamma.data() + t * s, s);
      for (std::size_t c = 0; c < s; ++c) {
        scoresRow[c] = fa * (logScores[t * s + c] - 0.5 * j[c] + g[t]) + logPi[c];
      }
      const double top = *std::max_element(scoresRow.begin(), scoresRow.end());
      platform::dsp::addScalar(std::span<const double>(scoresRow), -top, scoresRow);
      platform::dsp::exponential(std::span<const double>(scoresRow), row);
      const double z = platform::dsp::sum(std::span<const double>(row));
      if (isFinitePositive(z)) {
        platform::dsp::scale(std::span<const double>(row), 1.0 / z, row);
        sumL += top + std::log(z);
      } else {
        std::fill(row.begin(), row.end(), 1.0 / static_cast<double>(s));
        sumL += top;
      }
    }
    platform::dsp::dgemv(Transpose::yes, n, s, 1.0, gamma, ones, 0.0, run.pi);
    normalizeRowOrUniform(run.pi);

    platform::dsp::naturalLog(std::span<const double>(invL), logInvL);
    double regulariser = 0.0;
    for (std::size_t at = 0; at < s * d; ++at) {
      regulariser += logInvL[at] - invL[at] - alpha[at] * alpha[at] + 1.0;
    }
    const double elbo = sumL + 0.5 * fb * regulariser;
    run.elbos.push_back(elbo);
    if (k > 0 && std::abs(elbo - run.elbos[run.elbos.size() - 2]) < tolerance) break;
  }
  run.gamma = std::move(gamma);
  return run;
}

VBxOutput VBxClustering::cluster(std::span<const std::vector<double>> features,
                                 std::span<const std::int64_t> warmStartLabels) const {
  const std::size_t n = features.size();
  if (n == 0) return emptyVbxOutput();
  const std::size_t d = features.front().size();
  if (d == 0) {
    offlineVbxLog().error("VBx received empty feature vectors");
    return emptyVbxOutput();
  }
  offlineVbxLog().debug("VBx Clustering Algorithm begins");

  std::vector<double> psi = phiParameters_;
  if (psi.size() != d) {
    offlineVbxLog().warning("PLDA psi dimension (" + integerText(psi.size()) +
                            ") mismatches rho dimension (" + integerText(d) +
                            "); falling back to identity");
    psi.assign(d, 1.0);
  }

  std::map<std::int64_t, std::int64_t> histogram;
  for (const std::int64_t label : warmStartLabels) ++histogram[label];
  const std::size_t s = histogram.empty() ? 1 : histogram.size();
  std::string histogramText = "[";
  for (const auto& [label, count] : histogram) {
    if (histogramText.size() > 1) histogramText += ", ";
    histogramText += integerText(label) + ": " + integerText(count);
  }
  offlineVbxLog().debug("VBx warm start clusters: " + integerText(s) +
                        " histogram: " + histogramText + "]");

  std::vector<double> x(n * d);
  for (std::size_t t = 0; t < n; ++t) {
    std::copy_n(features[t].begin(), d, x.begin() + static_cast<std::ptrdiff_t>(t * d));
  }
  std::vector<double> initial(n * s, warmStartLabels.empty() ? 1.0 / static_cast<double>(s) : 0.0);
  const auto top = static_cast<std::int64_t>(s) - 1;
  for (std::size_t t = 0; t < warmStartLabels.size() && t < n; ++t) {
    initial[t * s +
            static_cast<std::size_t>(std::clamp<std::int64_t>(warmStartLabels[t], 0, top))] = 1.0;
  }

  Run run;
  try {
    run = runVBx(x, n, d, psi, initial, s, config_.vbx.convergenceTolerance,
                 config_.clustering.warmStartFa, config_.clustering.warmStartFb, smoothingFactor,
                 config_.vbx.maxIterations);
  } catch (const std::exception& error) {
    offlineVbxLog().error(std::string("VBx failed to prepare BLAS arguments: ") + error.what());
    run = {std::move(initial), std::vector<double>(s, 1.0 / static_cast<double>(s)), {}};
  }

  VBxOutput output;
  std::vector<std::int64_t> hard(n);
  output.gamma.reserve(n);
  for (std::size_t t = 0; t < n; ++t) {
    const auto begin = run.gamma.begin() + static_cast<std::ptrdiff_t>(t * s);
    output.gamma.emplace_back(begin, begin + static_cast<std::ptrdiff_t>(s));
    hard[t] = std::max_element(begin, begin + static_cast<std::ptrdiff_t>(s)) - begin;
  }
  if (run.pi.empty()) {
    offlineVbxLog().debug("VBx mixture weights unavailable");
  } else {
    const auto [low, high] = std::minmax_element(run.pi.begin(), run.pi.end());
    offlineVbxLog().debug("VBx mixture weights \u2013 min: " + offlineNumberText(*low) +
                          ", max: " + offlineNumberText(*high) + ", count: " + integerText(s));
  }
  output.pi = std::move(run.pi);
  output.hardClusters = {std::move(hard)};
  output.numClusters = static_cast<std::int64_t>(s);
  output.elbos = std::move(run.elbos);
  offlineVbxLog().debug("VBx Clustering Algorithm ends");
  return output;
}

VBxOutput VBxClustering::enforceSpeakerBounds(
    const VBxOutput& output, std::span<const std::vector<double>> embeddings,
    const std::optional<SpeakerCountConstraints>& constraints) {
  if (!constraints) return output;
  const std::int64_t min = constraints->minSpeakers;
  const std::int64_t max = constraints->maxSpeakers;
  const std::int64_t assigned = output.effectiveClusterCount();
  const std::int64_t count =
      assigned < min || assigned > max ? assigned : output.activeWeightCount();
  std::int64_t target = 0;
  if (count < min) {
    target = min;
  } else if (count > max) {
    target = max;
  } else {
    return output;
  }
  offlineVbxLog().info("Speaker count " + integerText(count) + " outside bounds [" +
                       integerText(min) + ", " + integerText(max) + "]; re-clustering to " +
                       integerText(target));

  KMeansResult best;
  if (target < static_cast<std::int64_t>(embeddings.size())) {
    const auto points = KMeansClustering::normalized(embeddings);
    double bestScore = std::numeric_limits<double>::max();
    bool kept = false;
    for (std::uint64_t seed = 0; seed < 10; ++seed) {
      KMeansResult run = KMeansClustering::cluster(embeddings, target, 100, seed);
      double score = 0.0;
      for (std::size_t i = 0; i < points.size(); ++i) {
        const std::int64_t label = run.labels[i];
        if (label < 0 || label >= static_cast<std::int64_t>(run.centroids.size())) continue;
        const std::vector<double>& centroid = run.centroids[label];
        if (centroid.size() != points[i].size()) {
          score += std::numeric_limits<double>::max();
          continue;
        }
        for (std::size_t j = 0; j < centroid.size(); ++j) {
          score += (points[i][j] - centroid[j]) * (points[i][j] - centroid[j]);
        }
      }
      if (score < bestScore) {
        bestScore = score;
        best = std::move(run);
        kept = true;
      }
    }
    if (!kept) best = KMeansClustering::cluster(embeddings, target, 100, 0);
  } else {
    best = KMeansClustering::cluster(embeddings, target, 100, 0);
  }

  VBxOutput adjusted;
  adjusted.gamma = output.gamma;
  adjusted.pi = output.pi;
  adjusted.elbos = output.elbos;
  adjusted.hardClusters = {std::move(best.labels)};
  adjusted.centroids = std::move(best.centroids);
  adjusted.numClusters = target;
  adjusted.wasAdjusted = true;
  adjusted.originalClusterCount = count;
  return adjusted;
}

}  // namespace corvane
