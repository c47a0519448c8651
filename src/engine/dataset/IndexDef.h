#pragma once

#include <QFlags>
#include <QList>
#include <QString>

namespace engine {

enum class IndexOption {
    Primary = 0x1,
    Unique = 0x2,
    Descending = 0x4,
    CaseInsensitive = 0x8,
};
Q_DECLARE_FLAGS(IndexOptions, IndexOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(IndexOptions)

// One index of a table. `fields` lists field names separated by ";" ("Id_kategor", "A;B").
// In a list read from a table file the primary key's name is empty.
struct IndexDef {
    QString name;
    QString fields;
    IndexOptions options;

    bool operator==(const IndexDef&) const = default;
};

using IndexDefList = QList<IndexDef>;

}  // namespace engine
