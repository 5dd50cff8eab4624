#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/input/evdev/evdev_translator.h"
#include "platform/input/handler_dispatch.h"
#include "platform/input/key_event_source.h"

struct libevdev;

namespace platform::input::evdev {

// Listens to every keyboard and mouse among /dev/input/event* through libevdev, on a thread of
// its own; devices plugged in later are picked up. Events of our own uinput keyboard (found by
// its name) are marked synthetic. The fn key counts wherever it is held, as any modifier does:
// some laptops report it through a device of its own beside the keyboard. The devices are only
// read, never grabbed, so nothing can be swallowed: grabbing them would take the keyboard away
// from the compositor, which would then need every other key re-posted through uinput.
class EvdevKeyEventSource : public KeyEventSource {
 public:
  static constexpr std::chrono::milliseconds kHandlerTimeLimit{1000};

  // Which events are delivered: every key and button, or the fn key alone, for a listener that
  // reads fn beside an X server (which keeps it from its clients). The fn key's listener opens
  // only the devices that report it, and runs while none does, to find one plugged in later.
  enum class Scope { everyKey, fnKeyOnly };

  // `ownDeviceName`: the name of this process's uinput keyboard.
  explicit EvdevKeyEventSource(std::string ownDeviceName, std::string folder = "/dev/input",
                               Scope scope = Scope::everyKey);
  ~EvdevKeyEventSource() override;

  void setHandler(Handler handler) override;
  bool start() override;
  void stop() override;
  bool isActive() const override { return active_; }
  bool isEnabled() const override;
  void enable() override;
  void setGrabbedKeys(std::vector<KeyGrab> grabs) override;
  bool canSwallow() const override { return false; }
  FnKeyReach fnKeyReach() const override;

 private:
  struct Device {
    std::string path;
    int fd = -1;
    libevdev* device = nullptr;
    bool own = false;
    bool reportsFn = false;
  };

  void run();
  // Opens the keyboards and mice of the folder not yet open; false when none is readable.
  bool scan();
  void readDevice(Device& device);
  void closeDevice(Device& device);

  std::string ownDeviceName_;
  std::string folder_;
  Scope scope_;
  Handler handler_;
  std::unique_ptr<HandlerDispatch> dispatch_;
  std::thread thread_;
  int wakeFd_ = -1;
  int watchFd_ = -1;
  std::atomic<bool> active_{false};
  std::atomic<bool> stopRequested_{false};
  // The open devices, not our own, that report the fn key.
  std::atomic<int> fnKeyDevices_{0};
  // Listener thread.
  std::vector<Device> devices_;
  EvdevTranslator translator_;
};

}  // namespace platform::input::evdev
