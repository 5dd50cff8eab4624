#pragma once

namespace sayl {

// The floating recording indicator's window as the coordinator drives it: borderless,
// click-through, in front of every application, showing the coordinator's indicator status and
// live transcript. The coordinator only tells it whether to follow the pointer; what it draws it
// reads from the coordinator itself. Main thread.
class InvisibleWindow {
 public:
  virtual ~InvisibleWindow() = default;

  // True moves the window at once to the screen under the pointer and keeps it on whichever
  // screen the pointer enters; false leaves it where it is.
  virtual void setFollowsMouse(bool follows) = 0;
};

}  // namespace sayl
