#pragma once

#include <cstdint>
#include <string>

#include "platform/error/error.h"

namespace sayl {

enum class InputCaptureErrorKind {
  unavailable,    // a call into the sound system failed: `step` names it, `status` its result
  noInputFormat,  // the device reports no usable input format
};

// Why an input capture unit could not be made or started. what() names the case and, for
// unavailable, the step and the status, for the recorder's log.
class InputCaptureError : public platform::KindedError<InputCaptureErrorKind> {
 public:
  static InputCaptureError unavailable(std::string step, std::int32_t status);
  static InputCaptureError noInputFormat();

  const std::string& step() const { return step_; }
  std::int32_t status() const { return status_; }

 private:
  InputCaptureError(InputCaptureErrorKind kind, std::string step, std::int32_t status);

  std::string step_;
  std::int32_t status_ = 0;
};

}  // namespace sayl
