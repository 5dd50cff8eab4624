#include "whisper/decoding/token_text.h"

#include "whisper/decoding/whisper_tokenizer.h"

namespace larkspur {

std::string tokenText(const WhisperTokenizer& tokenizer, std::int64_t token) {
  const std::int64_t one[] = {token};
  return tokenizer.decode(one);
}

std::string specialTokenContent(const WhisperTokenizer& tokenizer, std::int64_t token) {
  const std::string text = tokenText(tokenizer, token);
  const std::size_t first = text.find_first_not_of(specialTokenDelimiters);
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of(specialTokenDelimiters);
  return text.substr(first, last - first + 1);
}

}  // namespace larkspur
