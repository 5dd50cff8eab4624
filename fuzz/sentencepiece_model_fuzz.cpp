// A SentencePiece model file ("tokenizer.model"), PocketTTS's tokenizer.
#include <string>

#include "engine/tts/frontend/sentence_piece_proto.h"
#include "engine/tts/frontend/sentence_piece_tokenizer.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = sayl::fuzz::textOf(data, size);
  try {
    const corvane::SentencePieceTokenizer tokenizer(bytes);
    // A model that loads encodes any text, its own bytes included, to ids of its vocabulary.
    for (const std::string_view text :
         {std::string_view("The quick brown fox, 3.5 times."), bytes.substr(0, 256)}) {
      for (const int id : tokenizer.encodeText(text)) {
        sayl::fuzz::require(id >= 0 && static_cast<std::size_t>(id) < tokenizer.pieces().size(),
                            "an encoded id is a piece of the vocabulary");
      }
    }
  } catch (const corvane::SentencePieceProto::ParseError&) {
  }
  return 0;
}
