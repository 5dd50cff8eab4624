#include "platform/audio/pulse/pulse_connection.h"

#include <cstring>

#include "platform/audio/audio_error.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace platform::audio {
namespace {

const log::Logger& audioLogger() {
  static const log::Logger logger(std::string(log::kAppSubsystem), "Audio");
  return logger;
}

std::string property(pa_proplist* properties, const char* key) {
  const char* value = properties ? pa_proplist_gets(properties, key) : nullptr;
  return value ? value : "";
}

bool bluetooth(pa_proplist* properties) {
  return property(properties, PA_PROP_DEVICE_BUS) == "bluetooth" ||
         property(properties, PA_PROP_DEVICE_API) == "bluez";
}

bool builtIn(pa_proplist* properties) {
  return property(properties, PA_PROP_DEVICE_FORM_FACTOR) == "internal";
}

std::string displayName(const char* description, const char* name) {
  return description && *description ? description : (name ? name : "");
}

// Results of a list or single-item query, filled on the main loop's thread.
struct DeviceQuery {
  std::vector<DeviceInfo> devices;
};

void sourceInfo(pa_context*, const pa_source_info* info, int eol, void* query) {
  if (eol == 0 && info) static_cast<DeviceQuery*>(query)->devices.push_back(describeSource(*info));
}

void sinkInfo(pa_context*, const pa_sink_info* info, int eol, void* query) {
  if (eol == 0 && info) static_cast<DeviceQuery*>(query)->devices.push_back(describeSink(*info));
}

void signalMainloop(pa_operation*, void* mainloop) {
  pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(mainloop), 0);
}

void timeUp(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* flag) {
  auto* timedOut = static_cast<std::pair<bool*, pa_threaded_mainloop*>*>(flag);
  *timedOut->first = true;
  pa_threaded_mainloop_signal(timedOut->second, 0);
}

}  // namespace

DeviceInfo describeSource(const pa_source_info& info) {
  return DeviceInfo{.id = sourceId(info.index),
                    .uid = info.name ? info.name : "",
                    .name = displayName(info.description, info.name),
                    .inputChannels = info.sample_spec.channels,
                    .outputChannels = 0,
                    .nominalSampleRate = static_cast<double>(info.sample_spec.rate),
                    .isBluetooth = bluetooth(info.proplist),
                    // A monitor may carry its sink's form factor; it is no microphone.
                    .isBuiltIn = builtIn(info.proplist) && info.monitor_of_sink == PA_INVALID_INDEX,
                    .isMonitor = info.monitor_of_sink != PA_INVALID_INDEX};
}

DeviceInfo describeSink(const pa_sink_info& info) {
  return DeviceInfo{.id = sinkId(info.index),
                    .uid = info.name ? info.name : "",
                    .name = displayName(info.description, info.name),
                    .inputChannels = 0,
                    .outputChannels = info.sample_spec.channels,
                    .nominalSampleRate = static_cast<double>(info.sample_spec.rate),
                    .isBluetooth = bluetooth(info.proplist),
                    .isBuiltIn = builtIn(info.proplist),
                    .isMonitor = false};
}

std::shared_ptr<PulseConnection> PulseConnection::connect(const PulseAudioOptions& options) {
  std::shared_ptr<PulseConnection> connection(new PulseConnection(options));
  connection->start();
  return connection;
}

PulseConnection::PulseConnection(const PulseAudioOptions& options) : options_(options) {}

