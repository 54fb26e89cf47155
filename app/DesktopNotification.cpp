#include "DesktopNotification.h"

#ifdef QUORVEL_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QStringList>
#include <QVariantMap>
#include <cstdlib>
#endif

namespace quorvel {

#ifdef QUORVEL_HAVE_DBUS
namespace {

// A session bus is there when the session names one or its usual socket exists; asking
// the bus library otherwise would start one of its own through an X11 autolaunch.
bool sessionBusExists()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && *runtime && QFileInfo::exists(QString::fromLocal8Bit(runtime) + "/bus");
}

}  // namespace

void sendDesktopNotification(const QString& summary, const QString& body)
{
    if (!sessionBusExists())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage notify = QDBusMessage::createMethodCall("org.freedesktop.Notifications",
                                                         "/org/freedesktop/Notifications",
                                                         "org.freedesktop.Notifications", "Notify");
    // Application name, no notification to replace, icon, summary, body, no actions, no
    // hints, the server's own timeout.
    notify << QStringLiteral("Quorvel") << uint(0) << QStringLiteral("quorvel") << summary << body
           << QStringList() << QVariantMap() << int(-1);
    bus.send(notify);
}
#else
void sendDesktopNotification(const QString&, const QString&)
{
}
#endif

}  // namespace quorvel
