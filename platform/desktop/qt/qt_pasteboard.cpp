#include "platform/desktop/qt/qt_pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QObject>

#include <xcb/xcb.h>

#include <string_view>
#include <unordered_set>

#include "platform/desktop/x11/x11_selection_probe.h"
#include "platform/desktop/x11/x11_selection_snapshot.h"

namespace platform::desktop {

namespace {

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
  if (!snapshot_) probe_.reset();
}

QtPasteboard::~QtPasteboard() = default;

std::unique_ptr<QtPasteboard> QtPasteboard::primarySelection(std::chrono::milliseconds patience) {
  if (!QGuiApplication::clipboard()->supportsSelection()) return nullptr;
  return std::unique_ptr<QtPasteboard>(new QtPasteboard(true, patience));
}

PasteboardContents QtPasteboard::contents() {
  if (snapshot_ && !ownedHere()) return snapshot_->take(false);
  return heldByQt();
}

std::optional<std::string> QtPasteboard::string() {
  if (snapshot_ && !ownedHere()) return snapshot_->take(true).text;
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
