#include "whisper/shell/file_locations.h"

#include "whisper/core/model_utilities.h"
#include "whisper/core/path_resolution.h"

namespace larkspur {

std::string resolveAbsolutePath(std::string_view path) {
  return ferrowind::resolveAbsolutePath(path);
}

std::filesystem::path detectModelURL(const std::filesystem::path& folder,
                                     std::string_view modelName) {
  return ferrowind::ModelUtilities::modelURL(folder, modelName);
}

}  // namespace larkspur
