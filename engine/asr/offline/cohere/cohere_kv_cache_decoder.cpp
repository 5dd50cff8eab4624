#include "engine/asr/offline/cohere/cohere_kv_cache_decoder.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "engine/asr/offline/cohere/cohere_asr_error.h"
#include "engine/asr/offline/cohere/cohere_log.h"
#include "engine/asr/offline/decimal_text.h"
#include "platform/ml/element_copy.h"
#include "platform/ml/float16.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane {
namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

constexpr int cohereLayers = CohereAsrConfig::decoderLayers;
constexpr std::int64_t cohereMaxPositions = CohereAsrConfig::maxSequenceLength;
constexpr double cohereMaskedOut = -10000.0;
constexpr float cohereBannedLogit = -1e9f;

MLMultiArrayDataType cohereCacheType(const platform::ml::MLModel& decoder) {
  const auto* cache = decoder.modelDescription().input("k_cache_0");
  if (cache && cache->multiArrayConstraint) return cache->multiArrayConstraint->dataType;
  return MLMultiArrayDataType::float16;
}

// A mask of `count` elements, 0 up to `from` and the masked-out value from there on.
std::shared_ptr<MLMultiArray> cohereMask(std::int64_t count, std::int64_t from,
                                         MLMultiArrayDataType type) {
  auto mask = MLMultiArray::create({1, 1, 1, count}, type);
  from = std::clamp<std::int64_t>(from, 0, count);
  if (type == MLMultiArrayDataType::float16) {
    static const std::uint16_t maskedHalf =
        platform::ml::floatToFloat16Bits(static_cast<float>(cohereMaskedOut));
    std::fill(mask->data<std::uint16_t>() + from, mask->data<std::uint16_t>() + count, maskedHalf);
  } else if (type == MLMultiArrayDataType::float32) {
    std::fill(mask->data<float>() + from, mask->data<float>() + count,
              static_cast<float>(cohereMaskedOut));
  } else {
    for (std::int64_t i = from; i < count; ++i) mask->setValue(i, cohereMaskedOut);
  }
  return mask;
}

std::shared_ptr<MLMultiArray> cohereScalarId(int value) {
  auto array = MLMultiArray::create({1, 1}, MLMultiArrayDataType::int32);
  array->data<std::int32_t>()[0] = value;
  return array;
}

#if defined(__x86_64__)
// Half-precision logits widened eight at a time where the processor converts them itself.
__attribute__((target("avx,f16c"))) void cohereWidenHalvesF16c(const std::uint16_t* source,
                                                               float* destination,
                                                               std::size_t count) {
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i halves = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
    _mm256_storeu_ps(destination + i, _mm256_cvtph_ps(halves));
  }
  for (; i < count; ++i) destination[i] = platform::ml::float16BitsToFloat(source[i]);
}

#endif

void cohereWidenHalves(const std::uint16_t* source, float* destination, std::size_t count) {
#if defined(__x86_64__)
  static const bool hasF16c = __builtin_cpu_supports("f16c") && __builtin_cpu_supports("avx");
  if (hasF16c) {
    cohereWidenHalvesF16c(source, destination, count);
    return;
  }
#endif
  platform::ml::convertFloat16ToFloat32({source, count}, {destination, count});
}

// The logits as 32-bit floats in row-major order, whatever their type and strides.
void cohereReadLogits(const MLMultiArray& logits, std::vector<float>& values) {
  values.resize(static_cast<std::size_t>(logits.count()));
  if (values.empty()) return;
  if (logits.isPacked() && logits.dataType() == MLMultiArrayDataType::float16) {
    cohereWidenHalves(logits.data<std::uint16_t>(), values.data(), values.size());
    return;
  }
  if (logits.isPacked() && logits.dataType() == MLMultiArrayDataType::float32) {
    std::copy_n(logits.data<float>(), values.size(), values.data());
    return;
  }
  const auto packed = platform::ml::packedStrides(logits.shape());
  platform::ml::copyElements(logits.dataPointer(), platform::ml::elementKindOf(logits.dataType()),
                             logits.strides(), values.data(), platform::ml::ElementKind::float32,
                             packed, logits.shape());
}

std::string cohereCacheName(char kind, int layer) {
  return std::string(1, kind) + "_cache_" + decimalText(layer);
}

}  // namespace

