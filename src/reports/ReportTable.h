#pragma once

#include "engine/dataset/Table.h"

#include <QString>
#include <QVariant>

namespace engine {
class Session;
}

namespace reports {

// A report's own, read-only view of one table: no master link, no filter, its own cursor,
// so the windows' components sharing the session are left exactly as they were. Rows are
// read by position in the chosen index's order without moving any cursor.
class ReportTable {
public:
    // `indexFields` empty: the primary key's order. Opens at once; throws EngineError
    // "Cannot open table FILE of alias ALIAS: why" of the engine's kind, or the engine's own
    // TableLockedError.
    ReportTable(engine::Session& session, const QString& databaseName, const QString& tableName,
                const QString& indexFields = {});

    qint64 rows() const { return rows_; }
    // The field's position; throws EngineError naming the table and the field it lacks.
    int column(const QString& fieldName);
    QVariant value(qint64 row, int column) const { return table_.valueAt(int(row), column); }
    QString text(qint64 row, int column) const { return value(row, column).toString(); }

private:
    engine::Table table_;
    QString tableName_;
    qint64 rows_ = 0;
};

}  // namespace reports
