// SPDX-License-Identifier: MIT
#include "ApplicationIcon.h"

// Outside the namespace: the resource's registration function is declared at global scope.
// Calling it is also what keeps the linker from dropping the resource out of the static
// library.
static void registerResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace quorvel {

QIcon applicationIcon()
{
    registerResources();
    return QIcon::fromTheme(QStringLiteral("quorvel"),
                            QIcon(QStringLiteral(":/icons/quorvel.svg")));
}

}  // namespace quorvel
