#include "engine/diarization/sortformer/sortformer_error.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace sortformer_error_test {

TEST(SortformerErrorTest, EveryCaseHasItsText) {
  const struct {
    SortformerError error;
    std::string text;
  } rows[] = {
      {SortformerError(SortformerErrorKind::modelLoadFailed, "x"),
       "Failed to load Sortformer model: x"},
      {SortformerError(SortformerErrorKind::preprocessorFailed, "x"), "Preprocessor failed: x"},
      {SortformerError(SortformerErrorKind::inferenceFailed, "x"), "Inference failed: x"},
      {SortformerError(SortformerErrorKind::invalidState, "x"), "Invalid state: x"},
      {SortformerError(SortformerErrorKind::configurationError, "x"), "Configuration error: x"},
      {SortformerError(SortformerErrorKind::insufficientChunkLength, "x"),
       "Insufficient chunk length: x"},
      {SortformerError(SortformerErrorKind::insufficientPredsLength, "x"),
       "Insufficient preds length: x"},
      {SortformerError(SortformerErrorKind::notInitialized),
       "Sortformer diarizer not initialized. Call initialize() first."},
      {SortformerError(SortformerErrorKind::invalidAudioData), "Invalid audio data provided."},
  };
  for (const auto& row : rows) EXPECT_EQ(std::string(row.error.what()), row.text);
}

}  // namespace sortformer_error_test
}  // namespace corvane
