/*
 * Writes a separator as one visible line of text and reads it back.
 */
#include "ui/separator_text.h"

#include <QList>

namespace plaitrex {

QString EscapedSeparator(const QString& separator) {
    QString text = separator;
    // Backslashes go first, or the one written for a tab would be doubled.
    return text.replace('\\', "\\\\").replace('\t', "\\t");
}

std::optional<QString> UnescapedSeparator(const QString& text) {
    QString separator;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        if (text[i] == '\\' && (next == 't' || next == '\\')) {
            separator += next == 't' ? QChar('\t') : QChar('\\');
            ++i;
        } else {
            separator += text[i];
        }
    }
    // Counted in code points, so a character stored as a surrogate pair counts once.
    const auto characters = separator.toUcs4().size();
    if (characters == 0 || characters > kLongestSeparator) return std::nullopt;
    return separator;
}

}  // namespace plaitrex
