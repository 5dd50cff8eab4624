#include "engine/asr/offline/offline_model_files.h"

#include <system_error>

#include "engine/asr/parakeet/parakeet_vocabulary.h"
#include "engine/foundation/asr_error.h"
#include "platform/files/read_file.h"
#include "platform/json/json.h"
#include "platform/ml/ml_model.h"

namespace corvane {
namespace {

// Real vocabularies are well under a megabyte; anything far larger is not one.
constexpr std::uintmax_t largestVocabularyBytes = 16u << 20;

const char* const vocabularyParseFailure = "Failed to parse vocab.json (expected array or dict)";

}  // namespace

std::shared_ptr<platform::ml::MLModel> loadOfflineModel(
    std::string_view recognizer, std::string_view name, const std::filesystem::path& folder,
    const platform::ml::MLModelConfiguration& configuration) {
  const std::filesystem::path compiled = folder / (std::string(name) + ".mlmodelc");
  const std::filesystem::path package = folder / (std::string(name) + ".mlpackage");
  std::error_code error;
  if (std::filesystem::exists(compiled, error))
    return platform::ml::MLModel::load(compiled, configuration);
  if (!std::filesystem::exists(package, error)) {
    throw ASRError::processingFailed(std::string(recognizer) +
                                     " model not found: " + std::string(name));
  }
  const std::filesystem::path built = platform::ml::MLModel::compileModel(package);
  // The compiler's folder is private to this load; nothing of it is kept.
  struct RemoveCompiledFolder {
    std::filesystem::path folder;
    ~RemoveCompiledFolder() {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  } cleanup{built.parent_path()};
  return platform::ml::MLModel::load(built, configuration);
}

std::map<int, std::string> loadOfflineVocabulary(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / "vocab.json";
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (!error && size > largestVocabularyBytes)
    throw ASRError::processingFailed(vocabularyParseFailure);
  const auto text = platform::files::readWholeFile(path, error);
  if (!text) {
    throw platform::json::JsonError(platform::json::JsonErrorKind::io,
                                    "Cannot read " + path.string() + ": " + error.message());
  }
  try {
    return parseParakeetVocabulary(*text);
  } catch (const ParakeetVocabularyError&) {
    throw ASRError::processingFailed(vocabularyParseFailure);
  }
}

}  // namespace corvane
