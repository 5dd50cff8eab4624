#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "app/raw_value.h"

namespace sayl {

// Which speech package runs a model; stored by raw value with each history entry.
enum class TranscriptionProvider { larkspur, corvane };

inline constexpr std::array<TranscriptionProvider, 2> allTranscriptionProviders{
    TranscriptionProvider::larkspur, TranscriptionProvider::corvane};

constexpr std::string_view rawValue(TranscriptionProvider provider) {
  return provider == TranscriptionProvider::larkspur ? "larkspur" : "corvane";
}

constexpr std::optional<TranscriptionProvider> transcriptionProviderFromRawValue(
    std::string_view raw) {
  return caseWithRawValue(allTranscriptionProviders, raw);
}

}  // namespace sayl
