#include "DesktopNotification.h"

#include "ApplicationIcon.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>
#include <QStandardPaths>

#ifdef QUORVEL_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <cstdlib>
#endif

namespace quorvel {

QString notificationIcon()
{
    if (QIcon::hasThemeIcon(QStringLiteral("quorvel")))
        return QStringLiteral("quorvel");
    // Not installed: the service reads a file, so the icon drawn into the cache serves.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    QString path = folder + QStringLiteral("/quorvel-notification.png");
    if (!QFileInfo::exists(path) && !applicationIcon().pixmap(QSize(128, 128)).save(path))
        return {};
    return path;
}

#ifdef QUORVEL_HAVE_DBUS
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

// A session bus is there when the session names one or its usual socket exists; asking
// the bus library otherwise would start one of its own through an X11 autolaunch.
bool sessionBusExists()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && *runtime && QFileInfo::exists(QString::fromLocal8Bit(runtime) + "/bus");
}

// Hears the service's answers: which notification was clicked, which went away.
class NotificationReplies : public QObject {
    Q_OBJECT
public:
    explicit NotificationReplies(QDBusConnection bus)
    {
        bus.connect(kService, kPath, kInterface, "ActionInvoked", this,
                    SLOT(actionInvoked(uint, QString)));
        bus.connect(kService, kPath, kInterface, "NotificationClosed", this,
                    SLOT(notificationClosed(uint, uint)));
    }
    void expect(uint id, const std::function<void()>& activated) { waiting_.insert(id, activated); }

public slots:
    void actionInvoked(uint id, const QString& action)
    {
        if (action == QLatin1String("default") && waiting_.contains(id))
            waiting_.take(id)();
    }
    void notificationClosed(uint id, uint) { waiting_.remove(id); }

private:
    QHash<uint, std::function<void()>> waiting_;
};

NotificationReplies& replies(const QDBusConnection& bus)
{
    static auto* heard = new NotificationReplies(bus);
    return *heard;
}

}  // namespace

void sendDesktopNotification(const QString& summary, const QString& body,
                             std::function<void()> activated)
{
    if (!sessionBusExists())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    NotificationReplies& heard = replies(bus);
    QDBusMessage notify = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
    // Application name, no notification to replace, icon, summary, body, the default
    // action (a click on the notification), the desktop entry as a hint, the server's own
    // timeout.
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("quorvel"));
    notify << QStringLiteral("Quorvel") << uint(0) << notificationIcon() << summary << body
           << QStringList{QStringLiteral("default"), QObject::tr("Show Quorvel")} << hints
           << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(notify), &heard);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &heard,
                     [&heard, activated = std::move(activated)](QDBusPendingCallWatcher* call) {
                         const QDBusPendingReply<uint> reply = *call;
                         if (reply.isValid() && activated)
                             heard.expect(reply.value(), activated);
                         call->deleteLater();
                     });
}
#else
void sendDesktopNotification(const QString&, const QString&, std::function<void()>)
{
}
#endif

}  // namespace quorvel

#ifdef QUORVEL_HAVE_DBUS
#include "DesktopNotification.moc"
#endif
