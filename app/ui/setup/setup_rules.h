#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/settings/hot_key.h"
#include "app/transcription/catalogue_model.h"

namespace sayl {

// The answers of the onboarding's language question, in the order the dialog offers them.
enum class LanguageAnswer { mainlyEnglish, multipleLanguages, liveMultilingual };

// The model row 4 stands for: the selected model when it is on disk, else the first one on disk
// in catalogue order.
std::optional<CatalogueModel> setupDownloadedModel(const std::vector<CatalogueModel>& models,
                                                   const std::optional<std::string>& selectedName);

// The selected model (only that one) runs on a streaming engine, so typing as you speak applies.
bool isLiveModelSelected(const std::vector<CatalogueModel>& models,
                         const std::optional<std::string>& selectedName);

// The catalogue entry an answer downloads; none when the catalogue has none.
std::optional<CatalogueModel> answerModel(const std::vector<CatalogueModel>& models,
                                          LanguageAnswer answer);

// Row 4's title: the download's progress while one runs (a retry, `retryAttempt` of `attempts`,
// until it makes progress; 0: none), else the model on disk, else the ask.
std::string downloadStepTitle(bool isDownloading, double progress, int retryAttempt, int attempts,
                              const std::optional<CatalogueModel>& downloaded,
                              bool showFriendlyNames);

// The Hotkey card offers sides only for a single modifier key alone, and never for fn.
bool offersHotkeySide(const HotKey& hotkey);
// The three side options, left, either and right, worded with the modifier's glyph.
std::vector<std::string> hotkeySideOptions(const HotKey& hotkey);
// The side of the hot key's only modifier; either without one.
Modifier::Side hotkeySide(const HotKey& hotkey);
// A modifier-only hot key of the same kind on `side`.
HotKey hotkeyOnSide(const HotKey& hotkey, Modifier::Side side);

}  // namespace sayl
