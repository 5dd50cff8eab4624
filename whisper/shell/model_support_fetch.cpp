#include "whisper/shell/model_support_fetch.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <stdexcept>

#include "platform/files/read_file.h"
#include "platform/text/number_text.h"
#include "whisper/core/collection_helpers.h"
#include "whisper/core/hub_api.h"
#include "whisper/core/logging.h"
#include "whisper/core/string_helpers.h"
#include "whisper/decoding/constants.h"
#include "whisper/decoding/model_variant.h"

namespace larkspur {

using ferrowind::Logging;

ModelSupportConfig fetchModelSupportConfig(const std::string& repo,
                                           const std::optional<std::filesystem::path>& downloadBase,
                                           const std::optional<std::string>& token,
                                           const std::string& configName,
                                           const std::string& endpoint) {
  try {
    const ferrowind::HubApi hub(ferrowind::HubApiConfig{
        .downloadBase = downloadBase, .token = token, .endpoint = endpoint});
    Logging::debug("Searching for config file matching \"" + configName + "\" in " + repo);
    const auto names = hub.getFilenames(repo, "main", {configName});
    if (names.empty()) {
      Logging::info("No config files found matching \"" + configName + "\" in " + repo +
                    ", using fallback");
      return Constants::fallbackModelSupportConfig();
    }
    if (names.size() > 1) {
      std::string list;
      for (const auto& name : names) list += (list.empty() ? "\"" : ", \"") + name + "\"";
      Logging::info("Multiple config files found (" + platform::text::integerText(names.size()) +
                    "): [" + list + "]. Using first matching file: " + names.front());
    }
    const auto folder = hub.snapshot(repo, "main", {names.front()}, nullptr);
    // A support table is a few kilobytes; anything far larger is not one.
    constexpr std::uintmax_t maxSupportFileBytes = 4u << 20;
    if (std::filesystem::file_size(folder / names.front()) > maxSupportFileBytes) {
      throw std::runtime_error("The support file is too large");
    }
    const auto body = platform::files::readWholeFile(folder / names.front());
    if (!body) throw std::runtime_error("The support file could not be read");
    return ModelSupportConfig::decode(*body);
  } catch (const std::exception& error) {
    Logging::error("Fetch model support config failed with error:", error.what());
    return Constants::fallbackModelSupportConfig();
  }
}

ModelSupport modelSupportForDevice(std::string_view deviceIdentifier,
                                   const std::optional<ModelSupportConfig>& config) {
  return (config ? *config : Constants::fallbackModelSupportConfig())
      .modelSupport(deviceIdentifier);
}

DefaultAndDisabledModels defaultAndDisabledModels(std::string_view deviceIdentifier,
                                                  const std::optional<ModelSupportConfig>& config) {
  ModelSupport support = modelSupportForDevice(deviceIdentifier, config);
  return {std::move(support.defaultModel), std::move(support.disabled)};
}

namespace {

// The position of the first size a name contains; after every size when it contains none.
std::size_t sizeRank(std::string_view name) {
  for (std::size_t i = 0; i < allModelVariants.size(); ++i) {
    if (name.find(description(allModelVariants[i])) != std::string_view::npos) return i;
  }
  return allModelVariants.size();
}

}  // namespace

std::vector<std::string> availableModelNames(const std::vector<std::string>& filePaths) {
  std::vector<std::string> filters;
  for (const ModelVariant variant : allModelVariants) {
    const std::string name(description(variant));
    // "large" carries no "/", so every large folder counts, "large-v3_turbo" too.
    filters.push_back(name.find("large") == std::string::npos ? name + "/" : name);
  }
  std::vector<std::string> folders;
  for (const std::string& path : filePaths) {
    const std::string folder = path.substr(0, path.find('/')) + "/";
    const bool named = std::any_of(filters.begin(), filters.end(), [&](const std::string& filter) {
      return folder.find(filter) != std::string::npos;
    });
    if (named) folders.push_back(folder);
  }
  std::vector<std::string> names;
  for (const std::string& folder : ferrowind::uniqued(folders)) {
    names.push_back(ferrowind::removingTrailing(folder, '/', 1));
  }
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::size_t rankA = sizeRank(a);
    const std::size_t rankB = sizeRank(b);
    return rankA != rankB ? rankA < rankB : a < b;
  });
  return names;
}

}  // namespace larkspur
