#include "whisper/shell/model_support_fetch.h"

#include <cstdint>
#include <exception>
#include <stdexcept>

#include "platform/files/read_file.h"
#include "platform/text/number_text.h"
#include "whisper/core/hub_api.h"
#include "whisper/core/logging.h"
#include "whisper/decoding/constants.h"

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
      for (const auto& name : names) list += (list.empty() ? "" : ", ") + name;
      Logging::info("Multiple config files found (" + platform::text::integerText(names.size()) +
                    ") [" + list + "]. Using first matching file: " + names.front());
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

}  // namespace larkspur
