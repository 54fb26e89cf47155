#include "QtMainQueue.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace quorvel {

void QtMainQueue::post(std::function<void()> task)
{
    // Once the application object is gone there is no main thread left to show anything.
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, std::move(task), Qt::QueuedConnection);
}

}  // namespace quorvel
