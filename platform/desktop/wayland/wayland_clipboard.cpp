#include "platform/desktop/wayland/wayland_clipboard.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>

#include "platform/desktop/selection_meta_types.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"
#include "platform/wayland/wayland_connection.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace platform::desktop {
namespace {

const log::Logger& clipboardLogger() {
  static const log::Logger instance(std::string(log::kAppSubsystem), "Pasteboard");
  return instance;
}

// Plain text as Wayland and X11 applications name it; the first is the one read.
constexpr std::array<const char*, 5> kTextTypes{"text/plain;charset=utf-8", "text/plain",
                                                "UTF8_STRING", "STRING", "TEXT"};

WaylandClipboard& clipboardOf(void* data) { return *static_cast<WaylandClipboard*>(data); }

const zwlr_data_control_offer_v1_listener offerListener{
    .offer = [](void* data, zwlr_data_control_offer_v1* offer,
                const char* type) { clipboardOf(data).offerTyped(offer, type); },
};

const zwlr_data_control_device_v1_listener deviceListener{
    .data_offer = [](void* data, zwlr_data_control_device_v1*,
                     zwlr_data_control_offer_v1* offer) { clipboardOf(data).offerMade(offer); },
    .selection =
        [](void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
          clipboardOf(data).selectionChanged(WaylandClipboard::Selection::clipboard, offer);
        },
    .finished = [](void* data,
                   zwlr_data_control_device_v1*) { clipboardOf(data).deviceFinished(); },
    .primary_selection =
        [](void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
          clipboardOf(data).selectionChanged(WaylandClipboard::Selection::primary, offer);
        },
};

const zwlr_data_control_source_v1_listener sourceListener{
    .send = [](void* data, zwlr_data_control_source_v1* source, const char* type,
               std::int32_t fd) { clipboardOf(data).sendRequested(source, type, fd); },
    .cancelled =
        [](void* data, zwlr_data_control_source_v1* source) {
          clipboardOf(data).sourceCancelled(source);
        },
};

using Clock = std::chrono::steady_clock;

// Waits for `fd` to be ready for `events`, until `deadline` at most.
bool ready(int fd, short events, Clock::time_point deadline) {
  pollfd entry{fd, events, 0};
  int result = 0;
  do {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    result = poll(&entry, 1, static_cast<int>(left));
  } while (result < 0 && errno == EINTR);
  return result > 0;
}

// Where the best form of text is among `types`, by the order of kTextTypes.
std::optional<std::size_t> bestTextOf(const std::vector<std::string>& types) {
  for (const char* wanted : kTextTypes) {
    const auto found = std::find(types.begin(), types.end(), wanted);
    if (found != types.end()) return static_cast<std::size_t>(found - types.begin());
  }
  return std::nullopt;
}

// The text among `entries`, by the order of kTextTypes.
std::optional<std::string> textOf(const std::vector<PasteboardEntry>& entries) {
  for (const char* type : kTextTypes) {
    for (const PasteboardEntry& entry : entries) {
      if (entry.type == type) return std::string(entry.data.begin(), entry.data.end());
    }
  }
  return std::nullopt;
}

}  // namespace

std::unique_ptr<WaylandClipboard> WaylandClipboard::open(
    std::shared_ptr<::platform::wayland::WaylandConnection> connection, Selection selection) {
  if (!connection || connection->dataControlManager() == nullptr) return nullptr;
  if (selection == Selection::primary && !connection->dataControlHasPrimarySelection()) {
    return nullptr;
  }
  zwlr_data_control_device_v1* device = zwlr_data_control_manager_v1_get_data_device(
      connection->dataControlManager(), connection->seat());
  std::unique_ptr<WaylandClipboard> clipboard(
      new WaylandClipboard(std::move(connection), device, selection));
  // The present selection.
  clipboard->sync(Clock::now() + kPasteboardReadLimit);
  return clipboard;
}

WaylandClipboard::WaylandClipboard(
    std::shared_ptr<::platform::wayland::WaylandConnection> connection,
    zwlr_data_control_device_v1* device, Selection selection)
    : connection_(std::move(connection)), device_(device), kind_(selection) {
  zwlr_data_control_device_v1_add_listener(device_, &deviceListener, this);
}

WaylandClipboard::~WaylandClipboard() {
  dropSource();
  for (const auto& [offer, types] : offers_) zwlr_data_control_offer_v1_destroy(offer);
  if (device_ != nullptr) zwlr_data_control_device_v1_destroy(device_);
  connection_->flush();
}

