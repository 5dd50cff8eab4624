#include "engine/models/download_paths.h"

#include <cstdio>
#include <fstream>
#include <system_error>

#include "engine/models/model_registry.h"
#include "platform/net/url.h"

namespace corvane::DownloadUtils {
namespace {

bool allowedInPath(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~!$&'()*+,;=:@/").find(static_cast<char>(c)) !=
         std::string_view::npos;
}

}  // namespace

std::string percentEncodePath(std::string_view path) {
  std::string encoded;
  encoded.reserve(path.size());
  for (char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (allowedInPath(byte)) {
      encoded += c;
    } else {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", byte);
      encoded += escape;
    }
  }
  return encoded;
}

std::string hubFileURL(std::string_view repoId, std::string_view revision, std::string_view path) {
  std::string text = ModelRegistry::baseURL() + "/" + ModelRegistry::resolveRepoId(repoId) +
                     "/resolve/" + std::string(revision) + "/" + percentEncodePath(path);
  if (!platform::net::Url::parse(text)) throw ModelRegistry::Error::invalidURL(std::move(text));
  return text;
}

std::filesystem::path partialPath(const std::filesystem::path& destination) {
  return std::filesystem::path(destination.native() + ".partial");
}

std::filesystem::path sidecarPath(const std::filesystem::path& destination) {
  return std::filesystem::path(destination.native() + ".partial.etag");
}

bool isContainedRelativePath(std::string_view path) {
  const std::filesystem::path candidate(path);
  if (candidate.is_absolute()) return false;
  for (const auto& part : candidate) {
    if (part == "..") return false;
  }
  return true;
}

bool isPresent(const std::filesystem::path& destination) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::status(destination, error));
}

void moveIntoPlace(const std::filesystem::path& finished,
                   const std::filesystem::path& destination) {
  std::error_code error;
  if (std::filesystem::symlink_status(destination, error).type() ==
      std::filesystem::file_type::directory) {
    throw std::filesystem::filesystem_error("A folder stands where the downloaded file belongs",
                                            finished, destination,
                                            std::make_error_code(std::errc::is_a_directory));
  }
  std::filesystem::rename(finished, destination);
}

void placeEmptyFile(const std::filesystem::path& destination) {
  const std::filesystem::path empty = partialPath(destination);
  std::ofstream(empty, std::ios::binary | std::ios::trunc);
  moveIntoPlace(empty, destination);
}

}  // namespace corvane::DownloadUtils
