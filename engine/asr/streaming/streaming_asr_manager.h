#pragma once

#include <functional>
#include <string>

namespace platform::audio {
class PcmBuffer;
}  // namespace platform::audio

namespace corvane {

// One calling interface for every live recognizer of the engine, so a caller can feed audio, read
// the text so far and end an utterance without knowing which model runs.
//
// A conformer is an actor: each operation takes the recognizer's mutex for its whole run (model
// predictions included) and runs on the caller's thread, so operations never interleave. The
// partial-transcript callback is called under that lock, from inside the operation that produced
// the text, and must not call back into the recognizer.
//
// Lifecycle: built, loadModels(), then per utterance appendAudio() and processBufferedAudio() for
// each arriving buffer and finish() at its end; reset() prepares the next utterance and cleanup()
// ends the recognizer's use. Decoding without loaded models throws.
class StreamingAsrManager {
 public:
  using PartialTranscriptCallback = std::function<void(const std::string&)>;

  virtual ~StreamingAsrManager() = default;

  // The model's name with its latency or window, from the recognizer's own configuration.
  virtual std::string displayName() const = 0;
  // Finds the model files in the default models folder, downloads what is missing and loads them;
  // download and load errors reach the caller.
  virtual void loadModels() = 0;
  // Converts the buffer to 16 kHz mono float and appends it to the pending audio; decodes nothing.
  // A conversion error reaches the caller and appends nothing.
  virtual void appendAudio(const platform::audio::PcmBuffer& buffer) = 0;
  // Decodes as much pending audio as the recognizer's windowing allows now, keeping the rest.
  virtual void processBufferedAudio() = 0;
  // Decodes everything that remains, the audio too short for a regular window included, and
  // returns the utterance's final transcript.
  virtual std::string finish() = 0;
  // Forgets the pending audio, the decoded tokens and the decoder state; models stay loaded.
  virtual void reset() = 0;
  // Resets (ignoring a failure of that reset), releases the models and logs that it did.
  virtual void cleanup() = 0;
  // Replaces the stored callback; it receives the current transcript text.
  virtual void setPartialTranscriptCallback(PartialTranscriptCallback callback) = 0;
  // The transcript decoded so far.
  virtual std::string partialTranscript() const = 0;
};

}  // namespace corvane
