#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "engine/tts/pockettts/pocket_tts_voice_data.h"

namespace platform::ml {
class MLModel;
class MLState;
}  // namespace platform::ml

namespace corvane {

// The two functions of the stateful multifunction model, each loaded as a model.
struct PocketTtsStateModels {
  std::shared_ptr<const platform::ml::MLModel> prefill;
  std::shared_ptr<const platform::ml::MLModel> generate;
};

// The stateful flow language model: its key and value caches live in one model state, shared by
// the prefill and generate functions, and are saved and restored in half precision so that a
// voice is conditioned once per session.
class PocketTtsStateEngine {
 public:
  struct Fp16Snapshot {
    // One list per layer: the raw half-precision bits of "k_cache" + i / "v_cache" + i.
    std::vector<std::vector<std::uint16_t>> kBuffers;
    std::vector<std::vector<std::uint16_t>> vBuffers;
    float position = 0;

    bool operator==(const Fp16Snapshot&) const = default;
  };

  struct StateError : std::runtime_error {
    struct StateBufferMismatch {
      std::string name;
      std::int64_t expected;
      std::int64_t actual;
    };
    struct UnsupportedStateLayout {
      std::string name;
    };
    struct MissingOutput {
      std::string name;
    };
    using Case = std::variant<StateBufferMismatch, UnsupportedStateLayout, MissingOutput>;

    explicit StateError(Case value);
    Case value;
  };

  struct GenerateResult {
    std::vector<float> latent;
    float eosLogit = 0;
  };

  // Makes the shared state from the generate function; position 0.
  PocketTtsStateEngine(PocketTtsStateModels models, int layers);

  const PocketTtsStateModels& models() const { return models_; }
  int layers() const { return layers_; }
  float position() const;

  void restore(const Fp16Snapshot& snapshot);
  void reset();
  Fp16Snapshot snapshot();
  // `count` vectors of 1024 values, in windows of at most 256.
  void prefill(const std::vector<float>& conditioning, std::int64_t count);
  GenerateResult generate(const std::vector<float>& sequence, const std::vector<float>& latentInit);

  // A built-in voice's cache snapshot in the state's half-precision layout.
  static Fp16Snapshot makeFp16Snapshot(
      const std::vector<PocketTtsVoiceCacheSnapshot::LayerCache>& layers, std::int64_t cacheSeqLen,
      int modelLayers);

 private:
  void writeBuffer(const std::string& name, const std::vector<std::uint16_t>& bits);
  std::vector<std::uint16_t> readBuffer(const std::string& name);

  mutable std::mutex mutex_;
  PocketTtsStateModels models_;
  std::shared_ptr<platform::ml::MLState> mlState_;
  int layers_;
  float position_ = 0;
};

}  // namespace corvane
