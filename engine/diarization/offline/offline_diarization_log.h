#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "engine/foundation/app_logger.h"

namespace corvane {

// The offline diarization's loggers, one per component, named by their categories.
const AppLogger& offlineDiarizerLog();        // "OfflineDiarizer"
const AppLogger& offlineModelsLog();          // "OfflineDiarizerModels"
const AppLogger& offlineAhcLog();             // "OfflineAHC"
const AppLogger& kMeansClusteringLog();       // "KMeansClustering"
const AppLogger& speakerCountLog();           // "SpeakerCountConstraints"
const AppLogger& offlineVbxLog();             // "OfflineVBx"
const AppLogger& offlinePldaLog();            // "OfflinePLDA"
const AppLogger& offlineEmbeddingLog();       // "OfflineEmbedding"
const AppLogger& offlineReconstructionLog();  // "OfflineReconstruction"
const AppLogger& offlineSegmentationLog();    // "OfflineSegmentation"

// A double in messages, whatever the locale: the shortest text that reads back to the same value,
// with ".0" on whole numbers ("2.5", "3.0", "nan", "inf").
std::string offlineNumberText(double value);
std::string offlineNumberText(float value);

// The line that closes the clustering: its time and the count of embeddings each centroid
// received ("[0: 3, 1: 2]"), or that no embedding received a centroid.
std::string clusteringCompletedLine(double seconds, std::size_t centroidCount,
                                    const std::map<std::int64_t, std::int64_t>& histogram);

}  // namespace corvane
