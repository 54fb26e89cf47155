#pragma once

#include <QAccessible>
#include <mutex>

namespace quorvel {

// Makes accessibility tools meet every `View` through an `Interface` of its own, once per
// process, however many views are made.
template <class View, class Interface>
void installAccessibleFactory()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
            if (auto* view = qobject_cast<View*>(object))
                return new Interface(view);
            return nullptr;
        });
    });
}

}  // namespace quorvel
