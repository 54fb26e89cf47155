#include "CommandKeys.h"

namespace quorvel {
namespace {

// The two commands keep Alt+C and Alt+P whatever they are titled. A title that has no such
// letter underlines one of its own, which works too.
const QKeySequence kFirstCommandKey(Qt::ALT | Qt::Key_C);
const QKeySequence kSecondCommandKey(Qt::ALT | Qt::Key_P);
// Esc is Cancel's own key, so that a screen reader names it with the button; a title sets
// the mnemonic of its own, so the key is given again after each.
const QKeySequence kCancelKey(Qt::Key_Escape);

QShortcut* bindKey(QWidget* window, const QKeySequence& key, QPushButton* target)
{
    auto* shortcut = new QShortcut(key, window);
    QObject::connect(shortcut, &QShortcut::activated, window,
                     [button = QPointer<QPushButton>(target)] {
                         if (button && button->isVisible() && button->isEnabled())
                             button->animateClick();
                     });
    return shortcut;
}

}  // namespace

void CommandKeys::bind(QWidget* window, QPushButton* first, QPushButton* second)
{
    first_ = bindKey(window, kFirstCommandKey, first);
    second_ = bindKey(window, kSecondCommandKey, second);
}

void CommandKeys::setTitle(Command command, QPushButton* button, const QString& title,
                           const QString& tip) const
{
    if (!button)
        return;
    button->setText(title);
    button->setToolTip(tip);
    if (QShortcut* key = command == Command::first ? first_ : second_)
        key->setEnabled(QKeySequence::mnemonic(title) != key->key());
}

void CommandKeys::setCancelTitle(QPushButton& button, const QString& title)
{
    button.setText(title);
    button.setShortcut(kCancelKey);
}

}  // namespace quorvel
