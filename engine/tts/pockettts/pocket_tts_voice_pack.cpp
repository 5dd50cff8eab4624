#include "engine/tts/pockettts/pocket_tts_voice_pack.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "engine/foundation/app_logger.h"
#include "engine/tts/pockettts/pocket_tts_constants_loader.h"
#include "engine/tts/pockettts/pocket_tts_error.h"
#include "platform/files/path_exists.h"
#include "platform/json/json.h"
#include "platform/text/number_text.h"
#include "platform/text/utf8.h"

namespace corvane::PocketTtsConstantsLoader {

namespace {

using Shape = std::vector<std::int64_t>;

struct SafetensorsTensor {
  std::string dtype;
  Shape shape;
  std::int64_t byteOffset = 0;
  std::int64_t byteCount = 0;
};

// A voice file's bytes as the reader takes them: its size and any span of it, so a file is read
// straight into the layers' arrays rather than whole and then copied.
struct VoiceSource {
  std::int64_t size = 0;
  // Fills `into` with `count` bytes from `offset`, which lie inside the size.
  std::function<void(std::int64_t offset, char* into, std::size_t count)> read;
};

VoiceSource bytesSource(const std::string& bytes) {
  return {static_cast<std::int64_t>(bytes.size()),
          [&bytes](std::int64_t offset, char* into, std::size_t count) {
            std::memcpy(into, bytes.data() + offset, count);
          }};
}

const AppLogger& voicePackLogger() {
  static const AppLogger logger("PocketTtsConstantsLoader");
  return logger;
}

std::string voicePackListText(const std::vector<std::int64_t>& values) {
  std::string text = "[";
  for (std::size_t index = 0; index < values.size(); ++index) {
    if (index > 0) text += ", ";
    text += platform::text::integerText(values[index]);
  }
  return text + "]";
}

// A JSON number as an integer, fraction dropped; none when it is no number or beyond int64.
std::optional<std::int64_t> safetensorsInteger(const platform::json::JsonValue& value) {
  if (const auto exact = value.asInt()) return exact;
  const auto number = value.asDouble();
  if (!number || !std::isfinite(*number) || std::abs(*number) >= 9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(*number);
}

std::map<std::string, SafetensorsTensor> readSafetensorsHeader(const VoiceSource& source,
                                                               const std::string& display) {
  const std::int64_t size = source.size;
  if (size < 8) throw LoadError::invalidSize(display + ".safetensors: too small", 8, size);
  std::array<char, 8> lengthBytes{};
  source.read(0, lengthBytes.data(), lengthBytes.size());
  std::uint64_t headerLength = 0;
  for (int index = 7; index >= 0; --index) {
    headerLength = (headerLength << 8) |
                   static_cast<unsigned char>(lengthBytes[static_cast<std::size_t>(index)]);
  }
  if (headerLength > static_cast<std::uint64_t>(INT64_MAX)) {
    throw LoadError::invalidSize(display + ".safetensors: header length " +
                                     std::to_string(headerLength) + " exceeds Int.max",
                                 INT64_MAX, size);
  }
  const auto length = static_cast<std::int64_t>(headerLength);
  if (length > size - 8) {
    throw LoadError::invalidSize(display + ".safetensors: header overflow", size, length);
  }
  std::string header(static_cast<std::size_t>(length), '\0');
  source.read(8, header.data(), header.size());
  std::optional<platform::json::JsonDocument> document;
  try {
    document.emplace(platform::json::JsonDocument::parse(header));
  } catch (const platform::json::JsonError& error) {
    throw LoadError::malformed(display + ".safetensors: header JSON parse failed: " + error.what());
  }
  const auto root = document->root();
  if (!root.isObject()) {
    throw LoadError::malformed(display + ".safetensors: header is not a JSON object");
  }
  std::map<std::string, SafetensorsTensor> tensors;
  for (const auto& [key, entry] : root.members()) {
    if (key == "__metadata__") continue;
    // Members that are no objects carry nothing and pass.
    if (!entry.isObject()) continue;
    const auto dtype = entry["dtype"];
    const auto shape = entry["shape"];
    const auto offsets = entry["data_offsets"];
    if (!dtype.isString() || !shape.isArray() || !offsets.isArray() || offsets.size() != 2) {
      throw LoadError::malformed(display + ".safetensors: malformed entry '" + key + "'");
    }
    SafetensorsTensor tensor;
    tensor.dtype = *dtype.asString();
    for (const auto& dimension : shape.elements()) {
      const auto value = dimension.isNumber() ? safetensorsInteger(dimension) : std::nullopt;
      if (!value) throw LoadError::malformed(display + ".safetensors: bad shape for '" + key + "'");
      tensor.shape.push_back(*value);
    }
    if (!offsets[std::size_t{0}].isNumber() || !offsets[std::size_t{1}].isNumber()) {
      throw LoadError::malformed(display + ".safetensors: bad offsets for '" + key + "'");
    }
    const auto begin = safetensorsInteger(offsets[std::size_t{0}]);
    const auto end = safetensorsInteger(offsets[std::size_t{1}]);
    std::int64_t start = 0;
    std::int64_t stop = 0;
    // Offsets no file can hold would overflow the arithmetic below or point before the data.
    if (!begin || !end || *begin < 0 || __builtin_add_overflow(8 + length, *begin, &start) ||
        (*end >= *begin && __builtin_add_overflow(start, *end - *begin, &stop))) {
      throw PocketTTSError::processingFailed(display + ".safetensors: offsets of '" + key +
                                             "' are out of range");
    }
    if (*end < *begin) {
      throw LoadError::invalidSize(display + ".safetensors: negative span for '" + key + "'",
                                   *begin, *end);
    }
    if (stop > size) {
      throw LoadError::invalidSize(display + ".safetensors: tensor '" + key + "' overflows file",
                                   size, stop);
    }
    tensor.byteOffset = start;
    tensor.byteCount = *end - *begin;
    tensors[key] = std::move(tensor);
  }
  return tensors;
}

std::optional<std::int64_t> voiceLayerIndex(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

PocketTtsVoiceCacheSnapshot parseVoiceCacheSnapshot(const VoiceSource& source,
                                                    const std::string& display) {
  const auto tensors = readSafetensorsHeader(source, display);
  std::map<std::int64_t, const SafetensorsTensor*> caches;
  std::map<std::int64_t, const SafetensorsTensor*> offsets;
  constexpr std::string_view prefix = "transformer.layers.";
  for (const auto& [key, tensor] : tensors) {
    if (!key.starts_with(prefix)) continue;
    const std::string_view rest = std::string_view(key).substr(prefix.size());
    const auto dot = rest.find('.');
    if (dot == std::string_view::npos) continue;
    const auto index = voiceLayerIndex(rest.substr(0, dot));
    if (!index) continue;
    const auto kind = rest.substr(dot);
    if (kind == ".self_attn/cache") caches[*index] = &tensor;
    if (kind == ".self_attn/offset") offsets[*index] = &tensor;
  }
  if (caches.empty()) {
    throw LoadError::invalidSize(
        display + ".safetensors: no transformer.layers.*.self_attn/cache entries", 1, 0);
  }
  std::vector<std::int64_t> cacheIndices;
  std::vector<std::int64_t> offsetIndices;
  for (const auto& [index, tensor] : caches) cacheIndices.push_back(index);
  for (const auto& [index, tensor] : offsets) offsetIndices.push_back(index);
  if (cacheIndices != offsetIndices) {
    throw LoadError::malformed(display + ".safetensors: cache/offset layer indices differ " +
                               "(caches: " + voicePackListText(cacheIndices) +
                               ", offsets: " + voicePackListText(offsetIndices) + ")");
  }
  for (std::size_t position = 0; position < cacheIndices.size(); ++position) {
    const auto expected = static_cast<std::int64_t>(position);
    if (cacheIndices[position] != expected) {
      throw LoadError::invalidSize(display + ".safetensors: layer indices not contiguous (gap at " +
                                       platform::text::integerText(expected) + ")",
                                   expected, cacheIndices[position]);
    }
  }
  const Shape& firstShape = caches.at(0)->shape;
  if (firstShape.size() != 5 || firstShape[0] != 2 || firstShape[1] != 1 || firstShape[3] != 16 ||
      firstShape[4] != 64) {
    throw LoadError::malformed(display + ".safetensors: unexpected cache shape " +
                               voicePackListText(firstShape));
  }
  PocketTtsVoiceCacheSnapshot snapshot;
  snapshot.cacheSeqLen = firstShape[2];
  for (const auto& [index, cache] : caches) {
    const std::string layer = platform::text::integerText(index);
    if (cache->shape != firstShape) {
      throw LoadError::malformed(display + ".safetensors: cache shape mismatch at layer " + layer +
                                 " (" + voicePackListText(cache->shape) + " vs " +
                                 voicePackListText(firstShape) + ")");
    }
    if (cache->dtype != "F32") {
      throw LoadError::malformed(display + ".safetensors: layer " + layer + " cache dtype " +
                                 cache->dtype + " (expected F32)");
    }
    PocketTtsVoiceCacheSnapshot::LayerCache layerCache;
    layerCache.cache.resize(static_cast<std::size_t>(cache->byteCount / 4));
    source.read(cache->byteOffset, reinterpret_cast<char*>(layerCache.cache.data()),
                layerCache.cache.size() * sizeof(float));
    const auto* offset = offsets.at(index);
    if (offset->dtype != "I64" || offset->shape != Shape{1}) {
      throw LoadError::malformed(display + ".safetensors: layer " + layer + " offset " +
                                 "shape/dtype unexpected (" + voicePackListText(offset->shape) +
                                 ", " + offset->dtype + ")");
    }
    // Eight bytes are read, so a shorter span would reach into what follows it, or past the end.
    if (offset->byteCount < 8) {
      throw PocketTTSError::processingFailed(
          display + ".safetensors: layer " + layer + " offset holds " +
          platform::text::integerText(offset->byteCount) + " bytes");
    }
    std::array<char, 8> offsetBytes{};
    source.read(offset->byteOffset, offsetBytes.data(), offsetBytes.size());
    std::int64_t value = 0;
    for (int byte = 7; byte >= 0; --byte) {
      value = static_cast<std::int64_t>(
          (static_cast<std::uint64_t>(value) << 8) |
          static_cast<unsigned char>(offsetBytes[static_cast<std::size_t>(byte)]));
    }
    // A count of filled cache positions: a negative one would reach the model as a position
    // before the cache's start.
    if (value < 0) {
      throw LoadError::malformed(display + ".safetensors: layer " + layer + " offset " +
                                 platform::text::integerText(value) + " is negative");
    }
    layerCache.offset = value;
    snapshot.layers.push_back(std::move(layerCache));
  }
  return snapshot;
}

PocketTtsVoiceCacheSnapshot readVoiceCacheSnapshot(const std::filesystem::path& file,
                                                   const std::string& display) {
  std::ifstream stream(file, std::ios::binary);
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  if (!stream || error) {
    throw std::filesystem::filesystem_error(
        "Cannot read PocketTTS voice", file,
        error ? error : std::make_error_code(std::errc::io_error));
  }
  const VoiceSource source{
      static_cast<std::int64_t>(size), [&](std::int64_t offset, char* into, std::size_t count) {
        stream.seekg(offset);
        stream.read(into, static_cast<std::streamsize>(count));
        if (stream.gcount() != static_cast<std::streamsize>(count)) {
          throw std::filesystem::filesystem_error("Cannot read PocketTTS voice", file,
                                                  std::make_error_code(std::errc::io_error));
        }
      }};
  return parseVoiceCacheSnapshot(source, display);
}

}  // namespace

std::string sanitizedVoiceName(const std::string& name) {
  std::u32string kept;
  for (const char32_t scalar : platform::text::utf32(name)) {
    const auto code = static_cast<UChar32>(scalar);
    if (scalar == U'_' || u_hasBinaryProperty(code, UCHAR_ALPHABETIC) ||
        u_getIntPropertyValue(code, UCHAR_NUMERIC_TYPE) != U_NT_NONE) {
      kept += scalar;
    }
  }
  return platform::text::utf8(kept);
}

PocketTtsVoiceData loadVoice(const std::string& name, const std::filesystem::path& languageFolder) {
  const std::string sanitized = sanitizedVoiceName(name);
  if (sanitized.empty()) throw LoadError::fileNotFound("invalid voice name: " + name);
  const std::string fileName = sanitized + ".safetensors";
  const auto file = languageFolder / "constants_bin" / fileName;
  if (!platform::files::pathExists(file)) throw LoadError::fileNotFound(fileName);
  auto snapshot = readVoiceCacheSnapshot(file, sanitized);
  voicePackLogger().info(
      "Loaded PocketTTS voice '" + sanitized + "' from safetensors (" +
      platform::text::integerText(static_cast<std::int64_t>(snapshot.layers.size())) +
      " layers, seq=" + platform::text::integerText(snapshot.cacheSeqLen) + ")");
  PocketTtsVoiceData voice;
  voice.cacheSnapshot = std::move(snapshot);
  return voice;
}

PocketTtsVoiceData parseVoice(const std::string& bytes, const std::string& displayName) {
  PocketTtsVoiceData voice;
  voice.cacheSnapshot = parseVoiceCacheSnapshot(bytesSource(bytes), displayName);
  return voice;
}

}  // namespace corvane::PocketTtsConstantsLoader
