#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "whisper/core/logging.h"
#include "whisper/decoding/model_variant.h"
#include "whisper/shell/audio_input_config.h"

namespace larkspur {

class AudioEncoding;
class AudioProcessing;
class FeatureExtracting;
class LogitsFiltering;
class SegmentSeeking;
class TextDecoding;
class VoiceActivityDetector;

// Everything the engine needs to come up. Shared by reference so a caller can set fields one by
// one; the engine reads it once, when it is made, and keeps the components, not the
// configuration. Absent fields take the engine's defaults.
class LarkspurConfig {
 public:
  std::optional<std::string> model;
  std::optional<std::filesystem::path> downloadBase;
  std::optional<std::string> modelRepo;
  std::optional<std::string> modelToken;
  std::optional<std::string> modelEndpoint;
  std::optional<std::filesystem::path> modelFolder;
  std::optional<std::filesystem::path> tokenizerFolder;
  std::optional<ModelComputeOptions> computeOptions;
  std::optional<AudioInputConfig> audioInputConfig;
  std::shared_ptr<AudioProcessing> audioProcessor;
  std::shared_ptr<FeatureExtracting> featureExtractor;
  std::shared_ptr<AudioEncoding> audioEncoder;
  std::shared_ptr<TextDecoding> textDecoder;
  // Present, even empty: replaces the decoder's extra filters, which run before its own.
  std::optional<std::vector<std::shared_ptr<LogitsFiltering>>> logitsFilters;
  std::shared_ptr<SegmentSeeking> segmentSeeker;
  std::shared_ptr<VoiceActivityDetector> voiceActivityDetector;
  // The logger runs at `logLevel` when verbose, and is silent otherwise.
  bool verbose = true;
  ferrowind::Logging::LogLevel logLevel = ferrowind::Logging::LogLevel::info;
  std::optional<bool> prewarm;
  // Absent: load when a model folder is given.
  std::optional<bool> load;
  bool download = true;
  bool useBackgroundDownloadSession = false;
};

}  // namespace larkspur
