#include "engine/enhancement/local_vqe_stream.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "engine/enhancement/local_vqe_error.h"
#include "platform/error/error.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_feature_value.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane {
namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

constexpr std::int64_t kLocalVqeOutputDelay = 256;

const std::vector<std::int64_t>* declaredShape(const platform::ml::MLFeatureDescription* feature) {
  if (!feature || !feature->multiArrayConstraint) return nullptr;
  return &feature->multiArrayConstraint->shape;
}

std::int64_t elementCount(const std::vector<std::int64_t>& shape) {
  std::int64_t count = 1;
  for (const std::int64_t dimension : shape) count *= dimension;
  return count;
}

std::shared_ptr<MLMultiArray> zeroArray(const std::vector<std::int64_t>& shape) {
  auto array = MLMultiArray::create(shape, MLMultiArrayDataType::float32);
  std::fill_n(static_cast<char*>(array->dataPointer()), array->storageByteCount(), 0);
  return array;
}

std::vector<float> readEnhanced(const MLMultiArray& array, std::int64_t count) {
  std::vector<float> samples(static_cast<std::size_t>(count), 0.0f);
  const std::int64_t available = std::min(count, array.count());
  if (array.dataType() == MLMultiArrayDataType::float32 && array.isPacked()) {
    std::copy_n(array.data<float>(), available, samples.begin());
  } else {
    for (std::int64_t i = 0; i < available; ++i) {
      samples[static_cast<std::size_t>(i)] = static_cast<float>(array.value(i));
    }
  }
  return samples;
}

}  // namespace

LocalVqeStream::LocalVqeStream(std::shared_ptr<const platform::ml::MLModel> model,
                               std::int64_t samplesPerCall)
    : model_(std::move(model)),
      samplesPerCall_(samplesPerCall),
      leadingSamplesToDrop_(kLocalVqeOutputDelay) {
  const platform::ml::MLModelDescription& description = model_->modelDescription();
  const auto* micShape = declaredShape(description.input("mic"));
  const auto* refShape = declaredShape(description.input("ref"));
  if (!micShape || !refShape) {
    throw LocalVqeError::modelLoadingFailed("model lacks 'mic'/'ref' inputs");
  }
  const std::int64_t perCall = elementCount(*micShape);
  if (perCall != samplesPerCall_ || *refShape != *micShape) {
    throw LocalVqeError::modelLoadingFailed("model consumes " + std::to_string(perCall) +
                                            " samples per call, expected " +
                                            std::to_string(samplesPerCall_));
  }
  micInput_ = zeroArray(*micShape);
  refInput_ = zeroArray(*refShape);
  for (const platform::ml::MLFeatureDescription& input : description.inputDescriptions) {
    if (input.name.rfind("in_", 0) != 0 || !input.multiArrayConstraint) continue;
    const std::string name = input.name.substr(3);
    if (!description.output("out_" + name)) {
      throw LocalVqeError::modelLoadingFailed("state '" + name + "' has no matching output");
    }
    stateNames_.push_back(name);
    stateShapes_[name] = input.multiArrayConstraint->shape;
  }
  if (stateNames_.empty()) {
    throw LocalVqeError::modelLoadingFailed("model exposes no in_*/out_* state tensors");
  }
  std::sort(stateNames_.begin(), stateNames_.end());
  makeInitialStates();
}

LocalVqeStream::~LocalVqeStream() = default;

void LocalVqeStream::makeInitialStates() {
  for (const std::string& name : stateNames_) states_[name] = zeroArray(stateShapes_.at(name));
}

std::size_t LocalVqeStream::queuedOperations() const {
  std::lock_guard guard(holdLock_);
  return operationWaiters_.size();
}

void LocalVqeStream::acquireOperation(const std::stop_token& stop) {
  std::unique_lock guard(holdLock_);
  if (stop.stop_requested()) throw platform::CancellationError();
  if (!operationInProgress_) {
    operationInProgress_ = true;
    return;
  }
  const std::uint64_t ticket = nextTicket_++;
  operationWaiters_.push_back(ticket);
  const bool handedOver =
      holdChanged_.wait(guard, stop, [&] { return granted_ && grantedTicket_ == ticket; });
  if (handedOver) {
    granted_ = false;
    return;
  }
  // Withdrawn while still queued: the callers behind it move up.
  operationWaiters_.erase(std::find(operationWaiters_.begin(), operationWaiters_.end(), ticket));
  throw platform::CancellationError();
}

void LocalVqeStream::releaseOperation() {
  {
    std::lock_guard guard(holdLock_);
    if (operationWaiters_.empty()) {
      operationInProgress_ = false;
      return;
    }
    // The hold passes straight to the first waiter, so no newcomer overtakes the queue.
    grantedTicket_ = operationWaiters_.front();
    granted_ = true;
    operationWaiters_.pop_front();
  }
  holdChanged_.notify_all();
}

template <typename Body>
auto LocalVqeStream::underHold(const std::stop_token& stop, Body&& body) {
  acquireOperation(stop);
  if (stop.stop_requested()) {
    releaseOperation();
    throw platform::CancellationError();
  }
  try {
    auto result = std::forward<Body>(body)();
    releaseOperation();
    return result;
  } catch (...) {
    resetState();
    releaseOperation();
    throw;
  }
}

