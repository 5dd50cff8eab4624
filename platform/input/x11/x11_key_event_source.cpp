#include "platform/input/x11/x11_key_event_source.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/input/desktop_session.h"
#include "platform/input/x11/x11_errors.h"
#include "platform/input/x11/x11_key_codes.h"
#include "platform/input/x11/x11_window_property.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace platform::input::x11 {
namespace {

// Per key and direction, the verdicts kept for grabbed events still to come.
constexpr std::size_t kVerdictsKept = 16;

const log::Logger& keyEventSourceLogger() {
  static const log::Logger instance(std::string(log::kAppSubsystem), "KeyEventSource");
  return instance;
}

}  // namespace

X11KeyEventSource::X11KeyEventSource(std::shared_ptr<SyntheticEventLedger> ledger,
                                     std::chrono::milliseconds handlerTimeLimit,
                                     OwnKeysArrive ownKeys, std::chrono::milliseconds focusSettle)
    : ledger_(std::move(ledger)),
      handlerTimeLimit_(handlerTimeLimit),
      ownKeys_(ownKeys),
      focusSettle_(focusSettle) {}

X11KeyEventSource::~X11KeyEventSource() { stop(); }

void X11KeyEventSource::setHandler(Handler handler) {
  handler_ = handler;
  if (dispatch_) dispatch_->setHandler(std::move(handler));
}

bool X11KeyEventSource::isEnabled() const { return !dispatch_ || dispatch_->isEnabled(); }

void X11KeyEventSource::enable() {
  if (dispatch_) dispatch_->enable();
}

bool X11KeyEventSource::start() {
  if (thread_.joinable()) {
    if (active_) return true;
    stop();
  }
  installErrorHandlers();
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    keyEventSourceLogger().error("Cannot listen to keys: the X display cannot be opened");
    return false;
  }
  int event = 0;
  int error = 0;
  int major = 2;
  int minor = 2;
  if (!XQueryExtension(display, "XInputExtension", &xiOpcode_, &event, &error) ||
      XIQueryVersion(display, &major, &minor) != Success || major * 10 + minor < 21) {
    keyEventSourceLogger().error("Cannot listen to keys: the X server lacks XInput 2.1");
    XCloseDisplay(display);
    return false;
  }
  display_ = display;
  watchConnection(display_);

  std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits{};
  XISetMask(bits.data(), XI_RawKeyPress);
  XISetMask(bits.data(), XI_RawKeyRelease);
  XISetMask(bits.data(), XI_RawButtonPress);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(bits.size()), bits.data()};
  XISelectEvents(display_, DefaultRootWindow(display_), &mask, 1);
  // Key repeats then come as presses without releases in between, which is how they are told.
  XkbSetDetectableAutoRepeat(display_, True, nullptr);

  int deviceCount = 0;
  XIDeviceInfo* devices = XIQueryDevice(display_, XIAllDevices, &deviceCount);
  xtestDevices_.clear();
  for (int index = 0; index < deviceCount; ++index) {
    if (std::string_view(devices[index].name).find("XTEST") != std::string_view::npos) {
      xtestDevices_.insert(devices[index].deviceid);
    }
  }
  XIFreeDeviceInfo(devices);

  readModifierMasks();
  readInitialState();
  besideCompositor_ = DesktopSession::fromEnvironment().isWayland();
  focusCheck_.reset();
  if (besideCompositor_) {
    activeWindowAtom_ = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    XSelectInput(display_, DefaultRootWindow(display_), PropertyChangeMask);
  }
  listenerGrabs_ = grabs_;
  grabbedDown_.clear();
  applyGrabs(listenerGrabs_);
  XSync(display_, False);

  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  dispatch_ = std::make_unique<HandlerDispatch>();
  dispatch_->setHandler(handler_);
  stopRequested_ = false;
  active_ = true;
  thread_ = std::thread([this] { run(); });
  keyEventSourceLogger().info("Listening to keys on the X server");
  return true;
}

