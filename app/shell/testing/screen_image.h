#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct _XDisplay;

namespace sayl::testing {

// A connection of the test's own to the X server named `name` (":N"), to read what it shows,
// made once the process's X error handlers are installed, so that a window that goes while it is
// read ends nothing; closed on destruction, before the server goes. Throws std::runtime_error when
// the server cannot be reached.
class ScreenConnection {
 public:
  explicit ScreenConnection(const std::string& name);
  ~ScreenConnection();
  ScreenConnection(const ScreenConnection&) = delete;
  ScreenConnection& operator=(const ScreenConnection&) = delete;

  _XDisplay* display() const { return display_; }

 private:
  _XDisplay* display_ = nullptr;
};

// A part of the screen, in the root window's coordinates.
struct ScreenArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The part on screen of the viewable window named `name` (its _NET_WM_NAME) on `display`, managed
// or not; nothing while no such window is mapped.
std::optional<ScreenArea> viewableWindowNamed(_XDisplay* display, std::string_view name);

// What the X server shows over an area, read back from the root window: the windows there as
// the screen holds them, blended in whatever their depth, not what their owner meant to draw.
class ScreenImage {
 public:
  // The whole screen.
  explicit ScreenImage(_XDisplay* display);
  // `area`, cut to the screen.
  ScreenImage(_XDisplay* display, ScreenArea area);

  const ScreenArea& area() const { return area_; }
  // The pixel at (x, y) in root coordinates, inside area().
  std::uint32_t at(int x, int y) const;

 private:
  ScreenArea area_;
  std::vector<std::uint32_t> pixels_;
};

// Whether `now` shows something drawn over `before` (which covers it): the pixels that changed
// are of more than one colour, as a picture's are and a window's bare background is not.
bool drawnOver(const ScreenImage& before, const ScreenImage& now);

}  // namespace sayl::testing
