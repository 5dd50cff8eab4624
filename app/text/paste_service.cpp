#include "app/text/paste_service.h"

#include <linux/input-event-codes.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/settings/settings_manager.h"
#include "app/text/dictated_text.h"
#include "platform/async/detached_task.h"
#include "platform/async/sleep.h"
#include "platform/desktop/accessibility.h"
#include "platform/desktop/pasteboard.h"
#include "platform/desktop/workspace.h"
#include "platform/input/keyboard_layout.h"
#include "platform/input/synthetic_keyboard.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace sayl {
namespace {

const platform::log::Logger& logger() {
  static const platform::log::Logger instance(std::string(platform::log::kAppSubsystem),
                                              "PasteService");
  return instance;
}

// The strategies, by the names the fallback log line prints.
constexpr const char* menuItemStrategy = "menuItem";
constexpr const char* accessibilityStrategy = "accessibility";

std::string utf8(const std::u16string& units) {
  std::string text;
  icu::UnicodeString(units.data(), static_cast<int32_t>(units.size())).toUTF8String(text);
  return text;
}

}  // namespace

PasteService::PasteService(SettingsManager& settings, Platform platform, QObject* parent)
    : QObject(parent),
      settings_(settings),
      platform_(platform),
      clipboard_(platform.pasteboard, "clipboard") {
  if (platform_.primarySelection) {
    primarySelection_.emplace(*platform_.primarySelection, "primary selection");
  }
}

PasteService::~PasteService() = default;

QCoro::Task<PasteOutcome> PasteService::pasteTranscript(std::string text,
                                                        std::optional<std::int32_t> targetPid) {
  // Taken while the service is surely there: after each wait it tells whether it still is.
  const std::stop_token gone = lifetime_.token();
  if (targetPid) {
    const bool frontmost = co_await reactivateTargetApp(*targetPid, gone);
    if (gone.stop_requested()) co_return givenUp();
    if (!frontmost)
      logger().notice(
          "Target app (pid %d) could not be brought frontmost; pasting into the current app",
          *targetPid);
  } else if (!platform_.workspaceKnowsFocus) {
    logger().notice("No target window is known on this desktop; pasting into the focused window");
  }

  // Left on the clipboard, the transcript is the user's to paste into the window with the focus:
  // it is filtered for that window as a paste into it would be.
  if (!keysReachFocusedWindow()) {
    co_return co_await leaveOnClipboard(
        dictatedText(text, focusedTextTarget().terminal),
        "A Wayland window has the focus, and keys reach only X11 windows here", gone);
  }
  if (!hasPasteTarget()) {
    co_return co_await leaveOnClipboard(dictatedText(text, false),
                                        "No window has the keyboard focus", gone);
  }

  const TextTarget target = focusedTextTarget();
  if (!target.keysKnown) {
    logger().debug(
        "The focused window may be a terminal whose keys are unknown; pasting with "
        "Shift+Insert from both selections");
  }
  const PasteKeys keys = target.keys;
  const std::string delivered = dictatedText(text, target.terminal);
  const std::uint64_t paste = ++pasteCount_;
  // One bound for the paste, however many selections it reads and however many owners hang.
  const platform::desktop::Pasteboard::Deadline readBy =
      std::chrono::steady_clock::now() + platform::desktop::kPasteboardReadLimit;
  const bool clipboardLent = clipboard_.lend(paste, delivered, readBy);
  // Shift+Insert pastes the primary selection in xterm, rxvt and the other terminals: it holds the
  // transcript too, and comes back as the clipboard does.
  const bool lendsPrimary = clipboardLent && pastesPrimarySelection(keys) && primarySelection_ &&
                            primarySelection_->lend(paste, delivered, readBy);
  if (!clipboardLent || (pastesPrimarySelection(keys) && primarySelection_ && !lendsPrimary)) {
    // What the user has there could not come back whole: it stays, and the transcript is typed.
    finishClipboardRestore(paste);
    logger().notice("Typing the transcript instead, so that the user's selection stays whole");
    co_return typeUnfiltered(delivered) ? PasteOutcome::pasted : PasteOutcome::notDelivered;
  }
  // An application asks a new owner what it offers as soon as the owner changes (GNOME's terminal
  // takes no other transfer until that is answered): the keys wait until the selection is served.
  co_await waitUntilServed(delivered, lendsPrimary, gone);
  // The clipboard keeps the transcript; the loans went with the service.
  if (gone.stop_requested()) co_return givenUp();
  const bool clipboardServed = platform_.pasteboard.serves(delivered);
  const bool primaryServed = lendsPrimary && platform_.primarySelection->serves(delivered);
  if (!clipboardServed) {
    if (platform_.pasteboard.string() == delivered) {
      logger().error(
          "The clipboard holds the transcript, but the window was not seen to catch up with it; "
          "its paste keys are not sent");
    } else {
      logger().error("The clipboard could not be taken; its paste keys would paste another's text");
    }
  }

  PasteRoad road = PasteRoad::none;
  if (pastesPrimarySelection(keys) && !primaryServed) {
    // Shift+Insert would paste whatever the primary selection holds into a terminal, and xterm and
    // rxvt have no key for the clipboard by default: the transcript is typed instead.
    logger().notice(
        "The primary selection could not be taken (%{public}s); typing the transcript instead",
        primarySelection_ ? "another application holds it" : "this desktop has none");
    road = typeUnfiltered(delivered) ? PasteRoad::direct : PasteRoad::none;
  } else {
    road = performPaste(delivered, keys, clipboardServed);
  }

  if (road == PasteRoad::none) {
    if (!clipboardServed) {
      // Not known to hold the transcript, the clipboard is no place to leave it for the user: what
      // they had comes back where the transcript took its place.
      finishClipboardRestore(paste);
      logger().error(
          "Paste failed, and the clipboard was not served in time; the user's clipboard is given "
          "back");
      co_return PasteOutcome::notDelivered;
    }
    endLoans(paste);
    logger().notice("Paste failed; transcript remains in clipboard as fallback");
    co_return PasteOutcome::onClipboard;
  }
  if (settings_.keepTranscriptInClipboard()) {
    endLoans(paste);
  } else if (road == PasteRoad::direct) {
    // No window reads a selection for it: the user has theirs back at once.
    finishClipboardRestore(paste);
  } else {
    startClipboardRestore(paste, lendsPrimary);
  }
  co_return PasteOutcome::pasted;
}

