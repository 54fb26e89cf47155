#pragma once

#include "engine/Job.h"

#include <QString>
#include <optional>

// The window's words for each kind of job, beside the engine's facts of it.
namespace quorvel::jobWords {

// What the window calls it, in "The NOUN did not complete": "split", "join".
QString noun(JobKind kind);

// What the status line says while it runs, of its folder and the file given beside it;
// empty for a split, which tells it itself.
QString running(JobKind kind, const QString& folderPath, const QString& givenFile);

// An entry of the File menu, offered while a complete folder is chosen: the job runs on it
// and on a file the user chooses.
struct MenuEntry {
    QString title;
    QString toolTip;
};
// None for a job the window offers through its own commands.
std::optional<MenuEntry> menuEntry(JobKind kind);

}  // namespace quorvel::jobWords