void PulseConnection::start() {
  events_ = std::make_unique<EventThread>();
  mainloop_ = pa_threaded_mainloop_new();
  if (!mainloop_) throw AudioError(AudioErrorKind::serverUnavailable, "No sound server main loop");
  pa_threaded_mainloop_set_name(mainloop_, "audio-server");
  pa_proplist* properties = pa_proplist_new();
  pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, options_.applicationName.c_str());
  context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(mainloop_),
                                          options_.applicationName.c_str(), properties);
  pa_proplist_free(properties);
  if (!context_) throw AudioError(AudioErrorKind::serverUnavailable, "No sound server context");
  pa_context_set_state_callback(context_, &PulseConnection::contextState, this);
  pa_context_set_subscribe_callback(context_, &PulseConnection::subscription, this);

  if (pa_threaded_mainloop_start(mainloop_) < 0) {
    throw AudioError(AudioErrorKind::serverUnavailable, "The sound server main loop did not start");
  }
  std::string failure;
  {
    MainloopLock lock(mainloop_);
    const char* server = options_.server.empty() ? nullptr : options_.server.c_str();
    if (pa_context_connect(context_, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      failure = pa_strerror(pa_context_errno(context_));
    } else {
      const bool ready =
          waitLocked([this] { return pa_context_get_state(context_) == PA_CONTEXT_READY; },
                     options_.connectTimeout);
      if (!ready) {
        failure = pa_context_get_state(context_) == PA_CONTEXT_FAILED
                      ? pa_strerror(pa_context_errno(context_))
                      : "no answer in time";
      }
    }
    if (failure.empty()) {
      const auto mask = static_cast<pa_subscription_mask_t>(
          PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
      waitOperationLocked(pa_context_subscribe(context_, mask, nullptr, nullptr));
    }
  }
  if (!failure.empty()) {
    throw AudioError(AudioErrorKind::serverUnavailable,
                     "Could not connect to the sound server: " + failure);
  }
  // What later change events are compared with.
  const std::vector<DeviceInfo> known = listDevices();
  MainloopLock lock(mainloop_);
  for (const DeviceInfo& info : known) {
    const DeviceScope scope = isSinkId(info.id) ? DeviceScope::output : DeviceScope::input;
    signatures_.try_emplace(info.id,
                            Signature{info.nominalSampleRate, info.channels(scope), info.name});
  }
  waitOperationLocked(pa_context_get_server_info(
      context_,
      [](pa_context*, const pa_server_info* info, void* self) {
        auto* connection = static_cast<PulseConnection*>(self);
        if (!info) return;
        connection->defaultSource_ = info->default_source_name ? info->default_source_name : "";
        connection->defaultSink_ = info->default_sink_name ? info->default_sink_name : "";
      },
      this));
}

PulseConnection::~PulseConnection() {
  if (mainloop_) {
    {
      MainloopLock lock(mainloop_);
      if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
      }
    }
    pa_threaded_mainloop_stop(mainloop_);
    if (context_) pa_context_unref(context_);
    pa_threaded_mainloop_free(mainloop_);
  }
  events_.reset();
}

bool PulseConnection::mayWait() const { return !pa_threaded_mainloop_in_thread(mainloop_); }

bool PulseConnection::isReady() const {
  MainloopLock lock(mainloop_);
  return pa_context_get_state(context_) == PA_CONTEXT_READY;
}

bool PulseConnection::waitLocked(const std::function<bool()>& done) {
  return waitLocked(done, options_.queryTimeout);
}

bool PulseConnection::waitLocked(const std::function<bool()>& done,
                                 std::chrono::milliseconds timeout) {
  if (done()) return true;
  bool timedOut = false;
  std::pair<bool*, pa_threaded_mainloop*> flag{&timedOut, mainloop_};
  pa_time_event* timer = pa_context_rttime_new(
      context_, pa_rtclock_now() + static_cast<pa_usec_t>(timeout.count()) * 1000, timeUp, &flag);
  while (!done() && !timedOut) {
    const pa_context_state_t state = pa_context_get_state(context_);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) break;
    pa_threaded_mainloop_wait(mainloop_);
  }
  if (timer) pa_threaded_mainloop_get_api(mainloop_)->time_free(timer);
  return done();
}

