#include "engine/tts/frontend/g2p_model.h"

#include <charconv>
#include <cstdlib>
#include <limits>

#include "engine/tts/frontend/tts_cache_directory.h"
#include "engine/tts/frontend/tts_canonical_text.h"
#include "platform/json/json.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/text/characters.h"
#include "platform/text/number_text.h"

namespace corvane {

namespace {

constexpr std::string_view kG2PVocabFileName = "g2p_vocab.json";
constexpr std::uintmax_t kG2PVocabMaxFileBytes = 16U << 20U;
constexpr int kG2PMaxDecodeSteps = 64;

std::int32_t vocabularyId(std::int64_t value, std::string_view where) {
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    throw G2PModelError::vocabLoadFailed("id " + platform::text::integerText(value) + " of " +
                                         std::string(where) + " does not fit in 32 bits");
  }
  return static_cast<std::int32_t>(value);
}

// A decimal integer key as the vocabulary writes it ("12", "-1", "+3"); none otherwise.
std::optional<std::int64_t> decimalKey(std::string_view key) {
  if (!key.empty() && key.front() == '+') key.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), value);
  if (key.empty() || error != std::errc() || end != key.data() + key.size()) return std::nullopt;
  return value;
}

std::shared_ptr<platform::ml::MLMultiArray> multiArrayOutput(
    const platform::ml::MLFeatureProvider& output, std::string_view name) {
  const std::optional<platform::ml::MLFeatureValue> value = output.featureValue(name);
  return value ? value->multiArrayValue() : nullptr;
}

}  // namespace

G2PModelError G2PModelError::vocabLoadFailed(const std::string& message) {
  return {G2PModelErrorKind::vocabLoadFailed, "Failed to load G2P g2p_vocab.json: " + message};
}

G2PModelError G2PModelError::modelLoadFailed(const std::string& message) {
  return {G2PModelErrorKind::modelLoadFailed, "Failed to load G2P CoreML model: " + message};
}

G2PModelError G2PModelError::encoderPredictionFailed() {
  return {G2PModelErrorKind::encoderPredictionFailed, "G2P encoder prediction failed."};
}

G2PModelError G2PModelError::decoderPredictionFailed(const std::string& detail) {
  return {G2PModelErrorKind::decoderPredictionFailed,
          detail.empty() ? "G2P decoder prediction failed."
                         : "G2P decoder prediction failed: " + detail + "."};
}

G2PModel::G2PModel() : G2PModel([] { return TtsCacheDirectory::baseDirectory(); }) {}

G2PModel::G2PModel(G2PModelSupport::BaseDirectory baseDirectory)
    : baseDirectory_(std::move(baseDirectory)), logger_("com.corvane.tts", "G2PModel") {}

G2PModel::~G2PModel() = default;

G2PModel& G2PModel::shared() {
  static G2PModel model;
  return model;
}

void G2PModel::loadIfNeeded() {
  const std::lock_guard lock(mutex_);
  loadLocked();
}

void G2PModel::loadLocked() {
  if (graphemeToId_ && encoder_ && decoder_) return;
  const std::filesystem::path folder = G2PModelSupport::kokoroModelsFolder(baseDirectory_);

  const std::filesystem::path vocabFile = folder / kG2PVocabFileName;
  std::error_code statusError;
  if (!std::filesystem::exists(vocabFile, statusError)) {
    throw G2PModelError::vocabLoadFailed("g2p_vocab.json not found at " + vocabFile.string());
  }
  std::error_code sizeError;
  if (std::filesystem::file_size(vocabFile, sizeError) > kG2PVocabMaxFileBytes && !sizeError) {
    throw G2PModelError::vocabLoadFailed("the file is larger than 16 MiB");
  }
  const platform::json::JsonDocument document =
      platform::json::JsonDocument::parseFile(vocabFile.string());
  const platform::json::JsonValue root = document.root();
  const platform::json::JsonValue graphemes = root["grapheme_to_id"];
  const platform::json::JsonValue phonemes = root["id_to_phoneme"];
  bool wellFormed = root.isObject() && graphemes.isObject() && phonemes.isObject();
  const auto graphemeMembers = graphemes.members();
  const auto phonemeMembers = phonemes.members();
  for (const auto& [name, value] : graphemeMembers) wellFormed = wellFormed && value.isInteger();
  for (const auto& [name, value] : phonemeMembers) wellFormed = wellFormed && value.isString();
  if (!wellFormed) throw G2PModelError::vocabLoadFailed("invalid JSON structure");

  std::unordered_map<std::string, std::int32_t> graphemeToId;
  for (const auto& [name, value] : graphemeMembers) {
    if (name.empty() || platform::text::characterCount(name) != 1) continue;
    graphemeToId.insert_or_assign(TtsCanonicalText::composed(name),
                                  vocabularyId(*value.asInt(), "\"grapheme_to_id\""));
  }
  std::unordered_map<std::int32_t, std::string> idToPhoneme;
  for (const auto& [name, value] : phonemeMembers) {
    const std::optional<std::int64_t> id = decimalKey(name);
    if (!id) continue;
    idToPhoneme.insert_or_assign(vocabularyId(*id, "\"id_to_phoneme\""), *value.asString());
  }
  std::int32_t bos = bosTokenId_;
  std::int32_t eos = eosTokenId_;
  std::int32_t unk = unkTokenId_;
  for (const auto& [member, target] :
       {std::pair{"bos_token_id", &bos}, std::pair{"eos_token_id", &eos},
        std::pair{"unk_token_id", &unk}}) {
    const std::optional<std::int64_t> value = root[member].asInt();
    if (value) *target = vocabularyId(*value, member);
  }
  graphemeToId_ = std::move(graphemeToId);
  idToPhoneme_ = std::move(idToPhoneme);
  bosTokenId_ = bos;
  eosTokenId_ = eos;
  unkTokenId_ = unk;
  logger_.info("Loaded G2P vocab (" +
               platform::text::integerText(static_cast<std::int64_t>(graphemeToId_->size())) +
               " graphemes, " +
               platform::text::integerText(static_cast<std::int64_t>(idToPhoneme_->size())) +
               " phonemes)");

  const std::filesystem::path encoderFolder = folder / "G2PEncoder.mlmodelc";
  const std::filesystem::path decoderFolder = folder / "G2PDecoder.mlmodelc";
  for (const auto& model : {encoderFolder, decoderFolder}) {
    if (!std::filesystem::exists(model, statusError)) {
      throw G2PModelError::modelLoadFailed(model.filename().string() + " not found at " +
                                           model.string());
    }
  }
  encoder_ = G2PModelSupport::loadCpuModel(encoderFolder);
  decoder_ = G2PModelSupport::loadCpuModel(decoderFolder);
  logger_.info("Loaded G2P CoreML models");
}

