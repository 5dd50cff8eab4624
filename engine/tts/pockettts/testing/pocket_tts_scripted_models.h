#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/tts/pockettts/pocket_tts_layer_keys.h"
#include "engine/tts/pockettts/pocket_tts_mimi_keys.h"
#include "platform/ml/testing/scripted_model.h"

namespace platform::ml {
class MLModel;
}

namespace corvane::testing {

// Scripted stand-ins of the key-value pipeline's five models with the real input names, over a
// combined cache of `layers` layers. What they compute is simple enough to check by hand:
// - cond_step / cond_prefill advance the positions by the vectors consumed and record the first
//   value of every vector fed;
// - flowlm_step gives a transformer output filled with the cache position and an end-of-speech
//   logit of 0 from `eosAtPosition` on (-10 before);
// - the flow decoder gives latent[i] = transformer_out[0] + latent_init[i];
// - the Mimi decoder gives 1920 samples of latent[0] + its state "conv0_prev", whose next value
//   (output "conv0_prev_next") is one more.
class PocketTtsScriptedModels {
 public:
  explicit PocketTtsScriptedModels(int layers = 2, std::string folder = "/models/pocket");
  ~PocketTtsScriptedModels();

  std::shared_ptr<platform::ml::MLModel> condStep() const;
  std::shared_ptr<platform::ml::MLModel> condPrefill() const;
  std::shared_ptr<platform::ml::MLModel> flowLMStep() const;
  std::shared_ptr<platform::ml::MLModel> flowDecoder() const;
  std::shared_ptr<platform::ml::MLModel> mimiDecoder() const;

  PocketTtsLayerKeys conditionerKeys() const;
  PocketTtsLayerKeys flowLMKeys() const;
  PocketTtsMimiKeys mimiKeys() const;

  // First value of each conditioning vector fed, in order, over both conditioners.
  std::vector<float> conditionedValues;
  // "valid_len" of every cond_prefill prediction.
  std::vector<float> prefillLengths;
  int condStepPredictions = 0;
  int flowLMPredictions = 0;
  // Whether "bos_emb" reached the flow language model at its last step.
  bool sawBosEmbedding = false;
  int eosAtPosition = 1000;

 private:
  int layers_;
  std::string folder_;
  std::vector<std::unique_ptr<platform::ml::testing::ScriptedModel>> models_;
};

}  // namespace corvane::testing
