#pragma once

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/settings/testing/temporary_settings.h"
#include "app/text/hotkey_monitor.h"
#include "platform/clock/clock.h"
#include "platform/desktop/desktop_services.h"
#include "platform/input/input_backend.h"
#include "platform/testing/wait_until.h"

namespace sayl::testing {

// A test of the hot key monitor as the application makes it on this session's own input and
// desktop layers, with settings of its own: the monitor keeps the dictation events it sends.
class SessionHotkeyTest : public ::testing::Test {
 protected:
  void makeMonitor() {
    monitor_ = std::make_unique<HotkeyMonitor>(
        settings_.manager(),
        HotkeyMonitor::Platform{*input_.source, *input_.layout, *input_.access, *desktop_.sleepWake,
                                platform::clock::continuousClock(), input_.keyboard.get()});
    monitor_->onDictationEvent = [this](DictationEvent event) { events_.push_back(event); };
  }

  void TearDown() override { monitor_.reset(); }

  ::testing::AssertionResult waitForEvents(const std::vector<DictationEvent>& expected) {
    return platform::testing::waitUntil([&] { return events_ == expected; },
                                        "the monitor's dictation events");
  }

  TemporarySettings settings_;
  platform::input::InputBackend input_ = platform::input::makeInputBackend();
  platform::desktop::DesktopServices desktop_ = platform::desktop::makeDesktopServices();
  std::unique_ptr<HotkeyMonitor> monitor_;
  std::vector<DictationEvent> events_;
};

}  // namespace sayl::testing
