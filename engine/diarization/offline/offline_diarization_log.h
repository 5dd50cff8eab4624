#pragma once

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

}  // namespace corvane
