#pragma once

#include <optional>
#include <string>

namespace platform::text {

// The few settings of "tokenizer_config.json" the engines look at. The file is read apart from
// "tokenizer.json" because loaders tell a folder without one from a folder with a broken one.
struct TokenizerConfig {
  std::optional<std::string> tokenizerClass;
  std::optional<std::string> bosToken;
  std::optional<std::string> eosToken;
  std::optional<std::string> unkToken;

  friend bool operator==(const TokenizerConfig&, const TokenizerConfig&) = default;
};

// None when the folder has no "tokenizer_config.json"; throws TokenizerError when it has one
// that cannot be read or is not a JSON object.
std::optional<TokenizerConfig> readTokenizerConfig(const std::string& folder);

}  // namespace platform::text
