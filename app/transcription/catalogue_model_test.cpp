#include "app/transcription/catalogue_model.h"

#include <charconv>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace sayl {
namespace {

using Kind = CorvaneEngine::Kind;

CatalogueModel modelNamed(std::string name, TranscriptionProvider provider) {
  CatalogueModel model;
  model.internalName = std::move(name);
  model.provider = provider;
  return model;
}

struct EngineCase {
  const char* name;
  TranscriptionProvider provider;
  std::optional<CorvaneEngine> engine;
};

class CorvaneEngineMapping : public ::testing::TestWithParam<EngineCase> {};

TEST_P(CorvaneEngineMapping, FirstMatchingRuleDecides) {
  const EngineCase& c = GetParam();
  EXPECT_EQ(modelNamed(c.name, c.provider).corvaneEngine(), c.engine) << c.name;
}

constexpr auto corvane = TranscriptionProvider::corvane;

INSTANTIATE_TEST_SUITE_P(
    Names, CorvaneEngineMapping,
    ::testing::Values(
        EngineCase{"parakeet-unified-en-0.6b", corvane, CorvaneEngine::of(Kind::parakeetUnified)},
        EngineCase{"cohere-transcribe", corvane, CorvaneEngine::of(Kind::cohere)},
        EngineCase{"nemotron-multilingual-0.6b", corvane,
                   CorvaneEngine::of(Kind::nemotronMultilingual)},
        EngineCase{"nemotron-streaming", corvane, CorvaneEngine::of(Kind::nemotronEnglish)},
        EngineCase{"nemotron-multi", corvane, CorvaneEngine::of(Kind::nemotronEnglish)},
        EngineCase{"parakeet-ultra-v3", corvane,
                   CorvaneEngine::parakeetTdt(AsrModelVersion::ultra)},
        EngineCase{"parakeet-tdt-0.6b-v3", corvane,
                   CorvaneEngine::parakeetTdt(AsrModelVersion::v3)},
        EngineCase{"something-v3-else", corvane, CorvaneEngine::parakeetTdt(AsrModelVersion::v3)},
        EngineCase{"parakeet-tdt-0.6b-V3", corvane,
                   CorvaneEngine::parakeetTdt(AsrModelVersion::v2)},
        EngineCase{"anything", corvane, CorvaneEngine::parakeetTdt(AsrModelVersion::v2)},
        EngineCase{"parakeet-tdt-0.6b-v3", TranscriptionProvider::larkspur, std::nullopt}));

TEST(CorvaneEngineDirectory, EveryEngineHasItsFolder) {
  const std::filesystem::path root = "/models";
  const struct {
    CorvaneEngine engine;
    const char* folder;
  } cases[] = {
      {CorvaneEngine::parakeetTdt(AsrModelVersion::v2), "/models/parakeet-tdt-0.6b-v2"},
      {CorvaneEngine::parakeetTdt(AsrModelVersion::v3), "/models/parakeet-tdt-0.6b-v3"},
      {CorvaneEngine::parakeetTdt(AsrModelVersion::redux), "/models/parakeet-redux"},
      {CorvaneEngine::parakeetTdt(AsrModelVersion::ultra), "/models/parakeet-ultra"},
      {CorvaneEngine::parakeetTdt(AsrModelVersion::phonon2), "/models/divive-2"},
      {CorvaneEngine::parakeetTdt(AsrModelVersion::tdtCtc110m), "/models/parakeet-tdt-ctc-110m"},
      {CorvaneEngine::parakeetTdt(AsrModelVersion::tdtJa), "/models/parakeet-ja"},
      {CorvaneEngine::of(Kind::nemotronEnglish), "/models/nemotron-streaming/1120ms"},
      {CorvaneEngine::of(Kind::nemotronMultilingual),
       "/models/nemotron-multilingual/multilingual/2240ms"},
      {CorvaneEngine::of(Kind::parakeetUnified), "/models/parakeet-unified-en-0.6b"},
      {CorvaneEngine::of(Kind::cohere), "/models/cohere-transcribe/q8"},
  };
  for (const auto& c : cases) EXPECT_EQ(corvaneEngineDirectory(root, c.engine), c.folder);
}

constexpr const char* fullElement = R"({
  "displayName": "Parakeet", "friendlyName": "Pro", "internalName": "parakeet-tdt-0.6b-v3",
  "provider": "corvane", "languageSupport": "European", "accuracyStars": 4, "speedStars": 5,
  "storageSize": "480 MB", "isLegacy": true, "whenToUse": "Often", "successor": "next",
  "badge": "New", "isDownloaded": true, "unknownKey": [1, 2]
})";

constexpr const char* minimalElement = R"({
  "displayName": "Whisper", "friendlyName": "All", "internalName": "openai_whisper-base",
  "provider": "larkspur", "languageSupport": "Many", "accuracyStars": 2, "speedStars": 5,
  "storageSize": "150 MB"
})";

TEST(CatalogueDecoding, ReadsEveryFieldAndIgnoresUnknownKeys) {
  const auto models = decodeCatalogue(std::string("[") + fullElement + "," + minimalElement + "]");
  ASSERT_TRUE(models);
  ASSERT_EQ(models->size(), 2u);
  const CatalogueModel& full = (*models)[0];
  EXPECT_EQ(full.displayName, "Parakeet");
  EXPECT_EQ(full.friendlyName, "Pro");
  EXPECT_EQ(full.internalName, "parakeet-tdt-0.6b-v3");
  EXPECT_EQ(full.provider, TranscriptionProvider::corvane);
  EXPECT_EQ(full.languageSupport, "European");
  EXPECT_EQ(full.accuracyStars, 4);
  EXPECT_EQ(full.speedStars, 5);
  EXPECT_EQ(full.storageSize, "480 MB");
  EXPECT_TRUE(full.isLegacy);
  EXPECT_EQ(full.whenToUse, "Often");
  EXPECT_EQ(full.successor, "next");
  EXPECT_EQ(full.badge, "New");
  EXPECT_FALSE(full.isDownloaded);  // the document's value is never read

  const CatalogueModel& minimal = (*models)[1];
  EXPECT_FALSE(minimal.isLegacy);
  EXPECT_FALSE(minimal.whenToUse);
  EXPECT_FALSE(minimal.successor);
  EXPECT_FALSE(minimal.badge);
  EXPECT_EQ(minimal.id(), "openai_whisper-base");
}