QCoro::Task<PasteOutcome> PasteService::leaveOnClipboard(std::string text, const char* why,
                                                         std::stop_token gone) {
  const std::uint64_t paste = ++pasteCount_;
  clipboard_.lend(paste, text,
                  std::chrono::steady_clock::now() + platform::desktop::kPasteboardReadLimit);
  clipboard_.end(paste);
  const bool served = co_await waitUntilServed(text, false, gone);
  if (gone.stop_requested()) co_return givenUp();
  if (!served) {
    logger().error("%{public}s; the transcript could not be put on the clipboard either", why);
    co_return PasteOutcome::notDelivered;
  }
  logger().notice("%{public}s; the transcript stays on the clipboard for the user to paste", why);
  co_return PasteOutcome::onClipboard;
}

PasteOutcome PasteService::givenUp() {
  logger().notice("The paste was given up: the application is quitting");
  return PasteOutcome::notDelivered;
}

// The desktop goes with the service: after each sleep it is looked at only while the service is
// still there.
QCoro::Task<bool> PasteService::reactivateTargetApp(std::int32_t pid, std::stop_token gone) {
  platform::desktop::Workspace& workspace = platform_.workspace;
  const auto isFrontmost = [&workspace, pid] {
    const auto front = workspace.frontmostApplication();
    return front && front->pid == pid;
  };
  if (isFrontmost()) co_return true;
  if (!workspace.runningApplication(pid)) co_return false;

  logger().notice("Frontmost app changed since the hotkey press; re-activating the target");
  if (!workspace.activate(pid)) co_return false;

  platform::clock::Clock& clock = platform_.clock;
  const platform::clock::Instant deadline = clock.now() + reactivationTimeLimit;
  while (clock.now() < deadline) {
    if (isFrontmost()) {
      // Give the window a moment to take the keyboard focus before keys arrive.
      const bool settled =
          co_await platform::async::sleepUnlessStopped(clock, reactivationSettleDelay, gone);
      co_return settled;
    }
    const bool polled =
        co_await platform::async::sleepUnlessStopped(clock, reactivationPollPeriod, gone);
    if (!polled) co_return false;
  }
  co_return false;
}

