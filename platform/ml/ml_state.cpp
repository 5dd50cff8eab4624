#include "platform/ml/ml_state.h"

#include "platform/ml/ml_model_error.h"

namespace platform::ml {

std::shared_ptr<MLState> MLState::create(const std::vector<MLFeatureDescription>& descriptions) {
  std::shared_ptr<MLState> state(new MLState());
  for (const MLFeatureDescription& description : descriptions) {
    if (!description.stateConstraint) {
      throw MLModelError(MLModelErrorKind::generic,
                         "State " + description.name + " has no buffer description");
    }
    state->buffers_.push_back(Buffer{description.name,
                                     MLMultiArray::create(description.stateConstraint->bufferShape,
                                                          description.stateConstraint->dataType),
                                     nullptr});
  }
  return state;
}

std::vector<std::string> MLState::names() const {
  std::vector<std::string> names;
  for (const Buffer& buffer : buffers_) names.push_back(buffer.name);
  return names;
}

MLState::Buffer* MLState::find(std::string_view name) {
  for (Buffer& buffer : buffers_) {
    if (buffer.name == name) return &buffer;
  }
  return nullptr;
}

MLMultiArray& MLState::spareOf(Buffer& buffer) {
  if (!buffer.spare) {
    buffer.spare = MLMultiArray::create(buffer.current->shape(), buffer.current->dataType());
  }
  return *buffer.spare;
}

MLState::Buffer& MLState::bufferNamed(std::string_view name) {
  Buffer* buffer = find(name);
  if (buffer == nullptr) {
    throw MLModelError(MLModelErrorKind::featureType,
                       "The model state has no tensor named " + std::string(name));
  }
  return *buffer;
}

}  // namespace platform::ml
