#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>
#include <vector>

#include "engine/tts/kokoro/kokoro_ane_synthesis_result.h"

namespace platform::ml {
class MLModel;
}

namespace corvane {

// The loaded model of a stage, or none while the store has not loaded it. Asked afresh before
// each stage, so a store may unload between stages.
using KokoroAneStageModels = std::function<std::shared_ptr<platform::ml::MLModel>(KokoroAneStage)>;

// Phoneme ids, one voice-pack row and a speaking rate to 24 kHz audio through the seven stage
// models. Every intermediate output is copied densely before it is fed on.
namespace KokoroAneSynthesizer {

// Throws KokoroAneError (invalidVoicePack, modelNotLoaded, predictionFailed,
// unexpectedOutputShape, nonFiniteModelOutput, acousticFramesExceedCap), or
// platform::CancellationError when `stop` is requested between stages.
KokoroAneSynthesisResult synthesize(std::span<const std::int32_t> inputIds,
                                    std::span<const float> styleS,
                                    std::span<const float> styleTimbre, float speed,
                                    const KokoroAneStageModels& models, std::stop_token stop = {});

// Whole frame counts from the predicted durations: rounded half away from zero, at least 1, at
// most 2000. Throws nonFiniteModelOutput for a value that is not finite.
std::vector<std::int32_t> durationsFromPrediction(std::span<const float> values);

}  // namespace KokoroAneSynthesizer

}  // namespace corvane
