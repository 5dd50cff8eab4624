#pragma once

#include <pulse/pulseaudio.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/audio_device.h"
#include "platform/audio/callback_gate.h"
#include "platform/audio/pulse/event_thread.h"
#include "platform/audio/pulse/pulse_audio_system.h"

namespace platform::audio {

// Holds the threaded main loop's lock for a scope.
class MainloopLock {
 public:
  explicit MainloopLock(pa_threaded_mainloop* mainloop) : mainloop_(mainloop) {
    pa_threaded_mainloop_lock(mainloop_);
  }
  ~MainloopLock() { pa_threaded_mainloop_unlock(mainloop_); }
  MainloopLock(const MainloopLock&) = delete;
  MainloopLock& operator=(const MainloopLock&) = delete;

 private:
  pa_threaded_mainloop* mainloop_;
};

// Sources and sinks share one id space: a source's id is its index + 1, a sink's has the top bit
// set as well, so 0 stays "no device".
constexpr DeviceId sinkBit = 0x80000000u;
inline DeviceId sourceId(std::uint32_t index) { return index + 1; }
inline DeviceId sinkId(std::uint32_t index) { return (index + 1) | sinkBit; }
inline bool isSinkId(DeviceId id) { return (id & sinkBit) != 0; }
inline std::uint32_t pulseIndex(DeviceId id) { return (id & ~sinkBit) - 1; }

DeviceInfo describeSource(const pa_source_info& info);
DeviceInfo describeSink(const pa_sink_info& info);

// Listens for changes of one source on behalf of a capture stream (on the main loop's thread).
class SourceWatcher {
 public:
  virtual ~SourceWatcher() = default;
  virtual std::uint32_t sourceIndex() const = 0;
  virtual void sourceRemoved() = 0;
  virtual void sourceChanged(const DeviceInfo& now) = 0;
};

// The connection to the server shared by the system object and every stream it made: the main
// loop, the context, the event thread and the registries of subscribers and capture watchers.
class PulseConnection : public std::enable_shared_from_this<PulseConnection> {
 public:
  // Connects; throws AudioError (serverUnavailable).
  static std::shared_ptr<PulseConnection> connect(const PulseAudioOptions& options);
  ~PulseConnection();

  pa_threaded_mainloop* mainloop() const { return mainloop_; }
  pa_context* context() const { return context_; }
  EventThread& events() { return *events_; }
  const PulseAudioOptions& options() const { return options_; }
  // Whether the caller may wait for the server (not on the main loop's thread).
  bool mayWait() const;
  // Whether the connection is up: it never comes back once the server dropped it.
  bool isReady() const;

  // With the lock held: waits until `done` or a failed context or the query timeout; returns
  // `done()`. Other threads' callbacks run meanwhile.
  bool waitLocked(const std::function<bool()>& done);
  bool waitLocked(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  // With the lock held: waits for the operation (cancelling it on timeout) and releases it.
  bool waitOperationLocked(pa_operation* operation);

  // Queries, each a round trip; empty when the server does not answer.
  std::vector<DeviceInfo> listDevices();
  std::optional<DeviceInfo> queryDevice(DeviceId id);
  std::optional<DeviceId> queryDefault(DeviceScope scope);

  void addSubscriber(std::shared_ptr<std::function<void(const DeviceEvent&)>> handler,
                     std::shared_ptr<CallbackGate> gate);
  void addWatcher(SourceWatcher* watcher);     // with the lock held
  void removeWatcher(SourceWatcher* watcher);  // with the lock held

 private:
  struct Subscriber {
    std::weak_ptr<std::function<void(const DeviceEvent&)>> handler;
    std::weak_ptr<CallbackGate> gate;
  };
  struct Signature {
    double rate = 0;
    std::uint32_t channels = 0;
    std::string name;
    friend bool operator==(const Signature&, const Signature&) = default;
  };

  explicit PulseConnection(const PulseAudioOptions& options);
  void start();
  void emit(const DeviceEvent& event);  // from the main loop's thread: posts to the event thread
  void onSubscription(pa_subscription_event_type_t type, std::uint32_t index);
  void onDeviceInfo(const DeviceInfo& info);
  void onServerInfo(const pa_server_info& info);
  std::optional<DeviceInfo> queryDeviceLocked(DeviceId id);

  static void contextState(pa_context* context, void* self);
  static void subscription(pa_context* context, pa_subscription_event_type_t type,
                           std::uint32_t index, void* self);

  PulseAudioOptions options_;
  pa_threaded_mainloop* mainloop_ = nullptr;
  pa_context* context_ = nullptr;
  std::unique_ptr<EventThread> events_;

  std::mutex subscribersLock_;
  std::vector<Subscriber> subscribers_;
  // Main-loop state (the lock held):
  std::vector<SourceWatcher*> watchers_;
  std::map<DeviceId, Signature> signatures_;
  std::string defaultSource_, defaultSink_;
  bool wasReady_ = false;
};

}  // namespace platform::audio
