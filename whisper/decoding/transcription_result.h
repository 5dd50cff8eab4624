#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace larkspur {

// What every stage of the pipeline adds to: durations in seconds, counts as doubles, and two
// absolute times that start at the largest double so that the earliest one wins.
struct TranscriptionTimings {
  double pipelineStart = std::numeric_limits<double>::max();
  double firstTokenTime = std::numeric_limits<double>::max();
  double inputAudioSeconds = 0.001;
  double modelLoading = 0;
  double prewarmLoadTime = 0;
  double encoderLoadTime = 0;
  double decoderLoadTime = 0;
  double encoderSpecializationTime = 0;
  double decoderSpecializationTime = 0;
  double tokenizerLoadTime = 0;
  double audioLoading = 0;
  double audioProcessing = 0;
  double logmels = 0;
  double encoding = 0;
  double prefill = 0;
  double decodingInit = 0;
  double decodingLoop = 0;
  double decodingPredictions = 0;
  double decodingFiltering = 0;
  double decodingSampling = 0;
  double decodingFallback = 0;
  double decodingWindowing = 0;
  double decodingKvCaching = 0;
  double decodingWordTimestamps = 0;
  double decodingNonPrediction = 0;
  double totalAudioProcessingRuns = 0;
  double totalLogmelRuns = 0;
  double totalEncodingRuns = 0;
  double totalDecodingLoops = 0;
  double totalKVUpdateRuns = 0;
  double totalTimestampAlignmentRuns = 0;
  double totalDecodingFallbacks = 0;
  double totalDecodingWindows = 0;
  double fullPipeline = 0;

  friend bool operator==(const TranscriptionTimings&, const TranscriptionTimings&) = default;
};

struct WordTiming {
  std::string word;
  std::vector<std::int64_t> tokens;
  float start = 0;
  float end = 0;
  float probability = 0;

  friend bool operator==(const WordTiming&, const WordTiming&) = default;
};

struct TranscriptionSegment {
  std::int64_t id = 0;
  std::int64_t seek = 0;
  float start = 0;
  float end = 0;
  std::string text;
  std::vector<std::int64_t> tokens;
  std::vector<std::map<std::int64_t, float>> tokenLogProbs;
  float temperature = 0;
  float avgLogprob = 0;
  float compressionRatio = 0;
  float noSpeechProb = 0;
  std::optional<std::vector<WordTiming>> words;

  friend bool operator==(const TranscriptionSegment&, const TranscriptionSegment&) = default;
};

// The snapshot handed to the progress callback after every token.
struct TranscriptionProgress {
  TranscriptionTimings timings;
  std::string text;
  std::vector<std::int64_t> tokens;
  std::optional<float> temperature;
  std::optional<float> avgLogprob;
  std::optional<float> compressionRatio;
  std::int64_t windowId = 0;
};

enum class TranscriptionState { convertingAudio, transcribing, finished };
std::string_view description(TranscriptionState state);

// The plain form of a transcription's result.
struct TranscriptionResultStruct {
  std::string text;
  std::vector<TranscriptionSegment> segments;
  std::string language;
  TranscriptionTimings timings;
  std::optional<float> seekTime;

  friend bool operator==(const TranscriptionResultStruct&,
                         const TranscriptionResultStruct&) = default;
};

// One transcription's result, shared between the caller and the engine: each property sits
// under its own lock, so one side may read while the other updates.
class TranscriptionResult {
 public:
  TranscriptionResult(std::string text, std::vector<TranscriptionSegment> segments,
                      std::string language, TranscriptionTimings timings,
                      std::optional<float> seekTime = std::nullopt);

  std::string text() const;
  void setText(std::string text);
  std::vector<TranscriptionSegment> segments() const;
  void setSegments(std::vector<TranscriptionSegment> segments);
  std::string language() const;
  void setLanguage(std::string language);
  TranscriptionTimings timings() const;
  void setTimings(TranscriptionTimings timings);
  std::optional<float> seekTime() const;
  void setSeekTime(std::optional<float> seekTime);

  // The words of every segment, in order.
  std::vector<WordTiming> allWords() const;
  TranscriptionResultStruct plain() const;

  // One debug line per segment; the text is written private, as it is what the user said.
  void logSegments() const;
  // The timing report (timingReport) as one info line.
  void logTimings() const;

 private:
  mutable std::mutex textMutex_, segmentsMutex_, languageMutex_, timingsMutex_, seekTimeMutex_;
  std::string text_;
  std::vector<TranscriptionSegment> segments_;
  std::string language_;
  TranscriptionTimings timings_;
  std::optional<float> seekTime_;
};

}  // namespace larkspur
