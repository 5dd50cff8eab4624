#include "engine/tts/kokoro/kokoro_ane_compute_units.h"

namespace corvane {
namespace {

using Units = platform::ml::MLComputeUnits;

KokoroAneComputeUnits kokoroUnitsWithTail(Units body, Units tail) {
  return {body, body, body, body, tail, body, tail};
}

}  // namespace

KokoroAneComputeUnits KokoroAneComputeUnits::allAne() {
  return kokoroUnitsWithTail(Units::cpuAndNeuralEngine, Units::cpuAndNeuralEngine);
}
KokoroAneComputeUnits KokoroAneComputeUnits::cpuAndGpu() {
  return kokoroUnitsWithTail(Units::cpuAndGPU, Units::cpuAndGPU);
}
KokoroAneComputeUnits KokoroAneComputeUnits::cpuOnly() {
  return kokoroUnitsWithTail(Units::cpuOnly, Units::cpuOnly);
}
KokoroAneComputeUnits KokoroAneComputeUnits::aneTailGpu() {
  return kokoroUnitsWithTail(Units::cpuAndNeuralEngine, Units::cpuAndGPU);
}
KokoroAneComputeUnits KokoroAneComputeUnits::aneTailCpu() {
  return kokoroUnitsWithTail(Units::cpuAndNeuralEngine, Units::cpuOnly);
}

KokoroAneComputeUnits KokoroAneComputeUnits::defaultFor(int systemMajorVersion) {
  return systemMajorVersion >= 27 ? aneTailCpu() : aneTailGpu();
}

KokoroAneComputeUnits KokoroAneComputeUnits::fromPreset(TtsComputeUnitPreset preset,
                                                        int systemMajorVersion) {
  switch (preset) {
    case TtsComputeUnitPreset::allAne:
      return allAne();
    case TtsComputeUnitPreset::cpuAndGpu:
      return cpuAndGpu();
    case TtsComputeUnitPreset::cpuOnly:
      return cpuOnly();
    case TtsComputeUnitPreset::aneTailGpu:
      return aneTailGpu();
    case TtsComputeUnitPreset::default_:
      break;
  }
  return defaultFor(systemMajorVersion);
}

Units KokoroAneComputeUnits::forStage(KokoroAneStage stage) const {
  switch (stage) {
    case KokoroAneStage::albert:
      return albert;
    case KokoroAneStage::postAlbert:
      return postAlbert;
    case KokoroAneStage::alignment:
      return alignment;
    case KokoroAneStage::prosody:
      return prosody;
    case KokoroAneStage::noise:
      return noise;
    case KokoroAneStage::vocoder:
      return vocoder;
    case KokoroAneStage::tail:
      return tail;
  }
  return albert;
}

}  // namespace corvane