std::optional<std::vector<std::string>> G2PModel::phonemize(std::string_view word) {
  const std::lock_guard lock(mutex_);
  try {
    loadLocked();
  } catch (const std::exception&) {
    // CI machines have no G2P model; the synthesis around it still runs there.
    if (std::getenv("CI") == nullptr) throw;
    logger_.warning("G2P unavailable in CI, returning nil for word: ", AppLogger::Private{word});
    return std::nullopt;
  }
  if (!graphemeToId_ || !idToPhoneme_ || !encoder_ || !decoder_) return std::nullopt;

  std::vector<std::int32_t> inputIds{bosTokenId_};
  for (const std::string_view character : platform::text::graphemes(word)) {
    const auto found = graphemeToId_->find(TtsCanonicalText::composed(character));
    inputIds.push_back(found == graphemeToId_->end() ? unkTokenId_ : found->second);
  }
  inputIds.push_back(eosTokenId_);
  const platform::ml::MLDictionaryFeatureProvider encoderInput(
      {{"input_ids", G2PModelSupport::int32Row(inputIds)}});
  std::shared_ptr<platform::ml::MLMultiArray> hiddenStates;
  try {
    hiddenStates = multiArrayOutput(*encoder_->prediction(encoderInput), "encoder_hidden_states");
  } catch (const std::exception& error) {
    // The caller's error names only the model; the runtime's words go to the log.
    logger_.error(std::string("G2P encoder prediction failed: ") + error.what());
  }
  if (!hiddenStates) throw G2PModelError::encoderPredictionFailed();

  std::vector<std::int32_t> tokens{bosTokenId_};
  for (int step = 0; step < kG2PMaxDecodeSteps; ++step) {
    const auto count = static_cast<std::int64_t>(tokens.size());
    std::vector<std::int32_t> positions(tokens.size());
    for (std::size_t index = 0; index < positions.size(); ++index) {
      positions[index] = static_cast<std::int32_t>(index + 2);
    }
    auto mask = platform::ml::MLMultiArray::create({1, count, count},
                                                   platform::ml::MLMultiArrayDataType::float32);
    float* maskValues = mask->data<float>();
    for (std::int64_t row = 0; row < count; ++row) {
      for (std::int64_t column = row + 1; column < count; ++column) {
        maskValues[row * count + column] = -10000.0F;
      }
    }
    const platform::ml::MLDictionaryFeatureProvider decoderInput(
        {{"decoder_input_ids", G2PModelSupport::int32Row(tokens)},
         {"encoder_hidden_states", hiddenStates},
         {"position_ids", G2PModelSupport::int32Row(positions)},
         {"causal_mask", mask}});
    std::shared_ptr<platform::ml::MLMultiArray> logits;
    try {
      logits = multiArrayOutput(*decoder_->prediction(decoderInput), "logits");
    } catch (const std::exception& error) {
      logger_.error(std::string("G2P decoder prediction failed: ") + error.what());
    }
    if (!logits) throw G2PModelError::decoderPredictionFailed();
    const std::optional<std::int32_t> next = G2PModelSupport::greedyToken(*logits, count - 1);
    if (!next) throw G2PModelError::decoderPredictionFailed("malformed logits");
    if (*next == eosTokenId_) break;
    tokens.push_back(*next);
  }

  std::vector<std::string> symbols;
  for (const std::int32_t token : tokens) {
    if (token == 0 || token == bosTokenId_ || token == eosTokenId_ || token == unkTokenId_)
      continue;
    const auto found = idToPhoneme_->find(token);
    if (found != idToPhoneme_->end()) symbols.push_back(found->second);
  }
  if (symbols.empty()) return std::nullopt;
  return symbols;
}

}  // namespace corvane
