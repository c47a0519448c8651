/*
 * Walks the text once, carrying between lines whether the section is [General] and the verdict on
 * the key's latest line.
 */
#include "IniValue.h"

#include <QStringList>

namespace text {

std::optional<QString> handWrittenIniValue(const QString& fileText, const QString& key)
{
    std::optional<QString> value;
    bool inGeneral = true;  // keys before any section belong to [General]
    for (const QString& rawLine : fileText.split(u'\n')) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(u'[')) {
            inGeneral = line.compare(QStringLiteral("[General]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Skips lines with no "=" or nothing before it; the key must match in case too.
        if (!inGeneral || equals <= 0 || line.left(equals).trimmed() != key)
            continue;
        const QString written = line.mid(equals + 1).trimmed();
        const bool misread = !written.startsWith(u'"') && (written.contains(u',') || written.contains(u';'));
        // A later plain line clears an earlier find: "k=a,b" then "k=c" gives nullopt.
        value = misread ? std::optional<QString>(written) : std::nullopt;  // the last line counts, as in QSettings
    }
    return value;
}

}  // namespace text
