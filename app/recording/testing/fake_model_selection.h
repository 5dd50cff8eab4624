#pragma once

#include <QCoro/QCoroTask>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "app/transcription/model_selection.h"

namespace sayl::testing {

// The model manager's selection as the test sets it. A catalogue load can turn an entry into
// `afterCatalogueLoad`, as a refresh of the downloaded state does.
class FakeModelSelection final : public ModelSelection {
 public:
  std::optional<SelectedModel> selected;
  std::optional<std::optional<SelectedModel>> afterCatalogueLoad;
  bool friendlyNames = false;
  std::map<std::string, std::filesystem::path> whisperFolders;
  int catalogueLoads = 0;

  std::optional<SelectedModel> selectedModel() const override { return selected; }
  bool showFriendlyNames() const override { return friendlyNames; }
  QCoro::Task<void> loadCatalogue() override {
    ++catalogueLoads;
    if (afterCatalogueLoad) selected = *afterCatalogueLoad;
    co_return;
  }
  std::optional<std::filesystem::path> whisperModelFolder(
      const std::string& internalName) const override {
    const auto found = whisperFolders.find(internalName);
    if (found == whisperFolders.end()) return std::nullopt;
    return found->second;
  }
};

}  // namespace sayl::testing
