#include "platform/ml/onnx/onnx_model_engine.h"

#include <onnxruntime_cxx_api.h>
#include <onnxruntime_session_options_config_keys.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "platform/ml/compiled_model_manifest.h"
#include "platform/ml/element_copy.h"
#include "platform/ml/ml_model_error.h"
#include "platform/ml/onnx/onnx_environment.h"
#include "platform/ml/onnx/onnx_file_check.h"
#include "platform/ml/onnx/onnx_model_description.h"
#include "platform/ml/onnx/onnx_port.h"
#include "platform/ml/onnx/prediction_output.h"
#include "platform/ml/shape_text.h"

namespace platform::ml::onnx {
namespace {

namespace fs = std::filesystem;

std::int64_t elementCount(std::span<const std::int64_t> shape) {
  std::int64_t count = 1;
  for (const std::int64_t dimension : shape) count *= dimension;
  return count;
}

// Runtime tensors over memory we hold, kept while the same memory and shape come back, so the
// steady state of a caller that reuses its arrays makes no new runtime values.
class TensorCache {
 public:
  OrtValue* tensorOver(void* data, std::span<const std::int64_t> shape, const OnnxPort& port,
                       const Ort::MemoryInfo& memory) {
    for (Entry& entry : entries_) {
      if (entry.data == data && entry.value && std::ranges::equal(entry.shape, shape)) {
        return entry.value;
      }
    }
    Entry& entry = entries_[next_];
    next_ = (next_ + 1) % entries_.size();
    const auto bytes =
        static_cast<std::size_t>(elementCount(shape)) * elementKindSize(port.graphKind);
    entry.value =
        Ort::Value::CreateTensor(memory, data, bytes, shape.data(), shape.size(),
                                 static_cast<ONNXTensorElementDataType>(port.elementType));
    entry.data = data;
    entry.shape.assign(shape.begin(), shape.end());
    return entry.value;
  }

 private:
  struct Entry {
    const void* data = nullptr;
    std::vector<std::int64_t> shape;
    Ort::Value value{nullptr};
  };
  std::array<Entry, 4> entries_;
  std::size_t next_ = 0;
};

enum class Route { runtime, backing, backingCopy, state, stateCopy };

// Everything one prediction needs besides the session. A call borrows a context for its whole
// run, so concurrent predictions never share one.
struct CallContext {
  CallContext(std::size_t inputs, std::size_t outputs)
      : inputValues(inputs),
        inputHolders(inputs),
        inputCaches(inputs),
        inputScratch(inputs),
        outputValues(outputs),
        outputOwners(outputs),
        outputCaches(outputs),
        routes(outputs),
        targets(outputs),
        stateBuffers(outputs) {
    inputRanges.reserve(inputs);
  }

  std::shared_ptr<PredictionOutput> takeOutputProvider() {
    for (const auto& pooled : providers) {
      // Taking a reference is an acquire-release update of the count, so it also sees
      // everything a caller did before dropping its own reference; only the pool and this copy
      // left means nobody outside holds the provider.
      std::shared_ptr<PredictionOutput> candidate = pooled;
      if (candidate.use_count() == 2) {
        candidate->clear();
        return candidate;
      }
    }
    providers.push_back(std::make_shared<PredictionOutput>());
    return providers.back();
  }

  void finish() {
    for (auto& holder : inputHolders) holder.reset();
    for (auto& owner : outputOwners) {
      if (owner) owner = Ort::Value(nullptr);
    }
  }

  std::vector<const OrtValue*> inputValues;
  std::vector<std::shared_ptr<MLMultiArray>> inputHolders;
  std::vector<TensorCache> inputCaches;
  std::vector<std::vector<std::byte>> inputScratch;
  std::vector<std::pair<const std::byte*, const std::byte*>> inputRanges;
  std::vector<OrtValue*> outputValues;
  std::vector<Ort::Value> outputOwners;
  std::vector<TensorCache> outputCaches;
  std::vector<Route> routes;
  // The backing or state tensor each output goes to; the pointed-to handles outlive the call.
  std::vector<const std::shared_ptr<MLMultiArray>*> targets;
  std::vector<MLState::Buffer*> stateBuffers;
  std::vector<std::int64_t> strides;
  std::vector<std::shared_ptr<PredictionOutput>> providers;
  Ort::RunOptions runOptions;
};

void packedStridesInto(std::span<const std::int64_t> shape, std::vector<std::int64_t>& strides) {
  strides.resize(shape.size());
  std::int64_t stride = 1;
  for (std::size_t i = shape.size(); i > 0; --i) {
    strides[i - 1] = stride;
    stride *= std::max<std::int64_t>(shape[i - 1], 1);
  }
}

class OnnxModelEngine final : public ModelEngine {
 public:
  OnnxModelEngine(std::shared_ptr<const void> keepAlive, Ort::Session session,
                  std::vector<OnnxPort> inputs, std::vector<OnnxPort> outputs,
                  MLModelDescription description)
      : keepAlive_(std::move(keepAlive)),
        session_(std::move(session)),
        memory_(Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault)),
        inputs_(std::move(inputs)),
        outputs_(std::move(outputs)),
        description_(std::move(description)) {
    for (const OnnxPort& port : inputs_) inputNames_.push_back(port.name.c_str());
    for (const OnnxPort& port : outputs_) outputNames_.push_back(port.name.c_str());
  }
  // Contexts this engine left in threads' caches are freed when those threads end or need the
  // room; they hold no reference to the engine.
  ~OnnxModelEngine() override = default;
  OnnxModelEngine(const OnnxModelEngine&) = delete;
  OnnxModelEngine& operator=(const OnnxModelEngine&) = delete;

