#include "engine/tts/frontend/multilingual_g2p_model.h"

#include <unicode/utf8.h>

#include <array>
#include <cstdlib>

#include "engine/tts/frontend/tts_cache_directory.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/text/characters.h"
#include "platform/text/utf8.h"

namespace corvane {

namespace {

constexpr std::int32_t kMultilingualPadTokenId = 0;
constexpr std::int32_t kMultilingualEosTokenId = 1;
constexpr std::int32_t kMultilingualByteOffset = 3;
constexpr int kMultilingualMaxDecodeSteps = 128;

struct LanguageRow {
  MultilingualG2PLanguage language;
  std::string_view rawValue;
  std::string_view voicePrefixes;  // first letters of its voices' names
};

constexpr std::array<LanguageRow, 9> kLanguageRows{{
    {MultilingualG2PLanguage::americanEnglish, "eng-us", "a"},
    {MultilingualG2PLanguage::britishEnglish, "eng-uk", "b"},
    {MultilingualG2PLanguage::spanish, "spa", "e"},
    {MultilingualG2PLanguage::french, "fra", "f"},
    {MultilingualG2PLanguage::hindi, "hin", "h"},
    {MultilingualG2PLanguage::italian, "ita", "i"},
    {MultilingualG2PLanguage::japanese, "jpn", "j"},
    {MultilingualG2PLanguage::brazilianPortuguese, "por-bz", "p"},
    {MultilingualG2PLanguage::mandarinChinese, "cmn", "z"},
}};

std::shared_ptr<platform::ml::MLMultiArray> multilingualOutput(
    const platform::ml::MLFeatureProvider& output, std::string_view name) {
  const std::optional<platform::ml::MLFeatureValue> value = output.featureValue(name);
  return value ? value->multiArrayValue() : nullptr;
}

}  // namespace

namespace MultilingualG2PLanguages {

std::span<const MultilingualG2PLanguage> allCases() {
  static constexpr std::array<MultilingualG2PLanguage, 9> cases{
      MultilingualG2PLanguage::americanEnglish, MultilingualG2PLanguage::britishEnglish,
      MultilingualG2PLanguage::spanish,         MultilingualG2PLanguage::french,
      MultilingualG2PLanguage::hindi,           MultilingualG2PLanguage::italian,
      MultilingualG2PLanguage::japanese,        MultilingualG2PLanguage::brazilianPortuguese,
      MultilingualG2PLanguage::mandarinChinese};
  return cases;
}

std::string_view rawValue(MultilingualG2PLanguage language) {
  return kLanguageRows[static_cast<std::size_t>(language)].rawValue;
}

std::optional<MultilingualG2PLanguage> fromRawValue(std::string_view text) {
  for (const LanguageRow& row : kLanguageRows) {
    if (row.rawValue == text) return row.language;
  }
  return std::nullopt;
}

std::string tagPrefix(MultilingualG2PLanguage language) {
  return "<" + std::string(rawValue(language)) + ">: ";
}

std::optional<MultilingualG2PLanguage> forVoice(std::string_view voice) {
  // Voice names are ASCII ("ff_siwis"): the gender letter follows the language letter.
  if (voice.size() < 2 || (voice[1] != 'f' && voice[1] != 'm')) return std::nullopt;
  for (const LanguageRow& row : kLanguageRows) {
    if (row.voicePrefixes.front() == voice[0]) return row.language;
  }
  return std::nullopt;
}

}  // namespace MultilingualG2PLanguages

MultilingualG2PError MultilingualG2PError::modelLoadFailed(const std::string& message) {
  return {MultilingualG2PErrorKind::modelLoadFailed,
          "Failed to load multilingual G2P CoreML model: " + message};
}

MultilingualG2PError MultilingualG2PError::encoderPredictionFailed() {
  return {MultilingualG2PErrorKind::encoderPredictionFailed,
          "Multilingual G2P encoder prediction failed."};
}

MultilingualG2PError MultilingualG2PError::decoderPredictionFailed(const std::string& detail) {
  return {MultilingualG2PErrorKind::decoderPredictionFailed,
          detail.empty() ? "Multilingual G2P decoder prediction failed."
                         : "Multilingual G2P decoder prediction failed: " + detail + "."};
}

MultilingualG2PModel::MultilingualG2PModel()
    : MultilingualG2PModel([] { return TtsCacheDirectory::baseDirectory(); }) {}

MultilingualG2PModel::MultilingualG2PModel(G2PModelSupport::BaseDirectory baseDirectory)
    : baseDirectory_(std::move(baseDirectory)),
      logger_("com.corvane.tts", "MultilingualG2PModel") {}

MultilingualG2PModel::~MultilingualG2PModel() = default;

MultilingualG2PModel& MultilingualG2PModel::shared() {
  static MultilingualG2PModel model;
  return model;
}

void MultilingualG2PModel::loadIfNeeded() { loadModelsIfNeeded(); }

void MultilingualG2PModel::loadModelsIfNeeded() {
  const std::lock_guard lock(mutex_);
  loadLocked();
}

void MultilingualG2PModel::loadLocked() {
  if (encoder_ && decoder_) return;
  const std::filesystem::path folder = G2PModelSupport::kokoroModelsFolder(baseDirectory_);
  const std::filesystem::path encoderFolder = folder / "MultilingualG2PEncoder.mlmodelc";
  const std::filesystem::path decoderFolder = folder / "MultilingualG2PDecoder.mlmodelc";
  for (const auto& model : {encoderFolder, decoderFolder}) {
    std::error_code statusError;
    if (!std::filesystem::exists(model, statusError)) {
      throw MultilingualG2PError::modelLoadFailed(model.filename().string() + " not found at " +
                                                  model.string());
    }
  }
  encoder_ = G2PModelSupport::loadCpuModel(encoderFolder);
  decoder_ = G2PModelSupport::loadCpuModel(decoderFolder);
  logger_.info("Loaded multilingual G2P CoreML models from " + folder.string());
}

std::optional<std::vector<std::string>> MultilingualG2PModel::phonemize(
    std::string_view word, MultilingualG2PLanguage language) {
  const std::lock_guard lock(mutex_);
  try {
    loadLocked();
  } catch (const std::exception&) {
    // CI machines have no G2P model; the synthesis around it still runs there.
    if (std::getenv("CI") == nullptr) throw;
    logger_.warning("Multilingual G2P unavailable in CI, returning nil for word: ",
                    AppLogger::Private{word});
    return std::nullopt;
  }
  if (!encoder_ || !decoder_) return std::nullopt;

  const std::string input = MultilingualG2PLanguages::tagPrefix(language) + std::string(word);
  std::vector<std::int32_t> inputIds;
  inputIds.reserve(input.size());
  for (const char byte : input) {
    inputIds.push_back(static_cast<unsigned char>(byte) + kMultilingualByteOffset);
  }
  const std::vector<std::int32_t> ones(inputIds.size(), 1);
  const auto attentionMask = G2PModelSupport::int32Row(ones);
  const platform::ml::MLDictionaryFeatureProvider encoderInput(
      {{"input_ids", G2PModelSupport::int32Row(inputIds)}, {"attention_mask", attentionMask}});
  std::shared_ptr<platform::ml::MLMultiArray> hiddenState;
  try {
    hiddenState = multilingualOutput(*encoder_->prediction(encoderInput), "last_hidden_state");
  } catch (const std::exception& error) {
    // The caller's error names only the model; the runtime's words go to the log.
    logger_.error(std::string("Multilingual G2P encoder prediction failed: ") + error.what());
  }
  if (!hiddenState) throw MultilingualG2PError::encoderPredictionFailed();

  std::vector<std::int32_t> decoderIds{kMultilingualPadTokenId};
  for (int step = 0; step < kMultilingualMaxDecodeSteps; ++step) {
    const platform::ml::MLDictionaryFeatureProvider decoderInput(
        {{"decoder_input_ids", G2PModelSupport::int32Row(decoderIds)},
         {"encoder_hidden_states", hiddenState},
         {"encoder_attention_mask", attentionMask}});
    std::shared_ptr<platform::ml::MLMultiArray> logits;
    try {
      logits = multilingualOutput(*decoder_->prediction(decoderInput), "logits");
    } catch (const std::exception& error) {
      logger_.error(std::string("Multilingual G2P decoder prediction failed: ") + error.what());
    }
    if (!logits) throw MultilingualG2PError::decoderPredictionFailed();
    const auto position = static_cast<std::int64_t>(decoderIds.size()) - 1;
    const std::optional<std::int32_t> next = G2PModelSupport::greedyToken(*logits, position);
    if (!next) throw MultilingualG2PError::decoderPredictionFailed("malformed logits");
    if (*next == kMultilingualEosTokenId) break;
    decoderIds.push_back(*next);
  }

  std::string bytes;
  for (std::size_t index = 1; index < decoderIds.size(); ++index) {
    const std::int64_t byte = std::int64_t{decoderIds[index]} - kMultilingualByteOffset;
    if (byte >= 0 && byte <= 255) bytes.push_back(static_cast<char>(byte));
  }
  if (bytes.empty() || !platform::text::isValidUtf8(bytes)) return std::nullopt;

  std::vector<std::string> symbols;
  for (const std::string_view character : platform::text::graphemes(bytes)) {
    if (!platform::text::trimmingHorizontalWhitespace(character).empty()) {
      symbols.emplace_back(character);
    }
  }
  return symbols;
}

}  // namespace corvane
