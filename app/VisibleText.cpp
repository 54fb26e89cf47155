/*
 * Makes names and paths fit to show, spelling out control and direction characters and wrapping
 * right-to-left text in isolate marks; where both are wanted the spelling must come first, since
 * isolated adds U+2068 and U+2069, which visibleText would turn into codes.
 */
#include "VisibleText.h"

#include <algorithm>

namespace quorvel {
namespace {

constexpr char16_t kControlPictures = 0x2400;
constexpr char16_t kDeletePicture = 0x2421;
constexpr char16_t kFirstStrongIsolate = 0x2068;
constexpr char16_t kPopDirectionalIsolate = 0x2069;

bool isDirectionControl(char16_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

QString visibleText(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        // The pictures stand in the same order as the controls, so a line feed, 0x0A, becomes
        // 0x2400 + 0x0A = 0x240A.
        if (c < 0x20)
            shown += QChar(static_cast<char16_t>(kControlPictures + c));
        else if (c == 0x7F)
            shown += QChar(kDeletePicture);
        else if ((c >= 0x80 && c < 0xA0) || isDirectionControl(c))
            shown += QStringLiteral("<U+%1>").arg(
                QString::number(c, 16).toUpper().rightJustified(4, QLatin1Char('0')));
        else
            shown += ch;
    }
    return shown;
}

QString isolated(const QString& text)
{
    // One right-to-left letter is enough; other text, empty text included, comes back unchanged.
    const bool rightToLeft = std::any_of(text.begin(), text.end(), [](QChar c) {
        return c.direction() == QChar::DirR || c.direction() == QChar::DirAL;
    });
    return rightToLeft ? QChar(kFirstStrongIsolate) + text + QChar(kPopDirectionalIsolate) : text;
}

}  // namespace quorvel
