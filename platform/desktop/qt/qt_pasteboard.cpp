#include "platform/desktop/qt/qt_pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QObject>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

#include "platform/desktop/selection_meta_types.h"
#include "platform/desktop/x11/x11_selection_probe.h"
#include "platform/desktop/x11/x11_selection_reader.h"

namespace platform::desktop {

namespace {

using Clock = std::chrono::steady_clock;

QClipboard::Mode modeOf(bool primary) {
  return primary ? QClipboard::Selection : QClipboard::Clipboard;
}

// The forms of plain text an X11 owner offers that Qt makes again from its "text/plain" when it
// writes the content back: the text is read once, from the best of them, as "text/plain".
constexpr std::array<std::string_view, 4> kTextSources{"UTF8_STRING", "text/plain;charset=utf-8",
                                                       "STRING", "text/plain"};
constexpr std::array<std::string_view, 5> kTextFormsQtMakes{"UTF8_STRING", "STRING", "TEXT",
                                                            "COMPOUND_TEXT", "text/plain"};

bool isAmong(std::string_view name, const auto& names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::vector<std::uint8_t> bytesOf(const QByteArray& bytes) {
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// A type to read from an X11 owner, and the name it is kept under.
struct Wanted {
  const X11SelectionReader::Target* target;
  std::string type;
};

// What to read of `targets`, in the owner's order: the text once, as "text/plain", where it comes,
// and with `textOnly` nothing else; the meta-types never.
std::vector<Wanted> wantedOf(const std::vector<X11SelectionReader::Target>& targets,
                             bool textOnly) {
  const X11SelectionReader::Target* text = nullptr;
  for (std::string_view source : kTextSources) {
    for (const X11SelectionReader::Target& target : targets) {
      if (text == nullptr && target.name == source) text = &target;
    }
  }
  std::vector<Wanted> wanted;
  bool textPlaced = false;
  for (const X11SelectionReader::Target& target : targets) {
    if (isSelectionMetaType(target.name)) continue;
    const bool textForm =
        isAmong(target.name, kTextSources) || isAmong(target.name, kTextFormsQtMakes);
    if (textForm && text != nullptr && !textPlaced) {
      wanted.push_back(Wanted{text, std::string(kPlainTextType)});
      textPlaced = true;
    }
    if (textOnly || isAmong(target.name, kTextFormsQtMakes)) continue;
    wanted.push_back(Wanted{&target, target.name});
  }
  return wanted;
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
  if (probe_) reader_ = X11SelectionReader::open(x11->display(), selection);
  if (!reader_) probe_.reset();
}

QtPasteboard::~QtPasteboard() = default;

std::unique_ptr<QtPasteboard> QtPasteboard::primarySelection(std::chrono::milliseconds patience) {
  if (!QGuiApplication::clipboard()->supportsSelection()) return nullptr;
  return std::unique_ptr<QtPasteboard>(new QtPasteboard(true, patience));
}

PasteboardContents QtPasteboard::contents() {
  if (reader_ && !ownedHere()) return readFromOwner(false);
  return heldByQt();
}

std::optional<std::string> QtPasteboard::string() {
  if (reader_ && !ownedHere()) return readFromOwner(true).text;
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

PasteboardContents QtPasteboard::readFromOwner(bool textOnly) {
  const Clock::time_point deadline = Clock::now() + kPasteboardReadLimit;
  const auto patience = [deadline] {
    return std::min(deadline, Clock::now() + kPasteboardTypePatience);
  };
  PasteboardContents found;
  const std::optional<std::vector<X11SelectionReader::Target>> targets =
      reader_->targets(patience());
  if (!targets) {
    found.unanswered.emplace_back("TARGETS");
    return found;
  }
  PasteboardItem item;
  for (const Wanted& wanted : wantedOf(*targets, textOnly)) {
    // One type that is not answered costs its patience, and the next is asked all the same.
    X11SelectionReader::Answer answer;
    if (Clock::now() < deadline) answer = reader_->convert(wanted.target->atom, patience());
    if (answer.outcome == X11SelectionReader::Outcome::late) {
      found.unanswered.push_back(wanted.type);
      continue;
    }
    if (answer.outcome == X11SelectionReader::Outcome::refused || answer.data.empty()) continue;
    if (wanted.type == kPlainTextType) {
      QByteArray text(reinterpret_cast<const char*>(answer.data.data()),
                      static_cast<qsizetype>(answer.data.size()));
      // STRING is Latin-1; every other form UTF-8.
      if (wanted.target->name == "STRING") text = QString::fromLatin1(text).toUtf8();
      found.text = text.toStdString();
      answer.data = bytesOf(text);
    }
    item.entries.push_back(PasteboardEntry{wanted.type, std::move(answer.data)});
  }
  if (!textOnly && !item.entries.empty()) found.items.push_back(std::move(item));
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
