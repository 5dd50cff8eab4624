#include "engine/diarization/offline/chunk_embedding_export.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

#include "engine/diarization/offline/offline_diarization_error.h"
#include "engine/diarization/offline/offline_diarization_log.h"
#include "platform/json/json.h"
#include "platform/text/number_text.h"

namespace corvane {
namespace {

using platform::json::JsonBuilder;
using platform::text::integerText;

template <typename Values>
JsonBuilder finiteNumbers(const Values& values, std::size_t item) {
  JsonBuilder array = JsonBuilder::array();
  for (const auto value : values) {
    if (!std::isfinite(value)) {
      throw OfflineDiarizationError::exportFailed("embedding " + integerText(item) +
                                                  " holds a value that is not finite");
    }
    array.append(JsonBuilder::number(static_cast<double>(value)));
  }
  return array;
}

[[noreturn]] void failWrite(const std::string& path, int error) {
  throw OfflineDiarizationError::exportFailed(path + ": " + std::strerror(error));
}

// A private temporary file beside the target, synced and renamed over it.
void replacePrivately(const std::string& path, const std::string& contents) {
  const std::filesystem::path target(path);
  std::string pattern =
      (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int descriptor = ::mkstemp(pattern.data());  // created 0600
  if (descriptor < 0) failWrite(path, errno);
  std::size_t written = 0;
  int error = 0;
  while (written < contents.size()) {
    const ssize_t result =
        ::write(descriptor, contents.data() + written, contents.size() - written);
    if (result < 0 && errno == EINTR) continue;
    if (result <= 0) {
      error = errno != 0 ? errno : EIO;
      break;
    }
    written += static_cast<std::size_t>(result);
  }
  if (error == 0 && ::fsync(descriptor) != 0) error = errno;
  if (::close(descriptor) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(pattern.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(pattern.c_str());
    failWrite(path, error);
  }
}

}  // namespace

void exportEmbeddings(const std::vector<TimedEmbedding>& embeddings,
                      const std::vector<std::int64_t>& assignments, const std::string& path) {
  JsonBuilder payloads = JsonBuilder::array();
  for (std::size_t i = 0; i < embeddings.size(); ++i) {
    const TimedEmbedding& embedding = embeddings[i];
    if (!std::isfinite(embedding.startTime) || !std::isfinite(embedding.endTime)) {
      throw OfflineDiarizationError::exportFailed("embedding " + integerText(i) +
                                                  " has a time that is not finite");
    }
    JsonBuilder payload = JsonBuilder::object();
    payload.set("chunkIndex", JsonBuilder::integer(embedding.chunkIndex));
    payload.set("speakerIndex", JsonBuilder::integer(embedding.speakerIndex));
    payload.set("startFrame", JsonBuilder::integer(embedding.startFrame));
    payload.set("endFrame", JsonBuilder::integer(embedding.endFrame));
    payload.set("startTime", JsonBuilder::number(embedding.startTime));
    payload.set("endTime", JsonBuilder::number(embedding.endTime));
    payload.set("embedding256", finiteNumbers(embedding.embedding256, i));
    payload.set("rho128", finiteNumbers(embedding.rho128, i));
    payload.set("cluster", JsonBuilder::integer(i < assignments.size() ? assignments[i] : -1));
    payloads.append(std::move(payload));
  }
  replacePrivately(path, payloads.serialize());
  offlineDiarizerLog().info("Exported " + integerText(embeddings.size()) + " embeddings to " +
                            path);
}

std::vector<ChunkEmbedding> buildPublicChunkEmbeddings(
    const std::vector<TimedEmbedding>& embeddings, const std::vector<std::int64_t>& assignments) {
  if (embeddings.size() != assignments.size()) {
    offlineDiarizerLog().warning("buildPublicChunkEmbeddings: timedEmbeddings.count (" +
                                 integerText(embeddings.size()) + ") != assignments.count (" +
                                 integerText(assignments.size()) +
                                 "); chunkEmbeddings will be empty");
    return {};
  }
  std::vector<ChunkEmbedding> chunks;
  for (std::size_t i = 0; i < embeddings.size(); ++i) {
    // An embedding no cluster took has no speaker; "S-1" would name one that does not exist.
    if (assignments[i] < 0) continue;
    const TimedEmbedding& embedding = embeddings[i];
    chunks.push_back({"S" + integerText(assignments[i] + 1), embedding.chunkIndex,
                      embedding.speakerIndex, embedding.startTime, embedding.endTime,
                      embedding.embedding256, embedding.rho128});
  }
  return chunks;
}

}  // namespace corvane
