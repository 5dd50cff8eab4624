#include "app/audio/input_capture_error.h"

namespace sayl {
namespace {

std::string describe(InputCaptureErrorKind kind, const std::string& step, std::int32_t status) {
  if (kind == InputCaptureErrorKind::noInputFormat) return "noInputFormat";
  return "unavailable(step: \"" + step + "\", status: " + std::to_string(status) + ")";
}

}  // namespace

InputCaptureError::InputCaptureError(InputCaptureErrorKind kind, std::string step,
                                     std::int32_t status)
    : KindedError(kind, describe(kind, step, status)), step_(std::move(step)), status_(status) {}

InputCaptureError InputCaptureError::unavailable(std::string step, std::int32_t status) {
  return InputCaptureError(InputCaptureErrorKind::unavailable, std::move(step), status);
}

InputCaptureError InputCaptureError::noInputFormat() {
  return InputCaptureError(InputCaptureErrorKind::noInputFormat, {}, 0);
}

}  // namespace sayl
