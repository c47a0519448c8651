#pragma once

#include "engine/dataset/FieldType.h"
#include "engine/dataset/IndexDef.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

struct sqlite3;

// Values between SqliteTableStore's rows and its statements, for the parts of the store.
namespace engine {
class SqliteStatement;
class TableSchema;
}

namespace engine::tablefile {

// The statement in `slot`, prepared at the first use.
SqliteStatement& cached(sqlite3* db, std::unique_ptr<SqliteStatement>& slot, const QString& sql);
QVariant readValue(const SqliteStatement& statement, int column, FieldType type);
QVariant readCheckedValue(const SqliteStatement& statement, int column, const FieldDef& field,
                          const QString& shownPath);
QString sqlIndexNameFor(const IndexDef& index);
IndexDef stored(IndexDef index);
void insertEach(SqliteStatement& insert, const TableSchema& schema, const std::vector<QVariantList>& rows,
                std::size_t* failedRow);

}  // namespace engine::tablefile
