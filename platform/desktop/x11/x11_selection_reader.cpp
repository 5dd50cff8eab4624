#include "platform/desktop/x11/x11_selection_reader.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/desktop/x11/x11_private_connection.h"
#include "platform/input/x11/x11_errors.h"

namespace platform::desktop {
namespace {

using Clock = std::chrono::steady_clock;

// A property's value as bytes: 32-bit items come from Xlib as longs and are put back in 32 bits.
struct PropertyValue {
  Atom type = None;
  std::vector<std::uint8_t> bytes;
  bool whole = false;
};

PropertyValue takeProperty(Display* display, Window window, Atom property) {
  PropertyValue value;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, X11SelectionReader::kMaxBytes / 4, True,
                         AnyPropertyType, &type, &format, &count, &after, &data) != Success) {
    return value;
  }
  value.type = type;
  value.whole = after == 0;
  if (data != nullptr) {
    if (format == 32) {
      const auto* items = reinterpret_cast<const unsigned long*>(data);
      for (unsigned long index = 0; index < count; ++index) {
        const auto item = static_cast<std::uint32_t>(items[index]);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&item);
        value.bytes.insert(value.bytes.end(), bytes, bytes + sizeof item);
      }
    } else {
      const std::size_t size = count * static_cast<std::size_t>(format / 8);
      value.bytes.assign(data, data + size);
    }
    XFree(data);
  }
  return value;
}

}  // namespace

std::unique_ptr<X11SelectionReader> X11SelectionReader::open(Display* sameServerAs,
                                                             const char* selection) {
  std::unique_ptr<X11PrivateConnection> connection = X11PrivateConnection::open(sameServerAs);
  if (!connection) return nullptr;
  // An incremental transfer is paced by the changes of the property it comes in.
  XSelectInput(connection->display(), connection->window(), PropertyChangeMask);
  return std::unique_ptr<X11SelectionReader>(
      new X11SelectionReader(std::move(connection), selection));
}

X11SelectionReader::X11SelectionReader(std::unique_ptr<X11PrivateConnection> connection,
                                       const char* selection)
    : connection_(std::move(connection)),
      display_(connection_->display()),
      window_(connection_->window()),
      selection_(XInternAtom(display_, selection, False)),
      targetsAtom_(XInternAtom(display_, "TARGETS", False)),
      incrAtom_(XInternAtom(display_, "INCR", False)),
      property_(XInternAtom(display_, "SAYL_SELECTION_READ", False)) {}

X11SelectionReader::~X11SelectionReader() = default;

std::optional<std::vector<std::uint32_t>> X11SelectionReader::targets(Deadline deadline) {
  const Answer answer = convert(targetsAtom_, deadline);
  if (answer.outcome == Outcome::late) return std::nullopt;
  std::vector<std::uint32_t> atoms;
  atoms.reserve(answer.data.size() / 4);
  for (std::size_t offset = 0; offset + 4 <= answer.data.size(); offset += 4) {
    std::uint32_t atom = 0;
    std::memcpy(&atom, answer.data.data() + offset, sizeof atom);
    if (atom != None) atoms.push_back(atom);
  }
  return atoms;
}

std::vector<unsigned long> X11SelectionReader::atomsOf(std::vector<std::string> names) {
  // Xlib asks for writable names, which it never writes.
  std::vector<char*> pointers;
  pointers.reserve(names.size());
  for (std::string& name : names) pointers.push_back(name.data());
  std::vector<Atom> atoms(names.size(), None);
  if (!names.empty() && !input::x11::isBroken(display_)) {
    XInternAtoms(display_, pointers.data(), static_cast<int>(pointers.size()), False, atoms.data());
  }
  return atoms;
}

std::vector<std::optional<std::string>> X11SelectionReader::namesOf(
    std::span<const std::uint32_t> atoms) {
  std::vector<std::optional<std::string>> found(atoms.size());
  if (atoms.empty() || input::x11::isBroken(display_)) return found;
  std::vector<Atom> asked(atoms.begin(), atoms.end());
  std::vector<char*> names(asked.size(), nullptr);
  {
    // An atom the owner made up names nothing: the server answers it with an error.
    input::x11::X11ErrorTrap trap(display_);
    XGetAtomNames(display_, asked.data(), static_cast<int>(asked.size()), names.data());
  }
  for (std::size_t index = 0; index < names.size(); ++index) {
    if (names[index] == nullptr) continue;
    found[index] = names[index];
    XFree(names[index]);
  }
  return found;
}

