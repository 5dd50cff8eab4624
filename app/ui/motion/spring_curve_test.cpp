#include "app/ui/motion/spring_curve.h"

#include <gtest/gtest.h>

#include <QEasingCurve>

#include <array>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "app/ui/motion/spring_easing.h"

namespace sayl {
namespace {

// Progress values of a numerically integrated oscillator (scipy), one per time.
std::vector<double> integratedSpring(const SpringCurve& spring, const std::vector<double>& times) {
  std::string command = std::string("/usr/bin/python3 ") + SAYL_SPRING_REFERENCE_SCRIPT;
  const auto append = [&command](double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    command += ' ';
    command.append(buffer, result.ptr);
  };
  append(spring.response);
  append(spring.dampingFraction);
  for (double t : times) append(t);
  std::vector<double> values;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return values;
  char line[64];
  while (std::fgets(line, sizeof line, pipe)) {
    double value = 0;
    const std::string text(line);
    std::from_chars(text.data(), text.data() + text.size(), value);
    values.push_back(value);
  }
  pclose(pipe);
  return values;
}

TEST(SpringCurve, FollowsTheIntegratedOscillator) {
  const std::array<SpringCurve, 6> springs = {Motion::settle,        Motion::press,
                                              Motion::springBack,    SpringCurve{0.3, 1.0},
                                              SpringCurve{0.5, 1.6}, SpringCurve{0.2, 0.15}};
  std::vector<double> times;
  for (int step = 1; step <= 60; ++step) times.push_back(step * 0.025);
  for (const SpringCurve& spring : springs) {
    const std::vector<double> reference = integratedSpring(spring, times);
    ASSERT_EQ(reference.size(), times.size()) << "the reference script did not answer";
    for (std::size_t i = 0; i < times.size(); ++i) {
      EXPECT_NEAR(spring.progress(times[i]), reference[i], 1e-3)
          << "response " << spring.response << " damping " << spring.dampingFraction << " at "
          << times[i];
    }
  }
}

TEST(SpringCurve, StaysWithinTheToleranceAfterItsSettleTime) {
  for (const SpringCurve& spring : {Motion::settle, Motion::press, Motion::springBack,
                                    SpringCurve{0.4, 1.0}, SpringCurve{0.4, 2.0}}) {
    const double settle = spring.settleTime(0.001);
    EXPECT_GT(settle, 0);
    for (double t = settle; t < settle + 2; t += 0.001) {
      ASSERT_LE(std::abs(1 - spring.progress(t)), 0.001 + 1e-12) << spring.dampingFraction;
    }
    // Not a loose bound: just before it the spring was still visibly moving.
    double latestOutside = 0;
    for (double t = 0; t < settle; t += 0.0005) {
      if (std::abs(1 - spring.progress(t)) > 0.001) latestOutside = t;
    }
    EXPECT_GT(latestOutside, settle * 0.6) << spring.dampingFraction;
  }
}

TEST(SpringEasing, TheSharedSpringsBecomeEasingCurvesOverTheirSettleTime) {
  for (const SpringCurve& spring : {Motion::settle, Motion::press, Motion::springBack}) {
    const QEasingCurve curve = springEasing(spring);
    EXPECT_EQ(curve.type(), QEasingCurve::Custom);
    const double settle = springDurationMs(spring) / 1000.0;
    for (double fraction : {0.0, 0.1, 0.25, 0.5, 0.9}) {
      EXPECT_NEAR(curve.valueForProgress(fraction), spring.progress(fraction * settle), 1e-3);
    }
  }
  // The press spring overshoots: a pressed button dips past its target and returns.
  double highest = 0;
  const QEasingCurve press = springEasing(Motion::press);
  for (double fraction = 0; fraction <= 1; fraction += 0.01) {
    highest = std::max(highest, press.valueForProgress(fraction));
  }
  EXPECT_GT(highest, 1.05);
}

}  // namespace
}  // namespace sayl
