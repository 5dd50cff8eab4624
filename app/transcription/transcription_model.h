#pragma once

#include <string>

#include "app/transcription/transcription_provider.h"

namespace sayl {

// One model of the catalogue, as the history records it: the name it is stored under and the
// speech package that runs it.
struct TranscriptionModel {
  std::string internalName;
  TranscriptionProvider provider = TranscriptionProvider::corvane;

  friend bool operator==(const TranscriptionModel&, const TranscriptionModel&) = default;
};

}  // namespace sayl