X11SelectionReader::Answer X11SelectionReader::convert(unsigned long target, Deadline deadline) {
  Answer answer;
  if (input::x11::isBroken(display_)) return answer;
  XDeleteProperty(display_, window_, property_);
  // At no particular time: an owner turns away a request stamped before it took the selection.
  XConvertSelection(display_, selection_, target, property_, window_, CurrentTime);
  XFlush(display_);
  bool refused = false;
  if (!noticeArrived(target, refused, deadline)) return answer;
  if (refused) {
    answer.outcome = Outcome::refused;
    return answer;
  }
  PropertyValue value = takeProperty(display_, window_, property_);
  if (!value.whole) {
    answer.outcome = Outcome::tooLarge;
    return answer;
  }
  if (value.type != incrAtom_) {
    answer.outcome = Outcome::given;
    answer.type = value.type;
    answer.data = std::move(value.bytes);
    return answer;
  }
  // The announcement gives at least the size of the whole.
  std::uint32_t announced = 0;
  if (value.bytes.size() >= sizeof announced) {
    std::memcpy(&announced, value.bytes.data(), sizeof announced);
  }
  if (announced > kMaxBytes) {
    answer.outcome = Outcome::tooLarge;
    // The owner sends a piece each time the property goes: left there, and the next request
    // answered in another, it sends none.
    property_ = XInternAtom(
        display_, ("SAYL_SELECTION_READ_" + std::to_string(++propertiesLeft_)).c_str(), False);
    return answer;
  }
  // Taking the announcement away asks for the first piece; an empty piece ends the transfer.
  while (pieceArrived(deadline)) {
    PropertyValue piece = takeProperty(display_, window_, property_);
    if (piece.bytes.empty()) {
      answer.outcome = Outcome::given;
      return answer;
    }
    answer.type = piece.type;
    if (answer.data.size() + piece.bytes.size() > kMaxBytes) {
      answer.outcome = Outcome::tooLarge;
      answer.data.clear();
      return answer;
    }
    answer.data.insert(answer.data.end(), piece.bytes.begin(), piece.bytes.end());
  }
  answer.data.clear();
  return answer;
}

std::optional<std::string> X11SelectionReader::utf8FromCompoundText(
    const std::vector<std::uint8_t>& text) {
  if (input::x11::isBroken(display_)) return std::nullopt;
  std::vector<unsigned char> value(text.begin(), text.end());
  XTextProperty property{value.data(), XInternAtom(display_, "COMPOUND_TEXT", False), 8,
                         static_cast<unsigned long>(value.size())};
  char** list = nullptr;
  int count = 0;
  if (Xutf8TextPropertyToTextList(display_, &property, &list, &count) < Success ||
      list == nullptr) {
    return std::nullopt;
  }
  // Each NUL in the text ends one of the list's elements: they are joined as they came.
  std::string utf8;
  for (int index = 0; index < count; ++index) {
    if (index > 0) utf8 += '\0';
    utf8 += list[index];
  }
  XFreeStringList(list);
  return utf8;
}

bool X11SelectionReader::noticeArrived(unsigned long target, bool& refused, Deadline deadline) {
  XEvent event;
  while (nextEvent(event, deadline)) {
    if (event.type != SelectionNotify) continue;
    const XSelectionEvent& notice = event.xselection;
    // The answer to an earlier request, come too late for it, names another target or answers in
    // no property.
    if (notice.selection != selection_ || notice.target != target) continue;
    if (notice.property != property_ && notice.property != None) continue;
    refused = notice.property == None;
    return true;
  }
  return false;
}

bool X11SelectionReader::pieceArrived(Deadline deadline) {
  XEvent event;
  while (nextEvent(event, deadline)) {
    // Our own taking of a piece reports itself too.
    if (event.type == PropertyNotify && event.xproperty.atom == property_ &&
        event.xproperty.state == PropertyNewValue) {
      return true;
    }
  }
  return false;
}

bool X11SelectionReader::nextEvent(XEvent& event, Deadline deadline) {
  // Only this reader's requests come back here: what it does not wait for is dropped.
  while (!input::x11::isBroken(display_) && XEventsQueued(display_, QueuedAfterReading) == 0) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd entry{ConnectionNumber(display_), POLLIN, 0};
    if (poll(&entry, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
  }
  if (input::x11::isBroken(display_)) return false;
  XNextEvent(display_, &event);
  return true;
}

}  // namespace platform::desktop
