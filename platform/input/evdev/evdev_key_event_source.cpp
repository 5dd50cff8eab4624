#include "platform/input/evdev/evdev_key_event_source.h"

#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>

#include "platform/input/evdev/evdev_device_capabilities.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace platform::input::evdev {
namespace {

const log::Logger& keyEventSourceLogger() {
  static const log::Logger instance(std::string(log::kAppSubsystem), "KeyEventSource");
  return instance;
}

}  // namespace

EvdevKeyEventSource::EvdevKeyEventSource(std::string ownDeviceName, std::string folder, Scope scope)
    : ownDeviceName_(std::move(ownDeviceName)), folder_(std::move(folder)), scope_(scope) {}

EvdevKeyEventSource::~EvdevKeyEventSource() { stop(); }

void EvdevKeyEventSource::setHandler(Handler handler) {
  handler_ = handler;
  if (dispatch_) dispatch_->setHandler(std::move(handler));
}

bool EvdevKeyEventSource::isEnabled() const { return !dispatch_ || dispatch_->isEnabled(); }

void EvdevKeyEventSource::enable() {
  if (dispatch_) dispatch_->enable();
}

FnKeyReach EvdevKeyEventSource::fnKeyReach() const {
  return fnKeyDevices_ > 0 ? FnKeyReach::reported : FnKeyReach::noKeyboardReportsIt;
}

void EvdevKeyEventSource::setGrabbedKeys(std::vector<KeyGrab> grabs) {
  if (!grabs.empty()) {
    keyEventSourceLogger().debug(
        "Input devices are read, not grabbed; %zu hot keys cannot be swallowed", grabs.size());
  }
}

bool EvdevKeyEventSource::start() {
  if (thread_.joinable()) {
    if (active_) return true;
    stop();
  }
  if (!scan() && scope_ == Scope::everyKey) {
    keyEventSourceLogger().error("Cannot listen to keys: no readable keyboard in %{public}s",
                                 folder_);
    for (Device& device : devices_) closeDevice(device);
    devices_.clear();
    return false;
  }
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  watchFd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watchFd_ >= 0) inotify_add_watch(watchFd_, folder_.c_str(), IN_CREATE | IN_ATTRIB);
  dispatch_ = std::make_unique<HandlerDispatch>();
  dispatch_->setHandler(handler_);
  stopRequested_ = false;
  active_ = true;
  thread_ = std::thread([this] { run(); });
  keyEventSourceLogger().info("Listening to keys on %zu input devices", devices_.size());
  return true;
}

void EvdevKeyEventSource::stop() {
  if (!thread_.joinable()) return;
  stopRequested_ = true;
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = write(wakeFd_, &one, sizeof one);
  thread_.join();
  for (Device& device : devices_) closeDevice(device);
  devices_.clear();
  close(wakeFd_);
  if (watchFd_ >= 0) close(watchFd_);
  wakeFd_ = watchFd_ = -1;
  dispatch_.reset();
  active_ = false;
}

bool EvdevKeyEventSource::scan() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
    const std::string path = entry.path().string();
    if (entry.path().filename().string().rfind("event", 0) != 0) continue;
    if (std::any_of(devices_.begin(), devices_.end(),
                    [&](const Device& device) { return device.path == path; })) {
      continue;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    libevdev* device = nullptr;
    if (libevdev_new_from_fd(fd, &device) < 0) {
      close(fd);
      continue;
    }
    if (!isListenedTo(device)) {
      libevdev_free(device);
      close(fd);
      continue;
    }
    const char* name = libevdev_get_name(device);
    const bool own = name != nullptr && ownDeviceName_ == name;
    const bool reportsFn = !own && reportsFnKey(device);
    if (scope_ == Scope::fnKeyOnly && !reportsFn) {
      libevdev_free(device);
      close(fd);
      continue;
    }
    if (reportsFn) {
      ++fnKeyDevices_;
      keyEventSourceLogger().info("%{public}s reports the fn key",
                                  name != nullptr ? std::string(name) : path);
    }
    devices_.push_back(Device{path, fd, device, own, reportsFn});
  }
  return std::any_of(devices_.begin(), devices_.end(),
                     [](const Device& device) { return !device.own; });
}

void EvdevKeyEventSource::run() {
  while (!stopRequested_) {
    std::vector<pollfd> fds{pollfd{wakeFd_, POLLIN, 0}, pollfd{watchFd_, POLLIN, 0}};
    for (const Device& device : devices_) fds.push_back(pollfd{device.fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      keyEventSourceLogger().error("Waiting for input events failed (errno %d)", errno);
      active_ = false;
      return;
    }
    if ((fds[0].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const auto read = ::read(wakeFd_, &count, sizeof count);
    }
    if (watchFd_ >= 0 && (fds[1].revents & POLLIN) != 0) {
      alignas(inotify_event) char buffer[4096];
      while (::read(watchFd_, buffer, sizeof buffer) > 0) {
      }
      // A new node may not be readable until udev has set its permissions (IN_ATTRIB).
      scan();
    }
    for (std::size_t index = 0; index < devices_.size(); ++index) {
      const short revents = fds[index + 2].revents;
      if ((revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
        closeDevice(devices_[index]);
      } else if ((revents & POLLIN) != 0) {
        readDevice(devices_[index]);
      }
    }
    std::erase_if(devices_, [](const Device& device) { return device.fd < 0; });
  }
}

void EvdevKeyEventSource::readDevice(Device& device) {
  input_event event{};
  unsigned flag = LIBEVDEV_READ_FLAG_NORMAL;
  while (!stopRequested_) {
    const int status = libevdev_next_event(device.device, flag, &event);
    if (status == -EAGAIN) {
      if (flag == LIBEVDEV_READ_FLAG_SYNC) {
        flag = LIBEVDEV_READ_FLAG_NORMAL;
        continue;
      }
      return;
    }
    if (status == LIBEVDEV_READ_STATUS_SYNC) {
      if (flag == LIBEVDEV_READ_FLAG_NORMAL) {
        // The kernel dropped events: take the device's state as it is now.
        flag = LIBEVDEV_READ_FLAG_SYNC;
        std::set<std::uint32_t> keysDown;
        for (std::uint32_t code = 0; code < KEY_MAX; ++code) {
          if (libevdev_get_event_value(device.device, EV_KEY, code) != 0) keysDown.insert(code);
        }
        translator_.resynchronise(keysDown,
                                  libevdev_get_event_value(device.device, EV_LED, LED_CAPSL) != 0);
      }
      continue;
    }
    if (status < 0) {
      keyEventSourceLogger().error("Input device %{public}s failed (errno %d); closing it",
                                   device.path, -status);
      closeDevice(device);
      return;
    }
    const std::optional<InputEvent> translated =
        translator_.translate(event.type, event.code, event.value, device.own);
    if (translated && (scope_ == Scope::everyKey || translated->keyCode == KEY_FN)) {
      dispatch_->deliver(*translated, kHandlerTimeLimit, stopRequested_, {});
    }
  }
}

void EvdevKeyEventSource::closeDevice(Device& device) {
  if (device.reportsFn) --fnKeyDevices_;
  device.reportsFn = false;
  if (device.device != nullptr) libevdev_free(device.device);
  if (device.fd >= 0) close(device.fd);
  device.device = nullptr;
  device.fd = -1;
}

}  // namespace platform::input::evdev
