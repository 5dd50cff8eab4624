#pragma once

#include "engine/tts/frontend/tts_compute_unit_preset.h"
#include "engine/tts/kokoro/kokoro_ane_synthesis_result.h"
#include "platform/ml/ml_compute_units.h"

namespace corvane {

// The running system's version, which a few runtime defects and defaults depend on. The host
// here reports none (0.0): no defect applies and every default is the newest generation's.
struct KokoroAneSystemVersion {
  int major = 0;
  int minor = 0;
};

// The compute units of each Kokoro stage model.
struct KokoroAneComputeUnits {
  using Units = platform::ml::MLComputeUnits;

  Units albert = Units::cpuAndNeuralEngine;
  Units postAlbert = Units::cpuAndNeuralEngine;
  Units alignment = Units::cpuAndNeuralEngine;
  Units prosody = Units::cpuAndNeuralEngine;
  Units noise = Units::cpuAndGPU;
  Units vocoder = Units::cpuAndNeuralEngine;
  Units tail = Units::cpuAndGPU;

  bool operator==(const KokoroAneComputeUnits&) const = default;

  static KokoroAneComputeUnits allAne();
  static KokoroAneComputeUnits cpuAndGpu();
  static KokoroAneComputeUnits cpuOnly();
  static KokoroAneComputeUnits aneTailGpu();
  static KokoroAneComputeUnits aneTailCpu();

  // The noise and tail stages lose precision on the neural engine from system major version 27
  // on; the host here reports no such version, so production asks for defaultFor(0).
  static KokoroAneComputeUnits defaultFor(int systemMajorVersion);
  static KokoroAneComputeUnits defaultUnits() { return defaultFor(0); }
  static KokoroAneComputeUnits fromPreset(TtsComputeUnitPreset preset, int systemMajorVersion = 0);

  Units forStage(KokoroAneStage stage) const;
};

}  // namespace corvane
