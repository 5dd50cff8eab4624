#include "platform/ml/coreml/program_package_compiler.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/json/json.h"
#include "platform/ml/compiled_model_manifest.h"
#include "platform/ml/coreml/compiled_program_container.h"
#include "platform/ml/coreml/mil_operation_names.h"
#include "platform/ml/coreml/mil_program_proto.h"
#include "platform/ml/coreml/mil_text_writer.h"
#include "platform/ml/coreml/model_description_proto.h"
#include "platform/ml/coreml/protobuf_fields.h"
#include "platform/ml/ml_model_error.h"
#include "platform/text/number_text.h"

namespace platform::ml::coreml {
namespace {

namespace fs = std::filesystem;

// A packaged model keeps its weights in weight files; a model file this large is not one.
constexpr std::uintmax_t kMaxPackageFileSize = std::uintmax_t{1} << 30;
constexpr std::string_view kPackageWeightPrefix = "@model_path/";

// Field numbers of the packaged model message.
namespace model_message_field {
constexpr std::uint32_t kVersion = 1;
constexpr std::uint32_t kDescription = 2;
constexpr std::uint32_t kPipelineFirst = 200;
constexpr std::uint32_t kPipelineLast = 202;
constexpr std::uint32_t kNeuralNetwork = 500;
constexpr std::uint32_t kProgram = 502;
constexpr std::uint32_t kFirstModelType = 200;
}  // namespace model_message_field

[[noreturn]] void failPackage(const fs::path& package, const std::string& what) {
  throw MLModelError(MLModelErrorKind::io,
                     "Invalid model package " + package.string() + ": " + what);
}

std::string readPackageFile(const fs::path& package, const fs::path& file) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(file, error);
  if (error || !fs::is_regular_file(file)) failPackage(package, "cannot read " + file.string());
  if (size > kMaxPackageFileSize) failPackage(package, file.string() + " is too large");
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || bytes.size() != size) failPackage(package, "cannot read " + file.string());
  return bytes;
}

// A relative path from the data that stays inside its folder, or nothing.
std::optional<fs::path> pathInside(std::string_view text) {
  const fs::path relative = fs::path(text).lexically_normal();
  if (relative.empty() || relative.is_absolute() || *relative.begin() == ".." ||
      !relative.has_filename()) {
    return std::nullopt;
  }
  return relative;
}

std::optional<json::JsonDocument> packageManifest(const fs::path& package) {
  const fs::path file = package / CompiledModelManifest::kPackageFileName;
  std::error_code error;
  if (!fs::is_regular_file(file, error)) return std::nullopt;
  try {
    return json::JsonDocument::parse(readPackageFile(package, file));
  } catch (const json::JsonError&) {
    return std::nullopt;
  }
}

// The root item's model file: "Data/<its path>".
fs::path rootModelFile(const fs::path& package) {
  const auto manifest = packageManifest(package);
  if (!manifest) failPackage(package, "its manifest cannot be read");
  const json::JsonValue root = manifest->root();
  const auto identifier = root["rootModelIdentifier"].asString();
  if (!identifier) failPackage(package, "the manifest names no root model");
  const auto path = root["itemInfoEntries"][*identifier]["path"].asString();
  if (!path) failPackage(package, "the manifest does not list its root model");
  const auto relative = pathInside(*path);
  if (!relative) failPackage(package, "the root model's path leaves the package");
  return package / "Data" / *relative;
}

struct PackagedModel {
  std::uint32_t version = 0;
  std::string_view description;
  std::string_view program;
};

PackagedModel readPackagedModel(std::string_view bytes, const std::string& origin) {
  PackagedModel packaged;
  std::optional<std::uint32_t> modelType;
  ProtobufFields fields(bytes, origin);
  for (ProtobufFields::Field field; fields.next(field);) {
    if (field.number == model_message_field::kVersion) {
      packaged.version = static_cast<std::uint32_t>(field.integer);
    } else if (field.number == model_message_field::kDescription) {
      packaged.description = field.bytes;
    } else if (field.number >= model_message_field::kFirstModelType) {
      modelType = field.number;
      if (field.number == model_message_field::kProgram) packaged.program = field.bytes;
    }
  }
  if (modelType != model_message_field::kProgram) {
    std::string kind =
        "a model of type " + (modelType ? platform::text::integerText(*modelType) : "none");
    if (modelType == model_message_field::kNeuralNetwork) kind = "the older NeuralNetwork format";
    if (modelType >= model_message_field::kPipelineFirst &&
        modelType <= model_message_field::kPipelineLast) {
      kind = "a pipeline";
    }
    throw MLModelError(MLModelErrorKind::io, "The model " + origin + " is " + kind +
                                                 ", not an ML Program; only ML Programs run here");
  }
  return packaged;
}

