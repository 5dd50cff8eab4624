#include "engine/tts/pockettts/pocket_tts_constants_loader.h"

#include <cstring>
#include <optional>
#include <vector>

#include "engine/foundation/app_logger.h"
#include "engine/tts/frontend/sentence_piece_tokenizer.h"
#include "engine/tts/pockettts/pocket_tts_constants.h"
#include "engine/tts/pockettts/pocket_tts_error.h"
#include "platform/files/path_exists.h"
#include "platform/files/read_file.h"

namespace corvane::PocketTtsConstantsLoader {

namespace {

const AppLogger& constantsLoaderLogger() {
  static const AppLogger logger("PocketTtsConstantsLoader");
  return logger;
}

std::string constantsFileBytes(const std::filesystem::path& file) {
  std::error_code error;
  auto bytes = platform::files::readWholeFile(file, error);
  if (!bytes)
    throw std::filesystem::filesystem_error("Cannot read PocketTTS constants", file, error);
  return std::move(*bytes);
}

std::vector<float> floatsOfBytes(const std::string& bytes, std::size_t count) {
  std::vector<float> values(count);
  std::memcpy(values.data(), bytes.data(), count * sizeof(float));
  return values;
}

std::vector<float> loadFloatVector(const std::filesystem::path& file, std::int64_t expected,
                                   const std::string& item) {
  if (!platform::files::pathExists(file)) throw LoadError::fileNotFound(item);
  const auto bytes = constantsFileBytes(file);
  const auto count = static_cast<std::int64_t>(bytes.size() / sizeof(float));
  if (count != expected) throw LoadError::invalidSize(item, expected, count);
  return floatsOfBytes(bytes, static_cast<std::size_t>(count));
}

std::vector<float> loadFloatMatrix(const std::filesystem::path& file, std::int64_t width,
                                   const std::string& item) {
  if (!platform::files::pathExists(file)) throw LoadError::fileNotFound(item);
  const auto bytes = constantsFileBytes(file);
  if (bytes.size() < sizeof(float)) throw LoadError::invalidSize(item, width, 0);
  const auto count = static_cast<std::int64_t>(bytes.size() / sizeof(float));
  if (count % width != 0) throw LoadError::invalidSize(item, width, count);
  return floatsOfBytes(bytes, static_cast<std::size_t>(count));
}

std::optional<std::vector<float>> loadBosBeforeVoice(const std::filesystem::path& folder) {
  const auto file = folder / "bos_before_voice.bin";
  if (platform::files::pathExists(file)) {
    return loadFloatVector(file, PocketTtsConstants::conditioningDim, "bos_before_voice");
  }
  constantsLoaderLogger().debug(
      "PocketTTS constants_bin/bos_before_voice.bin not present; cloned-voice v1 prefill will "
      "fail until the language pack is updated");
  return std::nullopt;
}

}  // namespace

LoadError::LoadError(LoadErrorKind kind, const std::string& text)
    : std::runtime_error(text), kind(kind) {}

LoadError LoadError::fileNotFound(const std::string& text) {
  return {LoadErrorKind::fileNotFound, text};
}

LoadError LoadError::invalidSize(const std::string& text, std::int64_t expected,
                                 std::int64_t actual) {
  LoadError error(LoadErrorKind::invalidSize, text);
  error.expected = expected;
  error.actual = actual;
  return error;
}

LoadError LoadError::malformed(const std::string& text) { return {LoadErrorKind::malformed, text}; }

LoadError LoadError::tokenizerLoadFailed(const std::string& text) {
  return {LoadErrorKind::tokenizerLoadFailed, text};
}

PocketTtsConstantsBundle load(const std::filesystem::path& languageFolder) {
  const auto folder = languageFolder / "constants_bin";
  PocketTtsConstantsBundle bundle;
  bundle.bosEmbedding =
      loadFloatVector(folder / "bos_emb.bin", PocketTtsConstants::latentDim, "bos_emb");
  bundle.textEmbedTable = loadFloatMatrix(folder / "text_embed_table.bin",
                                          PocketTtsConstants::conditioningDim, "text_embed_table");
  const auto tokenizerFile = folder / "tokenizer.model";
  if (!platform::files::pathExists(tokenizerFile)) throw LoadError::fileNotFound("tokenizer.model");
  const auto tokenizerBytes = constantsFileBytes(tokenizerFile);
  try {
    bundle.tokenizer = std::make_shared<const SentencePieceTokenizer>(tokenizerBytes);
  } catch (const std::exception& error) {
    throw LoadError::tokenizerLoadFailed(error.what());
  }
  bundle.bosBeforeVoice = loadBosBeforeVoice(folder);
  constantsLoaderLogger().info("Loaded PocketTTS constants from " +
                               languageFolder.filename().string());
  return bundle;
}

}  // namespace corvane::PocketTtsConstantsLoader
