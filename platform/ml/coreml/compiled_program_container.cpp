#include "platform/ml/coreml/compiled_program_container.h"

#include "platform/ml/ml_model_error.h"
#include "platform/text/number_text.h"

namespace platform::ml::coreml {
namespace {

constexpr std::size_t kContainerModelTypeAt = 0x00;
constexpr std::size_t kContainerFormatVersionAt = 0x04;
constexpr std::size_t kContainerDescriptionSizeAt = 0x4B;
constexpr std::size_t kContainerDescriptionAt = 0x53;
constexpr std::size_t kContainerTargetAt = 0x1C;
constexpr std::string_view kContainerTarget = "generic";
constexpr std::size_t kContainerTrailerSize = 16;

template <typename T>
T containerFieldAt(std::string_view bytes, std::size_t at) {
  T value = 0;
  for (std::size_t i = sizeof(T); i > 0; --i) {
    value = static_cast<T>((value << 8) | static_cast<unsigned char>(bytes[at + i - 1]));
  }
  return value;
}

// The model types a container's first field may name besides an ML Program: pipelines,
// regressors and classifiers, the NeuralNetwork format, feature transforms, the built-in text,
// vision and sound models, and serialised models.
bool isOtherModelType(std::uint32_t type) {
  return (type >= 200 && type <= 202) || (type >= 300 && type <= 304) ||
         (type >= 400 && type <= 404) || type == 500 || type == 501 || type == 555 || type == 556 ||
         type == 560 || (type >= 600 && type <= 610) || type == 900 ||
         (type >= 2000 && type <= 2006) || type == 3000;
}

[[noreturn]] void refuseModelType(std::uint32_t modelType, const std::string& origin) {
  throw MLModelError(MLModelErrorKind::io,
                     "The compiled model " + origin + " is of model type " +
                         platform::text::integerText(modelType) +
                         ", not an ML Program; only ML Programs run here (not the older "
                         "NeuralNetwork format, pipelines or other model types)");
}

template <typename T>
void putContainerField(std::string& bytes, std::size_t at, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

}  // namespace

bool CompiledProgramContainer::looksLikeContainer(std::string_view bytes) {
  return !bytes.empty() && bytes.front() != '{';
}

void CompiledProgramContainer::refuseOtherModelType(std::string_view bytes,
                                                    const std::string& origin) {
  if (bytes.size() < sizeof(std::uint32_t)) return;
  const auto modelType = containerFieldAt<std::uint32_t>(bytes, kContainerModelTypeAt);
  if (isOtherModelType(modelType)) refuseModelType(modelType, origin);
}

CompiledProgramContainer CompiledProgramContainer::read(std::string_view bytes,
                                                        const std::string& origin) {
  if (bytes.size() < kContainerDescriptionAt) {
    throw MLModelError(MLModelErrorKind::io,
                       "Invalid compiled model " + origin + ": shorter than its header");
  }
  const auto modelType = containerFieldAt<std::uint32_t>(bytes, kContainerModelTypeAt);
  if (modelType != kProgramModelType) refuseModelType(modelType, origin);
  CompiledProgramContainer container;
  container.formatVersion = containerFieldAt<std::uint32_t>(bytes, kContainerFormatVersionAt);
  const auto size = containerFieldAt<std::uint64_t>(bytes, kContainerDescriptionSizeAt);
  if (size > bytes.size() - kContainerDescriptionAt) {
    throw MLModelError(MLModelErrorKind::io, "Invalid compiled model " + origin +
                                                 ": the model description reaches past the end");
  }
  container.description = bytes.substr(kContainerDescriptionAt, static_cast<std::size_t>(size));
  return container;
}

std::string CompiledProgramContainer::write(std::uint32_t formatVersion,
                                            std::string_view description, std::size_t functions) {
  std::string bytes(kContainerDescriptionAt, '\0');
  putContainerField<std::uint32_t>(bytes, kContainerModelTypeAt, kProgramModelType);
  putContainerField<std::uint32_t>(bytes, kContainerFormatVersionAt, formatVersion);
  // The target's name follows its length; the byte after it repeats the format version.
  putContainerField<std::uint32_t>(bytes, kContainerTargetAt,
                                   static_cast<std::uint32_t>(kContainerTarget.size()));
  bytes.replace(kContainerTargetAt + 8, kContainerTarget.size(), kContainerTarget);
  bytes[kContainerTargetAt + 8 + kContainerTarget.size()] = static_cast<char>(formatVersion & 0xFF);
  putContainerField<std::uint64_t>(bytes, kContainerDescriptionSizeAt, description.size());
  bytes.append(description);
  for (std::size_t i = 0; i < functions; ++i) {
    std::string trailer(kContainerTrailerSize, '\0');
    putContainerField<std::uint32_t>(trailer, 0, kProgramModelType);
    bytes += trailer;
  }
  return bytes;
}

}  // namespace platform::ml::coreml
