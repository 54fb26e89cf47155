#pragma once

#include <QString>
#include <functional>

namespace quorvel {

// Tells the desktop's notification service (org.freedesktop.Notifications) a summary and
// a body, without waiting for it. Clicking the notification calls `activated` (the window
// raises itself). Where no session bus runs, or the build has no D-Bus, nothing happens
// and nothing is reported: a notification is a courtesy.
void sendDesktopNotification(const QString& summary, const QString& body,
                             std::function<void()> activated);

// The icon the notification names: the installed theme's, or else a picture of the
// window's own icon saved for the service to read; empty where neither can be had.
QString notificationIcon();

}  // namespace quorvel
