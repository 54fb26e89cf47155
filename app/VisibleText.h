#pragma once

#include <QString>

namespace quorvel {

// A name or path as the window shows it: plain, never quoted, every character kept. A
// control character (a line feed in a name) is drawn as its picture, "␊", and a
// direction control as its code, "<U+202E>", so that neither breaks the line, vanishes or
// turns the text around.
QString visibleText(const QString& text);

// `text` kept apart from the text around it where it holds a right-to-left letter, so
// that such a name does not reorder a title or a sentence it stands in.
QString isolated(const QString& text);

}  // namespace quorvel
