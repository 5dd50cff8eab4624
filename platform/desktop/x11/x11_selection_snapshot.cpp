#include "platform/desktop/x11/x11_selection_snapshot.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/desktop/selection_meta_types.h"
#include "platform/desktop/x11/x11_selection_reader.h"

namespace platform::desktop {
namespace {

using Clock = std::chrono::steady_clock;

// The forms of plain text an X11 owner offers that the text is read from, best first (those that
// hold any character before Latin-1's STRING), and those the toolkit makes again from
// "text/plain" when it writes the content back.
constexpr std::array<std::string_view, 6> kTextSources{
    "UTF8_STRING", "text/plain;charset=utf-8", "COMPOUND_TEXT", "TEXT", "STRING", "text/plain"};
constexpr std::array<std::string_view, 5> kTextFormsMadeAgain{"UTF8_STRING", "STRING", "TEXT",
                                                              "COMPOUND_TEXT", "text/plain"};

bool isAmong(unsigned long atom, const std::vector<unsigned long>& atoms) {
  return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

std::vector<std::uint8_t> utf8FromLatin1(const std::vector<std::uint8_t>& latin1) {
  std::vector<std::uint8_t> utf8;
  utf8.reserve(latin1.size());
  for (const std::uint8_t byte : latin1) {
    if (byte < 0x80) {
      utf8.push_back(byte);
    } else {
      utf8.push_back(static_cast<std::uint8_t>(0xC0 | (byte >> 6)));
      utf8.push_back(static_cast<std::uint8_t>(0x80 | (byte & 0x3F)));
    }
  }
  return utf8;
}

// What a read found, each piece with its place in the owner's list, which the contents keep
// whatever order the pieces were read in.
struct Placed {
  std::vector<std::pair<std::size_t, PasteboardEntry>> entries;
  std::vector<std::pair<std::size_t, std::string>> unanswered;
  std::vector<std::string> tooLarge;

  PasteboardContents contents(bool textOnly, std::optional<std::string> text) && {
    const auto byPlace = [](const auto& a, const auto& b) { return a.first < b.first; };
    std::stable_sort(entries.begin(), entries.end(), byPlace);
    std::stable_sort(unanswered.begin(), unanswered.end(), byPlace);
    PasteboardContents found;
    found.text = std::move(text);
    found.tooLarge = std::move(tooLarge);
    for (auto& [place, type] : unanswered) found.unanswered.push_back(std::move(type));
    if (textOnly || entries.empty()) return found;
    PasteboardItem item;
    for (auto& [place, entry] : entries) item.entries.push_back(std::move(entry));
    found.items.push_back(std::move(item));
    return found;
  }
};

}  // namespace

std::unique_ptr<X11SelectionSnapshot> X11SelectionSnapshot::open(_XDisplay* sameServerAs,
                                                                 const char* selection) {
  std::unique_ptr<X11SelectionReader> reader = X11SelectionReader::open(sameServerAs, selection);
  if (!reader) return nullptr;
  return std::unique_ptr<X11SelectionSnapshot>(new X11SelectionSnapshot(std::move(reader)));
}

X11SelectionSnapshot::X11SelectionSnapshot(std::unique_ptr<X11SelectionReader> reader)
    : reader_(std::move(reader)) {
  // The server gives a name asked twice the same atom, so the lists are asked for as they are.
  std::vector<std::string> names;
  const auto add = [&names](const auto& list) {
    names.insert(names.end(), list.begin(), list.end());
  };
  add(kTextSources);
  add(kTextFormsMadeAgain);
  add(kSelectionMetaTypes);
  names.emplace_back("STRING");
  names.emplace_back("COMPOUND_TEXT");
  // In one round trip, once: every read compares the owner's atoms with these.
  const std::vector<unsigned long> atoms = reader_->atomsOf(names);
  auto next = atoms.begin();
  const auto atomsFor = [&next](const auto& list) {
    const auto end = next + static_cast<std::ptrdiff_t>(list.size());
    std::vector<unsigned long> found(next, end);
    next = end;
    return found;
  };
  textSources_ = atomsFor(kTextSources);
  formsMadeAgain_ = atomsFor(kTextFormsMadeAgain);
  metaTypes_ = atomsFor(kSelectionMetaTypes);
  latin1_ = atoms[atoms.size() - 2];
  compoundText_ = atoms.back();
}

X11SelectionSnapshot::~X11SelectionSnapshot() = default;

PasteboardContents X11SelectionSnapshot::take(bool textOnly, Pasteboard::Deadline deadline) {
  // The list and the text are what a paste needs to give back: each may take what is left of the
  // bound.
  const std::optional<std::vector<std::uint32_t>> targets = reader_->targets(deadline);
  if (!targets) {
    PasteboardContents found;
    found.unanswered.emplace_back("TARGETS");
    return found;
  }
  Placed placed;
  std::optional<std::string> text;
  const auto textAt = std::find_if(targets->begin(), targets->end(), [&](std::uint32_t atom) {
    return isAmong(atom, textSources_) || isAmong(atom, formsMadeAgain_);
  });
  const auto source = std::find_if(textSources_.begin(), textSources_.end(), [&](auto atom) {
    return std::find(targets->begin(), targets->end(), atom) != targets->end();
  });
  if (source != textSources_.end()) {
    const std::size_t place = static_cast<std::size_t>(textAt - targets->begin());
    X11SelectionReader::Answer answer = reader_->convert(*source, deadline);
    if (answer.outcome == X11SelectionReader::Outcome::late) {
      placed.unanswered.emplace_back(place, kPlainTextType);
    } else if (answer.outcome == X11SelectionReader::Outcome::tooLarge) {
      placed.tooLarge.emplace_back(kPlainTextType);
    } else if (answer.outcome == X11SelectionReader::Outcome::given && !answer.data.empty()) {
      // By the form the owner gave: TEXT is whichever it chose.
      std::optional<std::string> utf8;
      if (answer.type == compoundText_) {
        utf8 = reader_->utf8FromCompoundText(answer.data);
      } else if (answer.type == latin1_) {
        const std::vector<std::uint8_t> converted = utf8FromLatin1(answer.data);
        utf8.emplace(converted.begin(), converted.end());
      } else {
        utf8.emplace(answer.data.begin(), answer.data.end());
      }
      if (utf8) {
        text = *utf8;
        placed.entries.emplace_back(
            place, PasteboardEntry{std::string(kPlainTextType),
                                   std::vector<std::uint8_t>(utf8->begin(), utf8->end())});
      } else {
        placed.unanswered.emplace_back(place, kPlainTextType);
      }
    }
  }
  if (textOnly) return std::move(placed).contents(true, std::move(text));

  std::vector<std::size_t> others;
  for (std::size_t place = 0; place < targets->size(); ++place) {
    const unsigned long atom = (*targets)[place];
    if (!isAmong(atom, formsMadeAgain_) && !isAmong(atom, metaTypes_)) others.push_back(place);
  }
  std::size_t named = 0;
  std::vector<std::uint32_t> batch;
  while (named < others.size() && Clock::now() < deadline) {
    const std::size_t count = std::min(kNamesAtOnce, others.size() - named);
    batch.clear();
    for (std::size_t index = named; index < named + count; ++index) {
      batch.push_back((*targets)[others[index]]);
    }
    const std::vector<std::optional<std::string>> names = reader_->namesOf(batch);
    for (std::size_t index = 0; index < count; ++index) {
      // An atom the owner made up names nothing to ask for.
      if (!names[index]) continue;
      const std::size_t place = others[named + index];
      // One type that is not answered costs its patience, and the next is asked all the same.
      X11SelectionReader::Answer answer;
      if (Clock::now() < deadline) {
        answer = reader_->convert(batch[index],
                                  std::min(deadline, Clock::now() + kPasteboardTypePatience));
      }
      if (answer.outcome == X11SelectionReader::Outcome::late) {
        placed.unanswered.emplace_back(place, *names[index]);
      } else if (answer.outcome == X11SelectionReader::Outcome::tooLarge) {
        placed.tooLarge.push_back(*names[index]);
      } else if (answer.outcome == X11SelectionReader::Outcome::given && !answer.data.empty()) {
        placed.entries.emplace_back(place, PasteboardEntry{*names[index], std::move(answer.data)});
      }
    }
    named += count;
  }
  PasteboardContents found = std::move(placed).contents(false, std::move(text));
  found.unnamed = others.size() - named;
  return found;
}

}  // namespace platform::desktop