QCoro::Task<bool> PasteService::waitUntilServed(const std::string& text, bool primary,
                                                std::stop_token gone) {
  platform::clock::Clock& clock = platform_.clock;
  platform::desktop::Pasteboard& clipboard = platform_.pasteboard;
  platform::desktop::Pasteboard* primarySelection = primary ? platform_.primarySelection : nullptr;
  const platform::clock::Instant deadline = clock.now() + pasteboardWaitLimit;
  const auto served = [&] {
    return clipboard.serves(text) &&
           (primarySelection == nullptr || primarySelection->serves(text));
  };
  while (!served()) {
    if (clock.now() >= deadline) co_return false;
    const bool polled =
        co_await platform::async::sleepUnlessStopped(clock, pasteboardPollPeriod, gone);
    if (!polled) co_return false;
  }
  co_return true;
}

TextTarget PasteService::focusedTextTarget() {
  return textTargetOfFocusedWindow(platform_.workspace);
}

// Keys sent through XWayland reach its windows only: a Wayland window with the focus gets none.
bool PasteService::keysReachFocusedWindow() {
  return !platform_.keysReachX11WindowsOnly || platform_.workspace.hasFocusedX11Window();
}

// Keys posted while no window has the focus go nowhere, and neither a menu nor a text field can
// be reached then. A focused window whose process is unknown still takes the keys.
bool PasteService::hasPasteTarget() {
  return !platform_.workspaceKnowsFocus || platform_.workspace.hasFocusedWindow();
}

PasteService::PasteRoad PasteService::performPaste(const std::string& text, PasteKeys keys,
                                                   bool selectionServed) {
  // Keys and the menu paste the clipboard: without the transcript there, only the text field is
  // left.
  if (selectionServed) {
    if (postPasteKeys(keys)) {
      logger().debug("Paste keys sent (%{public}s)", pasteKeysName(keys));
      return PasteRoad::selection;
    }
    if (pasteViaMenuItem()) {
      logger().notice("Pasted via fallback strategy: %{public}s", menuItemStrategy);
      return PasteRoad::selection;
    }
  }
  if (insertViaAccessibility(text)) {
    logger().notice("Pasted via fallback strategy: %{public}s", accessibilityStrategy);
    return PasteRoad::direct;
  }
  return PasteRoad::none;
}

bool PasteService::postPasteKeys(PasteKeys keys) {
  // The key that types "v" in the user's layout, or the V key of the US layout.
  const std::uint32_t v = platform_.layout.keyCodeForCharacter(U'v').value_or(KEY_V);
  if (!platform_.keyboard.postKeys(pasteKeyStrokes(keys, v))) {
    logger().error("Failed to post %{public}s; trying fallback strategies", pasteKeysName(keys));
    return false;
  }
  return true;
}

bool PasteService::pasteViaMenuItem() {
  const platform::desktop::MenuPasteOutcome outcome = platform_.accessibility.pasteViaMenuItem();
  if (outcome.error) {
    logger().error("Paste through the Edit menu failed: %{public}s", *outcome.error);
    return false;
  }
  return outcome.activated;
}

bool PasteService::insertViaAccessibility(const std::string& text) {
  // Why it failed does not matter here: the caller reports the paste as failed either way.
  return !platform_.accessibility.replaceFocusedSelection(text).has_value();
}

void PasteService::startClipboardRestore(std::uint64_t paste, bool primaryLent) {
  platform::async::DetachedTask<void>::start([self = this, &clock = platform_.clock, paste,
                                              primaryLent,
                                              gone = lifetime_.token()]() -> QCoro::Task<void> {
    const platform::clock::Instant deadline = clock.now() + clipboardRestoreLimit;
    while (!self->transcriptTaken(primaryLent)) {
      // A later paste took the selections over: its own give-back puts back the user's.
      if (!self->stillLent(paste)) co_return;
      if (clock.now() >= deadline) {
        logger().notice(
            "No window asked for the transcript within %ld s; the user's clipboard is given back",
            static_cast<long>(clipboardRestoreLimit.count()));
        self->finishClipboardRestore(paste);
        co_return;
      }
      const bool polled =
          co_await platform::async::sleepUnlessStopped(clock, clipboardRestorePollPeriod, gone);
      if (!polled) co_return;
    }
    const bool due =
        co_await platform::async::sleepUnlessStopped(clock, clipboardRestoreSettle, gone);
    if (due) self->finishClipboardRestore(paste);
  });
}

