#pragma once

#include "engine/Job.h"

#include <QString>
#include <QWidget>

namespace quorvel {

// What the user wants when closing the window while a job runs.
enum class CloseAnswer { keepWorking, cancelAndQuit, quitWhenDone };

// The question, in the words of the job that runs: what it is, and what Cancel and Quit
// and Quit When Done each do to it.
struct CloseQuestion {
    QString text;
    QString informative;
};

// `name` is the file or folder the job works on, as the window names it.
CloseQuestion closeQuestionFor(JobKind kind, const QString& name);

// Asks it with a message box over the window; Escape keeps working.
CloseAnswer askBeforeClosing(QWidget* window, const CloseQuestion& question);

}  // namespace quorvel
