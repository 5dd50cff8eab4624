#pragma once

#include <functional>

#include "app/transcription/model_selection.h"

namespace sayl {

// The model manager as the coordinator reads it: the selection, whether the catalogue is still
// being read at start-up, and a callback for selection changes. Main thread.
class DictationModelSource : public ModelSelection {
 public:
  // True while the catalogue is read at start-up; the selection means nothing before.
  virtual bool isInitializing() const = 0;
  // Called on the main thread after the selected model changed to another one.
  virtual void setOnSelectionChanged(std::function<void()> callback) = 0;
};

}  // namespace sayl