void LocalVqeStream::resetState() {
  states_.clear();
  pendingMic_.clear();
  pendingRef_.clear();
  leadingSamplesToDrop_ = kLocalVqeOutputDelay;
  samplesIn_ = 0;
  samplesOut_ = 0;
}

void LocalVqeStream::reset(std::stop_token stop) {
  underHold(stop, [this] {
    resetState();
    return true;
  });
}

std::vector<float> LocalVqeStream::enhance(std::span<const float> mic,
                                           std::span<const float> reference, std::stop_token stop) {
  if (mic.size() != reference.size()) {
    throw LocalVqeError::lengthMismatch(static_cast<std::int64_t>(mic.size()),
                                        static_cast<std::int64_t>(reference.size()));
  }
  return underHold(stop, [&] {
    pendingMic_.insert(pendingMic_.end(), mic.begin(), mic.end());
    pendingRef_.insert(pendingRef_.end(), reference.begin(), reference.end());
    samplesIn_ += static_cast<std::int64_t>(mic.size());
    return consumeOutput(runBlocks(stop));
  });
}

std::vector<float> LocalVqeStream::flush(std::stop_token stop) {
  return underHold(stop, [&] {
    const std::int64_t owed = samplesIn_ - samplesOut_;
    if (owed <= 0) {
      resetState();
      return std::vector<float>{};
    }
    const auto pending = static_cast<std::int64_t>(pendingMic_.size());
    const std::int64_t padded =
        (pending + kLocalVqeOutputDelay + samplesPerCall_ - 1) / samplesPerCall_ * samplesPerCall_;
    pendingMic_.resize(static_cast<std::size_t>(padded), 0.0f);
    pendingRef_.resize(static_cast<std::size_t>(padded), 0.0f);
    std::vector<float> output = consumeOutput(runBlocks(stop));
    if (static_cast<std::int64_t>(output.size()) > owed)
      output.resize(static_cast<std::size_t>(owed));
    resetState();
    return output;
  });
}

std::vector<float> LocalVqeStream::runBlocks(const std::stop_token& stop) {
  std::vector<float> output;
  const auto block = static_cast<std::size_t>(samplesPerCall_);
  std::size_t offset = 0;
  for (; offset + block <= pendingMic_.size(); offset += block) {
    const std::vector<float> enhanced =
        predictBlock(std::span<const float>(pendingMic_).subspan(offset, block),
                     std::span<const float>(pendingRef_).subspan(offset, block), stop);
    output.insert(output.end(), enhanced.begin(), enhanced.end());
  }
  pendingMic_.erase(pendingMic_.begin(), pendingMic_.begin() + static_cast<std::ptrdiff_t>(offset));
  pendingRef_.erase(pendingRef_.begin(), pendingRef_.begin() + static_cast<std::ptrdiff_t>(offset));
  return output;
}

std::vector<float> LocalVqeStream::consumeOutput(std::vector<float> output) {
  if (leadingSamplesToDrop_ > 0) {
    const std::int64_t dropped =
        std::min(leadingSamplesToDrop_, static_cast<std::int64_t>(output.size()));
    output.erase(output.begin(), output.begin() + dropped);
    leadingSamplesToDrop_ -= dropped;
  }
  samplesOut_ += static_cast<std::int64_t>(output.size());
  return output;
}

std::vector<float> LocalVqeStream::predictBlock(std::span<const float> mic,
                                                std::span<const float> reference,
                                                const std::stop_token& stop) {
  if (stop.stop_requested()) throw platform::CancellationError();
  if (states_.empty()) makeInitialStates();
  std::copy(mic.begin(), mic.end(), micInput_->data<float>());
  std::copy(reference.begin(), reference.end(), refInput_->data<float>());

  using platform::ml::MLFeatureValue;
  platform::ml::MLDictionaryFeatureProvider::Dictionary features{
      {"mic", MLFeatureValue(micInput_)}, {"ref", MLFeatureValue(refInput_)}};
  for (const std::string& name : stateNames_) {
    features.emplace("in_" + name, MLFeatureValue(states_.at(name)));
  }
  std::shared_ptr<platform::ml::MLFeatureProvider> output;
  try {
    output = model_->prediction(platform::ml::MLDictionaryFeatureProvider(std::move(features)));
  } catch (const platform::CancellationError&) {
    throw;
  } catch (const std::exception& error) {
    if (stop.stop_requested()) throw platform::CancellationError();
    throw LocalVqeError::modelProcessingFailed(error.what());
  }
  if (stop.stop_requested()) throw platform::CancellationError();

  const auto arrayOf = [&](const std::string& name) -> std::shared_ptr<MLMultiArray> {
    const auto value = output->featureValue(name);
    return value ? value->multiArrayValue() : nullptr;
  };
  std::map<std::string, std::shared_ptr<MLMultiArray>> next;
  for (const std::string& name : stateNames_) {
    auto state = arrayOf("out_" + name);
    if (!state) throw LocalVqeError::modelProcessingFailed("missing state output '" + name + "'");
    next[name] = std::move(state);
  }
  const auto enhanced = arrayOf("enhanced");
  if (!enhanced) throw LocalVqeError::modelProcessingFailed("missing 'enhanced' output");
  // The model's outputs become the next block's states as they are, without a copy.
  states_.swap(next);
  return readEnhanced(*enhanced, samplesPerCall_);
}

}  // namespace corvane
