#include "platform/desktop/x11/x11_selection_probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/desktop/x11/x11_private_connection.h"
#include "platform/input/x11/x11_errors.h"
#include "platform/input/x11/x11_window_property.h"

namespace platform::desktop {
namespace {

using input::x11::longProperty;

constexpr long kRootAnswerMask = SubstructureNotifyMask | StructureNotifyMask;

}  // namespace

std::unique_ptr<X11SelectionProbe> X11SelectionProbe::open(Display* sameServerAs,
                                                           const char* selection,
                                                           std::chrono::milliseconds patience) {
  std::unique_ptr<X11PrivateConnection> connection = X11PrivateConnection::open(sameServerAs);
  if (!connection) return nullptr;
  Display* display = connection->display();
  const Window window = connection->window();
  const Atom atom = XInternAtom(display, selection, False);
  int fixesEvent = -1;
  int fixesError = 0;
  if (XFixesQueryExtension(display, &fixesEvent, &fixesError)) {
    XFixesSelectSelectionInput(display, window, atom, XFixesSetSelectionOwnerNotifyMask);
  } else {
    fixesEvent = -1;
  }
  return std::unique_ptr<X11SelectionProbe>(
      new X11SelectionProbe(std::move(connection), atom, fixesEvent, patience));
}

X11SelectionProbe::X11SelectionProbe(std::unique_ptr<X11PrivateConnection> connection,
                                     unsigned long selection, int fixesEvent,
                                     std::chrono::milliseconds patience)
    : connection_(std::move(connection)),
      display_(connection_->display()),
      patience_(patience),
      window_(connection_->window()),
      root_(DefaultRootWindow(display_)),
      selection_(selection),
      targets_(XInternAtom(display_, "TARGETS", False)),
      protocols_(XInternAtom(display_, "WM_PROTOCOLS", False)),
      pingAtom_(XInternAtom(display_, "_NET_WM_PING", False)),
      fixesEvent_(fixesEvent),
      properties_{XInternAtom(display_, "SAYL_SELECTION_PROBE_A", False),
                  XInternAtom(display_, "SAYL_SELECTION_PROBE_B", False)} {}

X11SelectionProbe::~X11SelectionProbe() = default;

bool X11SelectionProbe::isBroken() const { return input::x11::isBroken(display_); }

void X11SelectionProbe::forgetOwnerChanges() {
  if (isBroken()) return;
  XSync(display_, False);
  if (fixesEvent_ >= 0) ownerChanged();
}

void X11SelectionProbe::ask(bool ownerChangesLater) {
  if (isBroken()) {
    step_ = Step::idle;
    return;
  }
  ++asks_;
  if (pinged_ != None) XSelectInput(display_, root_, NoEventMask);
  pinged_ = None;
  // What earlier requests made the server report tells nothing of this one. The owner's change
  // is another matter: a write that reaches the server through another client may have changed
  // it already, and its notice is the one waited for (forgetOwnerChanges() came before it).
  XSync(display_, False);
  XEvent stale;
  while (XCheckTypedWindowEvent(display_, window_, SelectionNotify, &stale)) {
  }
  if (!ownerChangesLater && fixesEvent_ >= 0) ownerChanged();
  if (ownerChangesLater && focusedWindow() == None) {
    // Keys go to no X11 window: none of them has to catch up.
    step_ = Step::answered;
    return;
  }
  if (ownerChangesLater && fixesEvent_ >= 0) {
    step_ = Step::waitingForOwner;
    stepStarted_ = std::chrono::steady_clock::now();
    return;
  }
  ping();
}

bool X11SelectionProbe::answered() {
  if (isBroken()) return false;
  if (step_ == Step::waitingForOwner && (ownerChanged() || patienceLost())) ping();
  if (step_ == Step::pinging && (pongArrived() || patienceLost())) {
    XSelectInput(display_, root_, NoEventMask);
    pinged_ = None;
    askForTargets();
  }
  // An owner that answers too late for a paste is not waited for either.
  if (step_ == Step::askingForTargets && (targetsArrived() || patienceLost())) {
    step_ = Step::answered;
  }
  return step_ == Step::answered;
}

std::uint32_t X11SelectionProbe::owner() {
  if (input::x11::isBroken(display_)) return 0;
  return static_cast<std::uint32_t>(XGetSelectionOwner(display_, selection_));
}

bool X11SelectionProbe::patienceLost() const {
  return std::chrono::steady_clock::now() - stepStarted_ >= patience_;
}

unsigned long X11SelectionProbe::focusedWindow() {
  if (isBroken()) return None;
  Window focused = None;
  {
    input::x11::X11ErrorTrap trap(display_);
    const std::vector<unsigned long> active =
        longProperty(display_, root_, "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (!active.empty()) focused = active.front();
  }
  if (focused == None) {
    int revert = 0;
    XGetInputFocus(display_, &focused, &revert);
    if (focused == PointerRoot || focused == root_) focused = None;
  }
  return focused;
}

unsigned long X11SelectionProbe::pingableFocusedWindow() {
  const Window focused = focusedWindow();
  if (focused == None) return None;
  input::x11::X11ErrorTrap trap(display_);
  const std::vector<unsigned long> protocols = longProperty(display_, focused, protocols_, XA_ATOM);
  return std::find(protocols.begin(), protocols.end(), pingAtom_) != protocols.end() ? focused
                                                                                     : None;
}

bool X11SelectionProbe::ownerChanged() {
  XEvent event;
  bool changed = false;
  while (XCheckTypedWindowEvent(display_, window_, fixesEvent_ + XFixesSelectionNotify, &event)) {
    changed = true;
  }
  return changed;
}

void X11SelectionProbe::ping() {
  stepStarted_ = std::chrono::steady_clock::now();
  const Window focused = pingableFocusedWindow();
  if (focused == None) {
    askForTargets();
    return;
  }
  // The answer goes to the root window, where only the window manager takes it, except while
  // another client listens there too: this one, for the length of the ping. Toolkits send it with
  // either notify mask (GTK the substructure's, Qt the structure's), so both are listened for.
  XSelectInput(display_, root_, kRootAnswerMask);
  XEvent ping{};
  ping.xclient.type = ClientMessage;
  ping.xclient.window = focused;
  ping.xclient.message_type = protocols_;
  ping.xclient.format = 32;
  ping.xclient.data.l[0] = static_cast<long>(pingAtom_);
  pingStamp_ = static_cast<long>(asks_ & 0x7fffffff);
  ping.xclient.data.l[1] = pingStamp_;
  ping.xclient.data.l[2] = static_cast<long>(focused);
  input::x11::X11ErrorTrap trap(display_);
  XSendEvent(display_, focused, False, NoEventMask, &ping);
  if (trap.sync() != 0) {
    XSelectInput(display_, root_, NoEventMask);
    askForTargets();
    return;
  }
  pinged_ = focused;
  step_ = Step::pinging;
}

bool X11SelectionProbe::pongArrived() {
  XEvent event;
  bool arrived = false;
  // Everything else the root reports meanwhile tells nothing here.
  while (XCheckMaskEvent(display_, kRootAnswerMask, &event)) {
  }
  while (XCheckTypedEvent(display_, ClientMessage, &event)) {
    const XClientMessageEvent& message = event.xclient;
    if (message.message_type == protocols_ && static_cast<Atom>(message.data.l[0]) == pingAtom_ &&
        message.data.l[1] == pingStamp_ && static_cast<Window>(message.data.l[2]) == pinged_) {
      arrived = true;
    }
  }
  return arrived;
}

void X11SelectionProbe::askForTargets() {
  stepStarted_ = std::chrono::steady_clock::now();
  const Atom property = properties_[asks_ % properties_.size()];
  XDeleteProperty(display_, window_, property);
  // At no particular time: an owner turns away a request stamped before it took the selection,
  // and the X server's property and input timestamps need not agree on which came first.
  XConvertSelection(display_, selection_, targets_, property, window_, CurrentTime);
  XFlush(display_);
  step_ = Step::askingForTargets;
}

bool X11SelectionProbe::targetsArrived() {
  const Atom property = properties_[asks_ % properties_.size()];
  XEvent event;
  bool arrived = false;
  while (XCheckTypedWindowEvent(display_, window_, SelectionNotify, &event)) {
    const XSelectionEvent& notify = event.xselection;
    if (notify.selection != selection_ || notify.target != targets_) continue;
    // A refusal names no property: this request is answered no better by waiting on.
    if (notify.property == property || notify.property == None) arrived = true;
  }
  if (arrived) XDeleteProperty(display_, window_, property);
  return arrived;
}

}  // namespace platform::desktop
