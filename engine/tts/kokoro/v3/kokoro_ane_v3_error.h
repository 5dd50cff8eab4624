#pragma once

#include <string>

#include "platform/error/error.h"

namespace corvane {

enum class KokoroAneV3ErrorKind { invalidInput, missingOutput, missingModel };

// The error of the v3 pipeline and its native source.
class KokoroAneV3Error : public platform::KindedError<KokoroAneV3ErrorKind> {
 public:
  using KindedError::KindedError;

  static KokoroAneV3Error invalidInput(const std::string& message);
  // A model output absent or not a multi-array, or too short for what is read of it.
  static KokoroAneV3Error missingOutput(const std::string& feature);
  static KokoroAneV3Error missingModel(const std::string& name);
};

}  // namespace corvane
