/*
 * Maps a job kind to translated window text through switches that keep no state. An empty string
 * or no entry is an ordinary answer here, so callers must be ready for both.
 */
#include "JobWords.h"

#include <QCoreApplication>

namespace quorvel::jobWords {
// No default in these switches: the compiler names a kind left out.

QString noun(JobKind kind)
{
    switch (kind) {
    case JobKind::splitACopy:
    case JobKind::splitInPlace:
    case JobKind::resumeSplit: return QCoreApplication::translate("JobWords", "split");
    case JobKind::joinACopy:
    case JobKind::joinInPlace: return QCoreApplication::translate("JobWords", "join");
    case JobKind::compare: return QCoreApplication::translate("JobWords", "comparison");
    }
    // Reached only by a value outside the kinds listed above.
    return QCoreApplication::translate("JobWords", "job");
}

QString running(JobKind kind, const QString& folderPath, const QString& givenFile)
{
    switch (kind) {
    case JobKind::splitACopy:
    case JobKind::splitInPlace: return {};
    case JobKind::resumeSplit:
        return QCoreApplication::translate("JobWords", "Resuming the split of %1").arg(folderPath);
    case JobKind::joinACopy:
    case JobKind::joinInPlace:
        return QCoreApplication::translate("JobWords", "Joining %1").arg(folderPath);
    case JobKind::compare:
        // Both paths go in through one call: with two chained calls, a `%1` within the folder's
        // path would be taken for a placeholder by the second.
        return QCoreApplication::translate("JobWords", "Comparing %1 with %2")
            .arg(folderPath, givenFile);
    }
    return {};
}

std::optional<MenuEntry> menuEntry(JobKind kind)
{
    switch (kind) {
    case JobKind::splitACopy:
    case JobKind::splitInPlace:
    case JobKind::resumeSplit:
    case JobKind::joinACopy:
    case JobKind::joinInPlace: return std::nullopt;
    case JobKind::compare:
        // The ampersand makes the m the entry's mnemonic key and is not shown as a character.
        return MenuEntry{QCoreApplication::translate("JobWords", "Co&mpare with File…"),
                         QCoreApplication::translate(
                             "JobWords", "Read the parts and a file from the disk or card and "
                                         "tell whether they hold the same bytes.")};
    }
    return std::nullopt;
}

}  // namespace quorvel::jobWords
