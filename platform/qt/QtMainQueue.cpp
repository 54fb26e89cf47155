#include "QtMainQueue.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace quorvel {

void QtMainQueue::post(std::function<void()> task)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
}

}  // namespace quorvel
