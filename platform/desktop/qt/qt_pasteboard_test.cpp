#include "platform/desktop/qt/qt_pasteboard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>

#include "platform/desktop/selection_meta_types.h"
#include "platform/desktop/testing/test_window.h"
#include "platform/desktop/testing/x11_clipboard_owner.h"
#include "platform/desktop/testing/x11_test_environment.h"
#include "platform/desktop/x11/x11_selection_probe.h"
#include "platform/desktop/x11/x11_selection_reader.h"
#include "platform/testing/event_limit.h"
#include "platform/testing/wait_until.h"

// After the Qt headers, which its macros (Bool, Status) break.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform::desktop {
namespace {

using platform::testing::waitUntil;
using testing::TestWindow;

const auto* const kEnvironment = testing::useX11TestEnvironment();

// A time of the X server's later than any it gave out before the call: a property change's stamp,
// taken again until the server's clock has moved on.
Time laterServerTime(Display* display, Window window) {
  XSelectInput(display, window, PropertyChangeMask);
  const Atom property = XInternAtom(display, "SAYL_TEST_TIME", False);
  const auto stamp = [&] {
    XChangeProperty(display, window, property, XA_STRING, 8, PropModeReplace, nullptr, 0);
    XEvent event;
    XWindowEvent(display, window, PropertyChangeMask, &event);
    return event.xproperty.time;
  };
  const Time before = stamp();
  Time later = before;
  while (later <= before) later = stamp();
  return later;
}

PasteboardEntry entry(std::string type, std::string_view data) {
  return PasteboardEntry{std::move(type), std::vector<std::uint8_t>(data.begin(), data.end())};
}

const PasteboardItem kRichItem{{entry("text/plain", "plain words"),
                                entry("text/html", "<b>bold</b> words"),
                                entry("application/x-sayl-test", std::string("\x00\x01\xff", 3))}};

// What another client is given when it asks our content for `target`, read from a thread of its
// own while this one serves it.
X11SelectionReader::Outcome askedFor(const char* selection, const char* target) {
  const std::unique_ptr<X11SelectionReader> reader = X11SelectionReader::open(nullptr, selection);
  EXPECT_NE(reader, nullptr);
  if (!reader) return X11SelectionReader::Outcome::late;
  const unsigned long atom = reader->atomsOf({target}).front();
  auto answer = std::async(std::launch::async, [&] {
    return reader->convert(atom,
                           std::chrono::steady_clock::now() + platform::testing::eventLimit());
  });
  EXPECT_TRUE(waitUntil(
      [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
      "the answer"));
  return answer.get().outcome;
}

// Content given back without text answers only what it holds: a request for text is refused, not
// answered with nothing as if that were the text.
TEST(QtPasteboardTest, ContentWithoutTextRefusesARequestForText) {
  for (const bool primary : {false, true}) {
    SCOPED_TRACE(primary ? "PRIMARY" : "CLIPBOARD");
    std::unique_ptr<QtPasteboard> pasteboard =
        primary ? QtPasteboard::primarySelection() : std::make_unique<QtPasteboard>();
    ASSERT_NE(pasteboard, nullptr);
    const char* selection = primary ? "PRIMARY" : "CLIPBOARD";
    pasteboard->writeItems({{{entry("image/png", "\x89PNG")}}});
    for (const char* text : {"UTF8_STRING", "STRING", "TEXT", "text/plain"}) {
      EXPECT_EQ(askedFor(selection, text), X11SelectionReader::Outcome::refused) << text;
    }
    EXPECT_EQ(askedFor(selection, "image/png"), X11SelectionReader::Outcome::given);
    pasteboard->writeItems({{{entry("text/plain", "words")}}});
    EXPECT_EQ(askedFor(selection, "UTF8_STRING"), X11SelectionReader::Outcome::given);
  }
}

TEST(QtPasteboardTest, RestoresEveryFormatOfASnapshot) {
  QtPasteboard pasteboard;
  pasteboard.writeItems({kRichItem});
  const std::vector<PasteboardItem> snapshot = pasteboard.items();
  ASSERT_EQ(snapshot.size(), 1u);
  for (const PasteboardEntry& wanted : kRichItem.entries) {
    EXPECT_NE(std::find(snapshot[0].entries.begin(), snapshot[0].entries.end(), wanted),
              snapshot[0].entries.end())
        << wanted.type;
  }

  pasteboard.setString("the transcript");
  EXPECT_EQ(pasteboard.string(), "the transcript");
  pasteboard.writeItems(snapshot);
  EXPECT_EQ(pasteboard.items(), snapshot);
  EXPECT_EQ(pasteboard.string(), "plain words");
}

TEST(QtPasteboardTest, EveryWriteAndClearCountsAsAChange) {
  QtPasteboard pasteboard;
  const std::int64_t start = pasteboard.changeCount();
  pasteboard.setString("one");
  EXPECT_EQ(pasteboard.changeCount(), start + 1);
  pasteboard.clearContents();
  EXPECT_EQ(pasteboard.changeCount(), start + 2);
  pasteboard.writeItems({kRichItem});
  EXPECT_EQ(pasteboard.changeCount(), start + 3);
}

TEST(QtPasteboardTest, AnEmptyClipboardHasNoItemsAndRestoresEmpty) {
  QtPasteboard pasteboard;
  pasteboard.setString("something");
  pasteboard.clearContents();
  EXPECT_TRUE(pasteboard.items().empty());
  EXPECT_EQ(pasteboard.string(), std::nullopt);

  pasteboard.setString("the transcript");
  pasteboard.writeItems({});
  EXPECT_TRUE(pasteboard.items().empty());
  pasteboard.writeItems({PasteboardItem{}});
  EXPECT_EQ(pasteboard.string(), std::nullopt);
}

TEST(QtPasteboardTest, SeveralItemsMergeIntoOneWithTheFirstWinning) {
  QtPasteboard pasteboard;
  pasteboard.writeItems(
      {PasteboardItem{{entry("text/plain", "first")}},
       PasteboardItem{{entry("text/plain", "second"), entry("text/html", "<i>second</i>")}}});
  const std::vector<PasteboardItem> items = pasteboard.items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(pasteboard.string(), "first");
  EXPECT_NE(std::find(items[0].entries.begin(), items[0].entries.end(),
                      entry("text/html", "<i>second</i>")),
            items[0].entries.end());
}

TEST(QtPasteboardTest, SeesWhatAnotherApplicationCopies) {
  QtPasteboard pasteboard;
  pasteboard.setString("ours");
  TestWindow window;
  ASSERT_EQ(std::system("xdotool type --delay 10 'copied there'"), 0);
  ASSERT_TRUE(window.waitForText("copied there"));
  const std::int64_t before = pasteboard.changeCount();
  ASSERT_EQ(std::system("xdotool key ctrl+a ctrl+c"), 0);
  EXPECT_TRUE(waitUntil([&] { return pasteboard.string() == "copied there"; }));
  // Qt hears of the new owner from its event loop.
  EXPECT_TRUE(
      waitUntil([&] { return pasteboard.changeCount() > before; }, "the change to be counted"));
  const std::vector<PasteboardItem> items = pasteboard.items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_NE(std::find(items[0].entries.begin(), items[0].entries.end(),
                      entry("text/plain", "copied there")),
            items[0].entries.end());
}

// The primary selection is a selection of its own: writing one leaves the other, and each counts
// only its own changes.
TEST(QtPasteboardTest, ThePrimarySelectionIsApartFromTheClipboard) {
  QtPasteboard clipboard;
  const std::unique_ptr<QtPasteboard> primary = QtPasteboard::primarySelection();
  ASSERT_NE(primary, nullptr);
  clipboard.setString("copied");
  const std::int64_t clipboardChanges = clipboard.changeCount();
  primary->setString("selected");
  EXPECT_EQ(primary->string(), "selected");
  EXPECT_EQ(clipboard.string(), "copied");
  EXPECT_EQ(clipboard.changeCount(), clipboardChanges);
  primary->writeItems({kRichItem});
  EXPECT_EQ(primary->string(), "plain words");
  EXPECT_EQ(clipboard.string(), "copied");
}

// A notice that answers nothing here: a selection's answer of the other selection's, sent to
// every top-level window of the server (those of a probe among them).
void sendStrayNotices(const char* selection) {
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  Window root = None;
  Window parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  XQueryTree(other, DefaultRootWindow(other), &root, &parent, &children, &count);
  for (unsigned int index = 0; index < count; ++index) {
    XEvent notice{};
    notice.xselection.type = SelectionNotify;
    notice.xselection.requestor = children[index];
    notice.xselection.selection = XInternAtom(other, selection, False);
    notice.xselection.target = XInternAtom(other, "TARGETS", False);
    notice.xselection.property = None;
    XSendEvent(other, children[index], False, NoEventMask, &notice);
  }
  if (children != nullptr) XFree(children);
  XSync(other, False);
  XCloseDisplay(other);
}

// Another application asks the new owner for its targets before it pastes; the owner answers from
// its event loop, which runs meanwhile. Until it has, the write is not served, whatever other
// notices come.
TEST(QtPasteboardTest, AWriteIsServedOnceTheOwnerHasAnsweredAnotherClient) {
  // Patient enough that only the answers make a write served.
  constexpr auto kPatient = std::chrono::hours(1);
  for (const bool primary : {false, true}) {
    const std::unique_ptr<QtPasteboard> pasteboard = primary
                                                         ? QtPasteboard::primarySelection(kPatient)
                                                         : std::make_unique<QtPasteboard>(kPatient);
    ASSERT_NE(pasteboard, nullptr);
    pasteboard->setString("the transcript");
    EXPECT_FALSE(pasteboard->serves("the transcript")) << "before the owner could answer";
    sendStrayNotices(primary ? "CLIPBOARD" : "PRIMARY");
    EXPECT_FALSE(pasteboard->serves("the transcript")) << "on the other selection's notice";
    EXPECT_TRUE(waitUntil([&] { return pasteboard->serves("the transcript"); },
                          "the selection to be served"));
    EXPECT_FALSE(pasteboard->serves("something else"));
  }
}

// How long a read of another application's clipboard may hold the thread here: its bound, and room
// for a busy machine. A read that waits on each format as Qt's own does holds it for seconds.
const auto kHeldAtMost = platform::testing::heldAtMost(kPasteboardReadLimit);

template <typename Read>
auto timed(Read read, std::chrono::steady_clock::duration& took) {
  const auto start = std::chrono::steady_clock::now();
  auto result = read();
  took = std::chrono::steady_clock::now() - start;
  return result;
}

// Another application's clipboard is read by a clipboard that does not own it: it is told of the
// new owner first, as a paste is.
void waitForTheOwnerChange(QtPasteboard& pasteboard, std::int64_t before) {
  ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() > before; }, "the new owner"));
}

