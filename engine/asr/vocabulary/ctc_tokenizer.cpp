#include "engine/asr/vocabulary/ctc_tokenizer.h"

#include "engine/foundation/ml_model_configuration_utils.h"

namespace corvane {

CtcTokenizerError CtcTokenizerError::tokenizerNotFound(const std::filesystem::path& folder) {
  return CtcTokenizerError(CtcTokenizerErrorKind::tokenizerNotFound,
                           "tokenizer.json not found at " + folder.string());
}

CtcTokenizerError CtcTokenizerError::missingFile(const std::string& name,
                                                 const std::filesystem::path& folder) {
  return CtcTokenizerError(CtcTokenizerErrorKind::missingFile,
                           "Missing required file '" + name + "' in " + folder.string());
}

CtcTokenizerError CtcTokenizerError::initializationFailed(
    const std::string& underlyingDescription) {
  return CtcTokenizerError(CtcTokenizerErrorKind::initializationFailed,
                           "Failed to initialize HuggingFace tokenizer: " + underlyingDescription);
}

CtcTokenizerError CtcTokenizerError::applicationSupportNotFound() {
  return CtcTokenizerError(CtcTokenizerErrorKind::applicationSupportNotFound,
                           "Application Support directory not found");
}

std::filesystem::path CtcTokenizer::defaultModelDirectory() {
  try {
    return MLModelConfigurationUtils::modelsDirectory("parakeet-ctc-110m-coreml");
  } catch (const ModelsDirectoryError&) {
    throw CtcTokenizerError::applicationSupportNotFound();
  }
}

CtcTokenizer CtcTokenizer::load(const std::filesystem::path& folder) {
  if (!std::filesystem::exists(folder / "tokenizer.json")) {
    throw CtcTokenizerError::tokenizerNotFound(folder);
  }
  try {
    return CtcTokenizer(std::make_shared<const BpeTokenizer>(BpeTokenizer::load(folder)));
  } catch (const std::exception& error) {
    throw CtcTokenizerError::initializationFailed(error.what());
  }
}

CtcTokenizer CtcTokenizer::loadFromDefaultDirectory() { return load(defaultModelDirectory()); }

std::vector<int> CtcTokenizer::encode(std::string_view text) const {
  return bpeTokenizer_->encode(text, true);
}

std::vector<int> CtcTokenizer::encodeWithoutPrefix(std::string_view text) const {
  return bpeTokenizer_->encode(text, false);
}

std::vector<std::vector<int>> CtcTokenizer::encodeVariants(std::string_view text) const {
  std::vector<std::vector<int>> variants{encode(text)};
  std::vector<int> plain = encodeWithoutPrefix(text);
  if (plain != variants.front()) variants.push_back(std::move(plain));
  return variants;
}

}  // namespace corvane