void WaylandClipboard::sync(std::chrono::steady_clock::time_point deadline) {
  connection_->roundtripWithin(
      std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()));
}

void WaylandClipboard::offerMade(zwlr_data_control_offer_v1* offer) {
  offers_[offer];
  zwlr_data_control_offer_v1_add_listener(offer, &offerListener, this);
}

void WaylandClipboard::offerTyped(zwlr_data_control_offer_v1* offer, const char* type) {
  offers_[offer].emplace_back(type);
}

void WaylandClipboard::selectionChanged(Selection selection, zwlr_data_control_offer_v1* offer) {
  if (selection != kind_) {
    // The other selection's offer, which this device is told of too.
    if (offer != nullptr && offer != selection_) {
      offers_.erase(offer);
      zwlr_data_control_offer_v1_destroy(offer);
    }
    return;
  }
  // The compositor answers our request with the selection it made of it. (The empty selection
  // that the end of our previous source may bring first confirms nothing.)
  if (source_ != nullptr && offer != nullptr) claimConfirmed_ = true;
  // Only the selection's offer is kept; the one before it is over.
  for (auto entry = offers_.begin(); entry != offers_.end();) {
    if (entry->first == offer) {
      ++entry;
      continue;
    }
    zwlr_data_control_offer_v1_destroy(entry->first);
    entry = offers_.erase(entry);
  }
  selection_ = offer;
  ++changeCount_;
}

void WaylandClipboard::deviceFinished() {
  clipboardLogger().error("The compositor ended the clipboard's data control");
  zwlr_data_control_device_v1_destroy(device_);
  device_ = nullptr;
}

void WaylandClipboard::sendRequested(zwlr_data_control_source_v1* source, const char* type,
                                     int fd) {
  // A reader that stops reading must not hold the main thread.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  if (source == source_) {
    const auto entry =
        std::find_if(sourceEntries_.begin(), sourceEntries_.end(),
                     [&](const PasteboardEntry& candidate) { return candidate.type == type; });
    if (entry != sourceEntries_.end()) {
      // Only an application reads our offer through the compositor: we read what we hold.
      if (std::find(kTextTypes.begin(), kTextTypes.end(), std::string_view(type)) !=
          kTextTypes.end()) {
        textTaken_ = true;
      }
      const Clock::time_point deadline =
          Clock::now() + std::chrono::milliseconds(kTransferTimeLimitMs);
      std::size_t written = 0;
      while (written < entry->data.size() && ready(fd, POLLOUT, deadline)) {
        const ssize_t count =
            ::write(fd, entry->data.data() + written, entry->data.size() - written);
        if (count < 0 && errno != EINTR && errno != EAGAIN) break;
        if (count > 0) written += static_cast<std::size_t>(count);
      }
    }
  }
  close(fd);
}

void WaylandClipboard::sourceCancelled(zwlr_data_control_source_v1* source) {
  if (source != source_) {
    zwlr_data_control_source_v1_destroy(source);
    return;
  }
  dropSource();
}

void WaylandClipboard::dropSource() {
  if (source_ != nullptr) zwlr_data_control_source_v1_destroy(source_);
  source_ = nullptr;
  sourceEntries_.clear();
  claimConfirmed_ = false;
  textTaken_ = false;
}

std::optional<std::vector<std::uint8_t>> WaylandClipboard::receive(
    zwlr_data_control_offer_v1* offer, const std::string& type, Clock::time_point deadline) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  zwlr_data_control_offer_v1_receive(offer, type.c_str(), fds[1]);
  close(fds[1]);
  connection_->flush();
  std::vector<std::uint8_t> data;
  std::array<std::uint8_t, 65536> chunk{};
  bool complete = false;
  while (ready(fds[0], POLLIN, deadline)) {
    const ssize_t count = ::read(fds[0], chunk.data(), chunk.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      complete = count == 0;
      break;
    }
    if (data.size() + static_cast<std::size_t>(count) > kMaxBytes) break;
    data.insert(data.end(), chunk.begin(), chunk.begin() + count);
  }
  close(fds[0]);
  if (!complete) return std::nullopt;
  return data;
}

