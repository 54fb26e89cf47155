/*
 * Puts a sentence and its path on the detail line, hiding the label when both are empty, whatever
 * showFolder says.
 */
#include "DetailLine.h"

namespace quorvel {

void DetailLine::show(const PathSentence& detail, bool showFolder) const
{
    label.setText(detail.sentence, detail.path);
    label.setHidden(detail.sentence.isEmpty() && detail.path.isEmpty());
    showInFolder.setHidden(!showFolder);
}

void DetailLine::show(const QString& detail, bool showFolder) const
{
    show(PathSentence{detail, {}}, showFolder);
}

}  // namespace quorvel