TEST(CatalogueDecoding, AnyBadElementFailsTheWholeDocument) {
  const std::string good = minimalElement;
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return "[" + std::string(fullElement) + "," + text + "]";
  };
  const struct {
    const char* why;
    std::string document;
  } cases[] = {
      {"provider in other case", replaced("\"larkspur\"", "\"Larkspur\"")},
      {"unknown provider", replaced("\"larkspur\"", "\"other\"")},
      {"missing required key", replaced("\"storageSize\": \"150 MB\"", "\"size\": \"150 MB\"")},
      {"stars as text", replaced("\"accuracyStars\": 2", "\"accuracyStars\": \"2\"")},
      {"stars as fraction", replaced("\"accuracyStars\": 2", "\"accuracyStars\": 2.5")},
      {"legacy as text", replaced("\"storageSize\"", "\"isLegacy\": \"yes\", \"storageSize\"")},
      {"badge as number", replaced("\"storageSize\"", "\"badge\": 3, \"storageSize\"")},
      {"wrapper object", "{\"models\": [" + good + "]}"},
      {"element not an object", "[" + good + ", 3]"},
      {"not JSON", "[" + good},
  };
  for (const auto& c : cases) EXPECT_FALSE(decodeCatalogue(c.document)) << c.why;
  EXPECT_TRUE(decodeCatalogue("[]"));
}

TEST(CatalogueModelEquality, DownloadedStateCounts) {
  CatalogueModel a = modelNamed("m", corvane);
  CatalogueModel b = a;
  EXPECT_EQ(a, b);
  b.isDownloaded = true;
  EXPECT_NE(a, b);
}

TEST(CatalogueEncoding, RoundTripsWithoutTheDownloadedState) {
  auto models = decodeCatalogue(std::string("[") + fullElement + "," + minimalElement + "]");
  ASSERT_TRUE(models);
  (*models)[0].isDownloaded = true;
  const std::string encoded = encodeCatalogue(*models);
  EXPECT_EQ(encoded.find("isDownloaded"), std::string::npos);
  EXPECT_EQ(encoded.find("whenToUse"), encoded.rfind("whenToUse"));  // only where present
  const auto again = decodeCatalogue(encoded);
  ASSERT_TRUE(again);
  (*models)[0].isDownloaded = false;
  EXPECT_EQ(*again, *models);
}

std::string shippedCatalogueText() {
  std::ifstream file(SAYL_MODEL_CATALOGUE);
  EXPECT_TRUE(file) << SAYL_MODEL_CATALOGUE;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(ShippedCatalogue, DecodesWithUniqueNamesAndKnownSuccessors) {
  const auto models = decodeCatalogue(shippedCatalogueText());
  ASSERT_TRUE(models);
  ASSERT_FALSE(models->empty());
  std::set<std::string> names;
  for (const CatalogueModel& model : *models) {
    EXPECT_TRUE(names.insert(model.internalName).second) << model.internalName;
  }
  for (const CatalogueModel& model : *models) {
    if (model.successor) {
      EXPECT_TRUE(names.contains(*model.successor)) << model.internalName;
    }
  }
}

// How many languages a catalogue label names: a language's name ("English") one, "25 European
// languages" 25; none for a label that gives no count ("Multilingual").
std::optional<int> languageCount(const std::string& label) {
  if (label.find_first_of("0123456789") == std::string::npos) {
    if (label.find(' ') != std::string::npos || label.ends_with("lingual")) return std::nullopt;
    return 1;
  }
  int count = 0;
  const auto [end, error] = std::from_chars(label.data(), label.data() + label.size(), count);
  if (error != std::errc() || end == label.data()) return std::nullopt;
  return count;
}

// The upgrade banner tells the user the successor "gives better results": a model for fewer
// languages, or for another one, cannot say that to someone dictating in the ones it lacks.
TEST(ShippedCatalogue, NoUpgradeLeadsToAModelForFewerLanguages) {
  const auto models = decodeCatalogue(shippedCatalogueText());
  ASSERT_TRUE(models);
  std::map<std::string, std::string> languages;
  for (const CatalogueModel& model : *models) languages[model.internalName] = model.languageSupport;
  int upgrades = 0;
  for (const CatalogueModel& model : *models) {
    if (!model.successor || !languages.contains(*model.successor)) continue;
    const std::string& later = languages[*model.successor];
    const std::string upgrade = model.internalName + " -> " + *model.successor;
    const auto from = languageCount(model.languageSupport);
    const auto to = languageCount(later);
    ASSERT_TRUE(from && to) << upgrade << ": \"" << model.languageSupport << "\" -> \"" << later
                            << "\" give no count of languages to compare";
    EXPECT_GE(*to, *from) << upgrade;
    if (*to == 1) {
      EXPECT_EQ(later, model.languageSupport) << upgrade;
    }
    ++upgrades;
  }
  // Otherwise the catalogue offers no upgrade, and there is nothing here that could fail.
  EXPECT_GT(upgrades, 0);
}

}  // namespace
}  // namespace sayl
