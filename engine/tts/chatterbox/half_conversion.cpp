#include "engine/tts/chatterbox/half_conversion.h"

#include <span>

#include "platform/ml/float16.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace corvane {

namespace {

#if defined(__x86_64__)
bool hasHalfInstructions() {
  static const bool has = __builtin_cpu_supports("f16c") && __builtin_cpu_supports("avx");
  return has;
}

__attribute__((target("avx,f16c"))) std::size_t halvesFromFloatsWide(const float* source,
                                                                     std::uint16_t* destination,
                                                                     std::size_t count) {
  std::size_t index = 0;
  for (; index + 8 <= count; index += 8) {
    const __m128i halves =
        _mm256_cvtps_ph(_mm256_loadu_ps(source + index), _MM_FROUND_TO_NEAREST_INT);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + index), halves);
  }
  return index;
}

__attribute__((target("avx,f16c"))) std::size_t floatsFromHalvesWide(const std::uint16_t* source,
                                                                     float* destination,
                                                                     std::size_t count) {
  std::size_t index = 0;
  for (; index + 8 <= count; index += 8) {
    const __m128i halves = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + index));
    _mm256_storeu_ps(destination + index, _mm256_cvtph_ps(halves));
  }
  return index;
}
#endif

}  // namespace

void halvesFromFloats(const float* source, std::uint16_t* destination, std::size_t count) {
  std::size_t done = 0;
#if defined(__x86_64__)
  if (hasHalfInstructions()) done = halvesFromFloatsWide(source, destination, count);
#endif
  platform::ml::convertFloat32ToFloat16(std::span(source + done, count - done),
                                        std::span(destination + done, count - done));
}

void floatsFromHalves(const std::uint16_t* source, float* destination, std::size_t count) {
  std::size_t done = 0;
#if defined(__x86_64__)
  if (hasHalfInstructions()) done = floatsFromHalvesWide(source, destination, count);
#endif
  platform::ml::convertFloat16ToFloat32(std::span(source + done, count - done),
                                        std::span(destination + done, count - done));
}

}  // namespace corvane
