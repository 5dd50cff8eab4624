#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "engine/tts/pockettts/pocket_tts_constants_bundle.h"

namespace corvane::PocketTtsConstantsLoader {

enum class LoadErrorKind { fileNotFound, invalidSize, malformed, tokenizerLoadFailed };

// The text (what()) is the whole message a caller can show: for a constants file its short
// item name ("bos_emb", "tokenizer.model").
struct LoadError : std::runtime_error {
  static LoadError fileNotFound(const std::string& text);
  static LoadError invalidSize(const std::string& text, std::int64_t expected, std::int64_t actual);
  static LoadError malformed(const std::string& text);
  static LoadError tokenizerLoadFailed(const std::string& text);

  LoadErrorKind kind;
  std::int64_t expected = 0;
  std::int64_t actual = 0;

 private:
  LoadError(LoadErrorKind kind, const std::string& text);
};

// A language folder's "constants_bin": the BOS embedding, the text-embedding table, the
// tokenizer and, where the pack has it, the vector that precedes a cloned voice. Throws
// LoadError, or the file system's error for a file that cannot be read.
PocketTtsConstantsBundle load(const std::filesystem::path& languageFolder);

}  // namespace corvane::PocketTtsConstantsLoader
