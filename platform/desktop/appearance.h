#pragma once

#include <optional>

namespace platform::desktop {

enum class ColorScheme { light, dark };

// The application's look: forced light or dark, or following the desktop's own preference as it
// changes.
class ApplicationAppearance {
 public:
  virtual ~ApplicationAppearance() = default;

  // None follows the desktop.
  virtual void setForcedScheme(std::optional<ColorScheme> scheme) = 0;
  virtual std::optional<ColorScheme> forcedScheme() const = 0;

  // The scheme the application shows now.
  virtual ColorScheme effectiveScheme() const = 0;
};

}  // namespace platform::desktop
