#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "engine/diarization/nemotron3/nemotron3_config.h"
#include "engine/models/download_progress.h"
#include "platform/ml/ml_compute_units.h"

namespace platform::ml {
class MLFeatureProvider;
class MLModel;
class MLMultiArray;
struct MLPredictionOptions;
}  // namespace platform::ml

namespace corvane {

class ANEMemoryOptimizer;
struct Nemotron3StreamingState;

// One loaded Nemotron 3 diarization model with every input array, output backing and option its
// steps reuse, and the model step itself: a chunk of log-mel frames with the speaker cache and
// FIFO in front of it, out the speaker probabilities of every packed frame at 80 ms and at 10 ms
// and the chunk's frame embeddings. Copies share the arrays and options; one caller at a time.
class Nemotron3Models {
 public:
  using Array = std::shared_ptr<platform::ml::MLMultiArray>;

  struct Output {
    std::vector<float> predictions;         // packed frames × numSpeakers
    std::vector<float> highResPredictions;  // packed frames × upsampleFactor × numSpeakers
    std::vector<float> chunkEmbeddings;     // window frames × preEncoderDims
    std::int64_t chunkLength = 0;           // valid model frames of the chunk, context included
    double inputPrepSeconds = 0;
    double predictSeconds = 0;
    double readbackSeconds = 0;
  };

  // Array errors are thrown (the aligned ones as DiarizerError) and nothing is built.
  Nemotron3Models(const Nemotron3Config& config, std::shared_ptr<platform::ml::MLModel> model,
                  std::vector<float> silenceEmbedding,
                  std::optional<std::vector<float>> preEncodeProjection,
                  double compilationDuration);

  // The monolithic graph: the model pre-encodes the chunk itself. Into `output`, whose lists
  // keep their storage from chunk to chunk.
  void run(std::span<const float> chunk, std::int64_t chunkLength,
           const Nemotron3StreamingState& state, const Nemotron3Config& config, Output& output);
  // The split graph: the pre-encoder runs here, and the model takes one packed sequence.
  // Nemotron3Error invalidState on a model built without the split arrays.
  void runSplit(std::span<const float> chunk, std::int64_t chunkLength,
                const Nemotron3StreamingState& state, const Nemotron3Config& config,
                Output& output);

  // One prediction with the shared options; backings the runtime refuses are dropped for good
  // after one retry without them.
  std::shared_ptr<platform::ml::MLFeatureProvider> predict(
      const platform::ml::MLFeatureProvider& input);
  // The array's values in order, into `values`.
  static void readFloats(const platform::ml::MLMultiArray& array, std::vector<float>& values);

  // The variant's model and weights from `cacheDirectory` (default: the engine's models folder),
  // fetched from the hub when missing or from another release.
  static Nemotron3Models loadFromHuggingFace(
      const Nemotron3Config& config, const std::optional<std::filesystem::path>& cacheDirectory,
      platform::ml::MLComputeUnits computeUnits, const ProgressHandler& progressHandler = {},
      std::stop_token stop = {});
  // A folder laid out flat: the model and the weight files side by side.
  static Nemotron3Models load(const Nemotron3Config& config, const std::filesystem::path& directory,
                              platform::ml::MLComputeUnits computeUnits);
  static Nemotron3Models load(const std::filesystem::path& modelURL,
                              const std::filesystem::path& weightsDirectory,
                              const Nemotron3Config& config,
                              platform::ml::MLComputeUnits computeUnits);

  const std::shared_ptr<platform::ml::MLModel>& model() const { return model_; }
  const std::vector<float>& silenceEmbedding() const { return *silenceEmbedding_; }
  const std::optional<std::vector<float>>& preEncodeProjection() const {
    return *preEncodeProjection_;
  }
  double compilationDuration() const { return compilationDuration_; }
  const Array& chunkArray() const { return chunkArray_; }
  const Array& spkcacheArray() const { return spkcacheArray_; }
  const Array& fifoArray() const { return fifoArray_; }
  const Array& chunkLengthArray() const { return chunkLengthArray_; }
  const Array& packedArray() const { return packedArray_; }
  const Array& attnBiasArray() const { return attnBiasArray_; }
  const Array& outputMaskArray() const { return outputMaskArray_; }
  const Array& predsBacking() const { return predsBacking_; }
  const Array& hiresBacking() const { return hiresBacking_; }
  const Array& embsBacking() const { return embsBacking_; }
  bool usesOutputBackings() const;

 private:
  void readOutputs(const platform::ml::MLFeatureProvider& result, const Nemotron3Config& config,
                   Output& output) const;

  std::shared_ptr<platform::ml::MLModel> model_;
  std::shared_ptr<const std::vector<float>> silenceEmbedding_;
  std::shared_ptr<const std::optional<std::vector<float>>> preEncodeProjection_;
  double compilationDuration_ = 0;
  std::shared_ptr<ANEMemoryOptimizer> memoryOptimizer_;
  Array chunkArray_;
  Array chunkLengthArray_;
  Array spkcacheArray_;
  Array spkcacheLengthArray_;
  Array fifoArray_;
  Array fifoLengthArray_;
  Array packedArray_;
  Array attnBiasArray_;
  Array outputMaskArray_;
  Array predsBacking_;
  Array hiresBacking_;
  Array embsBacking_;
  std::shared_ptr<platform::ml::MLPredictionOptions> predictionOptions_;
  // Made once over the long-lived arrays: a provider hands a prediction whatever they hold then.
  std::shared_ptr<const platform::ml::MLFeatureProvider> input_;
};

}  // namespace corvane
