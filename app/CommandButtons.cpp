/*
 * Switches one set of buttons between three groups of commands and remembers which group is shown.
 * load() must run first, as it saves the window's own titles for show() to put back. After that
 * show() sets titles and visibility, and setEnabled() decides what can be pressed, using the group
 * that show() recorded. The File menu's job actions follow the group as well, including those
 * added later.
 */
#include "CommandButtons.h"

#include "WindowSettings.h"

namespace quorvel {

void CommandButtons::load(QWidget* window)
{
    if (window)
        keys_.bind(window, first.get(), second.get());
    if (first) {
        // Saved before show() first retitles the button; read any later, a join or resume title
        // could be kept as the one for a file.
        copyTitle_ = first.get()->text();
        copyTip_ = first.get()->toolTip();
    }
    if (copyTo) {
        copyToTitle_ = copyTo.get()->text();
        copyToTip_ = copyTo.get()->toolTip();
    }
    if (second) {
        inPlaceTitle_ = second.get()->text();
        inPlaceTip_ = second.get()->toolTip();
    }
    if (QCheckBox* box = verify.get()) {
        // Set before the signal is connected, so restoring the saved choice doesn't write it
        // straight back to the settings.
        box->setChecked(windowSettings::verifiesAfterWriting());
        QObject::connect(box, &QCheckBox::toggled, box, &windowSettings::setVerifiesAfterWriting);
    }
}

QAction* CommandButtons::jobAction(JobKind kind) const
{
    for (const auto& [actionKind, action] : jobActions_) {
        if (actionKind == kind)
            return action.get();
    }
    // A kind for which no action was added gives null, so callers have to test the result.
    return nullptr;
}

void CommandButtons::addJobAction(JobKind kind, QAction* action)
{
    jobActions_.emplace_back(kind, Control<QAction>(action));
    // An action added after a folder was chosen would have missed show(), so it takes its state
    // from the commands shown now.
    action->setEnabled(commands_ == Commands::joins);
}

void CommandButtons::setJobActionsEnabled(bool enabled) const
{
    for (const auto& [actionKind, action] : jobActions_)
        action.setEnabled(enabled);
}

void CommandButtons::setTitle(CommandKeys::Command command, const QString& title,
                              const QString& tip) const
{
    keys_.setTitle(command, command == CommandKeys::Command::first ? first.get() : second.get(),
                   title, tip);
}

// Its title's Alt+T is its own key, whatever it is titled.
void CommandButtons::setCopyToTitle(const QString& title, const QString& tip) const
{
    copyTo.setText(title);
    copyTo.ifThere([&tip](QPushButton& button) { button.setToolTip(tip); });
}

void CommandButtons::show(Commands commands)
{
    using Command = CommandKeys::Command;
    // Recorded here because setEnabled() and addJobAction() depend on it. The first two buttons
    // are not enabled or disabled by this method, so a caller follows it with setEnabled().
    commands_ = commands;
    switch (commands) {
    case Commands::splits:
        setTitle(Command::first, copyTitle_, copyTip_);
        setCopyToTitle(copyToTitle_, copyToTip_);
        setTitle(Command::second, inPlaceTitle_, inPlaceTip_);
        break;
    case Commands::joins:
        setTitle(Command::first, QObject::tr("Join a &Copy"),
                 QObject::tr("Write the file beside the folder and keep the parts. Needs the "
                             "file's size free."));
        setCopyToTitle(QObject::tr("Join a Copy &To…"),
                       QObject::tr("Write the file into a folder you choose, such as one on the "
                                   "computer for a card's parts. Needs the file's size free "
                                   "there."));
        setTitle(Command::second, QObject::tr("Join in &Place"),
                 QObject::tr("Turn the parts back into the file itself. Needs one part's "
                             "worth free."));
        break;
    // The third button gets no title in this case, since it is hidden below.
    case Commands::resumeOrRestore:
        setTitle(Command::first, QObject::tr("&Resume Split"),
                 QObject::tr("Finish the split that stopped, from the parts in the folder "
                             "(Alt+R or Alt+C)."));
        setTitle(Command::second, QObject::tr("R&estore File"),
                 QObject::tr("Join the parts back into the file in place, undoing the split "
                             "(Alt+E or Alt+P)."));
        break;
    }
    // A copy into a chosen folder is offered for a file and a complete folder, not for one
    // left midway; a join reads back what it wrote as a copy does, a resume has no copy to
    // read back.
    setJobActionsEnabled(commands == Commands::joins);
    copyTo.setHidden(commands == Commands::resumeOrRestore);
    verify.setHidden(commands == Commands::resumeOrRestore);
}

void CommandButtons::setEnabled(bool enabled, bool restoreBlocked) const
{
    first.setEnabled(enabled);
    // The block counts only while this button restores: with resume shown, enabled and blocked,
    // the first button is on and this one off, whereas for a join the block is ignored.
    second.setEnabled(enabled && !(commands_ == Commands::resumeOrRestore && restoreBlocked));
    copyTo.setEnabled(enabled);
}

bool CommandButtons::verifying() const
{
    const QCheckBox* box = verify.get();
    // isHidden() tells whether the box itself was hidden, so a box in a window not yet on screen
    // still counts. A box hidden for a resume keeps its check mark but reads as off.
    return box && !box->isHidden() && box->isChecked();
}

}  // namespace quorvel