bool PasteService::transcriptTaken(bool primaryLent) {
  return platform_.pasteboard.textTaken() ||
         (primaryLent && platform_.primarySelection->textTaken());
}

bool PasteService::stillLent(std::uint64_t paste) const {
  return clipboard_.holds(paste) || (primarySelection_ && primarySelection_->holds(paste));
}

void PasteService::prepareToQuit() {
  // The waits end first: none of them goes on to take a selection or post a key after this.
  lifetime_.end();
  clipboard_.giveBackAny();
  if (primarySelection_) primarySelection_->giveBackAny();
  platform_.pasteboard.handOver();
  if (platform_.primarySelection) platform_.primarySelection->handOver();
}

void PasteService::finishClipboardRestore(std::uint64_t paste) {
  clipboard_.giveBack(paste);
  if (primarySelection_) primarySelection_->giveBack(paste);
}

void PasteService::endLoans(std::uint64_t paste) {
  clipboard_.end(paste);
  if (primarySelection_) primarySelection_->end(paste);
}

std::size_t PasteService::typeText(std::string_view text) {
  if (text.empty()) return 0;
  if (!keysReachFocusedWindow()) {
    logger().error(
        "A Wayland window has the focus, and keys reach only X11 windows here; nothing typed");
    return 0;
  }
  // Filtered as a paste into the same window would be, so that no line break of a snippet
  // presses Return in a shell.
  typedIntoTerminal_ = focusedTextTarget().terminal;
  return typeChunks(text, typedIntoTerminal_);
}

bool PasteService::typeUnfiltered(std::string_view text) {
  return typeChunks(text, std::nullopt) == text.size();
}

std::size_t PasteService::typeChunks(std::string_view text, std::optional<bool> intoTerminal) {
  if (text.empty()) return 0;
  const std::vector<std::u16string> chunks = utf16Chunks(text, maxTypingChunkUnits);
  long remaining = 0;
  for (const std::u16string& chunk : chunks) remaining += static_cast<long>(chunk.size());
  std::size_t typed = 0;
  for (const std::u16string& chunk : chunks) {
    // A chunk is cut at a character's end, and the filter looks no further than one character
    // (a CR LF is one), so it cleans each chunk as it would the whole text.
    const std::string bytes = utf8(chunk);
    if (!platform_.keyboard.typeText(intoTerminal ? dictatedText(bytes, *intoTerminal) : bytes)) {
      logger().debug("Failed to create typing events; %ld UTF-16 units not typed", remaining);
      return typed;
    }
    remaining -= static_cast<long>(chunk.size());
    typed = std::min(text.size(), typed + bytes.size());
  }
  return typed;
}

std::vector<std::u16string> PasteService::utf16Chunks(std::string_view text, std::size_t maxUnits) {
  const icu::UnicodeString units = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  const auto piece = [&units](int32_t start, int32_t end) {
    return std::u16string(units.getBuffer() + start, units.getBuffer() + end);
  };

  std::vector<std::u16string> result;
  std::u16string current;
  const auto append = [&](const std::u16string& character) {
    if (current.size() + character.size() <= maxUnits) {
      current += character;
      return;
    }
    if (!current.empty()) result.push_back(std::exchange(current, {}));
    if (character.size() <= maxUnits) {
      current = character;
      return;
    }
    // One character longer than a chunk (a long combining or joined sequence): cut it
    // between its code points.
    for (int32_t index = 0; index < static_cast<int32_t>(character.size());) {
      int32_t next = index;
      U16_FWD_1(character.data(), next, static_cast<int32_t>(character.size()));
      const std::u16string scalar = character.substr(index, next - index);
      if (current.size() + scalar.size() > maxUnits && !current.empty()) {
        result.push_back(std::exchange(current, {}));
      }
      current += scalar;
      index = next;
    }
  };

  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> characters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) {
    // Without break rules, code points are the characters.
    for (int32_t index = 0; index < units.length();) {
      const int32_t start = index;
      U16_FWD_1(units.getBuffer(), index, units.length());
      append(piece(start, index));
    }
  } else {
    characters->setText(units);
    for (int32_t start = characters->first(), end = characters->next();
         end != icu::BreakIterator::DONE; start = end, end = characters->next()) {
      append(piece(start, end));
    }
  }
  if (!current.empty()) result.push_back(std::move(current));
  return result;
}

}  // namespace sayl
