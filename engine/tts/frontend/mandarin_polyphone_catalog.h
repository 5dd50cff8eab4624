#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error/error.h"

namespace corvane {

// The polyphonic characters the polyphone model can decide and the bopomofo readings it chooses
// among; the sorted labels double as the model's class table.
struct MandarinPolyphoneCatalog {
  enum class LoadErrorKind { malformed };
  // "POLYPHONIC_CHARS.txt parse error: " and what was wrong.
  class LoadError : public platform::KindedError<LoadErrorKind> {
   public:
    explicit LoadError(const std::string& payload);
  };

  std::vector<std::string> chars;
  std::vector<std::string> labels;
  std::map<std::string, std::vector<int>> candidatesByChar;
  std::map<std::string, int> charIndex;

  static MandarinPolyphoneCatalog parse(std::string_view text);
  static MandarinPolyphoneCatalog load(const std::filesystem::path& file);

  std::optional<std::vector<int>> candidates(std::string_view character) const;
  std::optional<std::string> label(std::int64_t index) const;
  std::optional<std::string> numberedLabel(std::int64_t index) const;
  // ㄒㄧㄥˊ -> ㄒㄧㄥ2: the tone mark at the end as a digit, 1 for an unmarked label.
  static std::string numberedBopomofo(std::string_view label);
};

}  // namespace corvane
