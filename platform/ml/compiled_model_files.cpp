#include "platform/ml/compiled_model_files.h"

#include <fstream>
#include <iterator>
#include <set>
#include <string_view>

#include "platform/ml/compiled_model_manifest.h"
#include "platform/ml/coreml/compiled_program_container.h"
#include "platform/ml/ml_model_error.h"

namespace platform::ml {
namespace {

namespace fs = std::filesystem;

// Descriptions and programs are text a compiler wrote; a larger file is not one, and loading
// refuses it with its own error.
constexpr std::uintmax_t kMaxListedFileSize = std::uintmax_t{1} << 30;
constexpr std::string_view kWeightPathPrefix = "@model_path/";

std::optional<std::string> readListedFile(const fs::path& file) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(file, error);
  if (error || size > kMaxListedFileSize) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// The weight files a program names as "@model_path/<path>" strings, each once, in order. A path
// that would leave the folder is left out: loading refuses it, and no download can mend it.
std::vector<std::string> namedWeightFiles(std::string_view program) {
  std::vector<std::string> files;
  std::set<std::string> seen;
  for (std::size_t at = program.find(kWeightPathPrefix); at != std::string_view::npos;
       at = program.find(kWeightPathPrefix, at + 1)) {
    const std::size_t start = at + kWeightPathPrefix.size();
    const std::size_t end = program.find('"', start);
    if (end == std::string_view::npos) break;
    const fs::path relative = fs::path(program.substr(start, end - start)).lexically_normal();
    if (relative.empty() || relative.is_absolute() || *relative.begin() == "..") continue;
    if (seen.insert(relative.generic_string()).second) files.push_back(relative.generic_string());
  }
  return files;
}

}  // namespace

std::vector<std::string> compiledModelFiles(const fs::path& folder) {
  const std::string description(CompiledModelManifest::kCompiledFileName);
  std::vector<std::string> files{description};
  std::ifstream in(folder / description, std::ios::binary);
  char first = 0;
  if (!in.get(first)) return files;
  if (coreml::CompiledProgramContainer::looksLikeContainer(std::string_view(&first, 1))) {
    files.emplace_back("model.mil");
    files.emplace_back("metadata.json");
    if (const auto program = readListedFile(folder / "model.mil")) {
      for (std::string& weights : namedWeightFiles(*program)) files.push_back(std::move(weights));
    }
    return files;
  }
  const auto text = readListedFile(folder / description);
  if (!text) return files;
  try {
    const CompiledModelManifest manifest =
        CompiledModelManifest::parse(*text, (folder / description).string());
    std::set<std::string> seen;
    for (const auto& [name, function] : manifest.functions) {
      if (seen.insert(function.file).second) files.push_back(function.file);
    }
  } catch (const MLModelError&) {
    // Loading names what is wrong with the description.
  }
  return files;
}

std::optional<std::string> missingCompiledModelFile(const fs::path& folder) {
  for (const std::string& file : compiledModelFiles(folder)) {
    std::error_code error;
    if (!fs::is_regular_file(folder / file, error)) return file;
  }
  return std::nullopt;
}

}  // namespace platform::ml
