#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/asr_error.h"
#include "engine/foundation/audio_converter_error.h"
#include "engine/foundation/diarizer_error.h"

namespace corvane {
namespace {

TEST(FoundationErrorsTest, Descriptions) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {ASRError::processingFailed("no audio").what(), "ASR processing failed: no audio"},
      {ASRError::unsupportedPlatform("Needs AVX2").what(), "Needs AVX2"},
      {ASRError::streamingConversionFailed("bad header").what(),
       "Streaming audio conversion failed: bad header"},
      {ASRError::fileAccessFailed("/tmp/a.wav", "denied").what(),
       "Failed to access audio file at /tmp/a.wav: denied"},
      {ASRError::encoderInstantiationFailed("x").what(),
       "Encoder ANE program failed to instantiate: x"},
      {ASRError::notInitialized().what(), "AsrManager not initialized. Call initialize() first."},
      {ASRError::invalidAudioData().what(),
       "Invalid audio data provided. Must be at least 300ms of 16kHz audio."},
      {ASRError::modelLoadFailed().what(), "Failed to load Parakeet CoreML models."},
      {ASRError::modelCompilationFailed().what(),
       "CoreML model compilation failed after recovery attempts."},
      {DiarizerError(DiarizerErrorKind::memoryAllocationFailed).what(),
       "Failed to allocate ANE-aligned memory."},
      {DiarizerError(DiarizerErrorKind::invalidArrayBounds).what(),
       "Array bounds exceeded for zero-copy view."},
      {DiarizerError(DiarizerErrorKind::notInitialized).what(),
       "Diarization system not initialized. Call initialize() first."},
      {DiarizerError::processingFailed("oops").what(), "Processing failed: oops"},
      {AudioConverterError::conversionFailed(std::nullopt).what(),
       "Audio conversion failed: Unknown error"},
      {AudioConverterError::conversionFailed("soxr said no").what(),
       "Audio conversion failed: soxr said no"},
      {AudioConverterError::failedToCreateConverter().what(), "Failed to create audio converter"},
      {AudioConverterError::failedToCreateBuffer().what(), "Failed to create conversion buffer"},
  };
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

}  // namespace
}  // namespace corvane
