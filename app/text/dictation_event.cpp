#include "app/text/dictation_event.h"

namespace sayl {

std::string_view rawValue(DictationEvent event) {
  switch (event) {
    case DictationEvent::start:
      return "start";
    case DictationEvent::restart:
      return "restart";
    case DictationEvent::locked:
      return "locked";
    case DictationEvent::stop:
      return "stop";
    case DictationEvent::cancel:
      return "cancel";
    case DictationEvent::discard:
      return "discard";
  }
  return {};
}

}  // namespace sayl
