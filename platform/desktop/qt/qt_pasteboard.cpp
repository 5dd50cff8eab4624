#include "platform/desktop/qt/qt_pasteboard.h"

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMimeData>
#include <QObject>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <span>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "platform/desktop/x11/x11_clipboard_manager.h"
#include "platform/desktop/x11/x11_selection_probe.h"
#include "platform/desktop/x11/x11_selection_snapshot.h"

namespace platform::desktop {

// Sees each request for a selection that Qt's connection receives, before Qt answers it;
// `requested` answers it itself where it returns true.
class SelectionRequestFilter : public QAbstractNativeEventFilter {
 public:
  SelectionRequestFilter(std::uint32_t selection,
                         std::function<bool(const xcb_selection_request_event_t&)> requested)
      : selection_(selection), requested_(std::move(requested)) {
    qGuiApp->installNativeEventFilter(this);
  }
  ~SelectionRequestFilter() override {
    if (qGuiApp != nullptr) qGuiApp->removeNativeEventFilter(this);
  }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST) return false;
    const auto* request = static_cast<const xcb_selection_request_event_t*>(message);
    return request->selection == selection_ && requested_(*request);
  }

 private:
  std::uint32_t selection_;
  std::function<bool(const xcb_selection_request_event_t&)> requested_;
};

namespace {

// The forms of text an X client asks an owner for.
constexpr std::array<const char*, 6> kTextTargets{
    "UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING", "TEXT", "COMPOUND_TEXT"};

std::vector<std::uint32_t> atomsOf(xcb_connection_t* connection,
                                   std::span<const char* const> names) {
  std::vector<xcb_intern_atom_cookie_t> cookies;
  for (const char* name : names) {
    cookies.push_back(
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name));
  }
  std::vector<std::uint32_t> atoms;
  for (const xcb_intern_atom_cookie_t cookie : cookies) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    atoms.push_back(reply != nullptr ? reply->atom : XCB_ATOM_NONE);
    std::free(reply);
  }
  return atoms;
}

QClipboard::Mode modeOf(bool primary) {
  return primary ? QClipboard::Selection : QClipboard::Clipboard;
}

std::vector<std::uint8_t> bytesOf(const QByteArray& bytes) {
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace

QtPasteboard::QtPasteboard(std::chrono::milliseconds patience) : QtPasteboard(false, patience) {}

QtPasteboard::QtPasteboard(bool primary, std::chrono::milliseconds patience)
    : clipboard_(QGuiApplication::clipboard()),
      primary_(primary),
      context_(std::make_unique<QObject>()) {
  QObject::connect(clipboard_, &QClipboard::changed, context_.get(), [this](QClipboard::Mode mode) {
    if (mode == modeOf(primary_) && !writing_) ++changeCount_;
  });
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr || x11->display() == nullptr) return;
  const xcb_setup_t* setup = xcb_get_setup(x11->connection());
  resourceBase_ = setup->resource_id_base;
  resourceMask_ = setup->resource_id_mask;
  const char* selection = primary ? "PRIMARY" : "CLIPBOARD";
  probe_ = X11SelectionProbe::open(x11->display(), selection, patience);
  if (probe_) snapshot_ = X11SelectionSnapshot::open(x11->display(), selection);
  if (!snapshot_) {
    probe_.reset();
    return;
  }
  const std::array<const char*, 1> selectionName{selection};
  selectionAtom_ = atomsOf(x11->connection(), selectionName).front();
  textTargets_ = atomsOf(x11->connection(), kTextTargets);
  requests_ = std::make_unique<SelectionRequestFilter>(
      selectionAtom_,
      [this](const xcb_selection_request_event_t& request) { return requested(request); });
}

bool QtPasteboard::requested(const xcb_selection_request_event_t& request) {
  const std::uint32_t requestor = request.requestor;
  const std::uint32_t target = request.target;
  if (std::find(textTargets_.begin(), textTargets_.end(), target) == textTargets_.end()) {
    return false;
  }
  // Qt answers a request for text with none where our content holds no text (a clipboard given
  // back without it): the requestor would paste nothing as if it were the text. It is refused.
  const QMimeData* data = clipboard_->mimeData(modeOf(primary_));
  if (data == nullptr || !data->hasText()) {
    refuse(request);
    return true;
  }
  // A clipboard manager, or any other client that reads every new content, takes nothing for the
  // user: only the window with the focus pastes. Windows of one client share the high bits of
  // their ids, which the server gives each client apart.
  const auto clientOf = [this](std::uint32_t window) { return window & ~resourceMask_; };
  const std::uint32_t focused = static_cast<std::uint32_t>(probe_->focusedWindow());
  if (focused != 0 ? clientOf(requestor) == clientOf(focused)
                   : clientOf(requestor) != resourceBase_) {
    textTaken_ = true;
  }
  return false;
}

