#include "engine/tts/kokoro/kokoro_ane_synthesis_result.h"

#include <algorithm>

#include "engine/models/model_names.h"

namespace corvane {

namespace {

constexpr std::array<KokoroAneStage, 7> kokoroStages{
    KokoroAneStage::albert,  KokoroAneStage::postAlbert, KokoroAneStage::alignment,
    KokoroAneStage::prosody, KokoroAneStage::noise,      KokoroAneStage::vocoder,
    KokoroAneStage::tail};
constexpr std::array<std::string_view, 7> kokoroStageNames{
    "albert", "postAlbert", "alignment", "prosody", "noise", "vocoder", "tail"};

}  // namespace

std::span<const KokoroAneStage> KokoroAneStages::allCases() { return kokoroStages; }

std::string_view KokoroAneStages::rawValue(KokoroAneStage stage) {
  return kokoroStageNames[static_cast<std::size_t>(stage)];
}

std::string_view KokoroAneStages::modelFileName(KokoroAneStage stage) {
  namespace names = ModelNames::KokoroAne;
  constexpr std::array<std::string_view, 7> files{
      names::albertFile, names::postAlbertFile, names::alignmentFile, names::prosodyFile,
      names::noiseFile,  names::vocoderFile,    names::tailFile};
  return files[static_cast<std::size_t>(stage)];
}

double KokoroAneStageTimings::total() const {
  return albert + postAlbert + alignment + prosody + noise + vocoder + tail + nativeSource +
         decoder + generator;
}

double KokoroAneSynthesisResult::duration() const {
  return static_cast<double>(samples.size()) / static_cast<double>(sampleRate);
}

KokoroAneSynthesisResult KokoroAneSynthesisResult::concatenate(
    std::span<const KokoroAneSynthesisResult> results) {
  KokoroAneSynthesisResult joined;
  if (results.empty()) return joined;
  joined.sampleRate = results.front().sampleRate;
  joined.usedFastVocoder = true;
  for (const KokoroAneSynthesisResult& result : results) {
    joined.samples.insert(joined.samples.end(), result.samples.begin(), result.samples.end());
    joined.encoderTokens += result.encoderTokens;
    joined.acousticFrames += result.acousticFrames;
    joined.inputIds.insert(joined.inputIds.end(), result.inputIds.begin(), result.inputIds.end());
    joined.predictedDurations.insert(joined.predictedDurations.end(),
                                     result.predictedDurations.begin(),
                                     result.predictedDurations.end());
    auto& t = joined.timings;
    const auto& r = result.timings;
    t.albert += r.albert;
    t.postAlbert += r.postAlbert;
    t.alignment += r.alignment;
    t.prosody += r.prosody;
    t.noise += r.noise;
    t.vocoder += r.vocoder;
    t.tail += r.tail;
    t.nativeSource += r.nativeSource;
    t.decoder += r.decoder;
    t.generator += r.generator;
    joined.usedFastVocoder = joined.usedFastVocoder && result.usedFastVocoder;
  }
  return joined;
}

}  // namespace corvane
