#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "engine/tts/pockettts/pocket_tts_speaker_projection.h"
#include "engine/tts/pockettts/pocket_tts_voice_data.h"

namespace platform::ml {
class MLModel;
class MLMultiArray;
}  // namespace platform::ml

// Voices cloned from a short recording through the Mimi encoder, and the voice files that keep
// them: headerless little-endian floats, 1024 per frame, 1 to 125 frames. Errors are
// PocketTTSError processingFailed unless said otherwise.
namespace corvane::PocketTtsVoiceCloner {

inline constexpr int sampleRate = 24000;
inline constexpr int samplesPerFrame = 1920;
// The encoder's fixed input window: 10 s.
inline constexpr std::int64_t maxSamples = 240000;
inline constexpr std::int64_t maxFrames = 125;
inline constexpr double minDurationSeconds = 1.0;
inline constexpr double maxDurationSeconds = 10.0;

// Any file the platform decodes, brought to 24 kHz mono.
PocketTtsVoiceData cloneVoice(const std::filesystem::path& audioFile,
                              const platform::ml::MLModel& mimiEncoder,
                              const std::optional<SpeakerProjection>& speakerProjection);
// 24 kHz mono samples, at least one second; past ten seconds they are cut. The encoder's
// prediction errors pass through.
PocketTtsVoiceData cloneVoice(std::span<const float> samples,
                              const platform::ml::MLModel& mimiEncoder,
                              const std::optional<SpeakerProjection>& speakerProjection);

// Written atomically. Refuses a voice that loadVoice would refuse: an empty prompt, one that is
// not whole frames, or more than 125 frames. The file system's errors pass through.
void saveVoice(const PocketTtsVoiceData& voice, const std::filesystem::path& file);
// Throws the file system's error for a file that cannot be read.
PocketTtsVoiceData loadVoice(const std::filesystem::path& file);

// Rows 0 ..< rows of a [1, L, columns] (or wider-batch) output, read by its element type and
// strides into a row-major list.
std::vector<float> conditioningRows(const platform::ml::MLMultiArray& array, std::int64_t rows,
                                    std::int64_t columns);
// `frames` rows of 1024 through the projection: (A · encoderRecoverPinv) · targetProjᵀ.
std::vector<float> project(std::span<const float> conditioning, std::int64_t frames,
                           const SpeakerProjection& projection);

}  // namespace corvane::PocketTtsVoiceCloner