  const MLModelDescription& description() const override { return description_; }

  std::shared_ptr<MLFeatureProvider> predict(const MLFeatureProvider& input,
                                             const MLPredictionOptions& options,
                                             MLState* state) override {
    checkState(state);
    std::unique_ptr<CallContext> context = acquire();
    struct Return {
      OnnxModelEngine& engine;
      std::unique_ptr<CallContext>& context;
      ~Return() {
        context->finish();
        engine.release(std::move(context));
      }
    } giveBack{*this, context};
    CallContext& call = *context;

    bindInputs(call, input, state);
    bindOutputs(call, options, state);
    run(call);
    return collectOutputs(call);
  }

 private:
  // Contexts wait in a small per-thread cache keyed by engine, so the common case of a thread
  // that predicts with a few models in turn takes no lock and no atomic operation.
  struct ThreadContexts {
    struct Slot {
      std::uint64_t engine = 0;
      std::unique_ptr<CallContext> context;
    };
    std::array<Slot, 8> slots;
    std::size_t nextEviction = 0;
  };
  static ThreadContexts& threadContexts() {
    thread_local ThreadContexts contexts;
    return contexts;
  }

  std::unique_ptr<CallContext> acquire() {
    for (auto& slot : threadContexts().slots) {
      if (slot.engine == id_ && slot.context) return std::move(slot.context);
    }
    return std::make_unique<CallContext>(inputs_.size(), outputs_.size());
  }

  void release(std::unique_ptr<CallContext> context) {
    ThreadContexts& contexts = threadContexts();
    for (auto& slot : contexts.slots) {
      if ((slot.engine == id_ && !slot.context) || slot.engine == 0) {
        slot.engine = id_;
        slot.context = std::move(context);
        return;
      }
    }
    // Full: the context of some other engine (or a second one of this) makes room.
    auto& slot = contexts.slots[contexts.nextEviction];
    contexts.nextEviction = (contexts.nextEviction + 1) % contexts.slots.size();
    slot.engine = id_;
    slot.context = std::move(context);
  }

  void checkState(MLState* state) const {
    if (description_.stateDescriptions.empty()) {
      if (state != nullptr) {
        throw MLModelError(MLModelErrorKind::generic, "The model has no state to predict with");
      }
      return;
    }
    if (state == nullptr) {
      throw MLModelError(MLModelErrorKind::generic, "The stateful model needs an MLState");
    }
    for (const MLFeatureDescription& description : description_.stateDescriptions) {
      MLState::Buffer* buffer = state->find(description.name);
      if (buffer == nullptr) {
        throw MLModelError(MLModelErrorKind::featureType,
                           "The state has no tensor named " + description.name);
      }
      if (buffer->current->shape() != description.stateConstraint->bufferShape ||
          buffer->current->dataType() != description.stateConstraint->dataType) {
        throw MLModelError(MLModelErrorKind::featureType,
                           "The state tensor " + description.name + " does not fit the model");
      }
    }
  }

