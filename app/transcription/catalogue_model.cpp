#include "app/transcription/catalogue_model.h"

#include "platform/json/json.h"

namespace sayl {

namespace {

using platform::json::JsonBuilder;
using platform::json::JsonValue;

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

std::optional<std::string> requiredString(const JsonValue& object, std::string_view key) {
  return object[key].asString();
}

// Absent or null is "no value"; any other non-string fails the element.
bool readOptionalString(const JsonValue& object, std::string_view key,
                        std::optional<std::string>& out) {
  const JsonValue value = object[key];
  if (value.isAbsent() || value.isNull()) return true;
  out = value.asString();
  return out.has_value();
}

std::optional<int> requiredInt(const JsonValue& object, std::string_view key) {
  const auto value = object[key].asInt();
  if (!value) return std::nullopt;
  return static_cast<int>(*value);
}

std::optional<CatalogueModel> decodeModel(const JsonValue& element) {
  if (!element.isObject()) return std::nullopt;
  CatalogueModel model;
  const auto displayName = requiredString(element, "displayName");
  const auto friendlyName = requiredString(element, "friendlyName");
  const auto internalName = requiredString(element, "internalName");
  const auto providerText = requiredString(element, "provider");
  const auto languageSupport = requiredString(element, "languageSupport");
  const auto accuracyStars = requiredInt(element, "accuracyStars");
  const auto speedStars = requiredInt(element, "speedStars");
  const auto storageSize = requiredString(element, "storageSize");
  if (!displayName || !friendlyName || !internalName || !providerText || !languageSupport ||
      !accuracyStars || !speedStars || !storageSize) {
    return std::nullopt;
  }
  const auto provider = transcriptionProviderFromRawValue(*providerText);
  if (!provider) return std::nullopt;
  const JsonValue legacy = element["isLegacy"];
  if (!legacy.isAbsent() && !legacy.isNull()) {
    if (!legacy.isBool()) return std::nullopt;
    model.isLegacy = *legacy.asBool();
  }
  if (!readOptionalString(element, "whenToUse", model.whenToUse) ||
      !readOptionalString(element, "successor", model.successor) ||
      !readOptionalString(element, "badge", model.badge)) {
    return std::nullopt;
  }
  model.displayName = *displayName;
  model.friendlyName = *friendlyName;
  model.internalName = *internalName;
  model.provider = *provider;
  model.languageSupport = *languageSupport;
  model.accuracyStars = *accuracyStars;
  model.speedStars = *speedStars;
  model.storageSize = *storageSize;
  return model;
}

}  // namespace

std::optional<CorvaneEngine> CatalogueModel::corvaneEngine() const {
  using Kind = CorvaneEngine::Kind;
  // Longer prefixes first: "parakeet-unified" and "nemotron-multilingual" would otherwise fall
  // into the generic Parakeet and Nemotron rules.
  if (provider != TranscriptionProvider::corvane) return std::nullopt;
  if (startsWith(internalName, "parakeet-unified")) return CorvaneEngine::of(Kind::parakeetUnified);
  if (startsWith(internalName, "cohere")) return CorvaneEngine::of(Kind::cohere);
  if (startsWith(internalName, "nemotron-multilingual")) {
    return CorvaneEngine::of(Kind::nemotronMultilingual);
  }
  if (startsWith(internalName, "nemotron")) return CorvaneEngine::of(Kind::nemotronEnglish);
  if (startsWith(internalName, "parakeet-ultra")) {
    return CorvaneEngine::parakeetTdt(AsrModelVersion::ultra);
  }
  if (internalName.find("v3") != std::string::npos) {
    return CorvaneEngine::parakeetTdt(AsrModelVersion::v3);
  }
  return CorvaneEngine::parakeetTdt(AsrModelVersion::v2);
}

std::optional<std::vector<CatalogueModel>> decodeCatalogue(std::string_view document) {
  try {
    const auto parsed = platform::json::JsonDocument::parse(document);
    const JsonValue root = parsed.root();
    if (!root.isArray()) return std::nullopt;
    std::vector<CatalogueModel> models;
    for (const JsonValue& element : root.elements()) {
      auto model = decodeModel(element);
      if (!model) return std::nullopt;
      models.push_back(std::move(*model));
    }
    return models;
  } catch (const platform::json::JsonError&) {
    return std::nullopt;
  }
}

std::string encodeCatalogue(const std::vector<CatalogueModel>& models) {
  JsonBuilder array = JsonBuilder::array();
  for (const CatalogueModel& model : models) {
    JsonBuilder object = JsonBuilder::object();
    object.set("displayName", JsonBuilder::string(model.displayName))
        .set("friendlyName", JsonBuilder::string(model.friendlyName))
        .set("internalName", JsonBuilder::string(model.internalName))
        .set("provider", JsonBuilder::string(std::string(rawValue(model.provider))))
        .set("languageSupport", JsonBuilder::string(model.languageSupport))
        .set("accuracyStars", JsonBuilder::integer(model.accuracyStars))
        .set("speedStars", JsonBuilder::integer(model.speedStars))
        .set("storageSize", JsonBuilder::string(model.storageSize))
        .set("isLegacy", JsonBuilder::boolean(model.isLegacy));
    if (model.whenToUse) object.set("whenToUse", JsonBuilder::string(*model.whenToUse));
    if (model.successor) object.set("successor", JsonBuilder::string(*model.successor));
    if (model.badge) object.set("badge", JsonBuilder::string(*model.badge));
    array.append(std::move(object));
  }
  return array.serialize(true);
}

}  // namespace sayl
