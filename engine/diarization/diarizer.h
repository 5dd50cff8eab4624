#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "engine/diarization/diarizer_speaker.h"
#include "engine/diarization/diarizer_timeline.h"

namespace corvane {

// The common face of the streaming diarizers: audio goes in, in pieces or as a whole recording,
// and who spoke when comes out through the diarizer's timeline, which guards itself, so another
// thread may read it while the diarizer works. Each diarizer decides its own thread safety and
// throws its own errors, passing the timeline's DiarizerTimelineError through.
class Diarizer {
 public:
  // (amount processed so far, total amount, chunks processed), after each chunk.
  using ProgressCallback =
      std::function<void(std::int64_t processed, std::int64_t total, std::int64_t chunks)>;

  virtual ~Diarizer() = default;

  virtual bool isAvailable() const = 0;
  virtual std::int64_t numFramesProcessed() const = 0;
  // The next three are absent while no model is loaded.
  virtual std::optional<std::int64_t> targetSampleRate() const = 0;
  virtual std::optional<double> modelFrameHz() const = 0;
  virtual std::optional<std::int64_t> numSpeakers() const = 0;
  // The same object for the whole session.
  virtual DiarizerTimeline& timeline() = 0;

  // Buffers mono samples; a rate is given only when they are not at targetSampleRate.
  virtual void addAudio(std::span<const float> samples,
                        std::optional<std::int64_t> sourceSampleRate) = 0;
  // Runs the model over every complete chunk buffered; absent when none was complete.
  virtual std::optional<DiarizerTimelineUpdate> process() = 0;
  virtual std::optional<DiarizerTimelineUpdate> processSamples(
      std::span<const float> samples, std::optional<std::int64_t> sourceSampleRate) = 0;
  // The same two into `update`, whose storage is reused, so a caller that keeps one update
  // allocates nothing per chunk; false (the update untouched) when no chunk was complete.
  virtual bool process(DiarizerTimelineUpdate& update) = 0;
  virtual bool processSamples(std::span<const float> samples,
                              std::optional<std::int64_t> sourceSampleRate,
                              DiarizerTimelineUpdate& update) = 0;
  // A whole recording as a new session. Absent `keepingSpeakers` keeps the speakers only while
  // the session has produced nothing yet.
  virtual DiarizerTimeline& processComplete(std::span<const float> samples,
                                            std::optional<std::int64_t> sourceSampleRate,
                                            std::optional<bool> keepingSpeakers,
                                            bool finalizeOnCompletion,
                                            const ProgressCallback& progressCallback) = 0;
  virtual DiarizerTimeline& processCompleteFile(const std::filesystem::path& url,
                                                std::optional<bool> keepingSpeakers,
                                                bool finalizeOnCompletion,
                                                const ProgressCallback& progressCallback) = 0;
  // A new session with the models kept; the timeline keeps no speakers.
  virtual void reset() = 0;
  // A reset that also lets the models go: isAvailable is false afterwards.
  virtual void cleanup() = 0;
  // A speaker from audio of that speaker alone; null when the audio holds no usable speech.
  virtual std::shared_ptr<DiarizerSpeaker> enrollSpeaker(
      std::span<const float> samples, std::optional<std::int64_t> sourceSampleRate,
      std::optional<std::string> name, bool overwritingAssignedSpeakerName) = 0;
  // Flushes what is buffered, finalizes the timeline and closes the session; absent when it was
  // closed already.
  virtual std::optional<DiarizerTimelineUpdate> finalizeSession() = 0;
};

}  // namespace corvane
