#include "platform/ml/coreml/program_model_engine.h"

#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"
#include "platform/ml/compiled_model_manifest.h"
#include "platform/ml/coreml/compiled_program_container.h"
#include "platform/ml/coreml/mil_onnx_translator.h"
#include "platform/ml/coreml/mil_operation_names.h"
#include "platform/ml/coreml/mil_parser.h"
#include "platform/ml/coreml/model_description_proto.h"
#include "platform/ml/coreml/program_metadata.h"
#include "platform/ml/coreml/weight_blob_file.h"
#include "platform/ml/ml_model_error.h"
#include "platform/ml/onnx/onnx_model_engine.h"

namespace platform::ml::coreml {
namespace {

namespace fs = std::filesystem;

// Descriptions and programs are text a compiler wrote; anything larger is not one of them.
constexpr std::uintmax_t kMaxProgramTextSize = std::uintmax_t{1} << 30;
constexpr std::string_view kModelPathPrefix = "@model_path/";

// A file of the model: what `relative` leads to once its links are followed, which must stay in
// the model folder. A hub folder is outside data, and a link out of it could read any file.
fs::path fileInsideModel(const fs::path& folder, const fs::path& relative) {
  std::error_code error;
  const fs::path root = fs::weakly_canonical(folder, error);
  const fs::path resolved = error ? fs::path() : fs::weakly_canonical(folder / relative, error);
  const fs::path inside = error ? fs::path() : resolved.lexically_relative(root);
  if (error || inside.empty() || *inside.begin() == "..") {
    throw MLModelError(MLModelErrorKind::io, "The model " + folder.string() + " reads " +
                                                 relative.string() + " from outside its folder");
  }
  return resolved;
}

std::string readProgramFile(const fs::path& file, const char* what) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(file, error);
  if (error || !fs::is_regular_file(file)) {
    throw MLModelError(MLModelErrorKind::io, "The compiled model has no " + std::string(what) +
                                                 " (" + file.string() +
                                                 "); encrypted models are not supported");
  }
  if (size > kMaxProgramTextSize) {
    throw MLModelError(MLModelErrorKind::io, "The file " + file.string() + " is too large");
  }
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::ifstream in(file, std::ios::binary);
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
    throw MLModelError(MLModelErrorKind::io, "Cannot read " + file.string());
  }
  return bytes;
}

MilDataType milTypeOfBlob(WeightBlobType type) {
  switch (type) {
    case WeightBlobType::float16:
      return MilDataType::float16;
    case WeightBlobType::float32:
      return MilDataType::float32;
    case WeightBlobType::uint8:
      return MilDataType::uint8;
    case WeightBlobType::int8:
      return MilDataType::int8;
    case WeightBlobType::bfloat16:
      return MilDataType::bfloat16;
    case WeightBlobType::int16:
      return MilDataType::int16;
    case WeightBlobType::uint16:
      return MilDataType::uint16;
    case WeightBlobType::int4:
      return MilDataType::int4;
    case WeightBlobType::uint1:
      return MilDataType::uint1;
    case WeightBlobType::uint2:
      return MilDataType::uint2;
    case WeightBlobType::uint4:
      return MilDataType::uint4;
    case WeightBlobType::uint3:
      return MilDataType::uint3;
    case WeightBlobType::uint6:
      return MilDataType::uint6;
    case WeightBlobType::int32:
      return MilDataType::int32;
    case WeightBlobType::uint32:
      return MilDataType::uint32;
  }
  return MilDataType::uint8;
}

// The weight files a program names, each mapped once and kept while the model is loaded.
class ProgramWeights {
 public:
  explicit ProgramWeights(fs::path folder) : folder_(std::move(folder)) {}

  ResolvedWeights resolve(const MilLiteral& literal) {
    const std::string& path = literal.blob->path;
    if (!path.starts_with(kModelPathPrefix)) {
      throw MLModelError(MLModelErrorKind::io,
                         "The weight reference " + path + " does not name a file of the model");
    }
    const fs::path relative = fs::path(path.substr(kModelPathPrefix.size())).lexically_normal();
    if (relative.empty() || relative.is_absolute() || *relative.begin() == "..") {
      throw MLModelError(MLModelErrorKind::io,
                         "The weight reference " + path + " leaves the model folder");
    }
    auto& file = files_[relative.string()];
    if (!file) file = WeightBlobFile::open(fileInsideModel(folder_, relative));
    const WeightBlob blob = file->blob(literal.blob->offset);
    return {milTypeOfBlob(blob.type), blob.bytes.data(), blob.bytes.size()};
  }