std::string jsonQuoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The histogram of one function, as the compiler writes it ("Ios17.sliceByIndex": 2); names
// are program identifiers, so they need no escapes beyond quotes.
std::string operationHistogram(const MilFunction& function) {
  std::map<std::string, int> counts;
  for (const MilOperation& op : function.operations)
    ++counts[histogramKey(op.type, function.opset)];
  std::string out = "{";
  for (const auto& [name, count] : counts) {
    if (out.size() > 1) out += ", ";
    out += jsonQuoted(name) + ": " + platform::text::integerText(count);
  }
  return out + "}";
}

// What the compiler writes beside the container: the model type, the default function's
// histogram, and each function with its own; the features are the container's.
std::string programMetadataText(const MilProgram& program, const std::string& defaultFunction,
                                std::uint32_t version) {
  const MilFunction* main = program.function(defaultFunction);
  if (main == nullptr) main = &program.functions.front();
  std::string out =
      "[{\"modelType\": {\"name\": \"MLModelType_mlProgram\"}, \"specificationVersion\": " +
      platform::text::integerText(version) +
      ", \"mlProgramOperationTypeHistogram\": " + operationHistogram(*main) +
      ", \"defaultFunctionName\": " + jsonQuoted(main->name) + ", \"functions\": [";
  for (std::size_t i = 0; i < program.functions.size(); ++i) {
    if (i > 0) out += ", ";
    out += "{\"name\": " + jsonQuoted(program.functions[i].name) +
           ", \"mlProgramOperationTypeHistogram\": " + operationHistogram(program.functions[i]) +
           "}";
  }
  return out + "]}]";
}

// The weight files the program names, relative to the model file's folder.
std::set<fs::path> programWeightFiles(const MilProgram& program, const fs::path& package) {
  std::set<fs::path> files;
  const auto note = [&](const MilLiteral& literal) {
    if (!literal.blob) return;
    const std::string& path = literal.blob->path;
    const auto relative =
        path.starts_with(kPackageWeightPrefix)
            ? pathInside(std::string_view(path).substr(kPackageWeightPrefix.size()))
            : std::nullopt;
    if (!relative) failPackage(package, "the weight reference " + path + " leaves the package");
    files.insert(*relative);
  };
  for (const MilFunction& function : program.functions) {
    for (const MilOperation& op : function.operations) {
      for (const auto& [name, argument] : op.inputs) {
        for (const MilBinding& binding : argument.bindings) {
          if (binding.literal) note(*binding.literal);
        }
      }
      for (const auto& [name, literal] : op.attributes) note(literal);
    }
  }
  return files;
}

void writePackageOutput(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) {
    throw MLModelError(MLModelErrorKind::io, "Cannot write the compiled model " + file.string());
  }
}

}  // namespace

bool isProgramPackage(const fs::path& package) {
  const auto manifest = packageManifest(package);
  return manifest && manifest->root()["rootModelIdentifier"].isString();
}

fs::path compileProgramPackage(const fs::path& package) {
  const fs::path modelFile = rootModelFile(package);
  const std::string bytes = readPackageFile(package, modelFile);
  const PackagedModel packaged = readPackagedModel(bytes, modelFile.string());
  // The compiled folder takes its description from the container alone, so it must read.
  const auto description = decodeModelDescription(packaged.description, modelFile.string());
  if (!description) failPackage(package, "its model description names no feature");
  MilProgram program = decodeMilProgram(packaged.program, modelFile.string());
  if (program.functions.empty()) failPackage(package, "its program has no function");
  // The compiled text names opsets as the compiler prints them ("CoreML8" as "ios18").
  for (MilFunction& function : program.functions)
    function.opset = compiledOpsetName(function.opset);
  const std::set<fs::path> weightFiles = programWeightFiles(program, package);
  const std::string text = milProgramText(program);

  std::string temporary = (fs::temp_directory_path() / "sayl-ml-XXXXXX").string();
  if (mkdtemp(temporary.data()) == nullptr) {
    throw MLModelError(MLModelErrorKind::io, "Cannot make a folder to compile " + package.string());
  }
  const fs::path compiled = fs::path(temporary) / (package.stem().string() + ".mlmodelc");
  try {
    fs::create_directory(compiled);
    writePackageOutput(compiled / "model.mil", text);
    writePackageOutput(compiled / CompiledModelManifest::kCompiledFileName,
                       CompiledProgramContainer::write(packaged.version, packaged.description,
                                                       program.functions.size()));
    writePackageOutput(
        compiled / "metadata.json",
        programMetadataText(program, description->defaultFunctionName, packaged.version));
    for (const fs::path& relative : weightFiles) {
      const fs::path source = modelFile.parent_path() / relative;
      std::error_code error;
      if (!fs::is_regular_file(source, error)) {
        failPackage(package, "the weight file " + relative.string() + " is missing");
      }
      fs::create_directories((compiled / relative).parent_path());
      fs::copy_file(source, compiled / relative);
    }
  } catch (...) {
    std::error_code ignored;
    fs::remove_all(temporary, ignored);
    throw;
  }
  return compiled;
}

}  // namespace platform::ml::coreml
