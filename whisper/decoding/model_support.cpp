#include "whisper/decoding/model_support.h"

#include <algorithm>

#include "platform/json/json.h"
#include "platform/json/json_arrays.h"
#include "whisper/core/collection_helpers.h"
#include "whisper/core/logging.h"

namespace larkspur {

namespace {

using platform::json::JsonBuilder;
using platform::json::JsonValue;

constexpr std::string_view kFallbackRepoName = "larkspur-coreml-fallback";

bool sharesAnIdentifier(const DeviceSupport& row, const std::vector<std::string>& identifiers) {
  return std::any_of(row.identifiers.begin(), row.identifiers.end(), [&](const std::string& id) {
    return std::find(identifiers.begin(), identifiers.end(), id) != identifiers.end();
  });
}

std::vector<DeviceSupport> mergedWithBuiltIn(const std::vector<DeviceSupport>& rows,
                                             const std::vector<DeviceSupport>& builtIn) {
  std::vector<std::string> allIdentifiers;
  for (const DeviceSupport& row : rows) {
    allIdentifiers.insert(allIdentifiers.end(), row.identifiers.begin(), row.identifiers.end());
  }
  std::vector<DeviceSupport> merged;
  for (const DeviceSupport& row : rows) {
    DeviceSupport emitted = row;
    const auto match = std::find_if(builtIn.begin(), builtIn.end(), [&](const DeviceSupport& b) {
      return sharesAnIdentifier(b, row.identifiers);
    });
    if (match != builtIn.end()) {
      std::vector<std::string> supported = row.models.supported;
      supported.insert(supported.end(), match->models.supported.begin(),
                       match->models.supported.end());
      emitted.models.supported = ferrowind::uniqued(supported);
      emitted.models.disabled.clear();
    }
    merged.push_back(std::move(emitted));
  }
  for (const DeviceSupport& b : builtIn) {
    if (!sharesAnIdentifier(b, allIdentifiers)) merged.push_back(b);
  }
  return merged;
}

std::vector<std::string> readNames(const JsonValue& value, std::string_view key) {
  if (!value.isArray()) throw ModelSupportConfigError("\"" + std::string(key) + "\" is not a list");
  auto names = platform::json::stringElements(value);
  if (!names) throw ModelSupportConfigError("\"" + std::string(key) + "\" holds a non-text");
  return std::move(*names);
}

std::string readSupportText(const JsonValue& object, std::string_view key) {
  auto text = object[key].asString();
  if (!text) throw ModelSupportConfigError("\"" + std::string(key) + "\" is missing");
  return std::move(*text);
}

JsonBuilder namesJson(const std::vector<std::string>& names) {
  JsonBuilder list = JsonBuilder::array();
  for (const std::string& name : names) list.append(JsonBuilder::string(name));
  return list;
}

std::string writtenList(const std::vector<std::string>& names) {
  std::string text = "[";
  for (std::size_t i = 0; i < names.size(); ++i) text += (i ? ", \"" : "\"") + names[i] + "\"";
  return text + "]";
}

}  // namespace

ModelSupportConfig::ModelSupportConfig(std::string repoName, std::string repoVersion,
                                       std::vector<DeviceSupport> deviceSupports,
                                       bool includeFallback)
    : repoName_(std::move(repoName)), repoVersion_(std::move(repoVersion)) {
  deviceSupports_ = includeFallback && kFallbackRepoName.find(repoName_) != std::string_view::npos
                        ? mergedWithBuiltIn(deviceSupports, fallback().deviceSupports())
                        : std::move(deviceSupports);
  std::vector<std::string> all;
  for (const DeviceSupport& row : deviceSupports_) {
    all.insert(all.end(), row.models.supported.begin(), row.models.supported.end());
  }
  knownModels_ = ferrowind::uniqued(all);
  defaultSupport_ = DeviceSupport{std::nullopt, {}, {"openai_whisper-base", knownModels_, {}}};
  for (DeviceSupport& row : deviceSupports_) {
    row.models.disabled.clear();
    for (const std::string& known : knownModels_) {
      const auto& supported = row.models.supported;
      if (std::find(supported.begin(), supported.end(), known) == supported.end()) {
        row.models.disabled.push_back(known);
      }
    }
  }
}

ModelSupport ModelSupportConfig::modelSupport(std::string_view deviceIdentifier) const {
  const DeviceSupport* best = nullptr;
  std::size_t bestLength = 0;
  for (const DeviceSupport& row : deviceSupports_) {
    for (const std::string& identifier : row.identifiers) {
      if (deviceIdentifier.starts_with(identifier) &&
          (best == nullptr || identifier.size() > bestLength)) {
        best = &row;
        bestLength = identifier.size();
      }
    }
  }
  if (best != nullptr) {
    ferrowind::Logging::debug("Matched " + std::string(deviceIdentifier) +
                              " to devices: " + writtenList(best->identifiers));
    return best->models;
  }
  ferrowind::Logging::info("No device support found for " + std::string(deviceIdentifier) +
                           ", using default");
  return defaultSupport_.models;
}

std::string ModelSupportConfig::encoded() const {
  JsonBuilder rows = JsonBuilder::array();
  for (const DeviceSupport& row : deviceSupports_) {
    JsonBuilder written = JsonBuilder::object();
    if (row.chips) written.set("chips", JsonBuilder::string(*row.chips));
    written.set("identifiers", namesJson(row.identifiers));
    written.set("models", JsonBuilder::object()
                              .set("default", JsonBuilder::string(row.models.defaultModel))
                              .set("supported", namesJson(row.models.supported)));
    rows.append(std::move(written));
  }
  return JsonBuilder::object()
      .set("name", JsonBuilder::string(repoName_))
      .set("version", JsonBuilder::string(repoVersion_))
      .set("device_support", std::move(rows))
      .serialize();
}

ModelSupportConfig ModelSupportConfig::decode(std::string_view json) {
  std::optional<platform::json::JsonDocument> document;
  try {
    document.emplace(platform::json::JsonDocument::parse(json));
  } catch (const platform::json::JsonError& error) {
    throw ModelSupportConfigError(error.what());
  }
  const JsonValue root = document->root();
  const JsonValue rowsJson = root["device_support"];
  if (!rowsJson.isArray()) throw ModelSupportConfigError("\"device_support\" is not a list");
  std::vector<DeviceSupport> rows;
  for (const JsonValue& row : rowsJson.elements()) {
    DeviceSupport support;
    support.chips = row["chips"].asString();
    support.identifiers = readNames(row["identifiers"], "identifiers");
    const JsonValue models = row["models"];
    support.models.defaultModel = readSupportText(models, "default");
    support.models.supported = readNames(models["supported"], "supported");
    rows.push_back(std::move(support));
  }
  return ModelSupportConfig(readSupportText(root, "name"), readSupportText(root, "version"),
                            std::move(rows), true);
}

const ModelSupportConfig& ModelSupportConfig::fallback() {
  static const ModelSupportConfig table = [] {
    const std::vector<std::string> smallDevices = {
        "openai_whisper-tiny",    "openai_whisper-tiny.en", "openai_whisper-base",
        "openai_whisper-base.en", "openai_whisper-small",   "openai_whisper-small.en"};
    const std::vector<std::string> phones = {"openai_whisper-tiny",
                                             "openai_whisper-tiny.en",
                                             "openai_whisper-base",
                                             "openai_whisper-base.en",
                                             "openai_whisper-small",
                                             "openai_whisper-small.en",
                                             "openai_whisper-large-v2_949MB",
                                             "openai_whisper-large-v2_turbo_955MB",
                                             "openai_whisper-large-v3_947MB",
                                             "openai_whisper-large-v3_turbo_954MB",
                                             "distil-whisper_distil-large-v3_594MB",
                                             "distil-whisper_distil-large-v3_turbo_600MB",
                                             "openai_whisper-large-v3-v20240930_626MB",
                                             "openai_whisper-large-v3-v20240930_turbo_632MB"};
    std::vector<DeviceSupport> rows = {
        {"A12, A13, S9, S10",
         {"iPhone11", "iPhone12", "iPad12,1", "iPad12,2", "Watch7", "Watch8"},
         {"openai_whisper-tiny",
          {"openai_whisper-base", "openai_whisper-base.en", "openai_whisper-tiny",
           "openai_whisper-tiny.en"},
          {}}},
        {"A16, A17 Pro, A18",
         {"iPhone15", "iPhone16", "iPhone17", "iPad15,7", "iPad15,8", "iPad16,1", "iPad16,2"},
         {"openai_whisper-base", phones, {}}},
        {"M1",
         {"MacBookPro17,1", "MacBookPro18,1", "MacBookPro18,2", "MacBookPro18,3", "MacBookPro18,4",
          "MacBookAir10,1", "Macmini9,1",     "iMac21,1",       "iMac21,2",       "Mac13",
          "iPad13,4",       "iPad13,5",       "iPad13,6",       "iPad13,7",       "iPad13,8",
          "iPad13,9",       "iPad13,10",      "iPad13,11",      "iPad13,16",      "iPad13,17"},
         {"openai_whisper-large-v3-v20240930_626MB",
          {"openai_whisper-tiny", "openai_whisper-tiny.en", "openai_whisper-base",
           "openai_whisper-base.en", "openai_whisper-small", "openai_whisper-small.en",
           "openai_whisper-large-v2", "openai_whisper-large-v2_949MB", "openai_whisper-large-v3",
           "openai_whisper-large-v3_947MB", "distil-whisper_distil-large-v3",
           "distil-whisper_distil-large-v3_594MB", "openai_whisper-large-v3-v20240930_626MB"},
          {}}},
        {"M2, M3, M4",
         {"Mac14", "Mac15", "Mac16", "iPad14,3", "iPad14,4", "iPad14,5", "iPad14,6", "iPad14,8",
          "iPad14,9", "iPad14,10", "iPad14,11", "iPad15", "iPad16"},
         {"openai_whisper-large-v3-v20240930",
          {"openai_whisper-tiny",
           "openai_whisper-tiny.en",
           "openai_whisper-base",
           "openai_whisper-base.en",
           "openai_whisper-small",
           "openai_whisper-small.en",
           "openai_whisper-large-v2",
           "openai_whisper-large-v2_949MB",
           "openai_whisper-large-v2_turbo",
           "openai_whisper-large-v2_turbo_955MB",
           "openai_whisper-large-v3",
           "openai_whisper-large-v3_947MB",
           "openai_whisper-large-v3_turbo",
           "openai_whisper-large-v3_turbo_954MB",
           "distil-whisper_distil-large-v3",
           "distil-whisper_distil-large-v3_594MB",
           "distil-whisper_distil-large-v3_turbo",
           "distil-whisper_distil-large-v3_turbo_600MB",
           "openai_whisper-large-v3-v20240930",
           "openai_whisper-large-v3-v20240930_turbo",
           "openai_whisper-large-v3-v20240930_626MB",
           "openai_whisper-large-v3-v20240930_turbo_632MB"},
          {}}},
        {"A14",
         {"iPhone13", "iPad13,1", "iPad13,2", "iPad13,18", "iPad13,19"},
         {"openai_whisper-base", smallDevices, {}}},
        {"A15", {"iPhone14", "iPad14,1", "iPad14,2"}, {"openai_whisper-base", phones, {}}},
    };
    return ModelSupportConfig(std::string(kFallbackRepoName), "0.3", std::move(rows), false);
  }();
  return table;
}

}  // namespace larkspur