void X11KeyEventSource::stop() {
  if (!thread_.joinable()) return;
  stopRequested_ = true;
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = write(wakeFd_, &one, sizeof one);
  thread_.join();
  // Closing the connection also releases its grabs. A broken one is left alone: Xlib would
  // report its loss once more.
  if (!isBroken(display_)) XCloseDisplay(display_);
  forgetConnection(display_);
  display_ = nullptr;
  close(wakeFd_);
  wakeFd_ = -1;
  dispatch_.reset();
  active_ = false;
  std::lock_guard lock(requestsMutex_);
  for (auto& request : requests_) request->applied.set_value();
  requests_.clear();
}

void X11KeyEventSource::setGrabbedKeys(std::vector<KeyGrab> grabs) {
  grabs_ = grabs;
  if (!active_) return;
  auto request = std::make_unique<GrabRequest>();
  request->grabs = std::move(grabs);
  std::future<void> applied = request->applied.get_future();
  {
    std::lock_guard lock(requestsMutex_);
    requests_.push_back(std::move(request));
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = write(wakeFd_, &one, sizeof one);
  // The listener applies requests even while it waits for a verdict from this thread, so this
  // wait cannot deadlock; the limit only guards against a listener that died.
  applied.wait_for(std::chrono::seconds(2));
}

void X11KeyEventSource::run() {
  std::array<pollfd, 2> fds{pollfd{ConnectionNumber(display_), POLLIN, 0},
                            pollfd{wakeFd_, POLLIN, 0}};
  while (!stopRequested_) {
    applyRequests();
    while (!stopRequested_ && !isBroken(display_) && XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      handle(event);
      applyRequests();
    }
    if (isBroken(display_)) {
      keyEventSourceLogger().error(
          "Lost the connection to the X server; no longer listening to keys");
      active_ = false;
      return;
    }
    if (poll(fds.data(), fds.size(), pollTimeout()) < 0 && errno != EINTR) {
      keyEventSourceLogger().error("Waiting for X events failed (errno %d)", errno);
      active_ = false;
      return;
    }
    if ((fds[1].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const auto read = ::read(wakeFd_, &count, sizeof count);
    }
    if (focusCheck_ && std::chrono::steady_clock::now() >= focusCheck_->due) confirmFocusLeft();
  }
}

int X11KeyEventSource::pollTimeout() const {
  if (!focusCheck_) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(focusCheck_->due -
                                                                 std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::int64_t>(left.count(), 0));
}

void X11KeyEventSource::handle(XEvent& event) {
  if (event.type == GenericEvent && event.xcookie.extension == xiOpcode_ &&
      XGetEventData(display_, &event.xcookie)) {
    const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
    switch (event.xcookie.evtype) {
      case XI_RawKeyPress:
      case XI_RawKeyRelease:
        handleKey(static_cast<std::uint32_t>(raw->detail), event.xcookie.evtype == XI_RawKeyPress,
                  raw->time, raw->sourceid, (raw->flags & XIKeyRepeat) != 0);
        break;
      case XI_RawButtonPress:
        handleButton(static_cast<std::uint32_t>(raw->detail));
        break;
      default:
        break;
    }
    XFreeEventData(display_, &event.xcookie);
    return;
  }
  if (event.type == KeyPress || event.type == KeyRelease) {
    handleGrabbedKey(&event.xkey);
  } else if (event.type == PropertyNotify && event.xproperty.atom == activeWindowAtom_ &&
             besideCompositor_) {
    handleActiveWindowChange(event.xproperty.time);
  } else if (event.type == MappingNotify) {
    XRefreshKeyboardMapping(&event.xmapping);
    if (event.xmapping.request != MappingPointer) {
      readModifierMasks();
      applyGrabs(listenerGrabs_);
    }
  }
}

void X11KeyEventSource::handleKey(std::uint32_t x11Code, bool down, std::uint64_t time,
                                  int sourceId, bool repeatFlag) {
  if (x11Code < kEvdevOffset) return;
  const std::uint32_t keyCode = x11Code - kEvdevOffset;
  InputEvent event;
  event.keyCode = keyCode;
  const bool fromOwnDevice =
      ownKeys_ == OwnKeysArrive::throughTheSeat || xtestDevices_.contains(sourceId);
  event.isSynthetic = fromOwnDevice && ledger_->consume(keyCode, down);
  // A repeat is a press of a key already down (detectable auto-repeat sends no releases in
  // between), or one the server marks as a repeat.
  event.isAutoRepeat = down && (repeatFlag || tracker_.isDown(keyCode));
  // Only an event the server hands to a grab has its fate in the handler's hands: any other has
  // reached the focused window already, so a main thread held up by the typing itself (fast
  // typing into a window of this application on a busy machine) never holds up the listener or
  // switches it off. The server matches a grab against the modifiers held before the key.
  const bool grabbed = goesToGrab(keyCode, down);
  if (grabbed && down) grabbedDown_.insert(keyCode);
  if (!down) grabbedDown_.erase(keyCode);
  event.type = tracker_.record(keyCode, down, event.isAutoRepeat);
  event.flags = tracker_.flags();
  if (!grabbed) {
    dispatch_->notify(event);
    return;
  }
  const Verdict verdict = deliver(event);
  // A grabbed key's event follows this raw one (later, while the keyboard is frozen) with the
  // same server time; its fate is this verdict.
  auto& kept = verdicts_[{x11Code, down}];
  kept.push_back(KeptVerdict{time, verdict});
  if (kept.size() > kVerdictsKept) kept.erase(kept.begin());
}

void X11KeyEventSource::handleButton(std::uint32_t button) {
  // Buttons 4 to 7 are the wheel's steps, not presses.
  if (button >= 4 && button <= 7) return;
  InputEvent event;
  event.type = InputEventType::mouseDown;
  event.flags = tracker_.flags();
  event.button = button == Button1   ? MouseButton::left
                 : button == Button3 ? MouseButton::right
                                     : MouseButton::other;
  // Raw buttons cannot be held back.
  dispatch_->notify(event);
}

bool X11KeyEventSource::goesToGrab(std::uint32_t keyCode, bool down) const {
  // A key counted as released without its release heard (the focus left XWayland's windows) is
  // done with too.
  if (grabbedDown_.contains(keyCode) && tracker_.isDown(keyCode)) return true;
  if (!down) return false;
  // The locks are grabbed in every combination.
  const unsigned locks = LockMask | numLockMask_;
  const unsigned held = modifierMask(tracker_.flags());
  return std::any_of(appliedGrabs_.begin(), appliedGrabs_.end(), [&](const auto& grab) {
    return grab.first == keyCode + kEvdevOffset &&
           (grab.second == AnyModifier || (grab.second & ~locks) == held);
  });
}

unsigned X11KeyEventSource::modifierMask(ModifierFlags flags) const {
  unsigned mask = 0;
  if (flags.contains(ModifierFlag::leftControl) || flags.contains(ModifierFlag::rightControl))
    mask |= ControlMask;
  if (flags.contains(ModifierFlag::leftShift) || flags.contains(ModifierFlag::rightShift))
    mask |= ShiftMask;
  if (flags.contains(ModifierFlag::leftAlt) || flags.contains(ModifierFlag::rightAlt))
    mask |= altMask_;
  if (flags.contains(ModifierFlag::leftSuper) || flags.contains(ModifierFlag::rightSuper))
    mask |= superMask_;
  return mask;
}

void X11KeyEventSource::handleGrabbedKey(const void* event) {
  const XKeyEvent& key = *static_cast<const XKeyEvent*>(event);
  const bool down = key.type == KeyPress;
  std::optional<Verdict> verdict;
  auto& kept = verdicts_[{key.keycode, down}];
  const auto found = std::find_if(kept.begin(), kept.end(),
                                  [&](const KeptVerdict& entry) { return entry.time == key.time; });
  if (found != kept.end()) {
    verdict = found->verdict;
    kept.erase(kept.begin(), found + 1);
  } else if (key.keycode >= kEvdevOffset) {
    // No raw event announced it: a repeat the server made while the key stayed down, or a key
    // the server held back while the keyboard was frozen for a verdict, whose raw event it sends
    // to nobody. This is all that is heard of the key, a modifier's release included.
    InputEvent event;
    event.keyCode = key.keycode - kEvdevOffset;
    event.isAutoRepeat = down && tracker_.isDown(event.keyCode);
    event.type = tracker_.record(event.keyCode, down, event.isAutoRepeat);
    event.flags = tracker_.flags();
    verdict = deliver(event);
  }
  const bool swallow = dispatch_->isEnabled() && verdict == Verdict::swallow;
  // Swallowing a press keeps the grab and freezes again at the next key event, so each event of
  // the hold (repeats, other keys) gets its own verdict; passing replays the event to the
  // focused window as if nothing had grabbed it.
  XAllowEvents(display_, swallow ? (down ? SyncKeyboard : AsyncKeyboard) : ReplayKeyboard,
               key.time);
  XFlush(display_);
}

Verdict X11KeyEventSource::deliver(const InputEvent& event) {
  return dispatch_->deliver(event, handlerTimeLimit_, stopRequested_, [this] { applyRequests(); });
}

void X11KeyEventSource::applyRequests() {
  std::vector<std::unique_ptr<GrabRequest>> requests;
  {
    std::lock_guard lock(requestsMutex_);
    requests.swap(requests_);
  }
  for (auto& request : requests) {
    listenerGrabs_ = std::move(request->grabs);
    applyGrabs(listenerGrabs_);
    request->applied.set_value();
  }
}

void X11KeyEventSource::applyGrabs(const std::vector<KeyGrab>& grabs) {
  const Window root = DefaultRootWindow(display_);
  for (const auto& [keyCode, modifiers] : appliedGrabs_) {
    XUngrabKey(display_, static_cast<int>(keyCode), modifiers, root);
  }
  appliedGrabs_.clear();
  // Caps Lock and Num Lock are states, not held keys: grab every combination of them so that
  // the key is caught whichever lock is on.
  const std::array<unsigned, 4> locks{0u, LockMask, numLockMask_, LockMask | numLockMask_};
  std::string failures;
  for (const KeyGrab& grab : grabs) {
    const std::uint32_t x11Code = grab.keyCode + kEvdevOffset;
    std::vector<unsigned> masks;
    if (!grab.anyModifiers) {
      const unsigned base = modifierMask(grab.modifiers);
      for (unsigned lock : locks) {
        if (std::find(masks.begin(), masks.end(), base | lock) == masks.end()) {
          masks.push_back(base | lock);
        }
      }
    }
    // One at a time, so a refusal names the combination that another client (often the window
    // manager, for its own shortcuts) holds.
    const auto tryGrab = [&](unsigned mask) {
      X11ErrorTrap trap(display_);
      XGrabKey(display_, static_cast<int>(x11Code), mask, root, False, GrabModeAsync, GrabModeSync);
      if (trap.sync() != 0) return false;
      appliedGrabs_.emplace_back(x11Code, mask);
      return true;
    };
    if (grab.anyModifiers && !tryGrab(AnyModifier)) {
      // The server refuses "any modifier" as a whole when a window manager holds the key with
      // one combination (Alt+Escape, say): take every other combination one by one instead.
      masks.clear();
      const std::array<unsigned, 4> held{ShiftMask, ControlMask, altMask_, superMask_};
      for (unsigned combination = 0; combination < (1u << held.size()); ++combination) {
        unsigned base = 0;
        for (std::size_t bit = 0; bit < held.size(); ++bit) {
          if (combination & (1u << bit)) base |= held[bit];
        }
        for (unsigned lock : locks) {
          if (std::find(masks.begin(), masks.end(), base | lock) == masks.end()) {
            masks.push_back(base | lock);
          }
        }
      }
    }
    for (unsigned mask : masks) {
      if (tryGrab(mask)) continue;
      std::string held = describeGrab(x11Code, mask);
      if (reportedGrabFailures_.insert(held).second) {
        failures += (failures.empty() ? "" : ", ") + held;
      }
    }
  }
  if (!failures.empty()) {
    // The raw events still reach the hot key; only swallowing that key from other windows is
    // lost.
    keyEventSourceLogger().notice(
        "Another application holds %{public}s, so that key also reaches the focused window",
        failures);
  }
}

std::string X11KeyEventSource::describeGrab(std::uint32_t x11Code, unsigned mask) const {
  std::string text;
  const auto add = [&text](const char* name) { text += std::string(name) + "+"; };
  if (mask & ControlMask) add("Ctrl");
  if (mask & ShiftMask) add("Shift");
  if (altMask_ != 0 && (mask & altMask_)) add("Alt");
  if (superMask_ != 0 && (mask & superMask_)) add("Super");
  if (mask & LockMask) add("Caps Lock");
  if (numLockMask_ != 0 && (mask & numLockMask_)) add("Num Lock");
  const KeySym symbol = XkbKeycodeToKeysym(display_, static_cast<KeyCode>(x11Code), 0, 0);
  const char* name = symbol != NoSymbol ? XKeysymToString(symbol) : nullptr;
  return text + (name != nullptr ? std::string(name) : std::string("an unnamed key"));
}

std::vector<std::uint32_t> X11KeyEventSource::heldKeys() const {
  std::vector<std::uint32_t> held;
  for (std::uint32_t keyCode = 0; keyCode + kEvdevOffset < 256; ++keyCode) {
    if (tracker_.isDown(keyCode)) held.push_back(keyCode);
  }
  return held;
}

void X11KeyEventSource::handleActiveWindowChange(unsigned long time) {
  // Read as it is now, not as the notice had it, and confirmed a moment later: between two X11
  // windows a compositor may name none for a moment (KWin does), while the keys are still heard.
  if (namesActiveWindow(display_)) {
    focusCheck_.reset();
    return;
  }
  if (focusCheck_ || heldKeys().empty()) return;
  keyEventSourceLogger().debug("XWayland names no active window; looking again in %ld ms",
                               static_cast<long>(focusSettle_.count()));
  focusCheck_ = FocusCheck{std::chrono::steady_clock::now() + focusSettle_, time};
}

void X11KeyEventSource::confirmFocusLeft() {
  const FocusCheck check = *std::exchange(focusCheck_, std::nullopt);
  if (namesActiveWindow(display_)) return;
  const std::vector<std::uint32_t> held = heldKeys();
  if (held.empty()) return;
  // Every source of the process (the hot key's, live typing's) lets its keys go at the same
  // change: the log tells of it once.
  static std::atomic<unsigned long> lastReported{0};
  if (lastReported.exchange(check.changedAt) != check.changedAt) {
    keyEventSourceLogger().notice(
        "The focus left the X11 windows with %ld keys held; their release cannot be heard, so "
        "they count as released",
        static_cast<long>(held.size()));
  }
  for (const std::uint32_t keyCode : held) {
    InputEvent event;
    event.keyCode = keyCode;
    event.type = tracker_.record(keyCode, false, false);
    event.flags = tracker_.flags();
    deliver(event);
  }
}

void X11KeyEventSource::readModifierMasks() {
  altMask_ = 0;
  superMask_ = 0;
  numLockMask_ = 0;
  XModifierKeymap* map = XGetModifierMapping(display_);
  if (map == nullptr) return;
  for (int modifier = Mod1MapIndex; modifier <= Mod5MapIndex; ++modifier) {
    for (int slot = 0; slot < map->max_keypermod; ++slot) {
      const KeyCode code = map->modifiermap[modifier * map->max_keypermod + slot];
      if (code == 0) continue;
      const KeySym symbol = XkbKeycodeToKeysym(display_, code, 0, 0);
      const unsigned bit = 1u << modifier;
      if (symbol == XK_Alt_L || symbol == XK_Alt_R || symbol == XK_Meta_L || symbol == XK_Meta_R)
        altMask_ |= bit;
      if (symbol == XK_Super_L || symbol == XK_Super_R) superMask_ |= bit;
      if (symbol == XK_Num_Lock) numLockMask_ |= bit;
    }
  }
  XFreeModifiermap(map);
  if (altMask_ == 0) altMask_ = Mod1Mask;
  if (superMask_ == 0) superMask_ = Mod4Mask;
}

void X11KeyEventSource::readInitialState() {
  std::set<std::uint32_t> keysDown;
  std::array<char, 32> keys{};
  XQueryKeymap(display_, keys.data());
  for (std::uint32_t x11Code = kEvdevOffset; x11Code < 256; ++x11Code) {
    if ((keys[x11Code / 8] & (1 << (x11Code % 8))) != 0) keysDown.insert(x11Code - kEvdevOffset);
  }
  XkbStateRec state{};
  const bool capsLockOn =
      XkbGetState(display_, XkbUseCoreKbd, &state) == Success && (state.locked_mods & LockMask);
  tracker_.resynchronise(keysDown, capsLockOn);
}

}  // namespace platform::input::x11
