#pragma once

#include "ChosenItem.h"
#include "Control.h"
#include "DetailLine.h"
#include "StatusLineView.h"
#include "WindowSentences.h"
#include "engine/Job.h"

#include <QString>

namespace quorvel {

// A job that writes, as the window started it.
struct EndedJob {
    JobKind kind;
    // The file or folder chosen for it.
    QString path;
    // A join in place that restores the file from an interrupted folder.
    bool restores;
    // Where Show in Folder goes: the folder of the parts, or the one the joined file is in.
    QString outputFolder;
};

// What the window shows once a job that writes has ended, from its outcome, in the
// window's words: what a completed job made, or else what is chosen next and what the
// job left. The running job's views, the title and the focus are the controller's.
class JobEndView {
public:
    JobEndView(const Control<StatusLineView>& status, ChosenItem& chosen, const DetailLine& detail)
        : status_(status), chosen_(chosen), detail_(detail)
    {
    }

    // What a completed job made, as the detail line says it, and where Show in Folder goes
    // from now on.
    struct Made {
        PathSentence detail;
        QString outputFolder;
    };
    Made showCompleted(const EndedJob& job, const JobOutcome& outcome) const;
    // After a job that did not complete, once its views are hidden.
    void returnToWaitingAfterFailure(const EndedJob& job, const JobOutcome& outcome) const;

private:
    const Control<StatusLineView>& status_;
    ChosenItem& chosen_;
    const DetailLine& detail_;
};

}  // namespace quorvel
