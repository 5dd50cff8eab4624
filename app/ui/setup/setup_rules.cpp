#include "app/ui/setup/setup_rules.h"

#include <algorithm>
#include <cmath>

namespace sayl {
namespace {

bool hasEngine(const CatalogueModel& model, CorvaneEngine::Kind kind) {
  const std::optional<CorvaneEngine> engine = model.corvaneEngine();
  return engine && engine->kind == kind;
}

std::optional<CatalogueModel> firstMatch(const std::vector<CatalogueModel>& models,
                                         bool (*matches)(const CatalogueModel&)) {
  const auto found = std::find_if(models.begin(), models.end(), matches);
  if (found == models.end()) return std::nullopt;
  return *found;
}

std::optional<CatalogueModel> selectedEntry(const std::vector<CatalogueModel>& models,
                                            const std::optional<std::string>& selectedName) {
  if (!selectedName) return std::nullopt;
  const auto found = std::find_if(models.begin(), models.end(), [&](const CatalogueModel& model) {
    return model.internalName == *selectedName;
  });
  if (found == models.end()) return std::nullopt;
  return *found;
}

}  // namespace

std::optional<CatalogueModel> setupDownloadedModel(const std::vector<CatalogueModel>& models,
                                                   const std::optional<std::string>& selectedName) {
  if (const std::optional<CatalogueModel> selected = selectedEntry(models, selectedName);
      selected && selected->isDownloaded) {
    return selected;
  }
  return firstMatch(models, [](const CatalogueModel& model) { return model.isDownloaded; });
}

bool isLiveModelSelected(const std::vector<CatalogueModel>& models,
                         const std::optional<std::string>& selectedName) {
  const std::optional<CatalogueModel> selected = selectedEntry(models, selectedName);
  if (!selected) return false;
  const std::optional<CorvaneEngine> engine = selected->corvaneEngine();
  return engine && engine->isLive();
}

std::optional<CatalogueModel> answerModel(const std::vector<CatalogueModel>& models,
                                          LanguageAnswer answer) {
  switch (answer) {
    case LanguageAnswer::mainlyEnglish:
      return firstMatch(models, [](const CatalogueModel& model) {
        return hasEngine(model, CorvaneEngine::Kind::parakeetUnified);
      });
    case LanguageAnswer::multipleLanguages:
      return firstMatch(models, [](const CatalogueModel& model) {
        const std::optional<CorvaneEngine> engine = model.corvaneEngine();
        return !model.isLegacy && engine &&
               *engine == CorvaneEngine::parakeetTdt(AsrModelVersion::ultra);
      });
    case LanguageAnswer::liveMultilingual:
      return firstMatch(models, [](const CatalogueModel& model) {
        return hasEngine(model, CorvaneEngine::Kind::nemotronMultilingual);
      });
  }
  return std::nullopt;
}

std::string downloadStepTitle(bool isDownloading, double progress, int retryAttempt, int attempts,
                              const std::optional<CatalogueModel>& downloaded,
                              bool showFriendlyNames) {
  if (isDownloading) {
    if (retryAttempt > 0) {
      return "Retrying the download (" + std::to_string(retryAttempt) + " of " +
             std::to_string(attempts) + ")…";
    }
    if (progress < 0.02) return "Preparing download…";
    // Truncated, so 0.999 reads 99 % until the download really ends.
    const long percent = static_cast<long>(std::trunc(std::clamp(progress, 0.0, 1.0) * 100));
    return "Downloading… " + std::to_string(percent) + "%";
  }
  if (!downloaded) return "Download a transcription model";
  return showFriendlyNames ? downloaded->friendlyName : downloaded->displayName;
}

bool offersHotkeySide(const HotKey& hotkey) {
  return !hotkey.key && hotkey.modifiers.modifiers.size() == 1 &&
         hotkey.modifiers.modifiers.begin()->kind != Modifier::Kind::fn;
}

std::vector<std::string> hotkeySideOptions(const HotKey& hotkey) {
  const Modifier::Kind kind = hotkey.modifiers.modifiers.empty()
                                  ? Modifier::Kind::option
                                  : hotkey.modifiers.modifiers.begin()->kind;
  const std::string name(keyName(kind));
  return {"Left " + name, "Either", "Right " + name};
}

Modifier::Side hotkeySide(const HotKey& hotkey) {
  if (hotkey.modifiers.modifiers.size() != 1) return Modifier::Side::either;
  return hotkey.modifiers.modifiers.begin()->side;
}

HotKey hotkeyOnSide(const HotKey& hotkey, Modifier::Side side) {
  HotKey changed;
  if (hotkey.modifiers.modifiers.empty()) return hotkey;
  changed.modifiers = Modifiers{{hotkey.modifiers.modifiers.begin()->kind, side}};
  return changed;
}

}  // namespace sayl