TEST(QtPasteboardTest, AnOwnerThatNeverAnswersHoldsAReadOnlyForItsBound) {
  QtPasteboard pasteboard;
  const std::int64_t before = pasteboard.changeCount();
  const auto owner = testing::X11ClipboardOwner::silent();
  waitForTheOwnerChange(pasteboard, before);
  std::chrono::steady_clock::duration took{};
  const PasteboardContents found = timed([&] { return pasteboard.contents(); }, took);
  EXPECT_TRUE(found.items.empty());
  EXPECT_EQ(found.unanswered, std::vector<std::string>{"TARGETS"});
  EXPECT_LT(took, kHeldAtMost);
  EXPECT_EQ(timed([&] { return pasteboard.string(); }, took), std::nullopt);
  EXPECT_LT(took, kHeldAtMost);
}

struct ManyFormatsCase {
  const char* name;
  std::size_t formats;
  testing::X11ClipboardOwner::Text offered;
  // What reads as the text.
  std::string text;

  friend void PrintTo(const ManyFormatsCase& c, std::ostream* out) { *out << c.name; }
};

class QtPasteboardFormatsTest : public ::testing::TestWithParam<ManyFormatsCase> {};

// An owner with thousands of formats gives as many as the bound lets through, its text first
// wherever it lists it; what is left out is named, or counted where there was no time to learn
// its name. The item keeps the owner's order.
TEST_P(QtPasteboardFormatsTest, AnOwnersTextIsReadFirstAndTheRestWithinTheBound) {
  const ManyFormatsCase& given = GetParam();
  QtPasteboard pasteboard;
  const std::int64_t before = pasteboard.changeCount();
  const auto owner = testing::X11ClipboardOwner::withFormats(given.formats, given.offered);
  waitForTheOwnerChange(pasteboard, before);
  std::chrono::steady_clock::duration took{};
  const PasteboardContents found = timed([&] { return pasteboard.contents(); }, took);
  EXPECT_LT(took, kHeldAtMost);
  EXPECT_EQ(found.text, given.text);
  ASSERT_EQ(found.items.size(), 1u);
  const std::vector<PasteboardEntry>& entries = found.items[0].entries;
  const PasteboardEntry text = entry("text/plain", given.text);
  EXPECT_EQ(given.offered.listedLast ? entries.back() : entries.front(), text);
  EXPECT_NE(
      std::find(entries.begin(), entries.end(), entry("application/x-sayl-format-0", "format 0")),
      entries.end());
  for (const PasteboardEntry& each : entries) {
    EXPECT_FALSE(isSelectionMetaType(each.type)) << each.type;
  }
  EXPECT_EQ(entries.size() + found.unanswered.size() + found.unnamed, given.formats + 1);

  // What was read goes back in one write that holds the thread no longer either.
  timed(
      [&] {
        pasteboard.writeItems(found.items);
        return 0;
      },
      took);
  EXPECT_LT(took, kHeldAtMost);
  EXPECT_EQ(pasteboard.string(), given.text);
}