PasteboardContents WaylandClipboard::read(bool textOnly, Deadline deadline) {
  // A selection the compositor made ours stays ours until it says otherwise, and what it says
  // arrives as events: asked only when it is not known to be ours, a compositor that is blocked
  // holds up no more than the read of another's content.
  connection_->dispatchArrived();
  if (source_ == nullptr || !claimConfirmed_) sync(deadline);
  PasteboardContents found;
  std::vector<PasteboardEntry> entries;
  if (source_ != nullptr && claimConfirmed_) {
    // Ours: served from what we hold, never by reading our own offer, which this thread would
    // have to answer while it waits.
    entries = sourceEntries_;
  } else if (selection_ != nullptr) {
    std::vector<std::string> types = offers_[selection_];
    std::erase_if(types, [](const std::string& type) { return isSelectionMetaType(type); });
    // The text is read first, from its best form, and may take what is left of the bound; then
    // the other types as the bound lets through. The entries keep the offer's order.
    const std::optional<std::size_t> text = bestTextOf(types);
    std::vector<std::size_t> order;
    if (text) order.push_back(*text);
    for (std::size_t index = 0; index < types.size() && !textOnly; ++index) {
      if (index != text) order.push_back(index);
    }
    std::vector<std::optional<std::vector<std::uint8_t>>> given(types.size());
    for (const std::size_t index : order) {
      // One type that is not answered costs its patience, and the next is asked all the same.
      const Clock::time_point giveUp =
          index == text ? deadline : std::min(deadline, Clock::now() + kPasteboardTypePatience);
      if (giveUp > Clock::now()) given[index] = receive(selection_, types[index], giveUp);
    }
    for (std::size_t index = 0; index < types.size(); ++index) {
      if (textOnly && index != text) continue;
      if (!given[index]) {
        found.unanswered.push_back(types[index]);
      } else if (!given[index]->empty()) {
        entries.push_back(PasteboardEntry{types[index], std::move(*given[index])});
      }
    }
  }
  found.text = textOf(entries);
  if (!textOnly && !entries.empty()) found.items = {PasteboardItem{std::move(entries)}};
  return found;
}

PasteboardContents WaylandClipboard::contents(Deadline deadline) { return read(false, deadline); }

std::optional<std::string> WaylandClipboard::string() {
  return read(true, Clock::now() + kPasteboardReadLimit).text;
}

bool WaylandClipboard::serves(std::string_view text) {
  // The compositor's answer to our claim comes in through the event loop, as everything it sends:
  // no round trip to a compositor that may be blocked.
  return source_ != nullptr && claimConfirmed_ && textOf(sourceEntries_) == text;
}

void WaylandClipboard::clearContents() {
  dropSource();
  if (device_ != nullptr) setSelection(nullptr);
  connection_->flush();
  ++changeCount_;
}

void WaylandClipboard::setString(std::string_view text) {
  std::vector<PasteboardEntry> entries;
  for (const char* type : kTextTypes) {
    entries.push_back(PasteboardEntry{type, std::vector<std::uint8_t>(text.begin(), text.end())});
  }
  own(std::move(entries));
}

void WaylandClipboard::writeItems(const std::vector<PasteboardItem>& items) {
  std::vector<PasteboardEntry> entries;
  for (const PasteboardItem& item : items) {
    for (const PasteboardEntry& entry : item.entries) {
      const bool offered = std::any_of(entries.begin(), entries.end(),
                                       [&](const auto& known) { return known.type == entry.type; });
      if (!offered) entries.push_back(entry);
    }
  }
  if (entries.empty()) {
    clearContents();
    return;
  }
  own(std::move(entries));
}

void WaylandClipboard::own(std::vector<PasteboardEntry> entries) {
  dropSource();
  if (device_ == nullptr) return;
  source_ = zwlr_data_control_manager_v1_create_data_source(connection_->dataControlManager());
  zwlr_data_control_source_v1_add_listener(source_, &sourceListener, this);
  for (const PasteboardEntry& entry : entries) {
    zwlr_data_control_source_v1_offer(source_, entry.type.c_str());
  }
  sourceEntries_ = std::move(entries);
  setSelection(source_);
  connection_->flush();
  ++changeCount_;
}

void WaylandClipboard::setSelection(zwlr_data_control_source_v1* source) {
  if (kind_ == Selection::primary) {
    zwlr_data_control_device_v1_set_primary_selection(device_, source);
  } else {
    zwlr_data_control_device_v1_set_selection(device_, source);
  }
}

}  // namespace platform::desktop
