#include "PgAliasLocation.h"

#include <QStringList>
#include <QUrl>

namespace engine {

bool PgAliasLocation::isServerLocation(const QString& location)
{
    return location.startsWith(QLatin1String("postgresql://")) || location.startsWith(QLatin1String("postgres://"));
}

PgAliasLocation PgAliasLocation::parse(const QString& location, const QString& aliasName)
{
    PgAliasLocation result{location, aliasName, QString()};
    const qsizetype question = location.indexOf(u'?');
    if (question < 0)
        return result;
    QStringList kept;
    for (const QString& item : location.mid(question + 1).split(u'&', Qt::SkipEmptyParts)) {
        const QString key = item.section(u'=', 0, 0);
        if (key == QLatin1String("schema"))
            result.schema = QUrl::fromPercentEncoding(item.section(u'=', 1).toUtf8());
        else if (key == QLatin1String("role"))
            result.role = QUrl::fromPercentEncoding(item.section(u'=', 1).toUtf8());
        else
            kept << item;
    }
    result.uri = location.left(question);
    if (!kept.isEmpty())
        result.uri += u'?' + kept.join(u'&');
    return result;
}

}  // namespace engine
