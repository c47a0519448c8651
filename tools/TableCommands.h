#pragma once

#include "engine/dataset/TableStore.h"

#include <QString>
#include <memory>

namespace tools {

// Opens a table for a tool with the engine's ordinary (shared) lock. A protected table needs
// the password from `passwordFile`; an unprotected one needs none. Throws EngineError.
std::unique_ptr<engine::TableStore> openTable(const QString& path, const QString& passwordFile);

// The table's fields, indexes and row count, a line each, as `lorvak-table info` prints them.
QString tableInfo(const engine::TableStore& table);

}  // namespace tools
