// The Chatterbox tokenizer files: the multilingual edition's grapheme tokenizer (one JSON file)
// and the Nano edition's "vocab.json", "merges.txt" and "added_tokens.json" (the input's parts
// between "\n=====\n" lines, in that order).
#include <string>

#include "engine/tts/chatterbox/chatterbox_error.h"
#include "engine/tts/chatterbox/chatterbox_nano_tokenizer.h"
#include "engine/tts/chatterbox/chatterbox_tokenizer.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_support.h"
#include "platform/json/json.h"
#include "platform/text/regex.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sayl::fuzz::discardLogs();
  const std::string_view text = sayl::fuzz::textOf(data, size);
  try {
    const corvane::ChatterboxTokenizer tokenizer(
        sayl::fuzz::writeScratchFile("grapheme.json", text));
    tokenizer.encode("hola, mundo: 3.5 veces!", "es");
    tokenizer.encode(text.substr(0, 256), "en");
  } catch (const corvane::ChatterboxError&) {
  } catch (const platform::json::JsonError&) {
  } catch (const std::filesystem::filesystem_error&) {
  }
  const auto parts = sayl::fuzz::split(text, "\n=====\n");
  try {
    const corvane::ChatterboxNanoTokenizer tokenizer(
        sayl::fuzz::writeScratchFile("vocab.json", parts[0]),
        sayl::fuzz::writeScratchFile("merges.txt", parts.size() > 1 ? parts[1] : ""),
        sayl::fuzz::writeScratchFile("added_tokens.json", parts.size() > 2 ? parts[2] : "{}"));
    tokenizer.encode("The quick brown fox <|endoftext|> jumps.");
    tokenizer.encode(text.substr(0, 256));
  } catch (const corvane::ChatterboxError&) {
  } catch (const platform::json::JsonError&) {
  } catch (const platform::text::RegexError&) {
  } catch (const std::filesystem::filesystem_error&) {
  }
  return 0;
}
