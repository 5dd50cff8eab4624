#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/desktop/pasteboard.h"

struct _XDisplay;

namespace platform::desktop {

class X11SelectionReader;

// Another client's content of an X selection (CLIPBOARD or PRIMARY), read through an
// X11SelectionReader within kPasteboardReadLimit as a paste keeps it to give back: the owner's
// list of targets, then its text, wherever the list has it and however long the list is, then the
// other types as the bound lets through, their names learnt a few hundred at a time. The text is
// read once, from its best form, and kept as "text/plain", since the other forms of text are made
// again from it when the content is written back through the toolkit; those and the selection's
// meta-types are told apart by atom, interned once, so a list of thousands is never named before
// the text is asked for. Main thread only.
class X11SelectionSnapshot {
 public:
  // The names of the owner's other types are learnt this many at a time, between their
  // transfers: the server answers so many within milliseconds, so the bound is overrun by that
  // much at most, where a round trip for thousands of names takes seconds on a busy machine.
  static constexpr std::size_t kNamesAtOnce = 256;

  // A connection of its own to the server of `sameServerAs` (the one DISPLAY names, when none);
  // none when it cannot be made.
  static std::unique_ptr<X11SelectionSnapshot> open(_XDisplay* sameServerAs, const char* selection);
  ~X11SelectionSnapshot();
  X11SelectionSnapshot(const X11SelectionSnapshot&) = delete;
  X11SelectionSnapshot& operator=(const X11SelectionSnapshot&) = delete;

  // What the owner gives now (its text alone, with `textOnly`), read by `deadline`.
  PasteboardContents take(bool textOnly, Pasteboard::Deadline deadline);

 private:
  explicit X11SelectionSnapshot(std::unique_ptr<X11SelectionReader> reader);

  std::unique_ptr<X11SelectionReader> reader_;
  // The forms of text read, best first; those the toolkit makes again; the meta-types.
  std::vector<unsigned long> textSources_;
  std::vector<unsigned long> formsMadeAgain_;
  std::vector<unsigned long> metaTypes_;
  // STRING, the one form of text in Latin-1, and COMPOUND_TEXT, which Xlib converts.
  unsigned long latin1_ = 0;
  unsigned long compoundText_ = 0;
};

}  // namespace platform::desktop
