#pragma once

#include <functional>

namespace sayl {

// The display server going away (the session ending, the server killed) ends the application as
// a quit does, with status 0, from one place: every thread that talks to the server meets the
// lost connection here. Qt's own connection tells it on the main thread, and libX11's I/O-error
// handler on whichever thread made the call (the render thread's GL calls, the key source's
// thread); neither calls exit() any more, which from two threads at once would run the exit
// handlers twice. The main thread runs `end` once, then the process ends without destroying
// anything: windows on a lost display cannot be torn down, and the threads that met the loss
// wait for the end and never return. The end is bounded: should it hang on a lost display (the
// main thread waiting for a render thread that met the loss as a window was drawn), the process
// ends all the same, with status 0, and says so; a recording in hand is then left in the
// session's private folder, from which the next launch salvages it among the unfinished
// recordings.
//
// One per process, made on the main thread once the application's display is open; only the
// X11 platform has a connection to lose this way.
class DisplayLoss {
 public:
  explicit DisplayLoss(std::function<void()> end);
  ~DisplayLoss();
  DisplayLoss(const DisplayLoss&) = delete;
  DisplayLoss& operator=(const DisplayLoss&) = delete;
};

}  // namespace sayl