  static void checkShape(const OnnxPort& port, const MLMultiArray& array) {
    const auto& shape = array.shape();
    if (port.scalar) {
      if (array.count() != 1) {
        throw MLModelError(MLModelErrorKind::featureType, "Feature " + port.name + " has shape " +
                                                              shapeText(shape) +
                                                              " but the model expects one value");
      }
      return;
    }
    bool fits = shape.size() == port.graphShape.size();
    for (std::size_t i = 0; fits && i < shape.size(); ++i) {
      fits = port.graphShape[i] < 0 || port.graphShape[i] == shape[i];
    }
    const MLMultiArrayShapeConstraint& constraint = port.constraint;
    if (fits && constraint.type == MLMultiArrayShapeConstraintType::enumerated) {
      fits = std::ranges::find(constraint.enumeratedShapes, shape) !=
             constraint.enumeratedShapes.end();
    }
    if (fits && constraint.type == MLMultiArrayShapeConstraintType::range) {
      for (std::size_t i = 0; fits && i < shape.size(); ++i) {
        const MLSizeRange& range = constraint.sizeRangeForDimension[i];
        fits =
            shape[i] >= range.lowerBound && (range.upperBound < 0 || shape[i] <= range.upperBound);
      }
    }
    if (!fits) {
      throw MLModelError(MLModelErrorKind::featureType,
                         "Feature " + port.name + " has shape " + shapeText(shape) +
                             ", which the model does not accept (expected " +
                             shapeText(port.graphShape) + ")");
    }
  }

  void bindInputs(CallContext& call, const MLFeatureProvider& input, MLState* state) {
    call.inputRanges.clear();
    for (std::size_t i = 0; i < inputs_.size(); ++i) {
      const OnnxPort& port = inputs_[i];
      if (!port.stateName.empty()) {
        call.inputHolders[i] = state->find(port.stateName)->current;
      } else {
        auto value = input.featureValue(port.name);
        if (!value || !value->multiArrayValue()) {
          throw MLModelError(MLModelErrorKind::featureType,
                             "Feature " + port.name + " is required but not specified.");
        }
        call.inputHolders[i] = std::move(*value).multiArrayValue();
      }
      const MLMultiArray& array = *call.inputHolders[i];
      checkShape(port, array);
      const auto* begin = static_cast<const std::byte*>(array.dataPointer());
      call.inputRanges.emplace_back(begin, begin + array.storageByteCount());
      call.inputValues[i] = bindInput(call, i, port, array);
    }
  }

  const OrtValue* bindInput(CallContext& call, std::size_t index, const OnnxPort& port,
                            const MLMultiArray& array) {
    const std::span<const std::int64_t> shape =
        port.scalar ? std::span<const std::int64_t>() : std::span(array.shape());
    if (elementKindOf(array.dataType()) == port.graphKind && array.isPacked()) {
      return call.inputCaches[index].tensorOver(array.dataPointer(), shape, port, memory_);
    }
    // Padded strides or another element type: pack a dense copy of the graph's type.
    auto& scratch = call.inputScratch[index];
    const auto bytes = static_cast<std::size_t>(array.count()) * elementKindSize(port.graphKind);
    if (scratch.size() < bytes) scratch.resize(bytes);
    packedStridesInto(array.shape(), call.strides);
    copyElements(array.dataPointer(), elementKindOf(array.dataType()), array.strides(),
                 scratch.data(), port.graphKind, call.strides, array.shape());
    return call.inputCaches[index].tensorOver(scratch.data(), shape, port, memory_);
  }

  bool overlapsInputs(const CallContext& call, const MLMultiArray& array) const {
    const auto* begin = static_cast<const std::byte*>(array.dataPointer());
    const auto* end = begin + array.storageByteCount();
    return std::ranges::any_of(call.inputRanges, [&](const auto& range) {
      return begin < range.second && range.first < end;
    });
  }

  bool bindsDirectly(const CallContext& call, const OnnxPort& port,
                     const MLMultiArray& array) const {
    return elementKindOf(array.dataType()) == port.graphKind && array.isPacked() &&
           !overlapsInputs(call, array);
  }

  void bindOutputs(CallContext& call, const MLPredictionOptions& options, MLState* state) {
    for (std::size_t i = 0; i < outputs_.size(); ++i) {
      const OnnxPort& port = outputs_[i];
      call.outputValues[i] = nullptr;
      call.routes[i] = Route::runtime;
      const std::shared_ptr<MLMultiArray>* target = nullptr;
      if (!port.stateName.empty()) {
        MLState::Buffer* buffer = state->find(port.stateName);
        call.stateBuffers[i] = buffer;
        state->spareOf(*buffer);
        target = &buffer->spare;
        call.routes[i] = Route::stateCopy;
      } else if (const auto found = options.outputBackings.find(port.name);
                 found != options.outputBackings.end() && found->second) {
        target = &found->second;
        call.routes[i] = Route::backingCopy;
      }
      if (target != nullptr && bindsDirectly(call, port, **target)) {
        MLMultiArray& array = **target;
        const std::span<const std::int64_t> shape =
            port.scalar ? std::span<const std::int64_t>() : std::span(array.shape());
        call.outputValues[i] =
            call.outputCaches[i].tensorOver(array.dataPointer(), shape, port, memory_);
        call.routes[i] = call.routes[i] == Route::stateCopy ? Route::state : Route::backing;
      }
      call.targets[i] = target;
    }
  }

