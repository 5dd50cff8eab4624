#include "whisper/shell/available_models.h"

#include <fnmatch.h>

#include <algorithm>
#include <set>

#include "whisper/decoding/model_variant.h"
#include "whisper/shell/model_support_fetch.h"

namespace larkspur {
namespace {

bool isSeparator(char c) { return c == '-' || c == '_' || c == '/'; }

// Whether `size` stands in `name` as a part of its own: between separators or the ends.
bool holdsSize(std::string_view name, std::string_view size) {
  for (auto at = name.find(size); at != std::string_view::npos; at = name.find(size, at + 1)) {
    const std::size_t end = at + size.size();
    if ((at == 0 || isSeparator(name[at - 1])) && (end == name.size() || isSeparator(name[end]))) {
      return true;
    }
  }
  return false;
}

// The position of the name's size among the variants; past the last for no known size.
std::size_t sizeRank(std::string_view name) {
  std::size_t rank = allModelVariants.size();
  std::size_t longest = 0;
  for (std::size_t index = 0; index < allModelVariants.size(); ++index) {
    const std::string_view size = description(allModelVariants[index]);
    if (size.size() > longest && holdsSize(name, size)) {
      longest = size.size();
      rank = index;
    }
  }
  return rank;
}

}  // namespace

std::vector<std::string> formatModelFiles(const std::vector<std::string>& modelFiles) {
  std::vector<std::string> names(modelFiles);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return sizeRank(a) < sizeRank(b);
  });
  return names;
}

std::vector<std::string> fetchAvailableModels(
    const std::string& repo, const std::vector<std::string>& globs,
    const std::optional<std::filesystem::path>& downloadBase,
    const std::optional<std::string>& token, const std::string& remoteConfigName,
    const std::string& endpoint, const std::string& device) {
  const ModelSupport support =
      fetchModelSupportConfig(repo, downloadBase, token, remoteConfigName, endpoint)
          .modelSupport(device);
  std::set<std::string> matched;
  for (const std::string& glob : globs) {
    for (const std::string& name : support.supported) {
      if (fnmatch(glob.c_str(), name.c_str(), 0) == 0) matched.insert(name);
    }
  }
  return formatModelFiles({matched.begin(), matched.end()});
}

}  // namespace larkspur
