/*
 * Gives the view the static text role; QAccessibleWidget does the rest.
 */
#include "StatusLineAccessible.h"

#include "StatusLineView.h"

namespace quorvel {

StatusLineAccessible::StatusLineAccessible(StatusLineView* view)
    : QAccessibleWidget(view, QAccessible::StaticText)
{
}

}  // namespace quorvel
