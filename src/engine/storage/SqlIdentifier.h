#pragma once

#include <QString>

namespace engine {

// A name as an SQL identifier in double quotes, quotes inside doubled: "lek_list.DB",
// "a""b". Both stores' SQL name tables, columns and indexes this way.
inline QString quoteIdentifier(const QString& identifier)
{
    QString escaped = identifier;
    escaped.replace(u'"', QStringLiteral("\"\""));
    return u'"' + escaped + u'"';
}

}  // namespace engine
