#pragma once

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

namespace platform::input::wayland {
class WaylandSeatConnection;
}

namespace platform::desktop {

class WaylandEventPump;

// The seat's clipboard through the compositor's data-control protocol, which the wlroots family
// and KDE Plasma offer. An X11 client cannot take its place in a Wayland session: XWayland hands
// an X client the Wayland clipboard only while an X11 window has the focus, so during a paste into
// a Wayland window the user's clipboard could not be saved, nor given back. Transfers run over
// pipes; a reader that does not answer within kTransferTimeLimit, or data beyond kMaxBytes, is
// left out. Main thread only (the compositor's requests are served from its event loop).
class WaylandClipboard : public Pasteboard {
 public:
  static constexpr int kTransferTimeLimitMs = 1000;
  static constexpr std::size_t kMaxBytes = 64 * 1024 * 1024;

  // None when the compositor offers no data control (GNOME's does not).
  static std::unique_ptr<WaylandClipboard> open(
      std::unique_ptr<input::wayland::WaylandSeatConnection> connection);
  ~WaylandClipboard() override;

  std::int64_t changeCount() override { return changeCount_; }
  std::vector<PasteboardItem> items() override;
  std::optional<std::string> string() override;
  void clearContents() override;
  void setString(std::string_view text) override;
  void writeItems(const std::vector<PasteboardItem>& items) override;

  // The protocol's events, from its C listeners.
  void offerMade(zwlr_data_control_offer_v1* offer);
  void offerTyped(zwlr_data_control_offer_v1* offer, const char* type);
  void selectionChanged(zwlr_data_control_offer_v1* offer);
  void deviceFinished();
  void sendRequested(zwlr_data_control_source_v1* source, const char* type, int fd);
  void sourceCancelled(zwlr_data_control_source_v1* source);

 private:
  WaylandClipboard(std::unique_ptr<input::wayland::WaylandSeatConnection> connection,
                   zwlr_data_control_device_v1* device);

  // Brings the selection up to date before it is read.
  void sync();
  // The entries of the clipboard: ours while we own it, else read from the offer.
  std::vector<PasteboardEntry> entries(bool textOnly);
  std::optional<std::vector<std::uint8_t>> receive(zwlr_data_control_offer_v1* offer,
                                                   const std::string& type);
  void own(std::vector<PasteboardEntry> entries);
  void dropSource();

  std::unique_ptr<input::wayland::WaylandSeatConnection> connection_;
  zwlr_data_control_device_v1* device_;
  std::unique_ptr<WaylandEventPump> pump_;
  // Offers the compositor introduced, with their types, and the one that is the selection.
  std::map<zwlr_data_control_offer_v1*, std::vector<std::string>> offers_;
  zwlr_data_control_offer_v1* selection_ = nullptr;
  // What we put on the clipboard, while it is ours.
  zwlr_data_control_source_v1* source_ = nullptr;
  std::vector<PasteboardEntry> sourceEntries_;
  std::int64_t changeCount_ = 0;
};

}  // namespace platform::desktop