INSTANTIATE_TEST_SUITE_P(
    Owners, QtPasteboardFormatsTest,
    ::testing::Values(
        ManyFormatsCase{"ThousandsTextListedFirst", 20000, {"the user's own"}, "the user's own"},
        ManyFormatsCase{"ThousandsTextListedLast",
                        20000,
                        {"the user's own", "UTF8_STRING", true},
                        "the user's own"},
        // STRING is Latin-1.
        ManyFormatsCase{"Latin1String", 3, {"caf\xe9", "STRING"}, "caf\xc3\xa9"}),
    [](const auto& info) { return std::string(info.param.name); });

// Qt answers a ping on the root window's structure mask, GTK on its substructure's: either way
// the probe hears it, rather than give up on the window after its patience.
TEST(QtPasteboardTest, AFocusedQtWindowsAnswerToThePingIsHeard) {
  TestWindow window;
  QtPasteboard pasteboard;
  const std::unique_ptr<X11SelectionProbe> probe =
      X11SelectionProbe::open(nullptr, "CLIPBOARD", std::chrono::hours(1));
  ASSERT_NE(probe, nullptr);
  pasteboard.setString("the transcript");
  probe->ask();
  EXPECT_TRUE(waitUntil([&] { return probe->answered(); }, "the window's and the owner's answers"));
}

// The X server ignores a claim stamped before the selection's last change, as when another client
// took it since this one last heard from the server: Qt holds the content as its own all the
// same, but other applications are given the other owner's.
TEST(QtPasteboardTest, AClaimTheServerRefusedIsNeverServed) {
  QtPasteboard pasteboard;
  pasteboard.setString("ours before");
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  const Window owner = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
  // Later than any time this process has seen.
  XSetSelectionOwner(other, XInternAtom(other, "CLIPBOARD", False), owner,
                     laterServerTime(other, owner));
  XSync(other, False);

  pasteboard.setString("the transcript");
  // Nothing marks a claim that stays refused: the owner's event loop runs a while, as a paste
  // waits on it, in case the refusal were forgotten there.
  platform::testing::letEventsRunFor(std::chrono::milliseconds(300));
  EXPECT_FALSE(pasteboard.serves("the transcript"));
  XDestroyWindow(other, owner);
  XCloseDisplay(other);
}

}  // namespace
}  // namespace platform::desktop
