#include "whisper/decoding/token_text.h"

#include "whisper/decoding/whisper_tokenizer.h"

namespace larkspur {

std::string tokenText(const WhisperTokenizer& tokenizer, std::int64_t token) {
  const std::int64_t one[] = {token};
  return tokenizer.decode(one);
}

std::string specialTokenContent(const WhisperTokenizer& tokenizer, std::int64_t token) {
  return trimmingSpecialTokenDelimiters(tokenText(tokenizer, token));
}

std::string trimmingSpecialTokenDelimiters(std::string_view text) {
  const std::size_t first = text.find_first_not_of(specialTokenDelimiters);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(specialTokenDelimiters);
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace larkspur
