#include "engine/tts/kokoro/v3/kokoro_ane_v3_error.h"

namespace corvane {

KokoroAneV3Error KokoroAneV3Error::invalidInput(const std::string& message) {
  return {KokoroAneV3ErrorKind::invalidInput, message};
}

KokoroAneV3Error KokoroAneV3Error::missingOutput(const std::string& feature) {
  return {KokoroAneV3ErrorKind::missingOutput, "Missing Kokoro ANE-v3 model output: " + feature};
}

KokoroAneV3Error KokoroAneV3Error::missingModel(const std::string& name) {
  return {KokoroAneV3ErrorKind::missingModel, "Missing Kokoro ANE-v3 model: " + name};
}

}  // namespace corvane
