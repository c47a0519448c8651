/*
 * Opens one table for a report and looks up its fields. The constructor does the opening, so an
 * object that exists has an open table and a known row count.
 */
#include "reports/ReportTable.h"

#include "engine/dataset/EngineError.h"

namespace reports {

ReportTable::ReportTable(engine::Session& session, const QString& databaseName, const QString& tableName,
                         const QString& indexFields)
    : table_(session), tableName_(tableName)
{
    table_.setName(QStringLiteral("report:") + tableName);
    table_.setDatabaseName(databaseName);
    table_.setTableName(tableName);
    if (!indexFields.isEmpty())
        table_.setIndexFieldNames(indexFields);
    try {
        table_.open();
        // Taken once: loops over rows() keep this limit for the object's whole life.
        rows_ = table_.recordCount();
    } catch (const engine::TableLockedError&) {
        throw;  // names the table's place itself; the windows name its holders from it
    } catch (const engine::EngineError& e) {
        // Keeps the engine's kind, so callers can still tell failures apart by it; only the
        // message gains the table and alias.
        throw engine::EngineError(e.kind(), QStringLiteral("Cannot open table %1 of alias %2: %3")
                                                .arg(tableName, databaseName, e.message()));
    }
}

int ReportTable::column(const QString& fieldName)
{
    if (const auto field = table_.findField(fieldName))
        return field->index();
    // Throwing here stops a report at the lookup, before it reads rows with a useless index.
    throw engine::EngineError(QStringLiteral("Table %1 has no field %2").arg(tableName_, fieldName));
}

}  // namespace reports
