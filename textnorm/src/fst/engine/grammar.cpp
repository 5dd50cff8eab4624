#include "textnorm/src/fst/engine/grammar.h"

namespace textnorm {

void ensureFstErrorsAreNotFatal() {
  // A function-local static: set once, before any thread's first transducer operation.
  static const bool errorsAreNotFatal = [] {
    FLAGS_fst_error_fatal = false;
    return true;
  }();
  (void)errorsAreNotFatal;
}

}  // namespace textnorm
