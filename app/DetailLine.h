#pragma once

#include "Control.h"
#include "StatusLineView.h"
#include "WindowSentences.h"

#include <QPushButton>

namespace quorvel {

// The line under the status line, and Show in Folder beside it while what the line says
// has a folder to show. The line is hidden while it says nothing.
class DetailLine {
public:
    Control<StatusLineView> label;
    Control<QPushButton> showInFolder;

    void show(const PathSentence& detail, bool showFolder) const;
    void show(const QString& detail, bool showFolder) const;
};

}  // namespace quorvel
