#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/tts/kokoro/kokoro_ane_constants.h"
#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "engine/tts/kokoro/kokoro_ane_variant.h"

namespace corvane {
namespace {

TEST(KokoroAneVariantTest, RawValuesAreExactCaseNames) {
  EXPECT_EQ(KokoroAneVariants::fromRawValue("french"), KokoroAneVariant::french);
  EXPECT_EQ(KokoroAneVariants::fromRawValue("English"), std::nullopt);
  EXPECT_EQ(KokoroAneVariants::fromRawValue(""), std::nullopt);
  for (const KokoroAneVariant variant : KokoroAneVariants::allCases()) {
    EXPECT_EQ(KokoroAneVariants::fromRawValue(KokoroAneVariants::rawValue(variant)), variant);
  }
}

TEST(KokoroAneVariantTest, EachVariantHasItsRepositoryVoicesAndDefault) {
  struct VariantRow {
    KokoroAneVariant variant;
    Repo repo;
    bool needsLanguageAssets;
    std::string defaultVoice;
    std::size_t voiceCount;
  };
  const VariantRow rows[] = {
      {KokoroAneVariant::english, Repo::kokoroAne, false, "af_heart", 54},
      {KokoroAneVariant::mandarin, Repo::kokoroAneZh, true, "zf_001", 103},
      {KokoroAneVariant::japanese, Repo::kokoroAneJa, true, "jf_alpha", 5},
      {KokoroAneVariant::spanish, Repo::kokoroAne, false, "ef_dora", 3},
      {KokoroAneVariant::french, Repo::kokoroAne, false, "ff_siwis", 1},
  };
  for (const VariantRow& row : rows) {
    const auto voices = KokoroAneVariants::availableVoices(row.variant);
    SCOPED_TRACE(std::string(KokoroAneVariants::rawValue(row.variant)));
    EXPECT_EQ(KokoroAneVariants::repo(row.variant), row.repo);
    EXPECT_EQ(KokoroAneVariants::needsLanguageAssets(row.variant), row.needsLanguageAssets);
    EXPECT_EQ(KokoroAneVariants::defaultVoice(row.variant), row.defaultVoice);
    EXPECT_EQ(voices.size(), row.voiceCount);
    EXPECT_NE(std::find(voices.begin(), voices.end(), row.defaultVoice), voices.end());
    // No voice is listed twice.
    std::vector<std::string> sorted(voices.begin(), voices.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  }
}

TEST(KokoroAneVariantTest, MandarinVoicesKeepTheirNumberedOrder) {
  const auto voices = KokoroAneConstants::mandarinVoices();
  EXPECT_EQ(voices[0], "af_maple");
  EXPECT_EQ(voices[3], "zf_001");
  EXPECT_EQ(voices[57], "zf_099");
  EXPECT_EQ(voices[58], "zm_009");
  EXPECT_EQ(voices.back(), "zm_100");
}

TEST(KokoroAneErrorTest, DescriptionsReadAsTheUserSeesThem) {
  const std::vector<std::string> available{"zf_001", "zf_002"};
  const std::runtime_error underlying("shape mismatch");
  const std::pair<KokoroAneError, std::string> cases[] = {
      {KokoroAneError::voiceNotFound("xx", KokoroAneVariant::mandarin, available),
       "KokoroAne voice 'xx' is not available for the mandarin variant. Available: zf_001, "
       "zf_002"},
      {KokoroAneError::voiceNotFound("xx", KokoroAneVariant::french, {}),
       "KokoroAne voice 'xx' is not available for the french variant. Available: "},
      {KokoroAneError::vocabMissing("/tmp/v/vocab.json"),
       "KokoroAne vocab.json not found at /tmp/v/vocab.json."},
      {KokoroAneError::vocabParseFailed("/tmp/v/vocab.json", "not an object"),
       "KokoroAne vocab.json at /tmp/v/vocab.json is malformed: not an object"},
      {KokoroAneError::phonemeSequenceTooLong(600),
       "KokoroAne phoneme sequence has 600 characters (max 510)."},
      {KokoroAneError::acousticFramesExceedCap(2400, 2000),
       "KokoroAne PostAlbert produced T_a=2400 frames > MAX_FRAMES=2000. Chunk the input."},
      {KokoroAneError::predictionFailed("vocoder", underlying),
       "KokoroAne stage 'vocoder' failed: shape mismatch"},
      {KokoroAneError::unexpectedOutputShape("albert", "[1, 512]", "[1, 3]"),
       "KokoroAne stage 'albert' returned unexpected shape (expected [1, 512], got [1, 3])."},
      {KokoroAneError::modelNotLoaded("KokoroVocoder"),
       "KokoroAne model 'KokoroVocoder' not loaded. Call initialize() first."},
      {KokoroAneError::inputProcessingFailed("empty"), "KokoroAne input processing failed: empty"},
  };
  for (const auto& [error, expected] : cases) {
    EXPECT_EQ(std::string(error.what()), expected);
  }
  EXPECT_EQ(KokoroAneError::phonemeSequenceTooLong(511).kind(),
            KokoroAneErrorKind::phonemeSequenceTooLong);
}

}  // namespace
}  // namespace corvane
