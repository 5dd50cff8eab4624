#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error/error.h"

namespace corvane {

// The tags of the segmentation model: first, inner and last character of a word, or a word of
// one character.
enum class JiebaHmmState { begin = 0, middle = 1, end = 2, single = 3 };
std::optional<JiebaHmmState> jiebaHmmStateFromRawValue(int rawValue);

// Log probabilities of the hidden Markov model that cuts runs of Chinese characters into words.
struct MandarinJiebaHmmTables {
  enum class LoadErrorKind { truncated, wrongSize };
  class LoadError : public platform::KindedError<LoadErrorKind> {
   public:
    using KindedError::KindedError;
    static LoadError truncated(const std::string& payload);
    static LoadError wrongSize(const std::string& name, std::int64_t expected, std::int64_t actual);
  };

  std::array<double, 4> start{};
  std::array<std::array<double, 4>, 4> trans{};
  // Keyed by the character, one scalar, in composed form.
  std::map<std::string, std::array<double, 4>> emit;

  // The contents of "jieba_hmm_start.bin", "jieba_hmm_trans.bin" and "jieba_hmm_emit.bin".
  static MandarinJiebaHmmTables parse(std::span<const std::uint8_t> start,
                                      std::span<const std::uint8_t> trans,
                                      std::span<const std::uint8_t> emit);
  static MandarinJiebaHmmTables load(const std::filesystem::path& folder);

  struct Serialized {
    std::vector<std::uint8_t> start;
    std::vector<std::uint8_t> trans;
    std::vector<std::uint8_t> emit;
  };
  Serialized serialize() const;
};

class MandarinJiebaHmm {
 public:
  explicit MandarinJiebaHmm(MandarinJiebaHmmTables tables) : tables_(std::move(tables)) {}

  const MandarinJiebaHmmTables& tables() const { return tables_; }

  // The words of the text, by the most probable tag sequence; joined they give the text.
  std::vector<std::string> cut(std::string_view text) const;
  // The same for a text already split into its characters (grapheme clusters).
  std::vector<std::string> cut(std::span<const std::string_view> characters) const;

 private:
  MandarinJiebaHmmTables tables_;
};

}  // namespace corvane
