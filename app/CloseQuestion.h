#pragma once

#include <QWidget>

namespace quorvel {

// What the user wants when closing the window while a split runs.
enum class CloseAnswer { keepWorking, cancelAndQuit, quitWhenDone };

// Asks it with a message box over the window; Escape keeps working.
CloseAnswer askBeforeClosing(QWidget* window);

}  // namespace quorvel
