/*
 * Builds the question shown when the window is closed during a job, and turns the button pressed
 * into an answer. The wording is chosen by the kind of job in two switches, one for what is
 * running and one for what cancelling would do to it, and closeQuestionFor() joins them with a
 * sentence common to all kinds. Nothing here stops a job or quits; the caller acts on the answer.
 */
#include "CloseQuestion.h"

#include <QMessageBox>
#include <QPushButton>

namespace quorvel {
namespace {

// What Cancel and Quit does to the job, before Quorvel quits.
QString whatACancelDoes(JobKind kind)
{
    // No default: the compiler names a kind left out.
    switch (kind) {
    case JobKind::splitACopy:
        return QMessageBox::tr("Cancel and Quit stops the split and removes the parts written "
                               "so far; the file stays as it was.");
    // A resumed split shares this text with a split in place, as cancelling either leaves a folder
    // of parts that can be taken up again.
    case JobKind::splitInPlace:
    case JobKind::resumeSplit:
        return QMessageBox::tr("Cancel and Quit stops the split at a safe point: the file stays "
                               "in its folder of parts, where Resume Split or Restore File goes "
                               "on from.");
    case JobKind::joinACopy:
        return QMessageBox::tr("Cancel and Quit stops the join and removes the file written so "
                               "far; the parts stay as they were.");
    case JobKind::joinInPlace:
        return QMessageBox::tr("Cancel and Quit stops the join at a safe point: the file stays "
                               "in the folder, with the parts not yet joined.");
    case JobKind::compare:
        return QMessageBox::tr("Cancel and Quit stops the comparison, which changes nothing.");
    }
    // Reached only by a value outside the enumeration; the question then lacks this sentence but
    // can still be asked.
    return {};
}

// Copy and in-place jobs read alike here, because the difference matters only to what a cancel
// leaves behind.
QString whatRuns(JobKind kind, const QString& name)
{
    switch (kind) {
    case JobKind::splitACopy:
    case JobKind::splitInPlace: return QMessageBox::tr("%1 is being split.").arg(name);
    case JobKind::resumeSplit: return QMessageBox::tr("The split of %1 is resuming.").arg(name);
    case JobKind::joinACopy:
    case JobKind::joinInPlace: return QMessageBox::tr("%1 is being joined.").arg(name);
    case JobKind::compare: return QMessageBox::tr("%1 is being compared with a file.").arg(name);
    }
    return {};
}

}  // namespace

CloseQuestion closeQuestionFor(JobKind kind, const QString& name)
{
    return {whatRuns(kind, name),
            whatACancelDoes(kind) + ' ' +
                QMessageBox::tr("Quit When Done lets it finish, then quits; Keep Working "
                                "leaves it running.")};
}

CloseAnswer askBeforeClosing(QWidget* window, const CloseQuestion& question)
{
    // No standard buttons are requested, so the three added below are the only ones.
    QMessageBox box(QMessageBox::Question, QMessageBox::tr("Quit Quorvel?"), question.text,
                    QMessageBox::NoButton, window);
    box.setInformativeText(question.informative);
    QPushButton* keep = box.addButton(QMessageBox::tr("&Keep Working"), QMessageBox::RejectRole);
    QPushButton* cancel = box.addButton(QMessageBox::tr("&Cancel and Quit"),
                                        QMessageBox::DestructiveRole);
    QPushButton* whenDone = box.addButton(QMessageBox::tr("&Quit When Done"),
                                          QMessageBox::AcceptRole);
    // Enter and Escape both land on the choice that changes nothing, so a hasty key press cannot
    // stop the job.
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    // Blocks the caller but runs an event loop of its own, so timers and queued events are still
    // handled and the job may end while the question is open.
    box.exec();
    if (box.clickedButton() == cancel)
        return CloseAnswer::cancelAndQuit;
    if (box.clickedButton() == whenDone)
        return CloseAnswer::quitWhenDone;
    // Covers the remaining button and any dismissal of the box without a choice.
    return CloseAnswer::keepWorking;
}

}  // namespace quorvel
