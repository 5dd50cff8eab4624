// NeuTTS-2E's "tokenizer.json", downloaded with its models.
#include "engine/tts/neutts/neutts_bpe_tokenizer.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_support.h"
#include "platform/json/json.h"
#include "platform/text/regex.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = sayl::fuzz::textOf(data, size);
  try {
    const corvane::NeuTtsBpeTokenizer tokenizer(
        sayl::fuzz::writeScratchFile("tokenizer.json", text));
    // A tokenizer that loads encodes any text, its own file included.
    tokenizer.encode("Hello world, 3.5 times!");
    tokenizer.encode(text.substr(0, 256));
  } catch (const corvane::NeuTtsBpeTokenizer::TokenizerError&) {
  } catch (const platform::json::JsonError&) {
  } catch (const platform::text::RegexError&) {
  }
  return 0;
}
