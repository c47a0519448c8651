#include "SqliteValues.h"

#include "SqliteStatement.h"
#include "TableFileFormat.h"
#include "TableSchema.h"
#include "engine/dataset/EngineError.h"
#include "engine/dataset/FieldValue.h"

#include <sqlite3.h>

namespace engine::tablefile {

SqliteStatement& cached(sqlite3* db, std::unique_ptr<SqliteStatement>& slot, const QString& sql)
{
    if (!slot)
        slot = std::make_unique<SqliteStatement>(db, sql);
    return *slot;
}

QVariant readValue(const SqliteStatement& statement, int column, FieldType type)
{
    if (statement.isNull(column))
        return {};
    switch (type) {
    case FieldType::Text:
        return statement.text(column);
    case FieldType::Money:
        return statement.real(column);
    default:
        return qint32(statement.int64(column));
    }
}

// A stored value checked against its field. A file made before its data table checked values
// and then written by other means may hold what the field cannot: 70000 in an Int16 field,
// text in a number field. That is shown as damage, never as a value.
QVariant readCheckedValue(const SqliteStatement& statement, int column, const FieldDef& field,
                          const QString& shownPath)
{
    const int storage = statement.storageClass(column);
    if (storage == SQLITE_NULL)
        return {};
    const bool expected = field.type == FieldType::Text    ? storage == SQLITE_TEXT
                          : field.type == FieldType::Money ? storage == SQLITE_FLOAT || storage == SQLITE_INTEGER
                                                           : storage == SQLITE_INTEGER;
    if (!expected) {
        throw TableFileFormat::damaged(shownPath,
                                       QStringLiteral("field '%1' holds a value of another type").arg(field.name));
    }
    if (field.type == FieldType::Text) {
        // Decoded from UTF-8, it holds no half surrogate pair; within the field's size in
        // UTF-16 units it is within it in characters too. Only a longer one needs counting.
        QString text = statement.text(column);
        if (field.size <= 0 || text.size() <= field.size)
            return text;
    }
    const QVariant stored = field.type == FieldType::Text    ? QVariant(statement.text(column))
                            : field.type == FieldType::Money ? QVariant(statement.real(column))
                                                             : QVariant(statement.int64(column));
    QVariant fitted;
    try {
        fitted = FieldValue::fit(field, stored);
    } catch (const EngineError& error) {
        throw TableFileFormat::damaged(shownPath, error.message());
    }
    // The value already read, not read again: text as stored (fit makes empty text null),
    // a number as its field holds it.
    return field.type == FieldType::Text ? stored : fitted;
}

QString sqlIndexNameFor(const IndexDef& index)
{
    return index.name.isEmpty() ? QStringLiteral("pk$") : QStringLiteral("ix$") + index.name;
}

// The form stored in the file: the primary key has the empty name and the Primary flag.
IndexDef stored(IndexDef index)
{
    if (index.name.isEmpty() || index.options.testFlag(IndexOption::Primary)) {
        index.name.clear();
        index.options |= IndexOption::Primary;
    }
    return index;
}

// Steps `insert` once for each row. On a failure the row's position goes to `failedRow`
// and the error is rethrown; undoing the rows before it is the caller's transaction's job.
void insertEach(SqliteStatement& insert, const TableSchema& schema, const std::vector<QVariantList>& rows,
                std::size_t* failedRow)
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        try {
            const StatementReset reset(insert);
            insert.bindAll(schema.insertParams(rows[i]));
            insert.step();
        } catch (const SqliteError& error) {
            if (failedRow && !error.isStorageFailure())  // a full disk is not the row's fault
                *failedRow = i;
            throw;
        } catch (const EngineError&) {
            if (failedRow)
                *failedRow = i;
            throw;
        }
    }
}

}  // namespace engine::tablefile
