#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/pasteboard.h"

struct zwlr_data_control_device_v1;
struct zwlr_data_control_offer_v1;
struct zwlr_data_control_source_v1;

namespace platform::wayland {
class WaylandConnection;
}

namespace platform::desktop {

// The seat's clipboard, or its primary selection, through the compositor's data-control
// protocol, which the wlroots family and KDE Plasma offer (the primary selection from its version
// 2 on, sway 1.7's). An X11 client cannot take its place in a Wayland session: XWayland hands an
// X client the Wayland clipboard only while an X11 window has the focus, so during a paste into a
// Wayland window the user's clipboard could not be saved, nor given back; and an X client cannot
// take the primary selection while a Wayland client holds it. What we set reads back as ours only
// once the compositor has made it the selection: a claim it cancelled, or never confirmed, reads
// back as whatever the selection holds instead; whether it serves ours is known from the events the
// compositor sent, read by the event loop, without a round trip. Transfers run over pipes: a read
// of the selection ends within kPasteboardReadLimit however many types it offers, its text read
// first; another type not given within kPasteboardTypePatience, or any beyond kMaxBytes, is left
// out, and a reader of ours is served for kTransferTimeLimitMs at most. Main thread only (the
// compositor's requests are served from its event loop).
class WaylandClipboard : public Pasteboard {
 public:
  static constexpr int kTransferTimeLimitMs = 1000;
  static constexpr std::size_t kMaxBytes = 64 * 1024 * 1024;

  enum class Selection { clipboard, primary };

  // None when the compositor offers no data control (GNOME's does not), or, for the primary
  // selection, only a version of it without one.
  static std::unique_ptr<WaylandClipboard> open(
      std::shared_ptr<::platform::wayland::WaylandConnection> connection,
      Selection selection = Selection::clipboard);
  ~WaylandClipboard() override;

  std::int64_t changeCount() override { return changeCount_; }
  using Pasteboard::contents;
  PasteboardContents contents(Deadline deadline) override;
  std::optional<std::string> string() override;
  bool serves(std::string_view text) override;
  bool textTaken() override { return textTaken_; }
  void clearContents() override;
  void setString(std::string_view text) override;
  void writeItems(const std::vector<PasteboardItem>& items) override;

  // The protocol's events, from its C listeners.
  void offerMade(zwlr_data_control_offer_v1* offer);
  void offerTyped(zwlr_data_control_offer_v1* offer, const char* type);
  void selectionChanged(Selection selection, zwlr_data_control_offer_v1* offer);
  void deviceFinished();
  void sendRequested(zwlr_data_control_source_v1* source, const char* type, int fd);
  void sourceCancelled(zwlr_data_control_source_v1* source);

 private:
  WaylandClipboard(std::shared_ptr<::platform::wayland::WaylandConnection> connection,
                   zwlr_data_control_device_v1* device, Selection selection);

  // Brings the selection up to date before it is read, until `deadline` at most.
  void sync(std::chrono::steady_clock::time_point deadline);
  // The content of the clipboard (its text alone, with `textOnly`): ours while we own it, else
  // read from the offer.
  PasteboardContents read(bool textOnly, Deadline deadline);
  std::optional<std::vector<std::uint8_t>> receive(zwlr_data_control_offer_v1* offer,
                                                   const std::string& type,
                                                   std::chrono::steady_clock::time_point deadline);
  void own(std::vector<PasteboardEntry> entries);
  void setSelection(zwlr_data_control_source_v1* source);
  void dropSource();

  std::shared_ptr<::platform::wayland::WaylandConnection> connection_;
  zwlr_data_control_device_v1* device_;
  Selection kind_;
  // Offers the compositor introduced, with their types, and the one that is the selection.
  std::map<zwlr_data_control_offer_v1*, std::vector<std::string>> offers_;
  zwlr_data_control_offer_v1* selection_ = nullptr;
  // What we put on the clipboard, while it is ours, and whether the compositor has made it the
  // selection since (the selection event that follows our request).
  zwlr_data_control_source_v1* source_ = nullptr;
  std::vector<PasteboardEntry> sourceEntries_;
  bool claimConfirmed_ = false;
  // Whether the compositor asked for the text of what we own now.
  bool textTaken_ = false;
  std::int64_t changeCount_ = 0;
};

}  // namespace platform::desktop
