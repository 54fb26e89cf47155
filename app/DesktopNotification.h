#pragma once

#include <QString>

namespace quorvel {

// Tells the desktop's notification service (org.freedesktop.Notifications) a summary and
// a body, without waiting for it. Where no session bus runs, or the build has no D-Bus,
// nothing happens and nothing is reported: a notification is a courtesy.
void sendDesktopNotification(const QString& summary, const QString& body);

}  // namespace quorvel
