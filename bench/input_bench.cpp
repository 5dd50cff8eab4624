// The desktop input layer on a private X server: how long one key event takes from the X server
// to the handler and back, and how fast text is typed into another application compared with
// xdotool on the same server.
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>

#include <benchmark/benchmark.h>
#include <linux/input-event-codes.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/testing/test_window.h"
#include "platform/desktop/testing/xvfb_server.h"
#include "platform/input/synthetic_event_ledger.h"
#include "platform/input/x11/x11_key_event_source.h"
#include "platform/input/x11/x11_synthetic_keyboard.h"
#include "platform/text/utf8.h"

namespace {

using platform::desktop::testing::TestWindow;
using namespace platform::input;
using platform::input::x11::X11KeyEventSource;
using platform::input::x11::X11SyntheticKeyboard;

// One X server and application for the whole run, so the benchmarks compare like with like.
struct Desktop {
  Desktop() {
    setenv("DISPLAY", server.display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    application = std::make_unique<QGuiApplication>(argc, argv);
  }
  platform::desktop::testing::XvfbServer server;
  int argc = 1;
  char name[16] = "input_bench";
  char* argv[2] = {name, nullptr};
  std::unique_ptr<QGuiApplication> application;
};

Desktop& desktop() {
  static Desktop instance;
  return instance;
}

// Argument 0: plain ASCII; 1: with characters off the US layout, typed on spare keys.
std::string text(std::int64_t kind) {
  const std::string sentence = kind == 0 ? "Sayl types this sentence, with commas and all. "
                                         : "Sayl types this sentence, with é, ß and — too. ";
  std::string result;
  for (int index = 0; index < 4; ++index) result += sentence;
  return result;
}

// Runs the Qt event loop flat out until `done`, so the measurement is not rounded up to a
// polling period; false after five seconds.
template <typename Done>
bool spinUntil(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  return true;
}

void clear(SyntheticKeyboard& keyboard, TestWindow& window) {
  const std::vector<KeyStroke> selectAllAndDelete{{KEY_LEFTCTRL, true},  {KEY_A, true},
                                                  {KEY_A, false},        {KEY_LEFTCTRL, false},
                                                  {KEY_BACKSPACE, true}, {KEY_BACKSPACE, false}};
  keyboard.postKeys(selectAllAndDelete);
  window.waitForText("");
}

// A key press and release posted through XTEST, from the X server to the handler on the main
// thread and its verdict back to the listener: the time every key of the desktop spends in our
// callback path while monitoring runs.
void BM_KeyEventCallback(benchmark::State& state) {
  desktop();
  auto ledger = std::make_shared<SyntheticEventLedger>();
  X11KeyEventSource source(ledger);
  std::atomic<int> seen = 0;
  source.setHandler([&](const InputEvent&) {
    ++seen;
    return Verdict::pass;
  });
  if (!source.start()) {
    state.SkipWithError("cannot listen on the X server");
    return;
  }
  const auto keyboard = X11SyntheticKeyboard::open(ledger);
  const std::vector<KeyStroke> strokes{{KEY_F13, true}, {KEY_F13, false}};
  std::int64_t events = 0;
  std::chrono::steady_clock::duration spent{};
  for (auto _ : state) {
    const int before = seen;
    const auto start = std::chrono::steady_clock::now();
    keyboard->postKeys(strokes);
    if (!spinUntil([&] { return seen >= before + 2; })) {
      state.SkipWithError("events did not arrive");
      return;
    }
    spent += std::chrono::steady_clock::now() - start;
    events += 2;
  }
  state.counters["us_per_event"] =
      std::chrono::duration<double, std::micro>(spent).count() / static_cast<double>(events);
}
BENCHMARK(BM_KeyEventCallback)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Characters per second that land in another application's text area, typed by us.
void BM_TypeTextOurs(benchmark::State& state) {
  desktop();
  const std::string typed = text(state.range(0));
  const std::size_t characters = platform::text::utf32ByCharacter(typed).size();
  auto ledger = std::make_shared<SyntheticEventLedger>();
  const auto keyboard = X11SyntheticKeyboard::open(ledger);
  TestWindow window;
  for (auto _ : state) {
    state.PauseTiming();
    clear(*keyboard, window);
    state.ResumeTiming();
    if (!keyboard->typeText(typed) || !window.waitForText(typed)) {
      state.SkipWithError("the text did not land");
      return;
    }
  }
  state.counters["chars_per_second"] = benchmark::Counter(
      static_cast<double>(characters * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TypeTextOurs)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The plain text typed by `xdotool type` on the same server, for comparison. Its default delay
// stays: without one it drops characters. The text with characters off the layout does not land
// intact even with it (xdotool maps them back before the application has read them), so only
// the plain text is compared.
void BM_TypeTextXdotool(benchmark::State& state) {
  desktop();
  const std::string typed = text(state.range(0));
  const std::size_t characters = platform::text::utf32ByCharacter(typed).size();
  auto ledger = std::make_shared<SyntheticEventLedger>();
  const auto keyboard = X11SyntheticKeyboard::open(ledger);
  TestWindow window;
  const std::string command = "xdotool type '" + typed + "'";
  for (auto _ : state) {
    state.PauseTiming();
    clear(*keyboard, window);
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0 || !window.waitForText(typed)) {
      state.SkipWithError("the text did not land");
      return;
    }
  }
  state.counters["chars_per_second"] = benchmark::Counter(
      static_cast<double>(characters * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TypeTextXdotool)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