std::vector<int> cohereDecode(const std::shared_ptr<MLMultiArray>& hiddenStates,
                              int encoderValidLength, CohereAsrConfig::Language language,
                              int maxNewTokens, int noRepeatNgramSize,
                              const platform::ml::MLModel& decoder, float repetitionPenalty,
                              bool fixedLengthMask) {
  const std::vector<int> prompt = CohereAsrConfig::decoderPrompt(language);
  const int promptCount = static_cast<int>(prompt.size());
  if (maxNewTokens < 1) return {};
  const int limit = static_cast<int>(
      std::min<long long>(static_cast<long long>(promptCount) + maxNewTokens, cohereMaxPositions));

  const MLMultiArrayDataType cacheType = cohereCacheType(decoder);
  if (!hiddenStates || hiddenStates->shape().size() < 2) {
    throw CohereAsrError::decodingFailed("Encoder hidden states have no frame axis");
  }
  const std::int64_t encoderFrames = hiddenStates->shape()[1];
  const auto crossMask =
      cohereMask(encoderFrames,
                 std::min<std::int64_t>(encoderFrames, std::max(0, encoderValidLength)), cacheType);

  std::map<std::string, std::shared_ptr<MLMultiArray>> caches;
  std::vector<std::string> cacheNames;
  for (int layer = 0; layer < cohereLayers; ++layer) {
    for (const char kind : {'k', 'v'}) {
      cacheNames.push_back(cohereCacheName(kind, layer));
      caches[cacheNames.back()] = MLMultiArray::create(
          {1, CohereAsrConfig::decoderHeads, cohereMaxPositions, CohereAsrConfig::headDim},
          cacheType);
    }
  }

  std::vector<int> history;
  std::vector<int> generated;
  std::vector<float> logits;
  history.reserve(static_cast<std::size_t>(limit));
  int nextId = prompt[0];
  for (int step = 0; step < limit; ++step) {
    platform::ml::MLDictionaryFeatureProvider::Dictionary inputs;
    inputs.emplace("input_id", platform::ml::MLFeatureValue(cohereScalarId(nextId)));
    inputs.emplace("position_id", platform::ml::MLFeatureValue(cohereScalarId(step)));
    inputs.emplace("encoder_hidden_states", platform::ml::MLFeatureValue(hiddenStates));
    inputs.emplace("cross_attention_mask", platform::ml::MLFeatureValue(crossMask));
    inputs.emplace("attention_mask",
                   platform::ml::MLFeatureValue(
                       fixedLengthMask ? cohereMask(cohereMaxPositions, step + 1, cacheType)
                                       : cohereMask(step + 1, step + 1, cacheType)));
    for (const auto& [name, cache] : caches) {
      inputs.emplace(name, platform::ml::MLFeatureValue(cache));
    }
    const auto output = decoder.prediction(platform::ml::MLDictionaryFeatureProvider(inputs));

    const auto logitsValue = output->featureValue("logits");
    if (!logitsValue || !logitsValue->multiArrayValue()) {
      throw CohereAsrError::decodingFailed("Decoder output missing 'logits'");
    }
    cohereReadLogits(*logitsValue->multiArrayValue(), logits);
    if (logits.empty()) throw CohereAsrError::decodingFailed("Decoder output 'logits' is empty");
    const auto indexes = [&](int id) {
      return id >= 0 && static_cast<std::size_t>(id) < logits.size();
    };

    if (repetitionPenalty != 1.0f && !history.empty()) {
      const std::set<int> seen(history.begin(), history.end());
      for (const int id : seen) {
        if (!indexes(id)) continue;
        float& logit = logits[static_cast<std::size_t>(id)];
        logit = logit >= 0 ? logit / repetitionPenalty : logit * repetitionPenalty;
      }
    }
    const int n = noRepeatNgramSize;
    if (n >= 1 && static_cast<int>(history.size()) >= n - 1) {
      if (n == 1) {
        for (const int id : history) {
          if (indexes(id)) logits[static_cast<std::size_t>(id)] = cohereBannedLogit;
        }
      } else {
        const std::size_t prefixLength = static_cast<std::size_t>(n - 1);
        const auto prefix = history.end() - static_cast<std::ptrdiff_t>(prefixLength);
        for (std::size_t i = 0; i + static_cast<std::size_t>(n) <= history.size(); ++i) {
          if (std::equal(prefix, history.end(), history.begin() + static_cast<std::ptrdiff_t>(i))) {
            const int banned = history[i + prefixLength];
            if (indexes(banned)) logits[static_cast<std::size_t>(banned)] = cohereBannedLogit;
          }
        }
      }
    }
    const int choice =
        static_cast<int>(std::max_element(logits.begin(), logits.end()) - logits.begin());
    history.push_back(nextId);

    if (step < promptCount - 1) {
      nextId = prompt[static_cast<std::size_t>(step) + 1];
    } else {
      if (choice == CohereAsrConfig::SpecialTokens::endOfSequence) return generated;
      generated.push_back(choice);
      nextId = choice;
      if (static_cast<int>(generated.size()) >= maxNewTokens) return generated;
    }

    for (int layer = 0; layer < cohereLayers; ++layer) {
      for (const char kind : {'k', 'v'}) {
        const std::string name = cohereCacheName(kind, layer);
        const auto updated = output->featureValue(name + "_out");
        if (!updated || !updated->multiArrayValue()) {
          throw CohereAsrError::decodingFailed("Missing updated cache for layer " +
                                               decimalText(layer));
        }
        caches[name] = updated->multiArrayValue();
      }
    }
  }
  return generated;
}

}  // namespace corvane
