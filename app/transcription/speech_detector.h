#pragma once

#include <QCoro/QCoroTask>

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "engine/foundation/vad_state.h"
#include "engine/foundation/vad_stream.h"

namespace sayl {

// The figures the speech gate and the live gating share: the detector scores steps of 4096
// samples (0.256 s at 16 kHz); a step is speech at 0.15, or at 0.5 where the start sound may be
// heard (the strict window); speech is heard after two speech steps or one step of 0.8.
namespace speech_steps {
inline constexpr int stepSamples = 4096;
inline constexpr double stepSeconds = 0.256;
inline constexpr float speechProbability = 0.15f;
inline constexpr float strictSpeechProbability = 0.5f;
inline constexpr float certainSpeechProbability = 0.8f;
inline constexpr int speechStepsHeard = 2;
}  // namespace speech_steps

// The loaded voice-activity detector as the transcription service uses it. A detector is an actor
// of its own: each call runs on the detector's executor and the awaiting coroutine resumes on its
// own thread, so the service goes on with other work while the detector runs. Failures are thrown.
class SpeechDetector {
 public:
  virtual ~SpeechDetector() = default;

  // One result per 4096 samples in order (the last holds the rest), from the zero state.
  virtual QCoro::Task<std::vector<corvane::VadResult>> processSamples(
      std::vector<float> samples) = 0;
  // The same over an audio file, first converted to 16 kHz mono float.
  virtual QCoro::Task<std::vector<corvane::VadResult>> process(std::filesystem::path audioFile) = 0;
  // One stream step over 4096 samples from `state`, with the default segmentation settings; the
  // new state comes back in the result.
  virtual QCoro::Task<corvane::VadStreamResult> processStreamingChunk(
      std::vector<float> chunk, corvane::VadStreamState state) = 0;
  // One step of `process` (4096 samples, or the rest at the end) from `state`, scored on the
  // calling thread, which must not be the service's: for work that already runs off it.
  virtual corvane::VadResult scoreStep(std::span<const float> samples,
                                       const corvane::VadState& state) = 0;
};

// Loads a detector; a blocking call (it may download the model) that the speech gate runs off the
// service's thread. Load failures are thrown.
using SpeechDetectorFactory = std::function<std::shared_ptr<SpeechDetector>()>;

}  // namespace sayl