  void run(CallContext& call) {
    const OrtApi& api = Ort::GetApi();
    OrtStatus* status =
        api.Run(session_, call.runOptions, inputNames_.data(), call.inputValues.data(),
                inputs_.size(), outputNames_.data(), outputs_.size(), call.outputValues.data());
    // Whatever the runtime allocated is owned from here on, also after a failure.
    for (std::size_t i = 0; i < outputs_.size(); ++i) {
      const Route route = call.routes[i];
      if (route == Route::runtime || route == Route::backingCopy || route == Route::stateCopy) {
        call.outputOwners[i] = Ort::Value(call.outputValues[i]);
      }
    }
    if (status != nullptr) {
      const std::string message = api.GetErrorMessage(status);
      api.ReleaseStatus(status);
      throw MLModelError(MLModelErrorKind::generic,
                         "Prediction failed: " + runtimeErrorText(message));
    }
  }

  std::shared_ptr<MLFeatureProvider> collectOutputs(CallContext& call) {
    // Copies first: a backing that does not fit fails the call before any state moves on.
    for (std::size_t i = 0; i < outputs_.size(); ++i) {
      if (call.routes[i] == Route::backingCopy || call.routes[i] == Route::stateCopy) {
        copyInto(call, outputs_[i], call.outputOwners[i], **call.targets[i]);
      }
    }
    auto provider = call.takeOutputProvider();
    for (std::size_t i = 0; i < outputs_.size(); ++i) {
      switch (call.routes[i]) {
        case Route::runtime:
          provider->add(outputs_[i].name, wrap(outputs_[i], std::move(call.outputOwners[i])));
          break;
        case Route::backing:
        case Route::backingCopy:
          provider->add(outputs_[i].name, *call.targets[i]);
          break;
        case Route::state:
        case Route::stateCopy:
          MLState::commit(*call.stateBuffers[i]);
          break;
      }
    }
    return provider;
  }

  static std::vector<std::int64_t> shapeOf(const OnnxPort& port, const Ort::Value& value) {
    if (port.scalar) return {1};
    return value.GetTensorTypeAndShapeInfo().GetShape();
  }

  void copyInto(CallContext& call, const OnnxPort& port, Ort::Value& value, MLMultiArray& target) {
    const auto shape = shapeOf(port, value);
    if (shape != target.shape()) {
      throw MLModelError(MLModelErrorKind::featureType,
                         "Output backing for " + port.name + " has shape " +
                             shapeText(target.shape()) + " but the model produced " +
                             shapeText(shape));
    }
    packedStridesInto(shape, call.strides);
    copyElements(value.GetTensorRawData(), port.graphKind, call.strides, target.dataPointer(),
                 elementKindOf(target.dataType()), target.strides(), shape);
  }

  // A runtime-allocated output handed over without a copy where its type is one callers read.
  static std::shared_ptr<MLMultiArray> wrap(const OnnxPort& port, Ort::Value value) {
    auto shape = shapeOf(port, value);
    auto strides = packedStrides(shape);
    if (elementKindOf(port.arrayType) == port.graphKind) {
      void* data = value.GetTensorMutableRawData();
      auto owner = std::make_shared<Ort::Value>(std::move(value));
      return MLMultiArray::create(data, std::move(shape), port.arrayType, std::move(strides),
                                  [owner](void*) {});
    }
    auto array = MLMultiArray::create(shape, port.arrayType);
    copyElements(value.GetTensorRawData(), port.graphKind, strides, array->dataPointer(),
                 elementKindOf(port.arrayType), array->strides(), shape);
    return array;
  }

