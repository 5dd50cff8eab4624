#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "app/transcription/speech_detector.h"
#include "engine/foundation/vad_config.h"

namespace corvane {
class VadManager;
}

namespace sayl {

// The service's detector configuration: speech at 0.15, on the CPU and Neural Engine.
corvane::VadConfig speechGateVadConfig();

// A SpeechDetector over the speech engine's Silero detector, each call on an executor of its own.
std::shared_ptr<SpeechDetector> makeVadManagerSpeechDetector(
    std::unique_ptr<corvane::VadManager> manager);

// Loads the Silero detector with speechGateVadConfig(), from the speech engine's models folder
// (downloading it there when missing), or from below `modelDirectory` when one is given.
SpeechDetectorFactory vadManagerSpeechDetectorFactory(
    std::optional<std::filesystem::path> modelDirectory = std::nullopt);

}  // namespace sayl
