/*
 * Puts the question in a modal box and turns the clicked button into a CloseAnswer. It cancels
 * nothing itself; acting on the answer is left to the caller. exec() runs an event loop of its
 * own, so other events are still handled while the box is open.
 */
#include "CloseQuestion.h"

#include <QMessageBox>
#include <QPushButton>

namespace quorvel {

CloseAnswer askBeforeClosing(QWidget* window)
{
    QMessageBox box(QMessageBox::Question, QMessageBox::tr("Quit Quorvel?"),
                    QMessageBox::tr("A split or a join is still running."), QMessageBox::NoButton,
                    window);
    box.setInformativeText(QMessageBox::tr(
        "Cancelled, a copy removes what it wrote, and a split or join in place stops at a safe "
        "point, leaving the file in its folder. Or Quorvel quits once the work is done."));
    QPushButton* keep = box.addButton(QMessageBox::tr("&Keep Working"), QMessageBox::RejectRole);
    QPushButton* cancel = box.addButton(QMessageBox::tr("&Cancel and Quit"),
                                        QMessageBox::DestructiveRole);
    QPushButton* whenDone = box.addButton(QMessageBox::tr("&Quit When Done"),
                                          QMessageBox::AcceptRole);
    // Enter and Escape both keep the work going, so a stray key ends nothing.
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.exec();
    if (box.clickedButton() == cancel)
        return CloseAnswer::cancelAndQuit;
    if (box.clickedButton() == whenDone)
        return CloseAnswer::quitWhenDone;
    return CloseAnswer::keepWorking;
}

}  // namespace quorvel
