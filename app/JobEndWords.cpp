/*
 * Chooses among ready-made sentences by the facts of the ended job, and keeps no state of its own.
 */
#include "JobEndWords.h"

#include "engine/Messages.h"

#include <QObject>

namespace quorvel::jobEndWords {

PathSentence made(const QString& joinedFile, bool restored, int64_t parts, const QString& folder,
                  bool verified)
{
    // Tested first, as a restored file comes with a path as well; `restored` with an empty path
    // falls through to the parts.
    if (!joinedFile.isEmpty() && restored)
        return sentences::fileIsBack(joinedFile);
    if (!joinedFile.isEmpty())
        return sentences::joinedInto(joinedFile, verified);
    return sentences::partsIn(parts, folder, verified);
}

QString cancelled(JobKind kind)
{
    // Only a join in place gets the engine's sentence.
    return kind == JobKind::joinInPlace ? QString(messages::kJoinCancelled)
                                        : sentences::splitCancelled();
}

QString lowSpace(const SpaceShortfall& space)
{
    return QObject::tr("Needs %1 free beside the file").arg(sentences::sizeText(space.needed)) +
           QObject::tr("; %1 free there").arg(sentences::sizeText(space.available)) +
           QStringLiteral(".");
}

}  // namespace quorvel::jobEndWords
