#pragma once

#include <QPointer>
#include <QPushButton>
#include <QShortcut>

namespace quorvel {

// The keys that reach the window's commands whatever they are titled: Alt+C and Alt+P the
// two command buttons, Esc the Cancel button.
class CommandKeys {
public:
    enum class Command { first, second };

    // Binds Alt+C and Alt+P on `window`, not on the buttons, so that no retitle can lose
    // them; a key clicks its button only while the button is shown and enabled.
    void bind(QWidget* window, QPushButton* first, QPushButton* second);
    // Titles the button of `command`. A title's own Alt+C is the button's: the window's
    // key steps aside, which would make it ambiguous.
    void setTitle(Command command, QPushButton* button, const QString& title,
                  const QString& tip) const;
    // Titles Cancel, and gives Esc back to it.
    static void setCancelTitle(QPushButton& button, const QString& title);

private:
    QPointer<QShortcut> first_;
    QPointer<QShortcut> second_;
};

}  // namespace quorvel