  void releaseResidentPages() const {
    for (const auto& [name, file] : files_) file->releaseResidentPages();
  }

 private:
  fs::path folder_;
  std::map<std::string, std::shared_ptr<const WeightBlobFile>> files_;
};

// What a loaded program's session points into.
struct ProgramMemory {
  std::shared_ptr<ProgramWeights> weights;
  std::vector<std::shared_ptr<const FloatWeights>> expanded;
};

const log::Logger& programModelLogger() {
  static const log::Logger instance(std::string(log::kAppSubsystem), "MLModel");
  return instance;
}

// The description the container carries. metadata.json says the same, so a container whose
// header or description this reader cannot take (a compiler's newer layout) still loads from
// it; one that names another model type is refused.
std::optional<CompiledModelManifest> containerDescription(std::string_view bytes,
                                                          const std::string& origin) {
  CompiledProgramContainer::refuseOtherModelType(bytes, origin);
  try {
    return decodeModelDescription(CompiledProgramContainer::read(bytes, origin).description,
                                  origin);
  } catch (const MLModelError& error) {
    programModelLogger().error(
        "The model description in %{public}s cannot be read (%{public}s); "
        "using metadata.json",
        origin, std::string(error.what()));
    return std::nullopt;
  }
}

}  // namespace

bool isCompiledProgramFolder(const fs::path& folder) {
  std::ifstream in(folder / CompiledModelManifest::kCompiledFileName, std::ios::binary);
  char first = 0;
  return in.get(first) && CompiledProgramContainer::looksLikeContainer(std::string_view(&first, 1));
}

std::unique_ptr<ModelEngine> loadProgramModelEngine(const fs::path& folder,
                                                    const MLModelConfiguration& configuration) {
  const fs::path containerFile = folder / CompiledModelManifest::kCompiledFileName;
  const std::string container = readProgramFile(
      fileInsideModel(folder, CompiledModelManifest::kCompiledFileName), "coremldata.bin");
  const std::optional<CompiledModelManifest> described =
      containerDescription(container, containerFile.string());

  const fs::path metadataFile = fileInsideModel(folder, "metadata.json");
  ProgramMetadata metadata =
      ProgramMetadata::parse(readProgramFile(metadataFile, "metadata.json"), metadataFile.string());
  // The container's description is what the compiler checked; metadata.json repeats it (or,
  // from a package we compiled, only lists the operations).
  if (described) metadata.description = *described;
  const std::string& functionName =
      metadata.description.functionNameOrDefault(configuration.functionName);
  const CompiledModelManifest::Function& function =
      metadata.description.function(configuration.functionName);
  // The histogram lets a known operation this runtime lacks be refused before the program is
  // read. A name it does not know says nothing: the program's own operations decide.
  if (const auto used = metadata.operationTypes.find(functionName);
      used != metadata.operationTypes.end()) {
    for (const std::string& key : used->second) {
      if (const auto type = milOperationOfHistogramKey(key)) {
        refuseUnsupportedMilOperation(*type, folder.string());
      }
    }
  }

  const fs::path programFile = fileInsideModel(folder, "model.mil");
  const MilProgram program =
      parseMilProgram(readProgramFile(programFile, "model.mil"), programFile.string());
  const MilFunction* milFunction = program.function(functionName);
  if (milFunction == nullptr) {
    throw MLModelError(MLModelErrorKind::io,
                       "The program " + programFile.string() + " has no function " + functionName);
  }
  auto memory = std::make_shared<ProgramMemory>();
  memory->weights = std::make_shared<ProgramWeights>(folder);
  TranslatedFunction translated = translateMilFunction(
      *milFunction,
      [weights = memory->weights](const MilLiteral& literal) { return weights->resolve(literal); },
      programFile.string());
  memory->expanded = std::move(translated.expandedWeights);
  const std::shared_ptr<const ProgramWeights> weights = memory->weights;
  auto engine = onnx::loadOnnxGraphEngine(translated.onnxModel, folder, function,
                                          metadata.description.metadata, programFile.string(),
                                          std::move(memory));
  // The runtime has packed what it multiplies by into buffers of its own, reading the mapped
  // weights once; their pages would otherwise stay resident beside the packed copies.
  weights->releaseResidentPages();
  return engine;
}

}  // namespace platform::ml::coreml