bool PulseConnection::waitOperationLocked(pa_operation* operation) {
  if (!operation) return false;
  pa_operation_set_state_callback(operation, signalMainloop, mainloop_);
  const bool finished =
      waitLocked([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
  if (!finished) pa_operation_cancel(operation);
  const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
  pa_operation_set_state_callback(operation, nullptr, nullptr);
  pa_operation_unref(operation);
  return done;
}

std::vector<DeviceInfo> PulseConnection::listDevices() {
  if (!mayWait()) return {};
  MainloopLock lock(mainloop_);
  DeviceQuery sources, sinks;
  if (!waitOperationLocked(pa_context_get_source_info_list(context_, sourceInfo, &sources))) {
    return {};
  }
  if (!waitOperationLocked(pa_context_get_sink_info_list(context_, sinkInfo, &sinks))) return {};
  sources.devices.insert(sources.devices.end(), sinks.devices.begin(), sinks.devices.end());
  return std::move(sources.devices);
}

std::optional<DeviceInfo> PulseConnection::queryDevice(DeviceId id) {
  if (!mayWait() || id == 0) return std::nullopt;
  MainloopLock lock(mainloop_);
  return queryDeviceLocked(id);
}

std::optional<DeviceInfo> PulseConnection::queryDeviceLocked(DeviceId id) {
  DeviceQuery query;
  pa_operation* operation =
      isSinkId(id)
          ? pa_context_get_sink_info_by_index(context_, pulseIndex(id), sinkInfo, &query)
          : pa_context_get_source_info_by_index(context_, pulseIndex(id), sourceInfo, &query);
  if (!waitOperationLocked(operation) || query.devices.empty()) return std::nullopt;
  return query.devices.front();
}

std::optional<DeviceId> PulseConnection::queryDefault(DeviceScope scope) {
  if (!mayWait()) return std::nullopt;
  MainloopLock lock(mainloop_);
  std::string name;
  const auto readName = [](pa_context*, const pa_server_info* info, void* out) {
    if (!info) return;
    auto* target = static_cast<std::pair<DeviceScope, std::string>*>(out);
    const char* value =
        target->first == DeviceScope::input ? info->default_source_name : info->default_sink_name;
    target->second = value ? value : "";
  };
  std::pair<DeviceScope, std::string> result{scope, {}};
  if (!waitOperationLocked(pa_context_get_server_info(context_, readName, &result))) {
    return std::nullopt;
  }
  if (result.second.empty()) return std::nullopt;
  DeviceQuery query;
  pa_operation* operation =
      scope == DeviceScope::input
          ? pa_context_get_source_info_by_name(context_, result.second.c_str(), sourceInfo, &query)
          : pa_context_get_sink_info_by_name(context_, result.second.c_str(), sinkInfo, &query);
  if (!waitOperationLocked(operation) || query.devices.empty()) return std::nullopt;
  return query.devices.front().id;
}

void PulseConnection::addSubscriber(
    std::shared_ptr<std::function<void(const DeviceEvent&)>> handler,
    std::shared_ptr<CallbackGate> gate) {
  std::lock_guard guard(subscribersLock_);
  std::erase_if(subscribers_, [](const Subscriber& s) { return s.handler.expired(); });
  subscribers_.push_back({std::move(handler), std::move(gate)});
}

void PulseConnection::addWatcher(SourceWatcher* watcher) { watchers_.push_back(watcher); }

void PulseConnection::removeWatcher(SourceWatcher* watcher) { std::erase(watchers_, watcher); }

void PulseConnection::emit(const DeviceEvent& event) {
  std::vector<Subscriber> targets;
  {
    std::lock_guard guard(subscribersLock_);
    targets = subscribers_;
  }
  events_->post([targets = std::move(targets), event] {
    for (const Subscriber& subscriber : targets) {
      auto handler = subscriber.handler.lock();
      auto gate = subscriber.gate.lock();
      if (handler && gate) gate->run([&] { (*handler)(event); });
    }
  });
}

void PulseConnection::contextState(pa_context* context, void* self) {
  auto* connection = static_cast<PulseConnection*>(self);
  const pa_context_state_t state = pa_context_get_state(context);
  if (state == PA_CONTEXT_READY) connection->wasReady_ = true;
  // Our own disconnect clears this callback first, so a failure here is the server's doing.
  if (connection->wasReady_ && (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)) {
    audioLogger().error("Sound server connection lost: %{public}s",
                        pa_strerror(pa_context_errno(context)));
  }
  pa_threaded_mainloop_signal(connection->mainloop_, 0);
}

void PulseConnection::subscription(pa_context*, pa_subscription_event_type_t type,
                                   std::uint32_t index, void* self) {
  static_cast<PulseConnection*>(self)->onSubscription(type, index);
}

void PulseConnection::onSubscription(pa_subscription_event_type_t type, std::uint32_t index) {
  const unsigned facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
  const unsigned kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
  if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
    pa_operation* operation = pa_context_get_server_info(
        context_,
        [](pa_context*, const pa_server_info* info, void* self) {
          if (info) static_cast<PulseConnection*>(self)->onServerInfo(*info);
        },
        this);
    if (operation) pa_operation_unref(operation);
    return;
  }
  if (facility != PA_SUBSCRIPTION_EVENT_SOURCE && facility != PA_SUBSCRIPTION_EVENT_SINK) return;
  const bool sink = facility == PA_SUBSCRIPTION_EVENT_SINK;
  const DeviceId id = sink ? sinkId(index) : sourceId(index);
  if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
    signatures_.erase(id);
    emit({DeviceEvent::Kind::removed, id});
    if (!sink) {
      for (SourceWatcher* watcher : std::vector<SourceWatcher*>(watchers_)) {
        if (watcher->sourceIndex() == index) watcher->sourceRemoved();
      }
    }
    return;
  }
  const bool added = kind == PA_SUBSCRIPTION_EVENT_NEW;
  if (added) emit({DeviceEvent::Kind::added, id});
  // A change is only worth telling when the rate, channels or name moved: the server also
  // reports every volume change and every idle/running switch as a change.
  const auto onSource = [](pa_context*, const pa_source_info* info, int eol, void* self) {
    if (eol == 0 && info) static_cast<PulseConnection*>(self)->onDeviceInfo(describeSource(*info));
  };
  const auto onSink = [](pa_context*, const pa_sink_info* info, int eol, void* self) {
    if (eol == 0 && info) static_cast<PulseConnection*>(self)->onDeviceInfo(describeSink(*info));
  };
  pa_operation* operation =
      sink ? pa_context_get_sink_info_by_index(context_, index, onSink, this)
           : pa_context_get_source_info_by_index(context_, index, onSource, this);
  if (operation) pa_operation_unref(operation);
}

void PulseConnection::onDeviceInfo(const DeviceInfo& info) {
  const bool sink = isSinkId(info.id);
  const Signature now{info.nominalSampleRate,
                      info.channels(sink ? DeviceScope::output : DeviceScope::input), info.name};
  auto [slot, inserted] = signatures_.try_emplace(info.id, now);
  if (inserted || slot->second == now) return;
  slot->second = now;
  emit({DeviceEvent::Kind::changed, info.id});
  if (!sink) {
    for (SourceWatcher* watcher : std::vector<SourceWatcher*>(watchers_)) {
      if (sourceId(watcher->sourceIndex()) == info.id) watcher->sourceChanged(info);
    }
  }
}

void PulseConnection::onServerInfo(const pa_server_info& info) {
  const std::string source = info.default_source_name ? info.default_source_name : "";
  const std::string sink = info.default_sink_name ? info.default_sink_name : "";
  if (source != defaultSource_) {
    defaultSource_ = source;
    emit({DeviceEvent::Kind::defaultInputChanged, 0});
  }
  if (sink != defaultSink_) {
    defaultSink_ = sink;
    emit({DeviceEvent::Kind::defaultOutputChanged, 0});
  }
}

}  // namespace platform::audio
