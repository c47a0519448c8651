/*
 * Splits an alias's location at its first '?': schema, role and timeout are taken out of the query
 * and decoded, and the other items go back into the URI unchanged and in order.
 */
#include "PgAliasLocation.h"

#include "engine/dataset/EngineError.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace engine {

namespace {

int timeoutOf(const QString& text, const QString& aliasName)
{
    // At most five digits, so toInt cannot overflow; text such as "-5" or "" does not match,
    // becomes 0 and is refused below, while 99999 matches and fails the upper limit.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    const int seconds = digits.match(text).hasMatch() ? text.toInt() : 0;
    if (seconds < 1 || seconds > 86400)
        throw EngineError(QStringLiteral("Alias '%1': timeout must be a whole number of seconds from 1 to 86400, not '%2'")
                              .arg(aliasName, cleanForDisplay(text, 32)));
    return seconds;
}

}  // namespace

bool PgAliasLocation::isServerLocation(const QString& location)
{
    return location.startsWith(QLatin1String("postgresql://")) || location.startsWith(QLatin1String("postgres://"));
}

PgAliasLocation PgAliasLocation::parse(const QString& location, const QString& aliasName)
{
    PgAliasLocation result{location, aliasName, QString(), kDefaultTimeoutSeconds};
    const qsizetype question = location.indexOf(u'?');
    if (question < 0)
        return result;
    QStringList kept;
    // A key given twice takes its last value. Keys are compared as written, before any
    // percent-decoding.
    for (const QString& item : location.mid(question + 1).split(u'&', Qt::SkipEmptyParts)) {
        const QString key = item.section(u'=', 0, 0);
        if (key == QLatin1String("schema"))
            result.schema = QUrl::fromPercentEncoding(item.section(u'=', 1).toUtf8());
        else if (key == QLatin1String("role"))
            result.role = QUrl::fromPercentEncoding(item.section(u'=', 1).toUtf8());
        else if (key == QLatin1String("timeout"))
            result.timeoutSeconds = timeoutOf(QUrl::fromPercentEncoding(item.section(u'=', 1).toUtf8()), aliasName);
        else
            kept << item;
    }
    result.uri = location.left(question);
    if (!kept.isEmpty())
        result.uri += u'?' + kept.join(u'&');
    return result;
}

}  // namespace engine
