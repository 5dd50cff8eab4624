#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "platform/input/handler_dispatch.h"
#include "platform/input/key_event_source.h"
#include "platform/input/modifier_tracker.h"
#include "platform/input/synthetic_event_ledger.h"

struct _XDisplay;
union _XEvent;

namespace platform::input::x11 {

// Listens to the whole X server through XInput2 raw events on the root window (every key and
// button, whichever window has the focus, without taking anything away from it), on a thread
// with its own connection. Keys that may be swallowed are grabbed synchronously: their events
// come to us with the keyboard frozen, and the handler's verdict either replays them to the
// focused window or drops them. Our own events are told apart by the ledger. Beside a Wayland
// compositor the server is XWayland, which hears keys only while an X11 window has the focus: when
// the focus leaves them (its active window becomes none, and still is kFocusSettle later) the keys
// held count as released, since their release will never be heard.
class X11KeyEventSource : public KeyEventSource {
 public:
  // A handler that takes longer than this over a key it may swallow disables the source.
  static constexpr std::chrono::milliseconds kHandlerTimeLimit{1000};
  // How long XWayland's active window must stay none before the focus counts as gone from its
  // windows: a compositor may name none for a moment as the focus passes from one to another.
  static constexpr std::chrono::milliseconds kFocusSettle{200};

  // Where this process's own keys come from: posted through the X server, they come from its
  // XTEST device; posted through the compositor (its virtual keyboard, uinput), XWayland hands
  // them to its X11 windows as the seat's keyboard does any key.
  enum class OwnKeysArrive { throughXTest, throughTheSeat };

  // `focusSettle`: how long the active window must stay none before the held keys count as
  // released.
  explicit X11KeyEventSource(std::shared_ptr<SyntheticEventLedger> ledger,
                             std::chrono::milliseconds handlerTimeLimit = kHandlerTimeLimit,
                             OwnKeysArrive ownKeys = OwnKeysArrive::throughXTest,
                             std::chrono::milliseconds focusSettle = kFocusSettle);
  ~X11KeyEventSource() override;

  void setHandler(Handler handler) override;
  bool start() override;
  void stop() override;
  bool isActive() const override { return active_; }
  bool isEnabled() const override;
  void enable() override;
  void setGrabbedKeys(std::vector<KeyGrab> grabs) override;
  bool canSwallow() const override { return true; }
  FnKeyReach fnKeyReach() const override { return FnKeyReach::withheldByTheXServer; }

 private:
  struct GrabRequest {
    std::vector<KeyGrab> grabs;
    std::promise<void> applied;
  };
  struct KeptVerdict {
    std::uint64_t time;
    Verdict verdict;
  };

  // Listener thread.
  void run();
  void handle(_XEvent& event);
  void handleKey(std::uint32_t x11Code, bool down, std::uint64_t time, int sourceId,
                 bool repeatFlag);
  void handleButton(std::uint32_t button);
  void handleGrabbedKey(const void* key);
  // Whether the key's event may go to one of our grabs, so that it waits for a verdict: a press
  // of a grabbed key with the grab's modifiers held (any, where the grab takes any), and the
  // repeats and release of a key whose press did.
  bool goesToGrab(std::uint32_t keyCode, bool down) const;
  // The X modifier mask of Ctrl, Shift, Alt and Super in `flags`.
  unsigned modifierMask(ModifierFlags flags) const;
  Verdict deliver(const InputEvent& event);
  void applyRequests();
  void applyGrabs(const std::vector<KeyGrab>& grabs);
  // "Alt+Escape", for a log line.
  std::string describeGrab(std::uint32_t x11Code, unsigned mask) const;
  void readModifierMasks();
  void readInitialState();
  // The active window changed (at server time `time`): with none beside a compositor, the held
  // keys are let go once it stays none for the focus settle.
  void handleActiveWindowChange(unsigned long time);
  void confirmFocusLeft();
  std::vector<std::uint32_t> heldKeys() const;
  // Until the next look at the active window, when one is due; -1 for none.
  int pollTimeout() const;

  std::shared_ptr<SyntheticEventLedger> ledger_;
  std::chrono::milliseconds handlerTimeLimit_;
  OwnKeysArrive ownKeys_;
  std::chrono::milliseconds focusSettle_;
  Handler handler_;
  std::vector<KeyGrab> grabs_;

  std::unique_ptr<HandlerDispatch> dispatch_;
  std::thread thread_;
  int wakeFd_ = -1;
  std::atomic<bool> active_{false};
  std::atomic<bool> stopRequested_{false};
  std::mutex requestsMutex_;
  std::vector<std::unique_ptr<GrabRequest>> requests_;

  // Owned by the listener thread once it runs.
  _XDisplay* display_ = nullptr;
  int xiOpcode_ = 0;
  std::set<int> xtestDevices_;
  ModifierTracker tracker_;
  std::map<std::pair<std::uint32_t, bool>, std::vector<KeptVerdict>> verdicts_;
  // The listener's copy of the grabs (grabs_ belongs to the owner's thread).
  std::vector<KeyGrab> listenerGrabs_;
  std::vector<std::pair<std::uint32_t, unsigned>> appliedGrabs_;
  // The keys whose press went to a grab, while they are down.
  std::set<std::uint32_t> grabbedDown_;
  // The grabs another client was found holding: each is reported once, not at every re-grab.
  std::set<std::string> reportedGrabFailures_;
  unsigned altMask_ = 0;
  unsigned superMask_ = 0;
  unsigned numLockMask_ = 0;
  // Beside a Wayland compositor: the focus can leave the X server's windows.
  bool besideCompositor_ = false;
  unsigned long activeWindowAtom_ = 0;
  // The look at the active window due since it became none, with the change's server time.
  struct FocusCheck {
    std::chrono::steady_clock::time_point due;
    unsigned long changedAt = 0;
  };
  std::optional<FocusCheck> focusCheck_;
};

}  // namespace platform::input::x11
