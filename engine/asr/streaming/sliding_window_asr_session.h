#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "engine/asr/streaming/sliding_window_asr_config.h"
#include "engine/asr/streaming/streaming_model_variant.h"
#include "engine/foundation/app_logger.h"
#include "engine/foundation/audio_source.h"

namespace corvane {

class AsrModels;
class SlidingWindowAsrManager;
class StreamingAsrManager;

// Serves several audio sources from one process: one Parakeet model set, loaded once, shared by
// a sliding-window recognizer per source, and optionally one streaming engine per source that
// loads its own models. It creates, finds, removes and tears down these objects; feeding them
// and reading them is the caller's work.
//
// Operations take the session's mutex only around its maps and model set: model loading and a
// recognizer's start-up run outside it, so a lookup never waits for a download. When two calls
// build a recognizer or engine for the same source at once, the first stored wins and the later
// one is stopped, so nothing keeps running that nobody holds.
class SlidingWindowAsrSession {
 public:
  // Loads the shared model set (by default: the v3 set, downloaded into the models folder when
  // missing).
  using ModelLoader = std::function<AsrModels()>;
  // Builds a streaming engine of a variant, not yet loaded (by default: the variant factory's).
  using EngineFactory =
      std::function<std::shared_ptr<StreamingAsrManager>(StreamingModelVariant variant)>;

  explicit SlidingWindowAsrSession(ModelLoader loadModels = {}, EngineFactory makeEngine = {});
  ~SlidingWindowAsrSession();
  SlidingWindowAsrSession(const SlidingWindowAsrSession&) = delete;
  SlidingWindowAsrSession& operator=(const SlidingWindowAsrSession&) = delete;

  void initialize();
  // The source's started recognizer; an existing one is returned as it is (the configuration is
  // then ignored). Throws the load, start and validation errors; nothing is stored then.
  std::shared_ptr<SlidingWindowAsrManager> createStream(AudioSource source,
                                                        const SlidingWindowAsrConfig& config);
  std::shared_ptr<SlidingWindowAsrManager> getStream(AudioSource source) const;
  void removeStream(AudioSource source);
  std::map<AudioSource, std::shared_ptr<SlidingWindowAsrManager>> activeStreams() const;

  // The source's loaded engine; an existing one is returned as it is. Throws the load errors;
  // nothing is stored then.
  std::shared_ptr<StreamingAsrManager> createEngine(StreamingModelVariant variant,
                                                    AudioSource source);
  std::shared_ptr<StreamingAsrManager> getEngine(AudioSource source) const;
  void removeEngine(AudioSource source);

  // Cancels every recognizer and resets every engine, then forgets them and the models.
  void cleanup();

 private:
  const AppLogger logger_{"SlidingWindowSession"};
  ModelLoader loadModels_;
  EngineFactory makeEngine_;

  mutable std::mutex mutex_;
  std::shared_ptr<const AsrModels> loadedModels_;
  std::map<AudioSource, std::shared_ptr<SlidingWindowAsrManager>> streams_;
  std::map<AudioSource, std::shared_ptr<StreamingAsrManager>> engines_;
};

}  // namespace corvane
