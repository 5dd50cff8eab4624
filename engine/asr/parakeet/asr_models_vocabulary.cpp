#include <system_error>

#include "engine/asr/parakeet/asr_models.h"
#include "engine/foundation/app_logger.h"
#include "platform/files/read_file.h"

namespace corvane {

ParakeetVocabulary AsrModels::loadVocabulary(const std::filesystem::path& file) {
  const std::string path = file.string();
  std::error_code existsError;
  if (!std::filesystem::exists(file, existsError)) {
    logger().warning("Vocabulary file not found at " + path +
                     ". Please ensure the vocab file is downloaded with the models.");
    throw AsrModelsError::modelNotFound(file.filename().string(), file);
  }
  const auto parsingFailed = [&](const std::string& reason) {
    logger().error("Failed to load or parse vocabulary file at " + path + ": " + reason);
    return AsrModelsError::loadingFailed("Vocabulary parsing failed");
  };
  std::error_code readError;
  const auto text = platform::files::readWholeFile(file, readError);
  if (!text) throw parsingFailed(readError.message());
  ParakeetVocabulary vocabulary;
  try {
    vocabulary = parseParakeetVocabulary(*text);
  } catch (const ParakeetVocabularyError& error) {
    if (error.kind() == ParakeetVocabularyErrorKind::unexpectedFormat) {
      throw AsrModelsError::loadingFailed("Vocabulary file has unexpected format");
    }
    throw parsingFailed(error.what());
  }
  logger().info("Loaded vocabulary with " + std::to_string(vocabulary.size()) + " tokens from " +
                path);
  return vocabulary;
}

}  // namespace corvane
