#include "engine/tts/chatterbox/chatterbox_tables.h"

#include "engine/tts/chatterbox/chatterbox_constants.h"
#include "engine/tts/chatterbox/chatterbox_error.h"
#include "engine/tts/chatterbox/chatterbox_nano_constants.h"
#include "engine/tts/chatterbox/safetensors_file.h"

namespace corvane {

namespace {

// Mel channels of the prompt features, the most frames the flow decoder takes as prompt, and
// the speaker vector's length.
constexpr std::int64_t kPromptMelChannels = 80;
constexpr std::int64_t kMaxPromptFrames = 1000;
constexpr std::size_t kSpeakerEmbeddingLength = 192;

bool tableFits(const ChatterboxTable& table, std::int64_t cols, std::int64_t minRows) {
  return table.cols == cols && table.rows >= minRows;
}

void validateVoice(const ChatterboxTables::Voice& voice, std::int64_t hiddenSize) {
  const bool fits =
      voice.condEmb.cols == hiddenSize && voice.promptFeat.cols == kPromptMelChannels &&
      voice.promptFeat.rows <= kMaxPromptFrames &&
      voice.promptFeat.rows == 2 * static_cast<std::int64_t>(voice.promptTokens.size()) &&
      voice.embedding.size() == kSpeakerEmbeddingLength;
  if (!fits) throw ChatterboxError::malformedAsset("voice dimensions mismatch");
}

}  // namespace

ChatterboxTables::Voice ChatterboxTables::Voice::load(const std::filesystem::path& file) {
  const SafetensorsFile tensors = SafetensorsFile::open(file);
  Voice voice;
  voice.condEmb = tensors.table("t3_cond_emb");
  voice.promptFeat = tensors.table("prompt_feat");
  voice.promptTokens = tensors.int32s("prompt_token");
  voice.embedding = tensors.table("embedding").values;
  return voice;
}

ChatterboxTables::Nano ChatterboxTables::Nano::load(const std::filesystem::path& file) {
  const SafetensorsFile tensors = SafetensorsFile::open(file);
  Nano tables;
  tables.textEmb = tensors.table("text_emb");
  tables.speechEmb = tensors.table("speech_emb");
  return tables;
}

void ChatterboxTables::Nano::validate(const Voice& voice) const {
  using namespace ChatterboxNanoConstants;
  if (!tableFits(textEmb, hiddenSize, textVocabSize) ||
      !tableFits(speechEmb, hiddenSize, speechVocabSize)) {
    throw ChatterboxError::malformedAsset("tables dimensions mismatch");
  }
  validateVoice(voice, hiddenSize);
}

ChatterboxTables ChatterboxTables::load(const std::filesystem::path& file) {
  const SafetensorsFile tensors = SafetensorsFile::open(file);
  ChatterboxTables tables;
  tables.textEmb = tensors.table("text_emb");
  tables.speechEmb = tensors.table("speech_emb");
  tables.textPos = tensors.table("text_pos_emb");
  tables.speechPos = tensors.table("speech_pos_emb");
  return tables;
}

void ChatterboxTables::validate(const Voice& voice) const {
  using namespace ChatterboxConstants;
  if (!tableFits(textEmb, hiddenSize, textVocabSize) ||
      !tableFits(speechEmb, hiddenSize, speechVocabSize) ||
      !tableFits(textPos, hiddenSize, prefillLength) ||
      !tableFits(speechPos, hiddenSize, maxContextLength)) {
    throw ChatterboxError::malformedAsset("tables dimensions mismatch");
  }
  validateVoice(voice, hiddenSize);
}

}  // namespace corvane
