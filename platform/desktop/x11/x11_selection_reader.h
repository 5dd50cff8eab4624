#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct _XDisplay;
union _XEvent;

namespace platform::desktop {

class X11PrivateConnection;

// Reads an X selection (CLIPBOARD or PRIMARY) that another client owns, from a connection of its
// own, each request waited for only until a deadline the caller gives: the toolkit's own
// conversion waits seconds on every type an owner does not answer, and holds the thread meanwhile.
// Large data comes as the owner sends it, in one piece or incrementally (INCR). Main thread only.
class X11SelectionReader {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  static constexpr std::size_t kMaxBytes = 64 * 1024 * 1024;

  enum class Outcome {
    given,
    // The owner said it cannot give it, or nobody owns the selection.
    refused,
    // No answer came by the deadline (or it came broken off).
    late,
    // The owner gives more than kMaxBytes (an incremental transfer says how much at its start).
    tooLarge,
  };

  struct Answer {
    Outcome outcome = Outcome::late;
    std::vector<std::uint8_t> data;
    // The type the owner gave the data as (for TEXT, the form of text it chose).
    unsigned long type = 0;
  };

  // A connection of its own to the server of `sameServerAs` (the one DISPLAY names, when none);
  // none when it cannot be made.
  static std::unique_ptr<X11SelectionReader> open(_XDisplay* sameServerAs, const char* selection);
  ~X11SelectionReader();
  X11SelectionReader(const X11SelectionReader&) = delete;
  X11SelectionReader& operator=(const X11SelectionReader&) = delete;

  // The targets the owner offers, in its order, as the atoms the server knows them by (32 bits
  // each, as they come); none when it did not answer by `deadline`, and an empty list when it
  // refused or nobody owns the selection.
  std::optional<std::vector<std::uint32_t>> targets(Deadline deadline);

  // The atoms of `names`, in their order, made where the server has none yet: in one round trip.
  std::vector<unsigned long> atomsOf(std::vector<std::string> names);

  // The names of `atoms`, in their order; none for an atom that names nothing (one an owner made
  // up). One round trip, which waits on the server for as many answers as `atoms` holds: a reader
  // with a bound to keep asks a few hundred at a time.
  std::vector<std::optional<std::string>> namesOf(std::span<const std::uint32_t> atoms);

  // The owner's data for `target`.
  Answer convert(unsigned long target, Deadline deadline);

  // COMPOUND_TEXT as UTF-8, as Xlib converts it; none where it cannot.
  std::optional<std::string> utf8FromCompoundText(const std::vector<std::uint8_t>& text);

 private:
  X11SelectionReader(std::unique_ptr<X11PrivateConnection> connection, const char* selection);

  // Waits for the owner's notice that it answered the request for `target`; false when none came
  // by the deadline.
  bool noticeArrived(unsigned long target, bool& refused, Deadline deadline);
  // Waits until the owner put the next piece of an incremental transfer in place.
  bool pieceArrived(Deadline deadline);
  // The next event of the connection; false when none came by the deadline, or it broke.
  bool nextEvent(_XEvent& event, Deadline deadline);

  std::unique_ptr<X11PrivateConnection> connection_;
  _XDisplay* display_;
  unsigned long window_;
  unsigned long selection_;
  unsigned long targetsAtom_;
  unsigned long incrAtom_;
  unsigned long property_;
  // How many properties were left to an owner that announced more than kMaxBytes.
  std::size_t propertiesLeft_ = 0;
};

}  // namespace platform::desktop
