#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>

struct _XDisplay;

namespace platform::desktop {

class X11PrivateConnection;

// Tells whether an X selection (CLIPBOARD or PRIMARY) is served as other applications need it
// before they paste, from a connection of its own, and who owns it. An application asks a new
// owner for its TARGETS as soon as the owner changes, and a GTK one takes no other transfer while
// that is under way: its paste keys would paste nothing. So after a write the probe pings the
// window with the focus (_NET_WM_PING, where it takes pings): by its answer the application has
// handled the news of the new owner and sent what it asks of it. Then the probe asks the
// selection for its TARGETS itself: the owner answers requests in their order, so by its answer
// the application's own was answered before. Where the selection is another's to take over (the
// window manager of XWayland mirrors the compositor's clipboard), the probe first waits for the
// owner to change, and where no X11 window has the focus there is nothing to wait for. A step the
// desktop does not answer within kPatience is not waited for further.
// The answers come only once their senders' event loops have run; the probe never waits for them,
// it only looks. Main thread only.
class X11SelectionProbe {
 public:
  static constexpr std::chrono::milliseconds kPatience{100};

  // A connection of its own to the server of `sameServerAs` (the one DISPLAY names, when none);
  // none when it cannot be made. `patience` is how long a step is waited for.
  static std::unique_ptr<X11SelectionProbe> open(_XDisplay* sameServerAs, const char* selection,
                                                 std::chrono::milliseconds patience = kPatience);
  ~X11SelectionProbe();
  X11SelectionProbe(const X11SelectionProbe&) = delete;
  X11SelectionProbe& operator=(const X11SelectionProbe&) = delete;

  // Before a write that reaches the X server through another client that takes the selection
  // over: the owner's changes so far are forgotten, so that the one the write makes is waited for
  // however soon it comes.
  void forgetOwnerChanges();

  // Starts over after a write: the answers to earlier requests no longer count. With
  // `ownerChangesLater`, the write reaches the X server through another that takes the selection
  // over, and forgetOwnerChanges() came before the write.
  void ask(bool ownerChangesLater = false);

  // Whether the focused application has caught up and the owner has answered the probe's request
  // for its targets, or was waited for long enough. False while no request was sent and while an
  // answer is on its way.
  bool answered();

  // The window that owns the selection now; 0 when nobody does.
  std::uint32_t owner();

  // Whether its connection to the X server was lost (the server ended or dropped it): nothing it
  // asks is answered any more.
  bool isBroken() const;

  // The window with the focus: the active one where the window manager names it; 0 for none.
  unsigned long focusedWindow();

 private:
  enum class Step { idle, waitingForOwner, pinging, askingForTargets, answered };

  X11SelectionProbe(std::unique_ptr<X11PrivateConnection> connection, unsigned long selection,
                    int fixesEvent, std::chrono::milliseconds patience);

  // The focused window, when it takes pings; 0 otherwise.
  unsigned long pingableFocusedWindow();
  bool ownerChanged();
  bool pongArrived();
  void ping();
  void askForTargets();
  bool targetsArrived();
  bool patienceLost() const;

  std::unique_ptr<X11PrivateConnection> connection_;
  _XDisplay* display_;
  std::chrono::milliseconds patience_;
  unsigned long window_;
  unsigned long root_;
  unsigned long selection_;
  unsigned long targets_;
  unsigned long protocols_;
  unsigned long pingAtom_;
  // The first event number of the XFixes extension; -1 without it.
  int fixesEvent_;
  // The request asks for the answer in one property, the next in the other, so that an answer to
  // the request before is told apart.
  std::array<unsigned long, 2> properties_;
  std::size_t asks_ = 0;
  Step step_ = Step::idle;
  std::chrono::steady_clock::time_point stepStarted_;
  // The ping under way: the window and the stamp its answer echoes.
  unsigned long pinged_ = 0;
  long pingStamp_ = 0;
};

}  // namespace platform::desktop
