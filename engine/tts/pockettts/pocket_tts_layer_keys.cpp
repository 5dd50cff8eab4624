#include "engine/tts/pockettts/pocket_tts_layer_keys.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "engine/tts/pockettts/pocket_tts_error.h"
#include "platform/ml/ml_model.h"
#include "platform/text/number_text.h"
#include "platform/text/utf8.h"

#include <unicode/uchar.h>

namespace corvane {

namespace {

std::optional<std::int64_t> decimalInteger(std::string_view text, bool allowSign) {
  if (text.empty()) return std::nullopt;
  if (allowSign && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  if (!allowSign && text.front() == '-') return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::int64_t> cacheLayerIndex(std::string_view name) {
  constexpr std::string_view prefix = "new_cache_";
  if (!name.starts_with(prefix)) return std::nullopt;
  const auto rest = name.substr(prefix.size());
  const auto end = rest.find('_');
  if (end == std::string_view::npos || end == 0) return std::nullopt;
  const auto number = decimalInteger(rest.substr(0, end), true);
  if (!number) return std::nullopt;
  return (*number - 1) / 2;
}

std::optional<std::int64_t> trailingInteger(std::string_view name) {
  const auto scalars = platform::text::utf32(name);
  std::size_t start = scalars.size();
  while (start > 0 && u_getIntPropertyValue(static_cast<UChar32>(scalars[start - 1]),
                                            UCHAR_NUMERIC_TYPE) != U_NT_NONE) {
    --start;
  }
  if (start == scalars.size()) return std::nullopt;
  std::string digits;
  for (std::size_t index = start; index < scalars.size(); ++index) {
    // Only ASCII digits read as an integer; other number characters end the reading.
    if (scalars[index] < U'0' || scalars[index] > U'9') return std::nullopt;
    digits += static_cast<char>(scalars[index]);
  }
  return decimalInteger(digits, false);
}

bool layerKeyOrder(std::string_view left, std::string_view right,
                   const std::function<std::optional<std::int64_t>(std::string_view)>& key) {
  constexpr auto unkeyed = std::numeric_limits<std::int64_t>::max();
  const auto leftKey = key(left).value_or(unkeyed);
  const auto rightKey = key(right).value_or(unkeyed);
  if (leftKey != rightKey) return leftKey < rightKey;
  return left < right;
}

PocketTtsLayerKeys PocketTtsLayerKeys::fixedNames(int layerCount, bool isFlowLM) {
  PocketTtsLayerKeys keys;
  keys.vCacheKeys.emplace();
  for (int layer = 0; layer < layerCount; ++layer) {
    const std::string index = platform::text::integerText(layer);
    keys.cacheKeys.push_back("new_k_cache" + index);
    keys.vCacheKeys->push_back("new_v_cache" + index);
    keys.positionKeys.push_back("new_position" + index);
  }
  if (isFlowLM) {
    keys.transformerOut = "transformer_out";
    keys.eosLogit = "is_eos";
  }
  return keys;
}

PocketTtsLayerKeys PocketTtsLayerKeys::discover(const platform::ml::MLModel& model, bool isFlowLM,
                                                int expectedLayers, const std::string& modelName) {
  using Shape = std::vector<std::int64_t>;
  std::vector<std::string> caches;
  std::vector<std::string> positions;
  std::optional<std::string> transformer;
  std::optional<std::string> eos;
  for (const auto& output : model.modelDescription().outputDescriptions) {
    if (!output.multiArrayConstraint) continue;
    const Shape& shape = output.multiArrayConstraint->shape;
    if (shape == Shape{2, 1, 512, 16, 64}) {
      caches.push_back(output.name);
    } else if (shape == Shape{1}) {
      positions.push_back(output.name);
    } else if (shape == Shape{1, 1, 1024}) {
      transformer = output.name;
    } else if (shape == Shape{1, 1, 1}) {
      eos = output.name;
    }
  }
  std::sort(caches.begin(), caches.end(), [](const std::string& left, const std::string& right) {
    return layerKeyOrder(left, right, cacheLayerIndex);
  });
  std::sort(positions.begin(), positions.end(),
            [](const std::string& left, const std::string& right) {
              return layerKeyOrder(left, right, trailingInteger);
            });
  const std::string prefix = "PocketTTS layer-key discovery on " + modelName + ": ";
  if (caches.size() != static_cast<std::size_t>(expectedLayers)) {
    throw DiscoveryError(DiscoveryErrorKind::shapeMismatch,
                         prefix + "expected " + platform::text::integerText(expectedLayers) +
                             " cache outputs, found " +
                             platform::text::integerText(static_cast<std::int64_t>(caches.size())));
  }
  if (positions.size() != static_cast<std::size_t>(expectedLayers)) {
    throw DiscoveryError(
        DiscoveryErrorKind::positionMismatch,
        prefix + platform::text::integerText(expectedLayers) + " cache outputs but " +
            platform::text::integerText(static_cast<std::int64_t>(positions.size())) +
            " position outputs");
  }
  PocketTtsLayerKeys keys;
  keys.cacheKeys = std::move(caches);
  keys.positionKeys = std::move(positions);
  if (isFlowLM) {
    if (!transformer || !eos) {
      throw DiscoveryError(DiscoveryErrorKind::missingFlowLMOutputs,
                           "PocketTTS " + modelName + " missing flowlm outputs (transformer=" +
                               (transformer ? "true" : "false") +
                               ", eos=" + (eos ? "true" : "false") + ")");
    }
    keys.transformerOut = transformer;
    keys.eosLogit = eos;
  }
  return keys;
}

}  // namespace corvane
