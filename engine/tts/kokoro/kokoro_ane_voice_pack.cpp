#include "engine/tts/kokoro/kokoro_ane_voice_pack.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <system_error>

#include "engine/tts/kokoro/kokoro_ane_constants.h"
#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "platform/files/read_file.h"
#include "platform/json/json.h"
#include "platform/text/number_text.h"

namespace corvane {

namespace {

constexpr std::size_t kRowCount = KokoroAneConstants::voicePackRowCount;
constexpr std::size_t kRowWidth = KokoroAneConstants::voicePackRowWidth;
constexpr std::size_t kValueCount = kRowCount * kRowWidth;

}  // namespace

KokoroAneVoicePack::KokoroAneVoicePack(std::vector<float> storage) : storage_(std::move(storage)) {
  if (storage_.size() != kValueCount) {
    throw KokoroAneError::invalidVoicePack(
        "expected " + platform::text::integerText(kValueCount) + " fp32 elements, got " +
        platform::text::integerText(static_cast<std::int64_t>(storage_.size())));
  }
}

KokoroAneVoicePack KokoroAneVoicePack::load(const std::filesystem::path& file) {
  if (!std::filesystem::exists(file)) throw KokoroAneError::voicePackMissing(file);
  std::error_code error;
  const auto bytes = platform::files::readWholeFile(file, error);
  if (!bytes)
    throw std::filesystem::filesystem_error("The voice pack could not be read", file, error);
  if (bytes->size() % sizeof(float) != 0) {
    throw KokoroAneError::invalidVoicePack(
        "file size " + platform::text::integerText(static_cast<std::int64_t>(bytes->size())) +
        " is not a multiple of sizeof(Float)=" + platform::text::integerText(sizeof(float)));
  }
  std::vector<float> values(bytes->size() / sizeof(float));
  // An empty file has no storage to copy into (memcpy must not be handed a null pointer); the
  // constructor names its size.
  if (!values.empty()) std::memcpy(values.data(), bytes->data(), bytes->size());
  return KokoroAneVoicePack(std::move(values));
}

KokoroAneVoicePack KokoroAneVoicePack::parseJSON(std::string_view json) {
  const auto document = platform::json::JsonDocument::parse(json);
  const auto root = document.root();
  if (!root.isObject()) throw KokoroAneError::invalidVoicePack("JSON voice pack is not an object");
  std::vector<float> values;
  values.reserve(kValueCount);
  for (std::size_t row = 1; row <= kRowCount; ++row) {
    const std::string key = platform::text::integerText(static_cast<std::int64_t>(row));
    const auto member = root[key];
    const auto elements = member.elements();
    const bool numbers =
        member.isArray() && elements.size() == kRowWidth &&
        std::all_of(elements.begin(), elements.end(), [](const auto& e) { return e.isNumber(); });
    if (!numbers) {
      throw KokoroAneError::invalidVoicePack("JSON voice pack row " + key + " missing or not " +
                                             platform::text::integerText(kRowWidth) + " numbers");
    }
    for (const auto& element : elements) values.push_back(static_cast<float>(*element.asDouble()));
  }
  return KokoroAneVoicePack(std::move(values));
}

std::string KokoroAneVoicePack::binaryData() const {
  std::string bytes(storage_.size() * sizeof(float), '\0');
  std::memcpy(bytes.data(), storage_.data(), bytes.size());
  return bytes;
}

KokoroAneVoicePack::Styles KokoroAneVoicePack::styles(std::int64_t phonemeCount) const {
  const auto row = static_cast<std::size_t>(
      std::clamp<std::int64_t>(phonemeCount - 1, 0, static_cast<std::int64_t>(kRowCount) - 1));
  const auto start = storage_.begin() + static_cast<std::ptrdiff_t>(row * kRowWidth);
  const std::size_t half = kRowWidth / 2;
  return {std::vector<float>(start + static_cast<std::ptrdiff_t>(half),
                             start + static_cast<std::ptrdiff_t>(kRowWidth)),
          std::vector<float>(start, start + static_cast<std::ptrdiff_t>(half))};
}

bool KokoroAneVoice::isInvalidVoiceName(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) {
    return !((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
  });
}

}  // namespace corvane