void QtPasteboard::refuse(const xcb_selection_request_event_t& request) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_selection_notify_event_t notice{};
  notice.response_type = XCB_SELECTION_NOTIFY;
  notice.time = request.time;
  notice.requestor = request.requestor;
  notice.selection = request.selection;
  notice.target = request.target;
  notice.property = XCB_NONE;
  xcb_send_event(x11->connection(), 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&notice));
  xcb_flush(x11->connection());
}

void QtPasteboard::handOver() {
  // The protocol saves the clipboard alone: the primary selection is the user's current selection,
  // which ends with its owner.
  if (primary_ || !probe_ || !ownedHere()) return;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  X11ClipboardManager::saveClipboard(x11->display(), [] {
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
  });
}

QtPasteboard::~QtPasteboard() = default;

std::unique_ptr<QtPasteboard> QtPasteboard::primarySelection(std::chrono::milliseconds patience) {
  if (!QGuiApplication::clipboard()->supportsSelection()) return nullptr;
  return std::unique_ptr<QtPasteboard>(new QtPasteboard(true, patience));
}

PasteboardContents QtPasteboard::contents(Deadline deadline) {
  if (snapshot_ && !ownedHere()) return snapshot_->take(false, deadline);
  return heldByQt();
}

std::optional<std::string> QtPasteboard::string() {
  if (snapshot_ && !ownedHere()) {
    return snapshot_->take(true, std::chrono::steady_clock::now() + kPasteboardReadLimit).text;
  }
  const QMimeData* data = clipboard_->mimeData(modeOf(primary_));
  if (data == nullptr || !data->hasText()) return std::nullopt;
  return data->text().toStdString();
}

PasteboardContents QtPasteboard::heldByQt() {
  PasteboardContents found;
  const QMimeData* data = clipboard_->mimeData(modeOf(primary_));
  if (data == nullptr) return found;
  PasteboardItem item;
  for (const QString& format : data->formats()) {
    const QByteArray bytes = data->data(format);
    if (bytes.isEmpty()) continue;
    item.entries.push_back(PasteboardEntry{format.toStdString(), bytesOf(bytes)});
  }
  if (data->hasText()) found.text = data->text().toStdString();
  if (!item.entries.empty()) found.items.push_back(std::move(item));
  return found;
}

bool QtPasteboard::serves(std::string_view text) {
  if (!probe_) return string() == text;
  // Another owner's content is read only once ours is known to hold, so a failed claim costs no
  // transfer from an application that may be slow to answer.
  return ownedHere() && probe_->answered() && string() == text;
}

void QtPasteboard::wrote() {
  ++changeCount_;
  textTaken_ = false;
  if (probe_) probe_->ask();
}

bool QtPasteboard::ownedHere() {
  const std::uint32_t owner = probe_->owner();
  return owner != 0 && (owner & ~resourceMask_) == resourceBase_;
}

void QtPasteboard::clearContents() {
  writing_ = true;
  clipboard_->clear(modeOf(primary_));
  writing_ = false;
  wrote();
}

void QtPasteboard::setString(std::string_view text) {
  writing_ = true;
  clipboard_->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                      modeOf(primary_));
  writing_ = false;
  wrote();
}

void QtPasteboard::writeItems(const std::vector<PasteboardItem>& items) {
  auto data = std::make_unique<QMimeData>();
  // Looked up in a set: an owner may have offered thousands of types.
  std::unordered_set<std::string> written;
  for (const PasteboardItem& item : items) {
    for (const PasteboardEntry& entry : item.entries) {
      if (!written.insert(entry.type).second) continue;
      data->setData(QString::fromStdString(entry.type),
                    QByteArray(reinterpret_cast<const char*>(entry.data.data()),
                               static_cast<qsizetype>(entry.data.size())));
    }
  }
  writing_ = true;
  if (data->formats().isEmpty()) {
    clipboard_->clear(modeOf(primary_));
  } else {
    clipboard_->setMimeData(data.release(), modeOf(primary_));
  }
  writing_ = false;
  wrote();
}

}  // namespace platform::desktop
