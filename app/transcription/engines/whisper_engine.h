#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "app/transcription/engines/whisper_decoding_options.h"

namespace sayl {

// Where the Whisper engine runs each of its models.
enum class WhisperComputeUnits { cpuOnly, cpuAndGPU, cpuAndNeuralEngine, all };

struct WhisperComputeOptions {
  WhisperComputeUnits melCompute = WhisperComputeUnits::cpuAndGPU;
  WhisperComputeUnits audioEncoderCompute = WhisperComputeUnits::cpuAndGPU;
  WhisperComputeUnits textDecoderCompute = WhisperComputeUnits::cpuAndNeuralEngine;
  WhisperComputeUnits prefillCompute = WhisperComputeUnits::cpuOnly;

  friend bool operator==(const WhisperComputeOptions&, const WhisperComputeOptions&) = default;
};

enum class WhisperLogLevel { debug, info, error, none };

// How the Whisper engine is built for one downloaded model folder.
struct WhisperEngineSettings {
  std::filesystem::path modelFolder;
  std::filesystem::path tokenizerFolder;
  WhisperComputeOptions computeOptions;
  bool verbose = true;
  WhisperLogLevel logLevel = WhisperLogLevel::info;
  bool download = true;
  bool useBackgroundDownloadSession = false;

  friend bool operator==(const WhisperEngineSettings&, const WhisperEngineSettings&) = default;
};

struct WhisperSegment {
  std::string text;
  float start = 0;
  float end = 0;
  float avgLogprob = 0;
  float compressionRatio = 0;
};

struct WhisperTranscription {
  std::string text;
  std::vector<WhisperSegment> segments;
  std::string language;
};

// The operations the transcription service calls on a loaded Whisper engine. Calls block their
// caller; errors are the engine's own and pass through unchanged.
class WhisperEngine {
 public:
  virtual ~WhisperEngine() = default;
  // One optional result list per array; a failed array gives none and nothing is thrown.
  virtual std::vector<std::optional<std::vector<WhisperTranscription>>> transcribeArrays(
      const std::vector<std::vector<float>>& arrays, const WhisperDecodingOptions& options) = 0;
  // Loads the file, converts it to 16 kHz mono and transcribes it. Asked to `stop`, it ends at
  // its next window with platform::CancellationError.
  virtual std::vector<WhisperTranscription> transcribeFile(const std::filesystem::path& audioPath,
                                                           const WhisperDecodingOptions& options,
                                                           std::stop_token stop) = 0;
};

}  // namespace sayl
