#include "JobEndWords.h"

#include "engine/Messages.h"

#include <QObject>

namespace quorvel::jobEndWords {

PathSentence made(const QString& joinedFile, bool restored, int64_t parts, const QString& folder,
                  bool verified)
{
    if (!joinedFile.isEmpty() && restored)
        return sentences::fileIsBack(joinedFile);
    if (!joinedFile.isEmpty())
        return sentences::joinedInto(joinedFile, verified);
    return sentences::partsIn(parts, folder, verified);
}

QString cancelled(JobKind kind)
{
    return kind == JobKind::joinInPlace ? QString(messages::kJoinCancelled)
                                        : sentences::splitCancelled();
}

QString lowSpace(JobKind kind, uint64_t fileSize, uint64_t splitSize, const Result<uint64_t>& free)
{
    // A copy needs the file's size twice, in place one part's worth.
    const uint64_t needed = kind == JobKind::splitACopy ? 2 * fileSize : splitSize;
    QString detail = QObject::tr("Needs %1 free beside the file").arg(sentences::sizeText(needed));
    if (free)
        detail += QObject::tr("; %1 free there").arg(sentences::sizeText(*free));
    return detail + QStringLiteral(".");
}

}  // namespace quorvel::jobEndWords
