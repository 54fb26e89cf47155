#pragma once

#include "CommandKeys.h"
#include "Control.h"
#include "engine/Job.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <utility>
#include <vector>

namespace quorvel {

// What the two command buttons run, and so what they are titled.
enum class Commands { splits, joins, resumeOrRestore };

// The window's commands as the user meets them: the two command buttons, titled for what
// is chosen and reached by their keys; Split a Copy To… (Join a Copy To… for a complete
// folder) and "Verify after writing", offered where they apply; and the File menu's entries of the
// jobs the engine adds, offered for a complete folder only.
class CommandButtons {
public:
    Control<QPushButton> first;
    Control<QPushButton> second;
    Control<QPushButton> copyTo;
    Control<QCheckBox> verify;

    // Once the controls are given: keeps the titles the window gives the buttons for a
    // file, binds their keys on `window` and sets "Verify after writing" as it was left.
    void load(QWidget* window);
    QAction* jobAction(JobKind kind) const;
    void addJobAction(JobKind kind, QAction* action);
    void setJobActionsEnabled(bool enabled) const;

    Commands commands() const { return commands_; }
    void show(Commands commands);
    // Restore File is not offered while `restoreBlocked`.
    void setEnabled(bool enabled, bool restoreBlocked) const;
    // "Verify after writing" is offered and checked.
    bool verifying() const;

private:
    void setTitle(CommandKeys::Command command, const QString& title, const QString& tip) const;
    void setCopyToTitle(const QString& title, const QString& tip) const;

    CommandKeys keys_;
    std::vector<std::pair<JobKind, Control<QAction>>> jobActions_;
    Commands commands_ = Commands::splits;
    // The titles and tips of the three for a file, as the window has them.
    QString copyTitle_, copyTip_, copyToTitle_, copyToTip_, inPlaceTitle_, inPlaceTip_;
};

}  // namespace quorvel