  // What the session's weights point into; declared first so it goes after the session.
  std::shared_ptr<const void> keepAlive_;
  Ort::Session session_;
  Ort::MemoryInfo memory_;
  std::vector<OnnxPort> inputs_;
  std::vector<OnnxPort> outputs_;
  std::vector<const char*> inputNames_;
  std::vector<const char*> outputNames_;
  MLModelDescription description_;
  static inline std::atomic<std::uint64_t> nextId_{1};
  const std::uint64_t id_ = nextId_++;
};

OnnxPort readPort(const std::string& name, const Ort::TypeInfo& typeInfo,
                  const std::string& origin) {
  if (typeInfo.GetONNXType() != ONNX_TYPE_TENSOR) {
    throw MLModelError(MLModelErrorKind::generic,
                       "Feature " + name + " of " + origin + " is not a tensor");
  }
  const auto tensor = typeInfo.GetTensorTypeAndShapeInfo();
  const auto type = onnxPortType(tensor.GetElementType());
  if (!type) {
    throw MLModelError(MLModelErrorKind::generic,
                       "Feature " + name + " of " + origin + " has an unsupported element type " +
                           std::to_string(static_cast<int>(tensor.GetElementType())));
  }
  OnnxPort port;
  port.name = name;
  port.elementType = tensor.GetElementType();
  port.graphKind = type->graphKind;
  port.arrayType = type->arrayType;
  port.graphShape = tensor.GetShape();
  for (std::int64_t& dimension : port.graphShape) dimension = std::max<std::int64_t>(dimension, -1);
  port.scalar = port.graphShape.empty();
  return port;
}

void addRuntimeMetadata(const Ort::Session& session, MLModelMetadata& metadata) {
  Ort::AllocatorWithDefaultOptions allocator;
  const Ort::ModelMetadata runtimeMetadata = session.GetModelMetadata();
  for (const auto& key : runtimeMetadata.GetCustomMetadataMapKeysAllocated(allocator)) {
    const std::string name = key.get();
    if (metadata.creatorDefined.contains(name)) continue;
    metadata.creatorDefined[name] =
        runtimeMetadata.LookupCustomMetadataMapAllocated(name.c_str(), allocator).get();
  }
}

}  // namespace

std::unique_ptr<ModelEngine> loadOnnxModelEngine(const fs::path& folder,
                                                 const MLModelConfiguration& configuration) {
  const fs::path descriptionFile = folder / CompiledModelManifest::kCompiledFileName;
  if (!fs::is_directory(folder)) {
    throw MLModelError(MLModelErrorKind::io, "No compiled model at " + folder.string());
  }
  if (!fs::is_regular_file(descriptionFile)) {
    throw MLModelError(MLModelErrorKind::io,
                       "The folder " + folder.string() + " is not a compiled model: " +
                           std::string(CompiledModelManifest::kCompiledFileName) + " is missing");
  }
  const CompiledModelManifest manifest = CompiledModelManifest::read(descriptionFile);
  const CompiledModelManifest::Function& function = manifest.function(configuration.functionName);
  const fs::path modelFile = folder / function.file;
  const std::string origin = modelFile.string();
  if (!fs::is_regular_file(modelFile)) {
    throw MLModelError(MLModelErrorKind::io,
                       "The compiled model " + folder.string() + " has no file " + function.file);
  }
  const std::string bytes = readOnnxModel(modelFile, folder);
  // The session is made from the bytes just checked, so the file cannot change in between;
  // external data resolves against the model folder.
  return loadOnnxGraphEngine(bytes, modelFile.parent_path(), function, manifest.metadata, origin,
                             nullptr);
}

std::unique_ptr<ModelEngine> loadOnnxGraphEngine(std::string_view bytes,
                                                 const fs::path& externalDataFolder,
                                                 const CompiledModelManifest::Function& function,
                                                 MLModelMetadata metadata,
                                                 const std::string& origin,
                                                 std::shared_ptr<const void> keepAlive) {
  Ort::SessionOptions options = baseSessionOptions();
  options.AddConfigEntry(kOrtSessionOptionsModelExternalInitializersFileFolderPath,
                         externalDataFolder.c_str());
  std::optional<Ort::Session> session;
  try {
    session.emplace(onnxEnvironment(), bytes.data(), bytes.size(), options);
  } catch (const Ort::Exception& error) {
    throwLoadError(error.what(), origin);
  }

  Ort::AllocatorWithDefaultOptions allocator;
  std::vector<OnnxPort> inputs;
  std::vector<OnnxPort> outputs;
  for (std::size_t i = 0; i < session->GetInputCount(); ++i) {
    inputs.push_back(readPort(session->GetInputNameAllocated(i, allocator).get(),
                              session->GetInputTypeInfo(i), origin));
  }
  for (std::size_t i = 0; i < session->GetOutputCount(); ++i) {
    outputs.push_back(readPort(session->GetOutputNameAllocated(i, allocator).get(),
                               session->GetOutputTypeInfo(i), origin));
  }

  addRuntimeMetadata(*session, metadata);
  MLModelDescription description =
      describeOnnxModel(inputs, outputs, function, std::move(metadata), origin);
  return std::make_unique<OnnxModelEngine>(std::move(keepAlive), std::move(*session),
                                           std::move(inputs), std::move(outputs),
                                           std::move(description));
}

}  // namespace platform::ml::onnx
