#include "platform/text/tokenizer_config.h"

#include <filesystem>
#include <system_error>

#include "platform/files/read_file.h"
#include "platform/json/json.h"
#include "platform/text/tokenizer.h"

namespace platform::text {

namespace {

constexpr std::uintmax_t kMaxTokenizerConfigBytes = 4u << 20;

// A special token is written as its text or as an object that holds it under "content".
std::optional<std::string> tokenizerConfigToken(const json::JsonValue& value) {
  if (const auto text = value.asString()) return text;
  return value["content"].asString();
}

}  // namespace

std::optional<TokenizerConfig> readTokenizerConfig(const std::string& folder) {
  const std::filesystem::path path = std::filesystem::path(folder) / "tokenizer_config.json";
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return std::nullopt;
  const auto unreadable = [&](const std::string& why) {
    return TokenizerError(
        TokenizerErrorKind::unreadable,
        "The tokenizer configuration " + path.string() + " cannot be read: " + why);
  };
  const auto size = std::filesystem::file_size(path, error);
  if (error) throw unreadable(error.message());
  if (size > kMaxTokenizerConfigBytes) throw unreadable("it is too large");
  const auto text = files::readWholeFile(path, error);
  if (!text) throw unreadable(error.message());
  try {
    const auto document = json::JsonDocument::parse(*text);
    const json::JsonValue root = document.root();
    if (!root.isObject()) {
      throw TokenizerError(TokenizerErrorKind::invalid,
                           "The tokenizer configuration " + path.string() + " is not an object.");
    }
    TokenizerConfig config;
    config.tokenizerClass = root["tokenizer_class"].asString();
    config.bosToken = tokenizerConfigToken(root["bos_token"]);
    config.eosToken = tokenizerConfigToken(root["eos_token"]);
    config.unkToken = tokenizerConfigToken(root["unk_token"]);
    return config;
  } catch (const json::JsonError& jsonError) {
    throw TokenizerError(
        TokenizerErrorKind::invalid,
        "The tokenizer configuration " + path.string() + " is not valid: " + jsonError.what());
  }
}

}  // namespace platform::text
