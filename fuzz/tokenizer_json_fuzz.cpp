// A model hub's "tokenizer.json", downloaded beside a Whisper model.
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/text/bpe_tokenizer.h"
#include "platform/text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = sayl::fuzz::textOf(data, size);
  std::unique_ptr<platform::text::BpeTokenizer> tokenizer;
  try {
    tokenizer = platform::text::BpeTokenizer::fromJson(text);
  } catch (const platform::text::TokenizerError&) {
    return 0;
  }
  // A tokenizer that loads encodes any text, its own file included, and decodes to valid UTF-8.
  const auto ids = tokenizer->encode(text.substr(0, 512));
  const std::string decoded = tokenizer->decode(ids);
  sayl::fuzz::require(platform::text::utf8Lossy(decoded) == decoded, "decoded text is UTF-8");
  for (const std::int64_t id : ids) {
    sayl::fuzz::require(tokenizer->idToToken(id).has_value(), "an encoded id has a token");
  }
  return 0;
}
