#include "platform/desktop/testing/status_notifier_host.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDateTime>
#include <QStringList>
#include <QVariantMap>

#include <stdexcept>

namespace platform::desktop::testing {
namespace {

const QString kWatcherName = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");

// The id of the entry labelled `label` in one (ia{sv}av) layout node and its children, or -1.
int findEntry(const QDBusArgument& node, const QString& label) {
  int id = 0;
  QVariantMap properties;
  node.beginStructure();
  node >> id >> properties;
  int found = -1;
  QString shown = properties.value(QStringLiteral("label")).toString();
  shown.remove(QLatin1Char('_'));
  if (shown == label) found = id;
  node.beginArray();
  while (!node.atEnd()) {
    QDBusVariant child;
    node >> child;
    const int inChild = findEntry(child.variant().value<QDBusArgument>(), label);
    if (found < 0) found = inChild;
  }
  node.endArray();
  node.endStructure();
  return found;
}

}  // namespace

// Answers what an application asks the watcher: its properties and the item's registration.
class StatusNotifierHost::Watcher : public QDBusVirtualObject {
 public:
  std::optional<QString> item;

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const QString member = message.member();
    if (member == QStringLiteral("RegisterStatusNotifierItem")) {
      const QString named = message.arguments().value(0).toString();
      item = named.startsWith(QLatin1Char('/')) || named.isEmpty() ? message.service() : named;
      connection.send(message.createReply());
      return true;
    }
    if (member == QStringLiteral("RegisterStatusNotifierHost")) {
      connection.send(message.createReply());
      return true;
    }
    if (member == QStringLiteral("Get")) {
      connection.send(message.createReply(
          QVariant::fromValue(QDBusVariant(property(message.arguments().value(1).toString())))));
      return true;
    }
    if (member == QStringLiteral("GetAll")) {
      QVariantMap all;
      for (const char* name :
           {"IsStatusNotifierHostRegistered", "ProtocolVersion", "RegisteredStatusNotifierItems"})
        all.insert(QString::fromLatin1(name), property(QString::fromLatin1(name)));
      connection.send(message.createReply(all));
      return true;
    }
    return false;
  }

  // Qt's tray reads the watcher's properties through an interface built from this.
  QString introspect(const QString&) const override {
    return QStringLiteral(
        "<interface name=\"org.kde.StatusNotifierWatcher\">"
        "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" "
        "direction=\"in\"/></method>"
        "<method name=\"RegisterStatusNotifierHost\"><arg name=\"service\" type=\"s\" "
        "direction=\"in\"/></method>"
        "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
        "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
        "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
        "</interface>");
  }

 private:
  QVariant property(const QString& name) const {
    if (name == QStringLiteral("IsStatusNotifierHostRegistered")) return true;
    if (name == QStringLiteral("ProtocolVersion")) return 0;
    if (name == QStringLiteral("RegisteredStatusNotifierItems"))
      return item ? QStringList{*item} : QStringList{};
    return {};
  }
};

StatusNotifierHost::StatusNotifierHost(const QString& busAddress)
    : connection_(QDBusConnection::connectToBus(busAddress, QStringLiteral("sayl-tray-host"))),
      watcher_(std::make_unique<Watcher>()) {
  if (!connection_.isConnected()) throw std::runtime_error("the session bus cannot be reached");
  if (!connection_.registerVirtualObject(kWatcherPath, watcher_.get()) ||
      !connection_.registerService(kWatcherName))
    throw std::runtime_error("the status notifier watcher's name is taken");
}

StatusNotifierHost::~StatusNotifierHost() {
  connection_.unregisterService(kWatcherName);
  connection_.unregisterObject(kWatcherPath);
  QDBusConnection::disconnectFromBus(QStringLiteral("sayl-tray-host"));
}

std::optional<QString> StatusNotifierHost::item() const { return watcher_->item; }

bool StatusNotifierHost::click(const QString& label) {
  if (!watcher_->item) return false;
  QDBusMessage menuPath = QDBusMessage::createMethodCall(
      *watcher_->item, QStringLiteral("/StatusNotifierItem"),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  menuPath << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
  const QDBusMessage path = connection_.call(menuPath);
  if (path.type() != QDBusMessage::ReplyMessage) return false;
  const QString menu =
      path.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
  if (menu.isEmpty()) return false;

  QDBusMessage layoutCall = QDBusMessage::createMethodCall(*watcher_->item, menu, kMenuInterface,
                                                           QStringLiteral("GetLayout"));
  layoutCall << 0 << -1 << QStringList{};
  const QDBusMessage layout = connection_.call(layoutCall);
  if (layout.type() != QDBusMessage::ReplyMessage || layout.arguments().size() < 2) return false;
  const int id = findEntry(layout.arguments().value(1).value<QDBusArgument>(), label);
  if (id < 0) return false;

  QDBusMessage event = QDBusMessage::createMethodCall(*watcher_->item, menu, kMenuInterface,
                                                      QStringLiteral("Event"));
  event << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0))
        << static_cast<uint>(QDateTime::currentSecsSinceEpoch());
  return connection_.call(event).type() == QDBusMessage::ReplyMessage;
}

}  // namespace platform::desktop::testing
