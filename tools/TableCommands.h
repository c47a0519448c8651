#pragma once

#include "engine/Stores.h"
#include "engine/dataset/TableStore.h"

#include <QString>
#include <memory>
#include <optional>

namespace tools {

// The table a tool's TABLE argument names, and how its messages name it.
struct NamedTable {
    engine::TableAt at;
    QString shownAs;
};

// Without an alias, TABLE is the path of a table file. With one, it is the name of a table of
// that alias of the user's engine.ini, whatever kind of store the alias names; a path there
// is refused. Throws EngineError (no engine.ini, an unknown alias, nothing at its location).
NamedTable findTable(const QString& table, const std::optional<QString>& alias, const char* toolName);

// Opens a table for a tool with the engine's ordinary (shared) lock. A protected table needs
// the password from `passwordFile`; an unprotected one needs none. Throws EngineError. The
// table must not outlive `table.at`, whose location it may use.
std::unique_ptr<engine::TableStore> openTable(const NamedTable& table, const QString& passwordFile);

// The table's fields, indexes and row count, a line each, as `lorvak-table info` prints them.
QString tableInfo(const engine::TableStore& table);

}  // namespace tools
