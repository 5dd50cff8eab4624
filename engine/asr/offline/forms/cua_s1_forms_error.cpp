#include "engine/asr/offline/forms/cua_s1_forms_error.h"

#include "engine/asr/offline/decimal_text.h"

namespace corvane {

CuaS1FormsError CuaS1FormsError::invalidOptionCount(int count) {
  return {CuaS1FormsErrorKind::invalidOptionCount,
          "CUA-S1-FORMS requires 2\xE2\x80\x93"
          "32 options; received " +
              decimalText(count) + ".",
          count,
          {}};
}

CuaS1FormsError CuaS1FormsError::emptyOption(int index) {
  return {CuaS1FormsErrorKind::emptyOption,
          "CUA-S1-FORMS option " + decimalText(index) + " is empty.",
          index,
          {}};
}

CuaS1FormsError CuaS1FormsError::invalidModel(const std::string& message) {
  return {CuaS1FormsErrorKind::invalidModel, "Invalid CUA-S1-FORMS model: " + message, 0, message};
}

CuaS1FormsError CuaS1FormsError::invalidOutput(const std::string& message) {
  return {CuaS1FormsErrorKind::invalidOutput, "Invalid CUA-S1-FORMS output: " + message, 0,
          message};
}

CuaS1FormsError CuaS1FormsError::emptyContext() {
  return {CuaS1FormsErrorKind::emptyContext, "CUA-S1-FORMS requires a nonempty context.", 0, {}};
}

}  // namespace corvane
