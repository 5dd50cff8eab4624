#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ml/ml_model_description.h"
#include "platform/ml/ml_multi_array.h"

namespace platform::ml {

// The tensors a stateful model keeps between predictions, by state name (made by
// MLModel::makeState). One state may serve every function of a multifunction model. A
// prediction with the state and withMultiArray take turns: neither sees the other half done.
class MLState {
 public:
  // Zero-filled buffers of the described shapes and types. Throws MLModelError(generic) for a
  // description without a state constraint.
  static std::shared_ptr<MLState> create(const std::vector<MLFeatureDescription>& descriptions);

  MLState(const MLState&) = delete;
  MLState& operator=(const MLState&) = delete;

  std::vector<std::string> names() const;

  // Runs `handler` with the named state tensor (an MLMultiArray& it may read and write) and
  // returns what it returns. Throws MLModelError(featureType) for an unknown name.
  template <typename Handler>
  decltype(auto) withMultiArray(std::string_view name, Handler&& handler) {
    const std::lock_guard lock(mutex_);
    return handler(*bufferNamed(name).current);
  }

  // For model engines: a prediction holds the lock, reads `current`, has the model write the
  // new values into `spare` and then swaps the two, so a failed prediction leaves the state as
  // it was.
  struct Buffer {
    std::string name;
    std::shared_ptr<MLMultiArray> current;
    std::shared_ptr<MLMultiArray> spare;  // made on first use
  };
  std::recursive_mutex& mutex() { return mutex_; }
  Buffer* find(std::string_view name);
  MLMultiArray& spareOf(Buffer& buffer);
  static void commit(Buffer& buffer) { std::swap(buffer.current, buffer.spare); }

 private:
  MLState() = default;
  Buffer& bufferNamed(std::string_view name);

  std::recursive_mutex mutex_;
  std::vector<Buffer> buffers_;
};

}  // namespace platform::ml
