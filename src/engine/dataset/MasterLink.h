#pragma once

#include "FieldType.h"
#include "TableStore.h"

#include <QList>
#include <QString>
#include <vector>

namespace engine {

class Table;

// The rows a master link lets through: all of them (no link, or the master is closed), none
// (the master is open but has no current row), or those matching the conditions.
struct LinkRange {
    enum class Kind { All, None, Match };
    Kind kind = Kind::All;
    std::vector<TableStore::Condition> conditions;

    bool operator==(const LinkRange& other) const;
};

// Reads a link's range off the master's current row.
class MasterLink {
public:
    // The detail's leading key fields (`keyFields`, positions in `detailFields`) must equal
    // the master's fields named in `masterFields`. Throws EngineError (through `detail`)
    // when the active index has fewer fields than the link names, or the master lacks a
    // field. A master value that cannot be a key value of the detail matches nothing.
    static LinkRange rangeFor(const Table& detail, Table& master, const QString& masterFields,
                              const QList<FieldDef>& detailFields, const std::vector<int>& keyFields,
                              bool caseInsensitive);
};

}  // namespace engine
