#include "engine/tts/chatterbox/safetensors_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>

#include "engine/tts/chatterbox/chatterbox_error.h"
#include "platform/dsp/vector_ops.h"
#include "platform/json/json.h"
#include "platform/text/number_text.h"

namespace corvane {

namespace {

std::vector<std::uint8_t> readWholeSafetensorsFile(const std::filesystem::path& file) {
  const std::uintmax_t size = std::filesystem::file_size(file);
  std::ifstream stream(file, std::ios::binary);
  if (!stream) {
    throw std::filesystem::filesystem_error("Could not open the file", file,
                                            std::error_code(errno, std::generic_category()));
  }
  std::vector<std::uint8_t> bytes(size);
  stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  if (static_cast<std::uintmax_t>(stream.gcount()) != size) {
    throw std::filesystem::filesystem_error("Could not read the whole file", file,
                                            std::make_error_code(std::errc::io_error));
  }
  return bytes;
}

// A JSON number that is an integer from 0 up to int64's maximum; fractions, negatives and
// larger integers are refused rather than rounded or wrapped.
std::optional<std::int64_t> safetensorsCount(const platform::json::JsonValue& value) {
  if (!value.isInteger()) return std::nullopt;
  const auto number = value.asInt();
  if (!number || *number < 0) return std::nullopt;
  return number;
}

std::optional<SafetensorsFile::Entry> safetensorsEntry(const platform::json::JsonValue& value,
                                                       std::int64_t dataSize) {
  if (!value.isObject()) return std::nullopt;
  const auto dtype = value["dtype"].asString();
  if (!dtype) return std::nullopt;
  const platform::json::JsonValue shapeValue = value["shape"];
  if (!shapeValue.isArray()) return std::nullopt;
  SafetensorsFile::Entry entry;
  entry.dtype = *dtype;
  for (const platform::json::JsonValue& element : shapeValue.elements()) {
    const auto dimension = safetensorsCount(element);
    if (!dimension) return std::nullopt;
    entry.shape.push_back(*dimension);
  }
  const platform::json::JsonValue offsets = value["data_offsets"];
  if (!offsets.isArray() || offsets.size() != 2) return std::nullopt;
  const auto begin = safetensorsCount(offsets[std::size_t{0}]);
  const auto end = safetensorsCount(offsets[std::size_t{1}]);
  if (!begin || !end || *end < *begin || *end > dataSize) return std::nullopt;
  entry.begin = *begin;
  entry.end = *end;
  return entry;
}

std::string safetensorsTensorText(const std::string& name) { return "tensor '" + name + "'"; }

}  // namespace

SafetensorsFile SafetensorsFile::open(const std::filesystem::path& file) {
  const std::string fileName = file.filename().string();
  std::vector<std::uint8_t> bytes = readWholeSafetensorsFile(file);
  const auto size = static_cast<std::int64_t>(bytes.size());
  if (size < 8) throw ChatterboxError::malformedAsset(fileName + ": truncated header");
  std::uint64_t lengthBits = 0;
  for (int index = 7; index >= 0; --index) lengthBits = (lengthBits << 8) | bytes[index];
  const auto headerLength = static_cast<std::int64_t>(lengthBits);
  // Compared against what is left before any sum is formed, so no length can wrap past it.
  if (headerLength < 0 || headerLength > size - 8) {
    throw ChatterboxError::malformedAsset(fileName + ": bad JSON header");
  }
  const std::string_view headerText(reinterpret_cast<const char*>(bytes.data()) + 8,
                                    static_cast<std::size_t>(headerLength));
  const platform::json::JsonDocument document = platform::json::JsonDocument::parse(headerText);
  const platform::json::JsonValue root = document.root();
  if (!root.isObject()) throw ChatterboxError::malformedAsset(fileName + ": bad JSON header");

  const std::int64_t dataStart = 8 + headerLength;
  const std::int64_t dataSize = size - dataStart;
  std::map<std::string, Entry> entries;
  for (const auto& [key, value] : root.members()) {
    if (key == "__metadata__") continue;
    auto entry = safetensorsEntry(value, dataSize);
    if (!entry) throw ChatterboxError::malformedAsset(fileName + ": entry " + key);
    entries[key] = std::move(*entry);
  }
  return SafetensorsFile(std::move(bytes), std::move(entries), dataStart);
}

const SafetensorsFile::Entry& SafetensorsFile::entry(const std::string& name) const {
  const auto found = entries_.find(name);
  if (found == entries_.end()) {
    throw ChatterboxError::malformedAsset("missing tensor '" + name + "'");
  }
  return found->second;
}

std::vector<float> SafetensorsFile::floats(const std::string& name) const {
  const Entry& tensor = entry(name);
  const std::int64_t byteCount = tensor.end - tensor.begin;
  const std::int64_t width = tensor.dtype == "F32" ? 4 : 2;
  if (byteCount % width != 0) {
    throw ChatterboxError::malformedAsset(safetensorsTensorText(name) + ": " +
                                          platform::text::integerText(byteCount) + " bytes not " +
                                          platform::text::integerText(width) + "-aligned");
  }
  const std::uint8_t* source = bytesOf(tensor);
  if (tensor.dtype == "F32") {
    std::vector<float> values(static_cast<std::size_t>(byteCount / 4));
    if (byteCount > 0) std::memcpy(values.data(), source, static_cast<std::size_t>(byteCount));
    return values;
  }
  if (tensor.dtype == "F16") {
    const auto count = static_cast<std::size_t>(byteCount / 2);
    std::vector<float> values(count);
    // The tensor may start at an odd byte, so halves go through an aligned block first.
    std::array<std::uint16_t, 4096> halves;
    for (std::size_t done = 0; done < count;) {
      const std::size_t block = std::min(halves.size(), count - done);
      std::memcpy(halves.data(), source + done * 2, block * 2);
      platform::dsp::halfToFloat(std::span<const std::uint16_t>(halves.data(), block),
                                 std::span<float>(values.data() + done, block));
      done += block;
    }
    return values;
  }
  throw ChatterboxError::malformedAsset(safetensorsTensorText(name) + ": unsupported dtype " +
                                        tensor.dtype);
}

std::vector<std::int32_t> SafetensorsFile::int32s(const std::string& name) const {
  const Entry& tensor = entry(name);
  if (tensor.dtype != "I32") {
    throw ChatterboxError::malformedAsset(safetensorsTensorText(name) + ": expected I32, got " +
                                          tensor.dtype);
  }
  const std::int64_t byteCount = tensor.end - tensor.begin;
  if (byteCount % 4 != 0) {
    throw ChatterboxError::malformedAsset(safetensorsTensorText(name) + ": " +
                                          platform::text::integerText(byteCount) +
                                          " bytes not 4-aligned");
  }
  std::vector<std::int32_t> values(static_cast<std::size_t>(byteCount / 4));
  if (byteCount > 0) {
    std::memcpy(values.data(), bytesOf(tensor), static_cast<std::size_t>(byteCount));
  }
  return values;
}

ChatterboxTable SafetensorsFile::table(const std::string& name) const {
  const Entry& tensor = entry(name);
  auto firstKept = std::find_if(tensor.shape.begin(), tensor.shape.end(),
                                [](std::int64_t dimension) { return dimension != 1; });
  const std::vector<std::int64_t> dims(firstKept, tensor.shape.end());
  const std::int64_t cols = dims.empty() ? 1 : dims.back();
  std::int64_t rows = 1;
  const auto overflow = [&name]() {
    return ChatterboxError::malformedAsset(safetensorsTensorText(name) + ": shape overflow");
  };
  for (std::size_t index = 0; index + 1 < dims.size(); ++index) {
    if (__builtin_mul_overflow(rows, dims[index], &rows)) throw overflow();
  }
  std::int64_t total = 0;
  if (__builtin_mul_overflow(rows, cols, &total)) throw overflow();
  std::vector<float> values = floats(name);
  if (static_cast<std::int64_t>(values.size()) != total) {
    throw ChatterboxError::malformedAsset(safetensorsTensorText(name) + " shape/data mismatch");
  }
  return ChatterboxTable{rows, cols, std::move(values)};
}

}  // namespace corvane
