#include "engine/diarization/offline/offline_diarization_log.h"

#include <charconv>
#include <cmath>

#include "platform/text/number_text.h"

namespace corvane {

const AppLogger& offlineDiarizerLog() {
  static const AppLogger logger("OfflineDiarizer");
  return logger;
}
const AppLogger& offlineModelsLog() {
  static const AppLogger logger("OfflineDiarizerModels");
  return logger;
}
const AppLogger& offlineAhcLog() {
  static const AppLogger logger("OfflineAHC");
  return logger;
}
const AppLogger& kMeansClusteringLog() {
  static const AppLogger logger("KMeansClustering");
  return logger;
}
const AppLogger& speakerCountLog() {
  static const AppLogger logger("SpeakerCountConstraints");
  return logger;
}
const AppLogger& offlineVbxLog() {
  static const AppLogger logger("OfflineVBx");
  return logger;
}
const AppLogger& offlinePldaLog() {
  static const AppLogger logger("OfflinePLDA");
  return logger;
}
const AppLogger& offlineEmbeddingLog() {
  static const AppLogger logger("OfflineEmbedding");
  return logger;
}
const AppLogger& offlineReconstructionLog() {
  static const AppLogger logger("OfflineReconstruction");
  return logger;
}
const AppLogger& offlineSegmentationLog() {
  static const AppLogger logger("OfflineSegmentation");
  return logger;
}

namespace {

template <typename Floating>
std::string shortestNumberText(Floating value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char digits[40];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  std::string text(digits, end);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

std::string offlineNumberText(double value) { return shortestNumberText(value); }
std::string offlineNumberText(float value) { return shortestNumberText(value); }

std::string clusteringCompletedLine(double seconds, std::size_t centroidCount,
                                    const std::map<std::int64_t, std::int64_t>& histogram) {
  using platform::text::integerText;
  const std::string opening = "Clustering completed in " + offlineNumberText(seconds) + "s with ";
  if (histogram.empty()) return opening + "no assignments";
  std::string counts;
  for (const auto& [cluster, count] : histogram) {
    counts += (counts.empty() ? "" : ", ") + integerText(cluster) + ": " + integerText(count);
  }
  return opening + integerText(centroidCount) + " centroids (assignment histogram: [" + counts +
         "])";
}

}  // namespace corvane
